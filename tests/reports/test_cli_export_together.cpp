// dalvane-cli export beside other runs, as a user meets them: a second export
// into the same folder, a run that is killed or signalled part-way, and what
// such runs leave behind. Real processes throughout.
#include "dlvexportfixture.h"
#include "dlvexporttest.h"
#include "dlvfolderlock.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

using namespace dlv;
using namespace dlv::test;

namespace {

// The days of the fixture and as many plain days after them, so a run lasts
// long enough to be caught part-way.
class TManyDays
{
public:
    explicit TManyDays(int nPlain)
    {
        for (int i = 0; i < nPlain; ++i)
            data.AddPlainDay(QDate(2016, 4, 1).addDays(i).toString(QStringLiteral("yyyyMMdd")));
    }
    QStringList ExportArgs(const QString &sOut, const QStringList &slMore = {}) const
    {
        return QStringList { "export", data.Base(), kMeter, "--from", "2016-03-15", "--to",
            "2016-12-31", "--out", sOut }
        + slMore;
    }
    TExportData data;
};

void SetUpProcess(QProcess &proc)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *psz : { "QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY" })
        env.remove(QString::fromLatin1(psz));
    proc.setProcessEnvironment(env);
}

struct TRun
{
    int nExit = -1; // -1: crashed, killed or timed out
    QString sOut, sErr;
};

TRun Finish(QProcess &proc, int nTimeoutMs = 120000)
{
    TRun r;
    if (!proc.waitForFinished(nTimeoutMs)) {
        proc.kill();
        proc.waitForFinished();
        return r;
    }
    r.nExit = proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
    r.sOut = QString::fromUtf8(proc.readAllStandardOutput());
    r.sErr = QString::fromUtf8(proc.readAllStandardError());
    return r;
}

std::string Show(const TRun &r)
{
    return QStringLiteral("exit %1\n--- stdout\n%2--- stderr\n%3")
        .arg(r.nExit)
        .arg(r.sOut, r.sErr)
        .toStdString();
}

// The processes whose parent is nPid and whose name is sName.
QList<qint64> Children(qint64 nPid, const QString &sName)
{
    QList<qint64> a;
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        bool bOk = false;
        const qint64 n = it.fileName().toLongLong(&bOk);
        if (!bOk)
            continue;
        QFile f(it.filePath() + QStringLiteral("/stat"));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray ab = f.readAll();
        // "pid (comm) state ppid ...": the name may hold spaces, ")" ends it.
        const qsizetype nOpen = ab.indexOf('('), nClose = ab.lastIndexOf(')');
        if (nOpen < 0 || nClose < nOpen)
            continue;
        const QList<QByteArray> aRest = ab.mid(nClose + 2).split(' ');
        if (aRest.size() > 1 && aRest[1].toLongLong() == nPid
            && QString::fromUtf8(ab.mid(nOpen + 1, nClose - nOpen - 1)) == sName)
            a << n;
    }
    return a;
}

bool ProcessGone(qint64 nPid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(nPid));
    if (!f.open(QIODevice::ReadOnly))
        return true;
    // A zombie has ended; only its exit status waits.
    const QByteArray ab = f.readAll();
    const qsizetype nClose = ab.lastIndexOf(')');
    return nClose > 0 && ab.mid(nClose + 2, 1) == "Z";
}

// A process that has ended: its number names a run that is over.
qint64 EndedPid()
{
    QProcess p;
    p.start(QStringLiteral("true"), {});
    p.waitForStarted();
    const qint64 nPid = p.processId();
    p.waitForFinished();
    return nPid;
}

// Every day folder of the export folder is whole: its page, its CSV files and
// its chart; and nothing of a run is left over (no staging folder, no
// temporary workbook or file, no lock).
void ExpectWholeDaysOnly(const QString &sOut)
{
    for (const QFileInfo &fi : QDir(sOut).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        for (const char *psz : { "report.html", "time-history.csv", "events.csv" })
            EXPECT_TRUE(QFileInfo::exists(fi.filePath() + '/' + psz))
                << fi.fileName().toStdString() << ' ' << psz;
        EXPECT_TRUE(QFileInfo(fi.filePath() + "/charts").isDir()) << fi.fileName().toStdString();
    }
    QStringList slHidden;
    QDirIterator it(
        sOut, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileName().startsWith('.'))
            slHidden << QDir(sOut).relativeFilePath(it.filePath());
    }
    EXPECT_EQ(slHidden, QStringList()) << "nothing of a run left over";
}

// Waits until fn is true, at most nMs; false when it never was.
bool WaitFor(const std::function<bool()> &fn, int nMs = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!fn()) {
        if (t.elapsed() > nMs)
            return false;
        QThread::msleep(2);
    }
    return true;
}

} // namespace

