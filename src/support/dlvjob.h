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
// the work never touches the owner's objects. Used on the worker thread only.
class TJobRun final : public IProgress
{
public:
    TJobRun(std::shared_ptr<TJobShared> pShared, quint64 nRun, std::stop_token st);

    std::stop_token Token() const { return m_st; }

    // IProgress: Step and Note become the job's Progress and Noted signals,
    // Cancelled is the token's stop request.
    void Step(int nDone, int nCount, const QString &sWhat) override;
    void Note(const QString &sText) override;
    bool Cancelled() const override { return m_st.stop_requested(); }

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
// still the job's current one: reports of a cancelled or replaced run are
// dropped. The owner (a window) creates the job; Start, Cancel and the
// destructor are called on the job's thread. The destructor cancels and
// waits, so nothing the work reports to is destroyed while it runs. The
// function must look at its token often and return soon once a stop is
// requested; it must not touch the owner's objects.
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
    // Asks the run under way to stop and waits for its thread; its reports
    // and result are dropped. Nothing happens when no run is under way.
    // With nStallMs >= 0 the wait gives up once the run has reported nothing
    // for that long (work blocked in a read of a drive that stopped
    // answering): the thread is left to end on its own, reporting to no one,
    // and Cancel returns false.
    bool Cancel(int nStallMs = -1);
    // A run was started and its result has not been delivered yet.
    bool IsRunning() const { return m_bRunning; }

signals:
    // TJobRun::Step of the current run.
    void Progress(int nDone, int nCount, const QString &sWhat);
    // TJobRun::Note of the current run.
    void Noted(const QString &sText);
    // TJobRun::Report of the current run.
    void Reported(const QVariant &value);
    // The result of the current run.
    void Finished(const QVariant &result);

private:
    friend class TJobRun;
    void Deliver(quint64 nRun, const QVariant &result);

    std::shared_ptr<TJobShared> m_pShared;
    std::jthread m_thread;
    quint64 m_nRun = 0;
    bool m_bRunning = false;
};

} // namespace dlv
