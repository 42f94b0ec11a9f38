// The download and verify as a user runs them, in processes of their own:
// killed at any moment and run again, two at once into one data folder, a
// manifest that is a FIFO, a device or a huge file, and what each failure
// says on stderr.
#include "dlvdownload.h"
#include "dlvmetertest.h"
#include "dlvprovenance.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>

using dlv::TDownloadLock;
using dlv::test::ArchiveCopyNames;
using dlv::test::FileNames;
using dlv::test::WriteRun;
using dlv::test::WriteSized;

namespace {

const QString kSerial = QStringLiteral("1234567");
const QStringList kDays
    = { QStringLiteral("20250312"), QStringLiteral("20250313"), QStringLiteral("20250314") };

struct TRun
{
    int nExit = -1; // -1: crashed, killed, or still running at the time limit
    bool bTimedOut = false;
    QString sOut, sErr;
};

// dalvane-cli with the environment a user has: no logging rules of its own.
void SetUpProcess(QProcess &proc)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *psz : { "QT_LOGGING_RULES", "QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY" })
        env.remove(QString::fromLatin1(psz));
    proc.setProcessEnvironment(env);
}

TRun Finish(QProcess &proc, int nTimeoutMs)
{
    TRun run;
    if (!proc.waitForFinished(nTimeoutMs)) {
        run.bTimedOut = true;
        proc.kill();
        proc.waitForFinished();
        return run;
    }
    run.nExit = proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
    run.sOut = QString::fromUtf8(proc.readAllStandardOutput());
    run.sErr = QString::fromUtf8(proc.readAllStandardError());
    return run;
}

TRun RunCli(const QStringList &slArgs, int nTimeoutMs = 60000)
{
    QProcess proc;
    SetUpProcess(proc);
    proc.start(QStringLiteral(DLV_CLI_PATH), slArgs);
    return Finish(proc, nTimeoutMs);
}

std::string Show(const TRun &r)
{
    return QStringLiteral("exit %1%2\n--- stdout\n%3--- stderr\n%4")
        .arg(r.nExit)
        .arg(r.bTimedOut ? QStringLiteral(" (timed out)") : QString())
        .arg(r.sOut, r.sErr)
        .toStdString();
}

class Reliability : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        for (const QString &sDay : kDays) {
            ASSERT_TRUE(QDir().mkpath(Drive() + sDay));
            WriteRun(Drive() + sDay, kSerial, 1, 3);
            WriteRun(Drive() + sDay, kSerial, 2, 2);
        }
    }
    QString Drive() const { return m_tmp.path() + QStringLiteral("/drive/"); }
    QString Data() const { return m_tmp.path() + QStringLiteral("/data"); }
    QString Home() const { return m_tmp.path() + QStringLiteral("/home"); }
    QString DataDay(const QString &sDay) const
    {
        return Data() + QLatin1Char('/') + kSerial + QLatin1Char('/') + sDay;
    }
    QString ArchiveDay(const QString &sDay) const
    {
        return Home() + QStringLiteral("/Quorvex/dlv/") + kSerial + QLatin1Char('/') + sDay;
    }
    QString Manifest(const QString &sDay) const
    {
        return ArchiveDay(sDay) + QLatin1Char('/') + QString::fromLatin1(dlv::kManifestName);
    }
    QStringList DownloadArgs() const
    {
        return { QStringLiteral("download"), Drive(), Data(), QStringLiteral("--archive-dir"),
            Home() };
    }
    TRun Download() { return RunCli(DownloadArgs()); }
    TRun Verify()
    {
        return RunCli(
            { QStringLiteral("verify"), Data(), QStringLiteral("--archive-dir"), Home() });
    }
    // Every data file has exactly one archive copy, listed, and verify says
    // every file is in order and nothing else.
    void ExpectAllListedAndInOrder()
    {
        int nFiles = 0;
        for (const QString &sDay : kDays) {
            const QStringList slData = FileNames(DataDay(sDay));
            nFiles += int(slData.size());
            const QHash<QString, QByteArray> manifest = dlv::ReadManifest(ArchiveDay(sDay));
            for (const QString &sCopy : ArchiveCopyNames(ArchiveDay(sDay)))
                EXPECT_TRUE(manifest.contains(sCopy)) << sCopy.toStdString();
        }
        const TRun r = Verify();
        EXPECT_EQ(r.nExit, 0) << Show(r);
        EXPECT_EQ(r.sOut,
            QStringLiteral("%1 files checked: %1 in order, 0 modified, 0 missing, 0 unarchived, "
                           "0 archive-damaged\n")
                .arg(nFiles))
            << Show(r);
    }

    QTemporaryDir m_tmp;
};

