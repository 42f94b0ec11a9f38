#include "dlvjob.h"

#include <QMetaObject>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace dlv {

namespace {

qint64 SteadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

// What a job and its worker threads share. A worker may outlive its job (a
// run given up by Cancel with a stall limit), so the job reaches its threads
// only through this, and they reach the job only under its lock.
struct TJobShared
{
    std::mutex mx;
    TJob *pJob = nullptr; // null once the job is destroyed
    quint64 nCurrent = 0; // the run whose reports are wanted
    std::atomic<qint64> nLastReportMs { 0 };
    // The current run's worker has returned.
    std::condition_variable cvEnded;
    bool bEnded = true;
};

TJobRun::TJobRun(std::shared_ptr<TJobShared> pShared, quint64 nRun, std::stop_token st)
    : m_pShared(std::move(pShared))
    , m_nRun(nRun)
    , m_st(std::move(st))
{
}

void TJobRun::Post(std::function<void()> fn)
{
    m_pShared->nLastReportMs = SteadyMs();
    std::lock_guard lock(m_pShared->mx);
    TJob *pJob = m_pShared->pJob;
    if (!pJob || m_pShared->nCurrent != m_nRun)
        return;
    // Qt drops the call when the job is destroyed before it is delivered; a
    // run that is no longer current by then is dropped here.
    QMetaObject::invokeMethod(
        pJob,
        [pShared = m_pShared, nRun = m_nRun, fn = std::move(fn)] {
            if (pShared->nCurrent == nRun)
                fn();
        },
        Qt::QueuedConnection);
}

void TJobRun::Step(int nDone, int nCount, const QString &sWhat)
{
    TJobShared *p = m_pShared.get();
    Post([p, nDone, nCount, sWhat] { emit p->pJob->Progress(nDone, nCount, sWhat); });
}

void TJobRun::Note(const QString &sText)
{
    TJobShared *p = m_pShared.get();
    Post([p, sText] { emit p->pJob->Noted(sText); });
}

void TJobRun::Report(const QVariant &value)
{
    TJobShared *p = m_pShared.get();
    Post([p, value] { emit p->pJob->Reported(value); });
}

bool TJobRun::RunOnOwner(const std::function<void()> &fn)
{
    enum class TState { Pending, Running, Done, Dropped };
    struct TCall
    {
        std::mutex mx;
        std::condition_variable_any cv;
        TState state = TState::Pending;
    };
    auto pCall = std::make_shared<TCall>();
    Post([pCall, &fn] {
        {
            std::lock_guard lock(pCall->mx);
            if (pCall->state != TState::Pending)
                return; // the worker stopped waiting: fn is gone
            pCall->state = TState::Running;
        }
        fn();
        std::lock_guard lock(pCall->mx);
        pCall->state = TState::Done;
        pCall->cv.notify_all();
    });
    std::unique_lock lock(pCall->mx);
    pCall->cv.wait(lock, m_st, [&] { return pCall->state == TState::Done; });
    if (pCall->state == TState::Pending) {
        pCall->state = TState::Dropped;
        return false;
    }
    // Running: fn uses what the caller lent it, so wait for its end.
    pCall->cv.wait(lock, [&] { return pCall->state == TState::Done; });
    return true;
}

TJob::TJob(QObject *pParent)
    : QObject(pParent)
    , m_pShared(std::make_shared<TJobShared>())
{
    m_pShared->pJob = this;
}

TJob::~TJob()
{
    Cancel();
    std::lock_guard lock(m_pShared->mx);
    m_pShared->pJob = nullptr;
}

void TJob::Start(TWork fnWork)
{
    Cancel();
    const quint64 nRun = ++m_nRun;
    {
        std::lock_guard lock(m_pShared->mx);
        m_pShared->nCurrent = nRun;
        m_pShared->bEnded = false;
    }
    m_pShared->nLastReportMs = SteadyMs();
    m_bRunning = true;
    m_thread
        = std::jthread([pShared = m_pShared, nRun, fn = std::move(fnWork)](std::stop_token st) {
              TJobRun run(pShared, nRun, st);
              QVariant result = fn(run);
              std::lock_guard lock(pShared->mx);
              if (pShared->nCurrent == nRun) {
                  pShared->bEnded = true;
                  pShared->cvEnded.notify_all();
                  if (!st.stop_requested() && pShared->pJob) {
                      QMetaObject::invokeMethod(
                          pShared->pJob,
                          [pShared, nRun, r = std::move(result)] {
                              if (pShared->pJob)
                                  pShared->pJob->Deliver(nRun, r);
                          },
                          Qt::QueuedConnection);
                  }
              }
          });
}

bool TJob::Cancel(int nStallMs)
{
    m_bRunning = false;
    if (!m_thread.joinable()) {
        std::lock_guard lock(m_pShared->mx);
        m_pShared->nCurrent = ++m_nRun;
        return true;
    }
    m_thread.request_stop();
    if (nStallMs >= 0) {
        std::unique_lock lock(m_pShared->mx);
        while (!m_pShared->bEnded) {
            m_pShared->cvEnded.wait_for(lock, std::chrono::milliseconds(50));
            if (!m_pShared->bEnded && SteadyMs() - m_pShared->nLastReportMs > nStallMs) {
                // Given up: the thread reports to no run of this job any more.
                m_pShared->nCurrent = ++m_nRun;
                lock.unlock();
                m_thread.detach();
                return false;
            }
        }
    }
    m_thread.join();
    std::lock_guard lock(m_pShared->mx);
    m_pShared->nCurrent = ++m_nRun; // a result already queued is stale from now on
    return true;
}

void TJob::Deliver(quint64 nRun, const QVariant &result)
{
    if (nRun != m_nRun)
        return;
    m_bRunning = false;
    emit Finished(result);
}

} // namespace dlv
