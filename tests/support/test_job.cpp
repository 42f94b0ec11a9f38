// The background job: results reach the job's thread by a queued signal, a
// cancelled or replaced run delivers nothing, and the destructor waits.
#include "dlvjob.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

using namespace dlv;

namespace {

// Runs the event loop until fn is true or two seconds pass.
template <typename TFn> bool WaitFor(TFn fn)
{
    QElapsedTimer t;
    t.start();
    while (!fn() && t.elapsed() < 2000) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    return fn();
}

// Work that runs until it is asked to stop.
QVariant UntilStopped(std::stop_token st, std::atomic<bool> &bStarted)
{
    bStarted = true;
    while (!st.stop_requested())
        QThread::msleep(1);
    return QStringLiteral("stopped");
}

} // namespace

TEST(Job, ResultArrivesOnTheJobsThread)
{
    TJob job;
    QVariant result;
    Qt::HANDLE pThread = nullptr;
    QObject::connect(&job, &TJob::Finished, &job, [&](const QVariant &v) {
        result = v;
        pThread = QThread::currentThreadId();
    });
    Qt::HANDLE pWorker = nullptr;
    job.Start([&](TJobRun &) {
        pWorker = QThread::currentThreadId();
        return QVariant(42);
    });
    EXPECT_TRUE(job.IsRunning());
    ASSERT_TRUE(WaitFor([&] { return result.isValid(); }));
    EXPECT_EQ(result.toInt(), 42);
    EXPECT_EQ(pThread, QThread::currentThreadId());
    EXPECT_NE(pWorker, QThread::currentThreadId());
    EXPECT_FALSE(job.IsRunning());
}

TEST(Job, ARunReplacedOrCancelledDeliversNothing)
{
    TJob job;
    QStringList sl;
    QObject::connect(&job, &TJob::Finished, &job, [&](const QVariant &v) { sl << v.toString(); });
    std::atomic<bool> bStarted = false;
    job.Start([&](TJobRun &run) { return UntilStopped(run.Token(), bStarted); });
    ASSERT_TRUE(WaitFor([&] { return bStarted.load(); }));
    // Starting again stops the first run; only the second one's result comes.
    job.Start([](TJobRun &) { return QVariant(QStringLiteral("second")); });
    ASSERT_TRUE(WaitFor([&] { return !sl.isEmpty(); }));
    EXPECT_EQ(sl, QStringList { QStringLiteral("second") });

    // A result already on its way when the run is cancelled is dropped.
    sl.clear();
    std::atomic<bool> bDone = false;
    job.Start([&](TJobRun &) {
        bDone = true;
        return QVariant(QStringLiteral("late"));
    });
    ASSERT_TRUE(WaitFor([&] { return bDone.load(); }));
    QThread::msleep(20);
    job.Cancel();
    EXPECT_FALSE(job.IsRunning());
    QCoreApplication::processEvents();
    EXPECT_TRUE(sl.isEmpty());
}

TEST(Job, DestructorStopsAndWaitsForTheWork)
{
    std::atomic<bool> bStarted = false;
    std::atomic<bool> bEnded = false;
    {
        TJob job;
        job.Start([&](TJobRun &run) {
            QVariant v = UntilStopped(run.Token(), bStarted);
            QThread::msleep(20); // still working after the stop request
            bEnded = true;
            return v;
        });
        ASSERT_TRUE(WaitFor([&] { return bStarted.load(); }));
    }
    EXPECT_TRUE(bEnded);
    QCoreApplication::processEvents(); // nothing queued for the dead job runs
}

TEST(Job, ReportsArriveInOrderOnTheJobsThreadAndStopWithTheRun)
{
    TJob job;
    QStringList sl;
    QObject::connect(&job, &TJob::Progress, &job, [&](int nDone, int nCount, const QString &s) {
        sl << QStringLiteral("%1/%2 %3").arg(nDone).arg(nCount).arg(s);
    });
    QObject::connect(&job, &TJob::Noted, &job, [&](const QString &s) { sl << s; });
    QObject::connect(&job, &TJob::Reported, &job, [&](const QVariant &v) { sl << v.toString(); });
    QObject::connect(
        &job, &TJob::Finished, &job, [&](const QVariant &) { sl << QStringLiteral("end"); });
    job.Start([](TJobRun &run) {
        IProgress &progress = run; // the work sees the one progress interface
        progress.Step(0, 2, QStringLiteral("a"));
        progress.Note(QStringLiteral("waiting"));
        run.Report(QStringLiteral("state"));
        progress.Step(1, 2, QStringLiteral("b"));
        return QVariant();
    });
    ASSERT_TRUE(WaitFor([&] { return sl.contains(QStringLiteral("end")); }));
    EXPECT_EQ(sl,
        (QStringList { QStringLiteral("0/2 a"), QStringLiteral("waiting"), QStringLiteral("state"),
            QStringLiteral("1/2 b"), QStringLiteral("end") }));

    // Reports of a cancelled run are dropped, even those already queued.
    sl.clear();
    std::atomic<bool> bReported = false;
    job.Start([&](TJobRun &run) {
        run.Step(1, 1, QStringLiteral("late"));
        bReported = true;
        while (!run.Cancelled())
            QThread::msleep(1);
        return QVariant();
    });
    ASSERT_TRUE(WaitFor([&] { return bReported.load(); }));
    job.Cancel();
    QCoreApplication::processEvents();
    EXPECT_TRUE(sl.isEmpty());
}

