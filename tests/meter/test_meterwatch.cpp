// The meter watch: what it reports for which drives, on which thread, to the
// real download window; cancel from the window, and stopping during a
// download.
#include "dlvdownloadwindow.h"
#include "dlvmetertest.h"
#include "dlvmeterwatch.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>

using dlv::TformDownload;
using dlv::TJob;
using dlv::TMeterWatch;
using dlv::TVolume;
using dlv::test::FileNames;
using dlv::test::TTestVolumes;
using dlv::test::WriteRun;

namespace {

const QString kSerial = QStringLiteral("1234567");

// What the main window would receive: the status values, the properties read
// while each is delivered, and whether it came on the main thread.
struct TStatusLog
{
    struct TEntry
    {
        int nStat;
        bool bConnected;
        bool bDownloading;
    };
    std::vector<TEntry> a;
    bool bOffMainThread = false;

    void Attach(TMeterWatch &w)
    {
        QObject::connect(&w, &TMeterWatch::StatusChanged, [this, &w](int n) {
            bOffMainThread |= QThread::currentThread() != qApp->thread();
            a.push_back({ n, w.Connected(), w.Downloading() });
        });
    }
    std::vector<int> Stats() const
    {
        std::vector<int> v;
        for (const auto &e : a)
            v.push_back(e.nStat);
        return v;
    }
};

// The download job's progress and notes as the window receives them.
struct TProgressTap
{
    std::vector<std::tuple<QString, int, int>> aCalls;
    QString sWaiting;
    QString sProblems;
    std::function<void(int nCalls)> fnAfter;
    bool bOffMainThread = false;

    void Attach(TMeterWatch &w)
    {
        QObject::connect(
            w.DownloadJob(), &TJob::Progress, [this](int n, int nCount, const QString &s) {
                bOffMainThread |= QThread::currentThread() != qApp->thread();
                aCalls.emplace_back(s, n, nCount);
                if (fnAfter)
                    fnAfter(int(aCalls.size()));
            });
        QObject::connect(w.DownloadJob(), &TJob::Noted, [this](const QString &s) { sWaiting = s; });
        QObject::connect(&w, &TMeterWatch::Problems, [this](const QString &s) { sProblems = s; });
    }
};

class MeterWatch : public ::testing::Test
{
protected:
    QTemporaryDir m_dir;
    TTestVolumes m_volumes;
    TStatusLog m_log;
    TProgressTap m_tap;
    std::unique_ptr<TMeterWatch> m_pWatch;

    QString Drive(const char *psz = "drive") const { return m_dir.filePath(psz); }
    QString Data() const { return m_dir.filePath("data") + "/"; }
    QString DayData(const QString &sDay) const { return Data() + kSerial + "/" + sDay; }

