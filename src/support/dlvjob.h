#pragma once

#include "dlvprogress.h"

#include <QObject>
#include <QVariant>
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>

namespace dlv {

struct TJobShared;

// What a job's work sees of its run: the cancel token the job owns, and the
// ways to tell the owner how far it got. Every report reaches the owner by a
// queued signal of the job, only while the run is the job's current one, so
// the work never touches the owner's objects. Every report and every look at
// the stop request (Cancelled) counts as a sign of life of the run: work that
// looks at it inside each long loop (a copy, once per chunk) is never taken
// for stalled, however slow its drive. Used on the worker thread only.
class TJobRun final : public IProgress
{
public:
    TJobRun(std::shared_ptr<TJobShared> pShared, quint64 nRun, std::stop_token st);

    std::stop_token Token() const { return m_st; }

    // IProgress: Step and Note become the job's Progress and Noted signals,
    // Cancelled is the token's stop request.
    void Step(int nDone, int nCount, const QString &sWhat) override;
    void Note(const QString &sText) override;
    bool Cancelled() const override;

    // Any other value for the owner (a state change, a part of the result):
    // the job's Reported signal.
    void Report(const QVariant &value);

    // Runs fn on the owner's thread and waits for it: for what only that
    // thread may do (draw with widgets). Returns false, without fn having
    // run, once a stop is requested (the owner may be waiting for this run
    // to end, so it never blocks a cancel).
    bool RunOnOwner(const std::function<void()> &fn);

private:
    void Post(std::function<void()> fn);

    std::shared_ptr<TJobShared> m_pShared;
    quint64 m_nRun;
    std::stop_token m_st;
};

// One piece of background work: a function run on a worker thread of the
// job's own, with a cancel token the job owns and one progress interface
// (TJobRun). What the function reports and returns reaches the thread the job
// lives on (the main thread) by queued signals, and only while that run is
// still the job's current one: reports of a stopped or replaced run are
// dropped. The owner (a window) creates the job; Start, Stop, Cancel and the
// destructor are called on the job's thread. A window stops a run as a
// session is stopped: it asks (Stop) and goes on drawing, the work looks at
// its token inside every long loop and returns soon, and Stopped says when its
// thread has ended. A run's thread is never left running on its own: the
// destructor cancels and waits, so nothing the work reports to is destroyed
// while it runs. The function must not touch the owner's objects.
class TJob : public QObject
{
    Q_OBJECT
public:
    using TWork = std::function<QVariant(TJobRun &run)>;

    explicit TJob(QObject *pParent = nullptr);
    ~TJob() override;
    TJob(const TJob &) = delete;
    TJob &operator=(const TJob &) = delete;

    // Cancels any run under way, then runs fnWork on a new worker thread.
    void Start(TWork fnWork);
    // Asks the run under way to stop and returns at once: its reports and
    // result are dropped from now on, and Stopped comes (on this thread) once
    // its function has returned and its thread has ended. Returns false, and
    // nothing comes, when no run is under way.
    bool Stop();
    // Asks the run under way to stop and waits for its thread (for a run
    // known to end at once, and for the destructor): it blocks the calling
    // thread for as long as the work takes to look at its token. A stop
    // under way ends here, and Stopped comes before Cancel returns.
    void Cancel();
    // A run was started and has neither delivered its result nor stopped
    // (a run asked to stop counts until Stopped).
    bool IsRunning() const { return m_bRunning; }
    // Stop was called and Stopped has not come yet.
    bool IsStopping() const { return m_bStopping; }
    // Milliseconds since the run under way last showed life (a report or a
    // look at its stop request); for a window to tell a slow run from one
    // blocked in a drive that stopped answering.
    qint64 MsSinceLife() const;

signals:
    // TJobRun::Step of the current run.
    void Progress(int nDone, int nCount, const QString &sWhat);
    // TJobRun::Note of the current run.
    void Noted(const QString &sText);
    // TJobRun::Report of the current run.
    void Reported(const QVariant &value);
    // The result of the current run.
    void Finished(const QVariant &result);
    // The run asked to stop (Stop) has ended: its thread is gone.
    void Stopped();

private:
    friend class TJobRun;
    void Deliver(quint64 nRun, const QVariant &result);
    void RunEnded(quint64 nRun);
    void Join();

    std::shared_ptr<TJobShared> m_pShared;
    std::jthread m_thread;
    quint64 m_nRun = 0;
    quint64 m_nThreadRun = 0; // the run m_thread does
    bool m_bRunning = false;
    bool m_bStopping = false;
    bool m_bThreadEnded = true; // m_thread's function has returned
};

} // namespace dlv
