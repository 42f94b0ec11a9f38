// Closing the program while a download is in the middle of a copy: the main
// window asks the download to stop, says "Stopping the download..." and goes
// on drawing while it winds down, and closes itself once it has stopped; the
// program then ends with no thread left, no partial file and nothing reaching
// a window that is gone. Also through a drive throttled to USB speed. Run
// under ASan by the "close" label.
#include "dlvapp.h"
#include "dlvcfg.h"
#include "dlvdownloadwindow.h"
#include "dlvmain.h"
#include "dlvmetertest.h"
#include "dlvmeterwatch.h"
#include "dlvtesthome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

using dlv::TformDownload;
using dlv::TMeterWatch;
using dlv::TRecordingDownload;
using dlv::TVolume;
using dlv::test::FileNames;
using dlv::test::TTempHome;
using dlv::test::TTestVolumes;
using dlv::test::WriteRun;

namespace {

const QString kSerial = QStringLiteral("1234567");

// Threads of this process that carry its own name: the main thread and the
// plain threads it starts, such as the jobs' workers (Qt names its own
// threads, the global pool's among them, which come and go as they please).
int ThreadCount()
{
    QFile fMain(QStringLiteral("/proc/self/comm"));
    if (!fMain.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray abyName = fMain.readAll();
    int n = 0;
    const QString sTasks = QStringLiteral("/proc/self/task");
    for (const QString &sTask : QDir(sTasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(sTasks + "/" + sTask + "/comm");
        if (f.open(QIODevice::ReadOnly) && f.readAll() == abyName)
            ++n;
    }
    return n;
}

// The copy blocked by the test: the first chunk of a copy waits in the hook
// until the test releases it, or (bHonoursCancel) until the download is
// cancelled. Shared with the download, which may outlive the windows.
struct TBlock
{
    bool bHonoursCancel = true;
    std::atomic<bool> bBlocked { false };
    std::atomic<bool> bReleased { false };
    std::atomic<bool> bEnded { false };
};

class CloseDownload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dlv::SetVolumeSourceFactory([this] { return m_volumes.Source(); });
        m_sDrive = m_home.Path() + "/drive";
        for (int nDay = 1; nDay <= 3; ++nDay)
            WriteRun(m_sDrive + QStringLiteral("/2016010%1").arg(nDay), kSerial, 1, 3);
        // Whatever the first windows start for good (a thread pool, the
        // platform's own threads) is there before the count is taken.
        std::make_unique<dlv::TAppWindows>().reset();
        QTest::qWait(50);
        m_nThreads = ThreadCount();
    }
    void TearDown() override { dlv::SetVolumeSourceFactory({}); }

    // The main window's "Stopping..." line; empty when not shown.
    static QString StoppingText(dlv::TformMain *p)
    {
        auto *pLabel = p->findChild<QLabel *>(QStringLiteral("lblStopping"));
        return pLabel && pLabel->isVisible() ? pLabel->text() : QString();
    }
    // Paint events the window gets while waiting: it is never blocked.
    static int PaintsWithin(QWidget *p, int nMs)
    {
        TPaintCount count;
        p->installEventFilter(&count);
        p->update();
        QTest::qWait(nMs);
        p->removeEventFilter(&count);
        return count.n;
    }
    struct TPaintCount : QObject
    {
        int n = 0;
        bool eventFilter(QObject *, QEvent *pEvent) override
        {
            if (pEvent->type() == QEvent::Paint)
                ++n;
            return false;
        }
    };

    QString DayData(const QString &sDay) const
    {
        return m_home.Documents() + "Quorvex/dlv/data/" + kSerial + "/" + sDay;
    }
    void Plug() { m_volumes.Set({ { m_sDrive, "ZOD-632A" } }); }

    // The windows as the program makes them, with a download started and
    // blocked in its first copy; the watch's status changes after the close
    // are counted in *pnLate.
    std::unique_ptr<dlv::TAppWindows> OpenBlocked(
        const std::shared_ptr<TBlock> &pBlock, std::shared_ptr<int> pnLate, bool &bOk)
    {
        auto pWindows = std::make_unique<dlv::TAppWindows>();
        TMeterWatch *pWatch = pWindows->formMain->MeterWatch();
        bOk = pWatch != nullptr;
        if (!bOk)
            return pWindows;
        pWatch->fnPrepareDownload = [pBlock](TRecordingDownload &dl) {
            dl.fnCopyProgress = [pBlock, &dl](const QString &, const QString &, qint64, qint64) {
                if (pBlock->bBlocked.exchange(true))
                    return;
                while (!pBlock->bReleased && !(pBlock->bHonoursCancel && dl.Cancelled()))
                    QThread::msleep(2);
                pBlock->bEnded = true;
            };
        };
        // A receiver that outlives the windows: nothing may arrive once the
        // main window is closing.
        QObject::connect(pWatch, &TMeterWatch::StatusChanged, &m_late, [pnLate, pWatch](int) {
            if (pWatch->property("closing").toBool())
                ++*pnLate;
        });
        pWindows->formMain->show();
        Plug();
        bOk = QTest::qWaitFor([&] { return pBlock->bBlocked.load(); }, 10000)
            && QTest::qWaitFor([&] { return pWindows->formDownload->isVisible(); }, 5000);
        pWatch->setProperty("closing", true);
        return pWindows;
    }

    TTempHome m_home;
    TTestVolumes m_volumes;
    QString m_sDrive;
    QObject m_late;
    int m_nThreads = 0;
};

// The copy looks at its stop request between chunks: closing asks for the
// stop, the window says so and keeps drawing, and goes once the copy has
// stopped.
TEST_F(CloseDownload, ClosingDuringACopyStopsItAndTheWindowGoesWhenItHasStopped)
{
    auto pBlock = std::make_shared<TBlock>();
    auto pnLate = std::make_shared<int>(0);
    bool bOk = false;
    auto pWindows = OpenBlocked(pBlock, pnLate, bOk);
    ASSERT_TRUE(bOk);
    EXPECT_FALSE(pBlock->bEnded);

    QElapsedTimer t;
    t.start();
    dlv::TformMain *pMain = pWindows->formMain.get();
    pMain->close();
    EXPECT_LT(t.elapsed(), 500) << "the close does not wait on the window's thread";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pMain->isVisible(); }, 5000));
    EXPECT_TRUE(pBlock->bEnded) << "the window went after the download";
    EXPECT_FALSE(pWindows->formDownload->isVisible());
    pWindows.reset();
    EXPECT_FALSE(pBlock->bReleased);
    QTest::qWait(100);
    EXPECT_EQ(*pnLate, 0);
    EXPECT_EQ(ThreadCount(), m_nThreads) << "no thread left running";

    // The copy that was under way was whole in its one chunk; nothing after
    // it was started, and no temporary file is left.
    const QStringList sl = FileNames(DayData("20160101"));
    EXPECT_LE(sl.size(), 1);
    for (const QString &s : sl) {
        EXPECT_FALSE(TRecordingDownload::IsTempName(s)) << s.toStdString();
        EXPECT_EQ(QFileInfo(DayData("20160101") + "/" + s).size(),
            QFileInfo(m_sDrive + "/20160101/" + s).size());
    }
    EXPECT_FALSE(QFileInfo::exists(DayData("20160102")));
}