    void Make(int nPollMs = 20)
    {
        m_pWatch = std::make_unique<TMeterWatch>(
            m_volumes.Source(), [this] { return Data(); }, m_dir.filePath("home"));
        m_pWatch->SetPollInterval(nPollMs);
        m_log.Attach(*m_pWatch);
        m_tap.Attach(*m_pWatch);
    }
    // The window wired as the main window wires it (SetDownloadForm and
    // MeterStatusChange).
    void Wire(TformDownload &form)
    {
        form.Follow(m_pWatch->DownloadJob());
        QObject::connect(
            &form, &TformDownload::CancelRequested, m_pWatch.get(), &TMeterWatch::CancelDownload);
        QObject::connect(
            m_pWatch.get(), &TMeterWatch::Problems, &form, &TformDownload::ShowProblems);
        QObject::connect(m_pWatch.get(), &TMeterWatch::StatusChanged, &form, [this, &form](int n) {
            if (n & 2) {
                if (m_pWatch->Downloading())
                    form.ShowDownload();
                else
                    form.Finished();
            }
        });
    }
    void Plug(std::vector<TVolume> a) { m_volumes.Set(std::move(a)); }
    static TVolume Vol(const QString &sRoot, const char *pszLabel)
    {
        return { sRoot, QString::fromLatin1(pszLabel) };
    }
    bool WaitStats(size_t n, int nMs = 10000)
    {
        return QTest::qWaitFor([&] { return m_log.a.size() >= n; }, nMs);
    }
};

// The status sequence of connections and downloads, with the state read as
// each status arrives.
TEST_F(MeterWatch, StatusSequenceOfConnectionsAndDownloads)
{
    WriteRun(Drive() + "/20160101", kSerial, 1, 1);
    Make();
    TMeterWatch &w = *m_pWatch;
    Plug({ Vol("/", ""), Vol("/media/usb", "ZOD-632X"), Vol("/mnt/other", "DATA") });
    w.Start();
    QTest::qWait(100);
    EXPECT_TRUE(m_log.a.empty()) << "no meter label";

    Plug({ Vol("/", ""), Vol(Drive(), "ZOD-632A") });
    ASSERT_TRUE(WaitStats(3));
    ASSERT_EQ(m_log.Stats(), (std::vector<int> { 1, 2, 6 }));
    EXPECT_TRUE(m_log.a[0].bConnected && !m_log.a[0].bDownloading);
    EXPECT_TRUE(m_log.a[1].bConnected && m_log.a[1].bDownloading);
    EXPECT_TRUE(m_log.a[2].bConnected && !m_log.a[2].bDownloading);
    EXPECT_FALSE(m_log.bOffMainThread);
    EXPECT_EQ(w.SlmDrive(), Drive() + "/");
    EXPECT_EQ(FileNames(DayData("20160101")).size(), 6);

    m_log.a.clear();
    QTest::qWait(150);
    EXPECT_TRUE(m_log.a.empty()) << "still present: no download";

    Plug({ Vol("/", "") });
    ASSERT_TRUE(WaitStats(1));
    QTest::qWait(100);
    ASSERT_EQ(m_log.Stats(), (std::vector<int> { 1 }));
    EXPECT_FALSE(m_log.a[0].bConnected);
    EXPECT_EQ(w.SlmDrive(), Drive() + "/") << "kept after the meter went";

    // Plugged in again: a new download, which finds nothing new.
    m_log.a.clear();
    Plug({ Vol(Drive(), "ROZ-633C") });
    ASSERT_TRUE(WaitStats(3));
    EXPECT_EQ(m_log.Stats(), (std::vector<int> { 1, 2, 2 }));
    w.Stop();
}

TEST_F(MeterWatch, FirstMeterDriveInRootOrderAndNoDownloadWhenItMoves)
{
    WriteRun(Drive("a") + "/20160101", kSerial, 1, 0);
    WriteRun(Drive("b") + "/20160102", kSerial, 1, 0);
    Make();
    TMeterWatch &w = *m_pWatch;
    Plug({ Vol(Drive("a"), "ZOD-632A"), Vol(Drive("b"), "ROZ-633B") });
    w.Start();
    ASSERT_TRUE(WaitStats(3));
    EXPECT_EQ(m_log.Stats(), (std::vector<int> { 1, 2, 6 }));
    EXPECT_EQ(w.SlmDrive(), Drive("a") + "/");
    EXPECT_TRUE(QFileInfo(DayData("20160101")).isDir());
    EXPECT_FALSE(QFileInfo::exists(DayData("20160102")));

    // The first goes, the second stays: still connected, no status, no download.
    m_log.a.clear();
    Plug({ Vol(Drive("b"), "ROZ-633B") });
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.SlmDrive() == Drive("b") + "/"; }, 5000));
    QTest::qWait(150);
    EXPECT_TRUE(m_log.a.empty());
    EXPECT_TRUE(w.Connected());
    EXPECT_FALSE(QFileInfo::exists(DayData("20160102")));
}

