// Closing the program while a download is blocked in the middle of a copy:
// the main window cancels the download job and waits for it before anything
// the job reports to is destroyed, so the program ends promptly with no thread
// left and nothing reaching a window that is gone. Run under ASan by the
// "close" label.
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
#include <QTest>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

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

// The copy looks at the cancel: closing stops it at once and waits for it.
TEST_F(CloseDownload, ClosingDuringABlockedCopyCancelsAndWaits)
{
    auto pBlock = std::make_shared<TBlock>();
    auto pnLate = std::make_shared<int>(0);
    bool bOk = false;
    auto pWindows = OpenBlocked(pBlock, pnLate, bOk);
    ASSERT_TRUE(bOk);
    EXPECT_FALSE(pBlock->bEnded);

    QElapsedTimer t;
    t.start();
    pWindows->formMain->close();
    pWindows.reset();
    EXPECT_LT(t.elapsed(), 5000) << "promptly";
    EXPECT_TRUE(pBlock->bEnded) << "the download was waited for";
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
// closing gives up on it after the stall time, the windows go, and when the
// copy does come back its download ends without reaching any of them.
TEST_F(CloseDownload, ClosingWhileTheMeterStopsAnsweringGivesUpAfterTheStallTime)
{
    auto pBlock = std::make_shared<TBlock>();
    pBlock->bHonoursCancel = false;
    auto pnLate = std::make_shared<int>(0);
    bool bOk = false;
    auto pWindows = OpenBlocked(pBlock, pnLate, bOk);
    ASSERT_TRUE(bOk);

    QElapsedTimer t;
    t.start();
    pWindows->formMain->close();
    pWindows.reset();
    EXPECT_LT(t.elapsed(), TMeterWatch::kStallMs + 1500) << "the stall time, not for ever";
    EXPECT_FALSE(pBlock->bEnded) << "given up, still blocked";
    EXPECT_GT(ThreadCount(), m_nThreads) << "its thread is counted";

    // Released after the windows are gone: the download sees the cancel and
    // ends; its thread goes with it.
    pBlock->bReleased = true;
    EXPECT_TRUE(QTest::qWaitFor([&] { return pBlock->bEnded.load(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ThreadCount() == m_nThreads; }, 5000))
        << ThreadCount() << " threads, " << m_nThreads << " before";
    QTest::qWait(100);
    EXPECT_EQ(*pnLate, 0);
    EXPECT_FALSE(QFileInfo::exists(DayData("20160102")));
}

} // namespace