// The copy does not come back (a meter that stopped answering mid-read):
// the window says it is stopping and that the drive does not answer, keeps
// drawing, and waits; no thread is ever left writing on its own. When the
// copy comes back it stops, and the window goes.
TEST_F(CloseDownload, ClosingWhileTheMeterStopsAnsweringWaitsAndKeepsDrawing)
{
    auto pBlock = std::make_shared<TBlock>();
    pBlock->bHonoursCancel = false;
    auto pnLate = std::make_shared<int>(0);
    bool bOk = false;
    auto pWindows = OpenBlocked(pBlock, pnLate, bOk);
    ASSERT_TRUE(bOk);
    dlv::TformMain *pMain = pWindows->formMain.get();

    pMain->close();
    EXPECT_TRUE(pMain->isVisible());
    EXPECT_TRUE(pMain->Stopping());
    EXPECT_EQ(StoppingText(pMain), QStringLiteral("Stopping the download\u2026"));
    EXPECT_EQ(
        pWindows->formDownload->lblDirDate->text(), QStringLiteral("Stopping the download\u2026"));
    EXPECT_GT(PaintsWithin(pMain, 200), 0) << "the window draws while it waits";
    QTest::qWait(TMeterWatch::kStallMs + 500);
    EXPECT_TRUE(pMain->isVisible()) << "waited for, not given up";
    EXPECT_TRUE(StoppingText(pMain).contains(QStringLiteral("not answering")))
        << StoppingText(pMain).toStdString();
    EXPECT_GT(PaintsWithin(pMain, 200), 0);
    EXPECT_FALSE(pBlock->bEnded);

    pBlock->bReleased = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pMain->isVisible(); }, 5000));
    EXPECT_TRUE(pBlock->bEnded);
    pWindows.reset();
    QTest::qWait(100);
    EXPECT_EQ(*pnLate, 0);
    EXPECT_EQ(ThreadCount(), m_nThreads) << "no thread left running";
    EXPECT_FALSE(QFileInfo::exists(DayData("20160102")));
    for (const QString &s : FileNames(DayData("20160101")))
        EXPECT_FALSE(TRecordingDownload::IsTempName(s)) << s.toStdString();
}