// The real window follows the download job: reports arrive on the main
// thread, the window is up during the download and goes a second after its
// end.
TEST_F(MeterWatch, TheWindowFollowsTheDownload)
{
    WriteRun(Drive() + "/20160101", kSerial, 1, 2); // 7 files
    WriteRun(Drive() + "/20160102", kSerial, 1, 0); // 5 files
    TformDownload form;
    Make();
    Wire(form);
    bool bShownWhileProgress = true;
    m_tap.fnAfter = [&](int) { bShownWhileProgress &= form.isVisible(); };
    m_pWatch->Start();
    QTest::qWait(100);
    EXPECT_TRUE(m_log.a.empty());
    Plug({ Vol(Drive(), "ZOD-632B") });
    ASSERT_TRUE(WaitStats(3));
    EXPECT_EQ(m_log.Stats(), (std::vector<int> { 1, 2, 6 }));
    EXPECT_FALSE(m_log.bOffMainThread);
    EXPECT_FALSE(m_tap.bOffMainThread);
    EXPECT_TRUE(bShownWhileProgress);
    ASSERT_EQ(m_tap.aCalls.size(), 12u);
    EXPECT_EQ(m_tap.aCalls.front(), std::make_tuple(QString("20160101"), 0, 7));
    EXPECT_EQ(m_tap.aCalls.back(), std::make_tuple(QString("20160102"), 4, 5));
    EXPECT_EQ(form.progressFile->maximum(), 4);
    EXPECT_EQ(form.progressFile->value(), 4);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 5000));

    // Taken away and plugged in again: 1, then 1, 2, 2 (nothing new).
    m_log.a.clear();
    Plug({});
    ASSERT_TRUE(WaitStats(1, 5000));
    Plug({ Vol(Drive(), "ZOD-632B") });
    ASSERT_TRUE(WaitStats(4, 5000));
    EXPECT_EQ(m_log.Stats(), (std::vector<int> { 1, 1, 2, 2 }));
    m_pWatch->Stop();
}

// Cancel in the window while the second file is being copied: that copy ends
// (its one chunk is the whole file), no later file or folder is started.
TEST_F(MeterWatch, CancelFromTheWindowStopsBeforeTheNextFile)
{
    WriteRun(Drive() + "/20160101", kSerial, 1, 2); // 7 files
    WriteRun(Drive() + "/20160102", kSerial, 1, 0);
    TformDownload form;
    Make();
    Wire(form);
    // The second copy waits for the cancel (as long as a slow meter would
    // take), so the click surely lands during it.
    std::atomic<int> nCopies { 0 };
    m_pWatch->fnPrepareDownload = [&nCopies](dlv::TRecordingDownload &dl) {
        dl.fnCopyProgress = [&nCopies, &dl](const QString &, const QString &, qint64, qint64) {
            if (++nCopies == 2) {
                QElapsedTimer t;
                t.start();
                while (!dl.Cancelled() && t.elapsed() < 10000)
                    QThread::msleep(2);
            }
        };
    };
    m_tap.fnAfter = [&](int nCalls) {
        if (nCalls == 2)
            QTimer::singleShot(0, form.btnCancel, &QPushButton::click);
    };
    m_pWatch->Start();
    Plug({ Vol(Drive(), "ZOD-632A") });
    ASSERT_TRUE(WaitStats(3));
    EXPECT_EQ(m_log.Stats(), (std::vector<int> { 1, 2, 6 }));
    EXPECT_TRUE(form.Cancelled());
    EXPECT_FALSE(m_pWatch->Downloading());
    EXPECT_EQ(nCopies.load(), 2);
    EXPECT_EQ(FileNames(DayData("20160101")).size(), 2);
    EXPECT_FALSE(QFileInfo::exists(DayData("20160102")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 5000));

    // The next download starts uncancelled (the window is shown anew) and
    // copies the rest.
    m_pWatch->fnPrepareDownload = {};
    m_log.a.clear();
    Plug({});
    ASSERT_TRUE(WaitStats(1, 5000));
    Plug({ Vol(Drive(), "ZOD-632A") });
    ASSERT_TRUE(WaitStats(4, 5000));
    EXPECT_EQ(m_log.Stats(), (std::vector<int> { 1, 1, 2, 6 }));
    EXPECT_FALSE(form.Cancelled());
    EXPECT_EQ(FileNames(DayData("20160101")).size(), 7);
    EXPECT_EQ(FileNames(DayData("20160102")).size(), 5);
}

