// Closing the main window while its background work runs: a summary and a
// check of the recordings are held inside their work (a hook that returns only
// once the run is cancelled), so the window truly closes over running jobs.
// The close asks both to stop without waiting on the window's thread; the
// window closes itself once both have stopped, and nothing they report
// afterwards may reach a window that is gone. Run under ASan by the lead
// (label "close").
#include "dlvmainprobe.h"
#include "dlvnavwindow.h"
#include "dlvprogress.h"
#include "dlvsummary.h"
#include "dlvverify.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace dlv;
using namespace dlv::test;

namespace {

// Holds a run inside its work until the run is cancelled, then reports once
// more as a late worker would: the report must go nowhere.
struct THold
{
    std::atomic<bool> bEntered { false };
    std::atomic<bool> bLeft { false };
    std::atomic<bool> bTimedOut { false };

    std::function<void(IProgress &)> Fn()
    {
        return [this](IProgress &progress) {
            bEntered = true;
            const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!progress.Cancelled()) {
                if (std::chrono::steady_clock::now() > tEnd) {
                    bTimedOut = true;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            progress.Step(1, 2, QStringLiteral("late"));
            progress.Note(QStringLiteral("late"));
            bLeft = true;
        };
    }
};

// The threads of this process.
int ThreadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

bool WaitFor(const std::function<bool()> &fn)
{
    QElapsedTimer t;
    t.start();
    while (!fn()) {
        if (t.elapsed() > 20000)
            return false;
        QTest::qWait(5);
    }
    return true;
}

} // namespace

TEST(CloseJobs, ClosingTheMainWindowCancelsASummaryAndACheckAndWaitsForThem)
{
    TNavWindow w;
    TNavRun run;
    run.nFrom = 0;
    run.nTo = 3599;
    for (const char *pDate : { "20160314", "20160315" })
        w.WriteDay(kMeterA, QString::fromLatin1(pDate), { run });
    w.Open(kMeterA, 300);
    ASSERT_TRUE(w.Load(0));
    // The Verify Recordings window, made by a first check (of a data folder
    // without an archive: it ends at once).
    Probe(w.form).menuVerify->trigger();
    auto *pVerify = w.form->findChild<TformVerify *>();
    ASSERT_NE(pVerify, nullptr);
    ASSERT_TRUE(WaitFor([&] { return !pVerify->Running(); }));
    Probe(w.form).menuSummary->trigger();
    auto *pSummary = w.form->findChild<TformSummary *>();
    ASSERT_NE(pSummary, nullptr);
    QTest::qWait(50); // the day's originals check of the load has ended
    const int nThreadsBefore = ThreadCount();

    THold holdSummary, holdVerify;
    pSummary->SetRunHook(holdSummary.Fn());
    pVerify->SetRunHook(holdVerify.Fn());
    pSummary->SetRange(QDate(2016, 3, 1), QDate(2016, 3, 31));
    QSignalSpy spySummary(pSummary, &TformSummary::summaryFinished);
    pSummary->Start();
    Probe(w.form).menuVerify->trigger();
    ASSERT_TRUE(WaitFor([&] { return holdSummary.bEntered && holdVerify.bEntered; }));
    EXPECT_TRUE(pSummary->IsRunning());
    EXPECT_TRUE(pVerify->Running());
    EXPECT_EQ(ThreadCount(), nThreadsBefore + 2);

    QElapsedTimer t;
    t.start();
    w.form->close();
    EXPECT_LT(t.elapsed(), 500) << "the close does not wait on the window's thread";
    EXPECT_TRUE(w.form->isVisible()) << "it goes once its jobs have stopped";
    EXPECT_TRUE(w.form->Stopping());
    ASSERT_TRUE(WaitFor([&] { return !w.form->isVisible(); }));
    EXPECT_LT(t.elapsed(), 2000) << "the window waited for more than its jobs";
    // Both runs were cancelled and had ended when the window went.
    EXPECT_TRUE(holdSummary.bLeft);
    EXPECT_TRUE(holdVerify.bLeft);
    EXPECT_FALSE(holdSummary.bTimedOut) << "the summary was not cancelled";
    EXPECT_FALSE(holdVerify.bTimedOut) << "the check was not cancelled";
    EXPECT_FALSE(pSummary->IsRunning());
    EXPECT_FALSE(pVerify->Running());
    EXPECT_LE(ThreadCount(), nThreadsBefore) << "a worker is still running";

    // The windows go; what the runs reported late must reach none of them.
    // (The meter thread ends with the window too.)
    w.form.reset();
    QTest::qWait(20);
    EXPECT_LE(ThreadCount(), nThreadsBefore);
}

// The Summary and Verify Recordings windows on their own: Cancel while the run
// is held stops it and says so, closing either window stops its run and waits
// for it, and the window can start a new run afterwards.
TEST(CloseJobs, ClosingTheSummaryOrVerifyWindowStopsItsRun)
{
    TNavWindow w;
    TNavRun run;
    run.nFrom = 0;
    run.nTo = 3599;
    w.WriteDay(kMeterA, QStringLiteral("20160315"), { run });
    w.Open(kMeterA, 300);
    {
        TformSummary form([&w] { return w.Base(); }, [] { return kMeterA; });
        form.SetRange(QDate(2016, 3, 1), QDate(2016, 3, 31));
        {
            THold hold;
            form.SetRunHook(hold.Fn());
            QSignalSpy spy(&form, &TformSummary::summaryFinished);
            form.Start();
            ASSERT_TRUE(WaitFor([&] { return bool(hold.bEntered); }));
            form.Cancel();
            EXPECT_EQ(
                form.StatusLabel()->text(), QStringLiteral("Stopping after the day under way..."));
            ASSERT_TRUE(WaitFor([&] { return !form.IsRunning(); }));
            EXPECT_TRUE(hold.bLeft);
            EXPECT_EQ(spy.size(), 1);
            EXPECT_EQ(form.StatusLabel()->text(), QStringLiteral("Cancelled after 0 days."));
            QCoreApplication::processEvents(); // the late step is dropped
            EXPECT_EQ(form.StatusLabel()->text(), QStringLiteral("Cancelled after 0 days."));
        }
        THold hold;
        form.SetRunHook(hold.Fn());
        form.Start();
        ASSERT_TRUE(WaitFor([&] { return bool(hold.bEntered); }));
        form.close();
        ASSERT_TRUE(WaitFor([&] { return !form.IsRunning(); }));
        EXPECT_TRUE(hold.bLeft);
        EXPECT_FALSE(hold.bTimedOut);
        // Start again without the hold: the run ends with the day.
        form.SetRunHook({});
        QSignalSpy spy(&form, &TformSummary::summaryFinished);
        form.Start();
        ASSERT_TRUE(spy.wait(20000));
        ASSERT_EQ(form.Summary().aDays.size(), 1u);
    }
    {
        TformVerify form;
        {
            THold hold;
            form.SetRunHook(hold.Fn());
            QSignalSpy spy(&form, &TformVerify::finished);
            form.Run(w.Base(), w.home.Path());
            ASSERT_TRUE(WaitFor([&] { return bool(hold.bEntered); }));
            QTest::mouseClick(form.btnCancel, Qt::LeftButton);
            EXPECT_EQ(form.lblStatus->text(), QStringLiteral("Stopping the check..."));
            ASSERT_TRUE(spy.wait(20000));
            EXPECT_TRUE(hold.bLeft);
            EXPECT_FALSE(form.Running());
            EXPECT_TRUE(form.lblStatus->text().startsWith(QStringLiteral("Cancelled")))
                << form.lblStatus->text().toStdString();
        }
        THold hold;
        form.SetRunHook(hold.Fn());
        form.Run(w.Base(), w.home.Path());
        ASSERT_TRUE(WaitFor([&] { return bool(hold.bEntered); }));
        form.close();
        ASSERT_TRUE(WaitFor([&] { return !form.Running(); }));
        EXPECT_TRUE(hold.bLeft);
        EXPECT_FALSE(hold.bTimedOut);
    }
}
