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
    job.Start([&](std::stop_token) {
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
    job.Start([&](std::stop_token st) { return UntilStopped(st, bStarted); });
    ASSERT_TRUE(WaitFor([&] { return bStarted.load(); }));
    // Starting again stops the first run; only the second one's result comes.
    job.Start([](std::stop_token) { return QVariant(QStringLiteral("second")); });
    ASSERT_TRUE(WaitFor([&] { return !sl.isEmpty(); }));
    EXPECT_EQ(sl, QStringList { QStringLiteral("second") });

    // A result already on its way when the run is cancelled is dropped.
    sl.clear();
    std::atomic<bool> bDone = false;
    job.Start([&](std::stop_token) {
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
        job.Start([&](std::stop_token st) {
            QVariant v = UntilStopped(st, bStarted);
            QThread::msleep(20); // still working after the stop request
            bEnded = true;
            return v;
        });
        ASSERT_TRUE(WaitFor([&] { return bStarted.load(); }));
    }
    EXPECT_TRUE(bEnded);
    QCoreApplication::processEvents(); // nothing queued for the dead job runs
}