// Stopping while a copy is under way (as the main window does when it
// closes): the stop is asked for without waiting, the copy sees it at its
// next chunk, Stopped comes once the download has ended, nothing else is
// reported afterwards, and no file is left half made.
TEST_F(MeterWatch, StopDuringADownloadCancelsItAndSaysWhenItHasStopped)
{
    for (int nDay = 1; nDay <= 3; ++nDay)
        WriteRun(Drive() + QStringLiteral("/2016010%1").arg(nDay), kSerial, 1, 2);
    Make();
    std::atomic<bool> bInCopy { false }, bCopyEnded { false };
    m_pWatch->fnPrepareDownload = [&](dlv::TRecordingDownload &dl) {
        dl.fnCopyProgress = [&](const QString &, const QString &, qint64, qint64) {
            if (bInCopy.exchange(true))
                return;
            while (!dl.Cancelled())
                QThread::msleep(2);
            QThread::msleep(100); // the chunk under way is finished first
            bCopyEnded = true;
        };
    };
    int nStopped = 0;
    QObject::connect(m_pWatch.get(), &TMeterWatch::Stopped, [&] { ++nStopped; });
    m_pWatch->Start();
    Plug({ Vol(Drive(), "ZOD-632A") });
    ASSERT_TRUE(QTest::qWaitFor([&] { return bInCopy.load(); }, 10000));
    ASSERT_TRUE(WaitStats(2));
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(m_pWatch->RequestStop());
    EXPECT_LT(t.elapsed(), 50) << "asked, not waited for";
    EXPECT_TRUE(m_pWatch->Stopping());
    EXPECT_TRUE(m_pWatch->Downloading());
    ASSERT_TRUE(QTest::qWaitFor([&] { return nStopped == 1; }, 5000));
    EXPECT_TRUE(bCopyEnded) << "Stopped comes after the download's end";
    EXPECT_FALSE(m_pWatch->Downloading());
    EXPECT_FALSE(m_pWatch->Stopping());
    QTest::qWait(100);
    EXPECT_EQ(nStopped, 1);
    EXPECT_EQ(m_log.Stats(), (std::vector<int> { 1, 2 })) << "nothing reported after the stop";
    EXPECT_TRUE(m_tap.sProblems.isEmpty());
    // The file being copied was whole in its one chunk: it is there, whole,
    // and nothing else was started; no temporary file is left.
    const QStringList sl = FileNames(DayData("20160101"));
    EXPECT_EQ(sl.size(), 1);
    for (const QString &s : sl) {
        EXPECT_FALSE(dlv::TRecordingDownload::IsTempName(s)) << s.toStdString();
        EXPECT_EQ(QFileInfo(DayData("20160101") + "/" + s).size(),
            QFileInfo(Drive() + "/20160101/" + s).size());
    }
    EXPECT_FALSE(QFileInfo::exists(DayData("20160102")));
}

// A download into a data folder that another download holds (another
// window, dalvane-cli) waits, says so in the window, and copies once the
// other has ended.
TEST_F(MeterWatch, DownloadWaitsForAnotherIntoTheSameDataFolder)
{
    WriteRun(Drive() + "/20160101", kSerial, 1, 1);
    TformDownload form;
    Make();
    Wire(form);
    auto pLock = std::make_unique<dlv::TDownloadLock>(Data());
    ASSERT_EQ(pLock->TryLock(), dlv::TDownloadLock::TState::Locked);
    m_pWatch->Start();
    Plug({ Vol(Drive(), "ZOD-632A") });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_tap.sWaiting.isEmpty(); }, 10000));
    EXPECT_TRUE(m_tap.sWaiting.contains(
        QStringLiteral("process %1").arg(QCoreApplication::applicationPid())))
        << m_tap.sWaiting.toStdString();
    EXPECT_EQ(form.lblDirDate->text(), m_tap.sWaiting);
    QTest::qWait(300);
    EXPECT_FALSE(QFileInfo::exists(DayData("20160101")));
    EXPECT_TRUE(m_pWatch->Downloading());

    pLock.reset();
    ASSERT_TRUE(WaitStats(3));
    EXPECT_EQ(m_log.Stats(), (std::vector<int> { 1, 2, 6 }));
    EXPECT_EQ(FileNames(DayData("20160101")).size(), 6);

    // Waiting again, then cancelled from the window: the wait ends at once.
    QDir(Data() + kSerial).removeRecursively();
    pLock = std::make_unique<dlv::TDownloadLock>(Data());
    ASSERT_EQ(pLock->TryLock(), dlv::TDownloadLock::TState::Locked);
    m_tap.sWaiting.clear();
    m_log.a.clear();
    Plug({});
    ASSERT_TRUE(WaitStats(1, 5000));
    Plug({ Vol(Drive(), "ZOD-632A") });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_tap.sWaiting.isEmpty(); }, 10000));
    QElapsedTimer t;
    t.start();
    form.btnCancel->click();
    EXPECT_EQ(form.lblDirDate->text(), QStringLiteral("Stopping the download\u2026"));
    EXPECT_FALSE(form.btnCancel->isEnabled());
    ASSERT_TRUE(WaitStats(4, 1000)) << "the wait ends at once";
    EXPECT_LT(t.elapsed(), 1000);
    EXPECT_EQ(m_log.Stats(), (std::vector<int> { 1, 1, 2, 6 }));
    EXPECT_FALSE(QFileInfo::exists(DayData("20160101")));
    m_pWatch->Stop();
}