// A download killed at any moment, then run again, leaves every copy listed
// and every file in order.
TEST_F(Reliability, DownloadKilledAnywhereThenRerunVerifiesInOrder)
{
    // Recordings large enough that a download takes a while.
    for (const QString &sDay : kDays) {
        for (int i = 1; i <= 4; ++i) {
            ASSERT_TRUE(WriteSized(
                Drive() + sDay + QStringLiteral("/R003E%1.WAV").arg(i, 3, 10, QLatin1Char('0')),
                (3 << 20) + i * 977, char('a' + i)));
        }
    }
    int nKilledRunning = 0;
    for (const int nDelayMs : { 5, 30, 80, 150, 250, 400, 600 }) {
        SCOPED_TRACE(nDelayMs);
        ASSERT_TRUE(QDir(Data()).removeRecursively());
        ASSERT_TRUE(QDir(Home()).removeRecursively());
        QProcess proc;
        SetUpProcess(proc);
        proc.start(QStringLiteral(DLV_CLI_PATH), DownloadArgs());
        ASSERT_TRUE(proc.waitForStarted());
        QThread::msleep(nDelayMs);
        if (proc.state() == QProcess::Running)
            ++nKilledRunning;
        proc.kill(); // SIGKILL
        proc.waitForFinished();

        const TRun rerun = Download();
        EXPECT_EQ(rerun.nExit, 0) << Show(rerun);
        ExpectAllListedAndInOrder();
    }
    EXPECT_GT(nKilledRunning, 0) << "no download was killed while it ran";
}

// Two downloads into one data folder: the second says which process holds
// the folder and copies nothing; two started at once never copy a file twice.
TEST_F(Reliability, OneDownloadAtATimeIntoADataFolder)
{
    {
        TDownloadLock lock(Data());
        ASSERT_EQ(lock.TryLock(), TDownloadLock::TState::Locked);
        const TRun r = Download();
        EXPECT_EQ(r.nExit, 3) << Show(r);
        EXPECT_TRUE(r.sErr.contains(QStringLiteral("another download into"))) << Show(r);
        EXPECT_TRUE(
            r.sErr.contains(QStringLiteral("process %1").arg(QCoreApplication::applicationPid())))
            << Show(r);
        EXPECT_TRUE(r.sOut.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(Data() + QLatin1Char('/') + kSerial));
    }
    const TRun rFree = Download();
    EXPECT_EQ(rFree.nExit, 0) << Show(rFree);

    for (int nRound = 0; nRound < 3; ++nRound) {
        SCOPED_TRACE(nRound);
        ASSERT_TRUE(QDir(Data()).removeRecursively());
        ASSERT_TRUE(QDir(Home()).removeRecursively());
        QProcess a, b;
        SetUpProcess(a);
        SetUpProcess(b);
        a.start(QStringLiteral(DLV_CLI_PATH), DownloadArgs());
        b.start(QStringLiteral(DLV_CLI_PATH), DownloadArgs());
        for (QProcess *p : { &a, &b }) {
            const TRun r = Finish(*p, 60000);
            EXPECT_TRUE(r.nExit == 0
                || (r.nExit == 3 && r.sErr.contains(QStringLiteral("another download into"))))
                << Show(r);
        }
        for (const QString &sDay : kDays) {
            EXPECT_EQ(ArchiveCopyNames(ArchiveDay(sDay)).size(), FileNames(DataDay(sDay)).size())
                << sDay.toStdString();
        }
    }
}