// A second export into a folder another export is writing waits for it, and
// says so; two started together both finish with every day whole.
TEST(CliExportTogether, SecondExportIntoAFolderWaitsForTheFirst)
{
    TManyDays days(3);
    QTemporaryDir out;
    {
        // This process holds the folder, as a running export does.
        TFolderLock lock(out.path(), kExportFolderLockName);
        ASSERT_EQ(lock.TryLock(), TFolderLock::TState::Locked);
        QProcess p;
        SetUpProcess(p);
        p.start(QStringLiteral(DLV_CLI_PATH), days.ExportArgs(out.path()));
        ASSERT_TRUE(p.waitForStarted());
        EXPECT_FALSE(p.waitForFinished(1500)) << "it waits";
        EXPECT_TRUE(QDir(out.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty())
            << "and writes nothing meanwhile";
        lock.Unlock();
        const TRun r = Finish(p);
        EXPECT_EQ(r.nExit, 0) << Show(r);
        EXPECT_TRUE(r.sOut.startsWith(
            QStringLiteral("Waiting for another export into this folder (process %1")
                .arg(QCoreApplication::applicationPid())))
            << Show(r);
    }
    ExpectWholeDaysOnly(out.path());

    for (int nRound = 0; nRound < 2; ++nRound) {
        SCOPED_TRACE(nRound);
        QTemporaryDir outBoth;
        QProcess a, b;
        SetUpProcess(a);
        SetUpProcess(b);
        a.start(QStringLiteral(DLV_CLI_PATH), days.ExportArgs(outBoth.path(), { "--xlsx" }));
        b.start(QStringLiteral(DLV_CLI_PATH), days.ExportArgs(outBoth.path(), { "--xlsx" }));
        for (QProcess *p : { &a, &b }) {
            const TRun r = Finish(*p);
            EXPECT_EQ(r.nExit, 0) << Show(r);
        }
        ExpectWholeDaysOnly(outBoth.path());
        EXPECT_EQ(QDir(outBoth.path()).entryList({ "*.xlsx" }, QDir::Files).size(), 1);
    }
}

// What runs that ended part-way left (a day's staging folder, a workbook's
// temporary file) goes at the next run; what a live run is writing stays.
TEST(CliExportTogether, LeftoversGoOnlyOnceTheirRunHasEnded)
{
    TManyDays days(1);
    QTemporaryDir out;
    const qint64 nEnded = EndedPid();
    const qint64 nLive = QCoreApplication::applicationPid();
    const QString sEndedStage = QStringLiteral("/.2016-03-15.%1.exporting").arg(nEnded);
    const QString sLiveStage = QStringLiteral("/.2016-03-16.%1.exporting").arg(nLive);
    const QString sEndedBook = QStringLiteral("/.dalvane-%1-AbC123.xlsx").arg(nEnded);
    const QString sLiveBook = QStringLiteral("/.dalvane-%1-XyZ789.xlsx").arg(nLive);
    for (const QString &s : { sEndedStage, sLiveStage })
        ASSERT_TRUE(QDir().mkpath(out.path() + s + "/wav"));
    for (const QString &s : { sEndedBook, sLiveBook })
        ASSERT_TRUE(WriteFile(out.path() + s, QByteArray(1000, 'x')));

    QProcess p;
    SetUpProcess(p);
    p.start(QStringLiteral(DLV_CLI_PATH), days.ExportArgs(out.path(), { "--xlsx" }));
    const TRun r = Finish(p);
    EXPECT_EQ(r.nExit, 0) << Show(r);
    EXPECT_FALSE(QFileInfo::exists(out.path() + sEndedStage));
    EXPECT_FALSE(QFileInfo::exists(out.path() + sEndedBook));
    EXPECT_TRUE(QFileInfo::exists(out.path() + sLiveStage));
    EXPECT_TRUE(QFileInfo::exists(out.path() + sLiveBook));
}

// SIGTERM, SIGINT or SIGHUP to the command while it draws: it ends its
// drawing helper and waits for it; no day folder is left part-written, and
// the next run removes what the stopped one staged and finishes the export.
TEST(CliExportTogether, SignalEndsTheDrawingHelperToo)
{
    TManyDays days(12);
    for (const int nSignal : { SIGTERM, SIGINT, SIGHUP }) {
        SCOPED_TRACE(nSignal);
        QTemporaryDir out;
        QProcess p;
        SetUpProcess(p);
        p.start(QStringLiteral(DLV_CLI_PATH), days.ExportArgs(out.path()));
        ASSERT_TRUE(p.waitForStarted());
        const qint64 nCli = p.processId();
        QList<qint64> aDraw;
        ASSERT_TRUE(WaitFor([&] {
            aDraw = Children(nCli, QStringLiteral("dalvane-draw"));
            return !aDraw.isEmpty() && QFileInfo::exists(out.path() + "/2016-03-15/report.html");
        })) << "the export got under way";
        ASSERT_EQ(::kill(pid_t(nCli), nSignal), 0);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit) << "ended by the signal";
        EXPECT_TRUE(WaitFor([&] { return ProcessGone(aDraw.first()); }, 5000))
            << "dalvane-draw " << aDraw.first() << " still runs";
        EXPECT_FALSE(QFileInfo::exists(out.path() + "/2016-04-12")) << "stopped part-way";
        // Every day folder in place is whole.
        for (const QFileInfo &fi :
            QDir(out.path()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
            EXPECT_TRUE(QFileInfo::exists(fi.filePath() + "/report.html"))
                << fi.fileName().toStdString();

        QProcess again;
        SetUpProcess(again);
        again.start(QStringLiteral(DLV_CLI_PATH), days.ExportArgs(out.path()));
        const TRun r = Finish(again);
        EXPECT_EQ(r.nExit, 0) << Show(r);
        ExpectWholeDaysOnly(out.path());
    }
}

// A run killed outright at any moment (the helper with it) leaves nothing
// that looks complete, and the next run leaves nothing of it behind.
TEST(CliExportTogether, KilledRunsAreCleanedByTheNext)
{
    TManyDays days(8);
    QTemporaryDir out;
    for (int nKill = 0; nKill < 5; ++nKill) {
        SCOPED_TRACE(nKill);
        QProcess p;
        SetUpProcess(p);
        p.start(QStringLiteral(DLV_CLI_PATH), days.ExportArgs(out.path(), { "--xlsx" }));
        ASSERT_TRUE(p.waitForStarted());
        const qint64 nCli = p.processId();
        QList<qint64> aDraw;
        ASSERT_TRUE(WaitFor([&] {
            aDraw = Children(nCli, QStringLiteral("dalvane-draw"));
            return !aDraw.isEmpty();
        }));
        QThread::msleep(100 + 150 * nKill);
        // The helper first, then the command: both gone at once, as a
        // machine that is switched off or an out-of-memory kill leaves them.
        for (qint64 n : aDraw)
            ::kill(pid_t(n), SIGKILL);
        ::kill(pid_t(nCli), SIGKILL);
        p.waitForFinished(30000);
        for (const QFileInfo &fi :
            QDir(out.path()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
            EXPECT_TRUE(QFileInfo::exists(fi.filePath() + "/report.html"))
                << fi.fileName().toStdString();
    }
    QProcess again;
    SetUpProcess(again);
    again.start(QStringLiteral(DLV_CLI_PATH), days.ExportArgs(out.path(), { "--xlsx" }));
    const TRun r = Finish(again);
    EXPECT_EQ(r.nExit, 0) << Show(r);
    ExpectWholeDaysOnly(out.path());
}

// An export onto a disk too small for it (a 1 MB tmpfs), with no runtime
// folder in the session: the days that do not fit are skipped, no workbook
// promises them, and the error stream says what failed in the program's own
// words, without libxlsxwriter's "[ERROR]" lines or Qt's runtime-folder note.
TEST(CliExportTogether, FullDiskWritesNoWorkbookAndOnlyTheProgramsOwnErrors)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    TManyDays days(2);
    QTemporaryDir dir;
    const QString sOut = dir.path() + "/small";
    ASSERT_TRUE(QDir().mkpath(sOut));
    if (QProcess::execute("mount", { "-t", "tmpfs", "-o", "size=1m", "tmpfs", sOut }) != 0)
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    struct TUnmount
    {
        QString s;
        ~TUnmount() { QProcess::execute("umount", { "-l", s }); }
    } unmount { sOut };

    QProcess p;
    SetUpProcess(p);
    QProcessEnvironment env = p.processEnvironment();
    env.remove("XDG_RUNTIME_DIR");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(DLV_CLI_PATH), days.ExportArgs(sOut, { "--xlsx" }));
    const TRun r = Finish(p);
    EXPECT_EQ(r.nExit, 3) << Show(r);
    EXPECT_FALSE(r.sErr.contains("[ERROR]")) << Show(r);
    EXPECT_FALSE(r.sErr.contains("XDG_RUNTIME_DIR")) << Show(r);
    EXPECT_TRUE(r.sOut.contains("No space left on device")) << Show(r);
    // A workbook, if any, names only days that are in the folder.
    for (const QString &sBook : QDir(sOut).entryList({ "*.xlsx" }, QDir::Files)) {
        const QStringList sl = sBook.chopped(5).split('-');
        ASSERT_EQ(sl.size(), 8) << sBook.toStdString();
        for (const QString &sDay : { sl.mid(2, 3).join('-'), sl.mid(5, 3).join('-') })
            EXPECT_TRUE(QFileInfo(sOut + '/' + sDay + "/report.html").exists())
                << sBook.toStdString();
    }
    EXPECT_TRUE(QDir(sOut)
                    .entryList({ ".dalvane-*", ".*.exporting" }, QDir::AllEntries | QDir::Hidden)
                    .isEmpty());
}