TEST(Job, RunOnOwnerRunsOnTheJobsThreadAndNeverBlocksACancel)
{
    TJob job;
    Qt::HANDLE pRanOn = nullptr;
    std::atomic<bool> bRan = false;
    job.Start([&](TJobRun &run) {
        bRan = run.RunOnOwner([&] { pRanOn = QThread::currentThreadId(); });
        return QVariant();
    });
    ASSERT_TRUE(WaitFor([&] { return bRan.load(); }));
    EXPECT_EQ(pRanOn, QThread::currentThreadId());

    // The owner cancels without delivering events: the waiting call gives up
    // and returns false, and its function never runs.
    std::atomic<bool> bAsked = false;
    std::atomic<int> nResult = -1;
    bool bCalled = false;
    job.Start([&](TJobRun &run) {
        bAsked = true;
        nResult = run.RunOnOwner([&] { bCalled = true; }) ? 1 : 0;
        return QVariant();
    });
    while (!bAsked)
        QThread::msleep(1);
    job.Cancel();
    EXPECT_EQ(nResult, 0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(bCalled);
}

TEST(Job, StopReturnsAtOnceAndStoppedComesWhenTheRunHasEnded)
{
    // Work blocked where it cannot look at its token (a read of a drive that
    // stopped answering), released only by the test: the owner is never
    // blocked by it and never gives up on it; Stopped comes once it has ended.
    auto pRelease = std::make_shared<std::atomic<bool>>(false);
    TJob job;
    QStringList sl;
    int nStopped = 0;
    QObject::connect(&job, &TJob::Progress, &job, [&](int, int, const QString &s) { sl << s; });
    QObject::connect(&job, &TJob::Finished, &job, [&](const QVariant &) { sl << "finished"; });
    QObject::connect(&job, &TJob::Stopped, &job, [&] { ++nStopped; });
    std::atomic<bool> bStarted = false;
    std::atomic<bool> bEnded = false;
    job.Start([&](TJobRun &run) {
        bStarted = true;
        while (!*pRelease)
            QThread::msleep(1);
        run.Step(1, 1, QStringLiteral("after"));
        bEnded = true;
        return QVariant();
    });
    ASSERT_TRUE(WaitFor([&] { return bStarted.load(); }));
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(job.Stop());
    EXPECT_LT(t.elapsed(), 100) << "no wait on the owner's thread";
    EXPECT_TRUE(job.IsStopping());
    EXPECT_TRUE(job.IsRunning());
    // Long silent: still waited for, never left running on its own.
    QThread::msleep(300);
    EXPECT_GE(job.MsSinceLife(), 250);
    QCoreApplication::processEvents();
    EXPECT_EQ(nStopped, 0);
    EXPECT_TRUE(job.IsStopping());
    *pRelease = true;
    ASSERT_TRUE(WaitFor([&] { return nStopped == 1; }));
    EXPECT_TRUE(bEnded);
    EXPECT_FALSE(job.IsRunning());
    EXPECT_FALSE(job.IsStopping());
    QCoreApplication::processEvents();
    EXPECT_TRUE(sl.isEmpty()) << "a stopped run reports nothing";
    // Nothing under way: nothing to stop, no Stopped.
    EXPECT_FALSE(job.Stop());
    QCoreApplication::processEvents();
    EXPECT_EQ(nStopped, 1);
}

TEST(Job, EachLookAtTheStopRequestIsASignOfLife)
{
    // A slow copy that reports nothing but looks at its token per chunk is
    // alive all along; it stops at the next chunk once asked.
    TJob job;
    int nStopped = 0;
    QObject::connect(&job, &TJob::Stopped, &job, [&] { ++nStopped; });
    std::atomic<int> nChunks = 0;
    job.Start([&](TJobRun &run) {
        while (!run.Cancelled()) {
            QThread::msleep(20); // one chunk at drive speed
            ++nChunks;
        }
        return QVariant();
    });
    ASSERT_TRUE(WaitFor([&] { return nChunks >= 10; }));
    EXPECT_LT(job.MsSinceLife(), 150);
    ASSERT_TRUE(job.Stop());
    ASSERT_TRUE(WaitFor([&] { return nStopped == 1; }));
    EXPECT_FALSE(job.IsRunning());

    // Cancel while a stop is under way waits for the run and ends the stop.
    std::atomic<bool> bStarted = false;
    job.Start([&](TJobRun &run) { return UntilStopped(run.Token(), bStarted); });
    ASSERT_TRUE(WaitFor([&] { return bStarted.load(); }));
    ASSERT_TRUE(job.Stop());
    job.Cancel();
    EXPECT_EQ(nStopped, 2);
    EXPECT_FALSE(job.IsStopping());
    QCoreApplication::processEvents();
    EXPECT_EQ(nStopped, 2) << "one Stopped per stop";
}