// The readers of a data folder (summary, verify, export) side by side with a
// download into it: each waits for the download and then reads every day
// whole; with --no-wait each ends at once naming the download's process.
TEST_F(Reliability, ReadersWaitForADownloadIntoTheirDataFolder)
{
    const QString sOut = m_tmp.path() + QStringLiteral("/export");
    const QStringList slRange = { kSerial, QStringLiteral("--from"), QStringLiteral("2025-03-12"),
        QStringLiteral("--to"), QStringLiteral("2025-03-14") };
    const struct
    {
        const char *pName;
        QStringList slArgs;
        QString sWaiting; // what it says while it waits
    } readers[] = {
        { "summary", QStringList { QStringLiteral("summary"), Data() } + slRange,
            QStringLiteral("summary: waiting for the download into ") },
        { "verify", { QStringLiteral("verify"), Data(), QStringLiteral("--archive-dir"), Home() },
            QStringLiteral("verify: waiting for the download into ") },
        { "export",
            QStringList { QStringLiteral("export"), Data() } + slRange
                + QStringList { QStringLiteral("--out"), sOut, QStringLiteral("--no-html") },
            QStringLiteral("Waiting for the download into the data folder (") },
    };

    // A download, in this process, held at its first file until let go.
    std::mutex mutex;
    std::condition_variable cv;
    bool bStarted = false, bGo = false;
    dlv::test::TFnProgress progress;
    progress.fnStep = [&](int, int, const QString &) {
        std::unique_lock lk(mutex);
        bStarted = true;
        cv.notify_all();
        cv.wait(lk, [&] { return bGo; });
    };
    std::thread download([&] {
        TDownloadLock lock(Data());
        ASSERT_EQ(lock.TryLock(), TDownloadLock::TState::Locked);
        dlv::TRecordingDownload dl(Drive(), Data() + QLatin1Char('/'), Home());
        dl.SetProgress(&progress);
        dl.Run();
    });
    {
        std::unique_lock lk(mutex);
        ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(30), [&] { return bStarted; }));
    }
    const QString sHolder = QStringLiteral("process %1").arg(QCoreApplication::applicationPid());

    // --no-wait: at once, exit 3, the holder named, nothing read.
    for (const auto &r : readers) {
        SCOPED_TRACE(r.pName);
        const TRun run = RunCli(r.slArgs + QStringList { QStringLiteral("--no-wait") }, 30000);
        EXPECT_EQ(run.nExit, 3) << Show(run);
        EXPECT_TRUE(run.sErr.contains(sHolder)) << Show(run);
        EXPECT_FALSE(run.sOut.contains(QStringLiteral(" files checked"))) << Show(run);
    }
    EXPECT_FALSE(QFileInfo::exists(sOut + QStringLiteral("/2025-03-12")));

    // Waiting: started now, still running a moment later, done once the
    // download is.
    std::vector<std::unique_ptr<QProcess>> aProcs;
    for (const auto &r : readers) {
        auto p = std::make_unique<QProcess>();
        SetUpProcess(*p);
        p->start(QStringLiteral(DLV_CLI_PATH), r.slArgs);
        ASSERT_TRUE(p->waitForStarted());
        aProcs.push_back(std::move(p));
    }
    QThread::msleep(1500);
    for (size_t i = 0; i < aProcs.size(); ++i)
        EXPECT_EQ(aProcs[i]->state(), QProcess::Running) << readers[i].pName;
    {
        std::lock_guard lk(mutex);
        bGo = true;
        cv.notify_all();
    }
    download.join();
    for (size_t i = 0; i < aProcs.size(); ++i) {
        SCOPED_TRACE(readers[i].pName);
        const TRun run = Finish(*aProcs[i], 60000);
        EXPECT_EQ(run.nExit, 0) << Show(run);
        EXPECT_TRUE((run.sErr + run.sOut).contains(readers[i].sWaiting)) << Show(run);
        EXPECT_TRUE((run.sErr + run.sOut).contains(sHolder)) << Show(run);
    }
    // Every day read whole: the export has each of them with every
    // recording, and verify found every file in order.
    for (const QString &sDay : kDays) {
        const QString sIso = QDate::fromString(sDay, QStringLiteral("yyyyMMdd"))
                                 .toString(QStringLiteral("yyyy-MM-dd"));
        EXPECT_TRUE(
            QFileInfo::exists(sOut + QLatin1Char('/') + sIso + QStringLiteral("/events.csv")))
            << sIso.toStdString();
    }
    ExpectAllListedAndInOrder();
}