// A real drive at USB speed: a loop-mounted ext4 image whose reads the blkio
// controller throttles, holding one large recording. Closing the window in the
// middle of its copy: the copy looks at the stop request with every chunk
// (never taken for stalled), the window draws meanwhile and goes once the
// copy has stopped, leaving no thread and no partial file.
class ThrottledDrive : public CloseDownload
{
protected:
    static int Run(const QString &sProgram, const QStringList &sl, QString *psOut = nullptr)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(sProgram, sl);
        if (!p.waitForFinished(30000))
            return -1;
        if (psOut)
            *psOut = QString::fromLocal8Bit(p.readAll()).trimmed();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    static bool WriteTo(const QString &sPath, const QByteArray &ab)
    {
        QFile f(sPath);
        return f.open(QIODevice::WriteOnly) && f.write(ab) == ab.size();
    }

    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting an image and throttling it needs root";
        const QString sCgroups = QStringLiteral("/sys/fs/cgroup/blkio");
        if (!QFileInfo::exists(sCgroups + "/cgroup.procs"))
            GTEST_SKIP() << "no blkio controller here";
        m_sImage = m_home.Path() + "/usb.img";
        m_sMount = m_home.Path() + "/usb";
        QDir().mkpath(m_sMount);
        QString sOut;
        if (Run("truncate", { "-s", "64M", m_sImage }) != 0
            || Run("mkfs.ext4", { "-q", "-F", m_sImage }, &sOut) != 0)
            GTEST_SKIP() << "cannot make the image: " << sOut.toStdString();
        if (Run("losetup", { "-f", "--show", m_sImage }, &m_sLoop) != 0)
            GTEST_SKIP() << "no loop device: " << m_sLoop.toStdString();
        if (Run("mount", { m_sLoop, m_sMount }, &sOut) != 0) {
            Run("losetup", { "-d", m_sLoop });
            m_sLoop.clear();
            GTEST_SKIP() << "mounting is refused here: " << sOut.toStdString();
        }
        m_bMounted = true;
        // One day with a large recording among the run's files.
        m_sDay = m_sMount + "/20160101";
        WriteRun(m_sDay, kSerial, 1, 1);
        QByteArray ab(kBigSize, '\0');
        for (qsizetype i = 0; i < ab.size(); ++i)
            ab[i] = char(i * 7 + (i >> 12));
        ASSERT_TRUE(WriteTo(m_sDay + "/R001E002.WAV", ab));
        Run("sync", {});
        // Throttled reads from the loop device, for this process.
        QString sDev;
        Run("lsblk", { "-no", "MAJ:MIN", m_sLoop }, &sDev);
        m_sGroup = sCgroups + QStringLiteral("/dalvane-test-%1").arg(::getpid());
        if (sDev.isEmpty() || !QDir().mkpath(m_sGroup)
            || !WriteTo(m_sGroup + "/blkio.throttle.read_bps_device",
                QStringLiteral("%1 %2\n").arg(sDev.remove(' ')).arg(kBytesPerSecond).toLatin1())
            || !WriteTo(m_sGroup + "/cgroup.procs", QByteArray::number(::getpid()))) {
            TearDown();
            GTEST_SKIP() << "the blkio throttle is refused here";
        }
        m_bThrottled = true;
        WriteTo("/proc/sys/vm/drop_caches", "3");
        CloseDownload::SetUp();
        m_sDrive = m_sMount; // the test's meter drive is the throttled one
    }
    void TearDown() override
    {
        if (m_bThrottled)
            WriteTo("/sys/fs/cgroup/blkio/cgroup.procs", QByteArray::number(::getpid()));
        if (!m_sGroup.isEmpty())
            QDir().rmdir(m_sGroup);
        if (m_bMounted && Run("umount", { m_sMount }) != 0)
            Run("umount", { "-l", m_sMount });
        if (!m_sLoop.isEmpty())
            Run("losetup", { "-d", m_sLoop });
        m_bThrottled = m_bMounted = false;
        m_sLoop.clear();
        m_sGroup.clear();
        CloseDownload::TearDown();
    }

    static constexpr qsizetype kBigSize = 24 << 20;
    static constexpr int kBytesPerSecond = 4 << 20;
    QString m_sImage, m_sMount, m_sLoop, m_sGroup, m_sDay;
    bool m_bMounted = false;
    bool m_bThrottled = false;
};