// A data folder that cannot be written: the window says what could not be
// copied, where and why, and stays up.
TEST_F(MeterWatch, UnwritableDataFolderIsShownInTheWindow)
{
    WriteRun(Drive() + "/20160101", kSerial, 1, 0);
    ASSERT_TRUE(dlv::test::WriteSized(m_dir.filePath("data"), 3)); // a file in the way
    TformDownload form;
    Make();
    Wire(form);
    m_pWatch->Start();
    Plug({ Vol(Drive(), "ZOD-632A") });
    ASSERT_TRUE(WaitStats(3));
    EXPECT_EQ(m_log.Stats(), (std::vector<int> { 1, 2, 2 })) << "nothing was copied";
    const QString sExpected = "5 files could not be copied.\nCannot create the folder "
        + QDir::toNativeSeparators(m_dir.filePath("data/") + kSerial) + ": Not a directory.";
    EXPECT_EQ(m_tap.sProblems, sExpected);
    QTest::qWait(1200);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.lblProblems->text(), sExpected);
    m_pWatch->Stop();
}

// Stopping while a copy makes no progress and does not look at the cancel
// (a meter that stopped answering mid-read): the stop is asked for and the
// caller goes on at once; the download's silence is measured, and it is
// waited for, never left running on its own: Stopped comes when it ends.
TEST_F(MeterWatch, AStopWaitsForACopyThatMakesNoProgressWithoutBlocking)
{
    WriteRun(Drive() + "/20160101", kSerial, 1, 0);
    Make();
    auto pStalled = std::make_shared<std::atomic<int>>(0);
    m_pWatch->fnPrepareDownload = [pStalled](dlv::TRecordingDownload &dl) {
        dl.fnCopyProgress = [pStalled](const QString &, const QString &, qint64, qint64) {
            int n = 0;
            if (pStalled->compare_exchange_strong(n, 1)) {
                QThread::msleep(1500);
                *pStalled = 2;
            }
        };
    };
    int nStopped = 0;
    QObject::connect(m_pWatch.get(), &TMeterWatch::Stopped, [&] { ++nStopped; });
    m_pWatch->Start();
    Plug({ Vol(Drive(), "ZOD-632A") });
    ASSERT_TRUE(QTest::qWaitFor([&] { return pStalled->load() == 1; }, 10000));
    const size_t nStats = m_log.a.size();
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(m_pWatch->RequestStop());
    EXPECT_LT(t.elapsed(), 50);
    QTest::qWait(700);
    EXPECT_EQ(pStalled->load(), 1) << "still stalled";
    EXPECT_EQ(nStopped, 0);
    EXPECT_TRUE(m_pWatch->Stopping());
    EXPECT_GE(m_pWatch->DownloadSilentMs(), 500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return nStopped == 1; }, 5000));
    EXPECT_EQ(pStalled->load(), 2);
    QTest::qWait(100);
    EXPECT_EQ(m_log.a.size(), nStats);
}

TEST_F(MeterWatch, StopsPromptlyBetweenPolls)
{
    Make(1000);
    m_pWatch->Start();
    QTest::qWait(50);
    QElapsedTimer t;
    t.start();
    m_pWatch->Stop();
    EXPECT_LT(t.elapsed(), 500);
    // Destroying a watch that never ran, or already stopped, is harmless.
    Make();
    m_pWatch.reset();
}

} // namespace