// A manifest that is not a regular file, or far too large, is an error of
// its own (exit 3), never a hang, a flood of memory, or lines written into
// nothing with exit 0.
TEST_F(Reliability, BadManifestIsAnError)
{
    const QString sDay = kDays.first();
    const struct
    {
        const char *pName;
        std::function<bool(const QString &)> fnMake;
        bool bDownloadFails; // a download's lines cannot go into it either
    } cases[] = {
        { "a FIFO", [](const QString &s) { return ::mkfifo(QFile::encodeName(s), 0644) == 0; },
            true },
        { "a link to /dev/zero",
            [](const QString &s) { return QFile::link(QStringLiteral("/dev/zero"), s); }, true },
        { "a device",
            [](const QString &s) {
                return ::mknod(QFile::encodeName(s), S_IFCHR | 0644, makedev(1, 5)) == 0;
            },
            true },
        { "a file beyond the size limit",
            [](const QString &s) {
                QFile f(s);
                return f.open(QIODevice::WriteOnly) && f.resize(dlv::kManifestMaxSize + 1);
            },
            false },
    };
    int nGrown = 4096;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pName);
        ASSERT_TRUE(QDir(Data()).removeRecursively());
        ASSERT_TRUE(QDir(Home()).removeRecursively());
        ASSERT_EQ(Download().nExit, 0);
        ASSERT_TRUE(QFile::remove(Manifest(sDay)));
        if (!c.fnMake(Manifest(sDay))) {
            ADD_FAILURE() << "cannot make the manifest: " << std::strerror(errno);
            continue;
        }
        const TRun r = RunCli(
            { QStringLiteral("verify"), Data(), QStringLiteral("--archive-dir"), Home() }, 30000);
        EXPECT_EQ(r.nExit, 3) << Show(r);
        EXPECT_TRUE(r.sErr.contains(
            QStringLiteral("verify: cannot read ") + QDir::toNativeSeparators(Manifest(sDay))))
            << Show(r);

        // A file grown on the meter needs a new copy and its line (grown
        // again for each case: the drive is the same throughout).
        nGrown += 512;
        ASSERT_TRUE(WriteSized(Drive() + sDay + QStringLiteral("/R001.EVT"), nGrown, 'g'));
        const TRun rDl = RunCli(DownloadArgs(), 30000);
        if (c.bDownloadFails) {
            EXPECT_EQ(rDl.nExit, 3) << Show(rDl);
            EXPECT_TRUE(rDl.sErr.contains(QStringLiteral("no checksum line for "))) << Show(rDl);
        } else {
            EXPECT_EQ(rDl.nExit, 0) << Show(rDl);
        }
    }
}

// Each failure is said once on stderr: not again by debug output, not again
// for every file it stops.
TEST_F(Reliability, OneMessagePerCause)
{
    const struct
    {
        const char *pName;
        std::function<QString()> fnBlock; // returns the path of the file in the way
        qsizetype nLines; // of stderr that name it: one per folder it stops
    } cases[] = {
        { "an archive day folder that cannot be made",
            [&] {
                EXPECT_TRUE(QDir().mkpath(QFileInfo(ArchiveDay(kDays.first())).path()));
                EXPECT_TRUE(WriteSized(ArchiveDay(kDays.first()), 1));
                return ArchiveDay(kDays.first());
            },
            1 },
        { "a data folder where the meter's folder cannot be made",
            [&] {
                EXPECT_TRUE(QDir().mkpath(Data()));
                EXPECT_TRUE(WriteSized(Data() + QLatin1Char('/') + kSerial, 1));
                return Data() + QLatin1Char('/') + kSerial;
            },
            kDays.size() },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pName);
        ASSERT_TRUE(QDir(Data()).removeRecursively());
        ASSERT_TRUE(QDir(Home()).removeRecursively());
        const QString sBlocked = QDir::toNativeSeparators(c.fnBlock());
        const TRun r = Download();
        EXPECT_EQ(r.nExit, 3) << Show(r);
        const QStringList slLines = r.sErr.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QStringList slUnique = slLines;
        slUnique.removeDuplicates();
        EXPECT_EQ(slUnique.size(), slLines.size()) << Show(r);
        EXPECT_EQ(slLines.filter(sBlocked).size(), c.nLines) << Show(r);
    }
}

} // namespace