TEST_F(ThrottledDrive, ClosingDuringALargeCopyStopsItWithNoPartialFile)
{
    std::make_unique<dlv::TAppWindows>().reset();
    auto pWindows = std::make_unique<dlv::TAppWindows>();
    dlv::TformMain *pMain = pWindows->formMain.get();
    TMeterWatch *pWatch = pMain->MeterWatch();
    ASSERT_NE(pWatch, nullptr);
    // Where the large copy has got to (bytes), seen from its thread.
    auto pnBigDone = std::make_shared<std::atomic<qint64>>(0);
    pWatch->fnPrepareDownload = [pnBigDone](TRecordingDownload &dl) {
        dl.fnCopyProgress
            = [pnBigDone](const QString &sSource, const QString &, qint64 nDone, qint64) {
                  if (sSource.endsWith(QLatin1String("R001E002.WAV")))
                      *pnBigDone = nDone;
              };
    };
    pMain->show();
    Plug();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pnBigDone->load() > 0; }, 30000))
        << "the large copy never started";
    // Slow enough that the copy is truly under way for a while.
    QTest::qWait(1000);
    const qint64 nBefore = pnBigDone->load();
    ASSERT_LT(nBefore, kBigSize) << "the drive was not throttled";

    QElapsedTimer t;
    t.start();
    pMain->close();
    EXPECT_LT(t.elapsed(), 500);
    EXPECT_TRUE(pMain->isVisible());
    EXPECT_EQ(StoppingText(pMain), QStringLiteral("Stopping the download\u2026"));
    EXPECT_GT(PaintsWithin(pMain, 100), 0) << "the window draws while it waits";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pMain->isVisible(); }, 15000));
    EXPECT_FALSE(StoppingText(pMain).contains(QStringLiteral("not answering")))
        << "a slow copy that looks at its stop request is alive";
    EXPECT_LT(pnBigDone->load(), kBigSize) << "stopped in the middle of the file";
    pWindows.reset();
    QTest::qWait(100);
    EXPECT_EQ(ThreadCount(), m_nThreads) << "no thread left running";

    // No partial file: what is in the data folder is whole, nothing temporary.
    const QString sData = DayData("20160101");
    EXPECT_FALSE(QFileInfo::exists(sData + "/R001E002.WAV"));
    for (const QString &s : FileNames(sData)) {
        EXPECT_FALSE(TRecordingDownload::IsTempName(s)) << s.toStdString();
        EXPECT_EQ(QFileInfo(sData + "/" + s).size(), QFileInfo(m_sDay + "/" + s).size())
            << s.toStdString();
    }
}

} // namespace
