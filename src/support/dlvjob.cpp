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

// What a job and its worker threads share; the workers reach the job only
// under its lock.
struct TJobShared
{
    std::mutex mx;
    TJob *pJob = nullptr; // null once the job is destroyed
    quint64 nCurrent = 0; // the run whose reports are wanted
    std::atomic<qint64> nLastLifeMs { 0 };
};

TJobRun::TJobRun(std::shared_ptr<TJobShared> pShared, quint64 nRun, std::stop_token st)
    : m_pShared(std::move(pShared))
    , m_nRun(nRun)
    , m_st(std::move(st))
{
}

bool TJobRun::Cancelled() const
{
    m_pShared->nLastLifeMs = SteadyMs();
    return m_st.stop_requested();
}

void TJobRun::Post(std::function<void()> fn)
{
    m_pShared->nLastLifeMs = SteadyMs();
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
    m_bStopping = false; // no Stopped from a job being destroyed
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
    }
    m_pShared->nLastLifeMs = SteadyMs();
    m_bRunning = true;
    m_nThreadRun = nRun;
    m_bThreadEnded = false;
    m_thread
        = std::jthread([pShared = m_pShared, nRun, fn = std::move(fnWork)](std::stop_token st) {
              TJobRun run(pShared, nRun, st);
              QVariant result = fn(run);
              std::lock_guard lock(pShared->mx);
              if (!pShared->pJob)
                  return;
              // The end of the run, whatever became of it (a stop waits for
              // this), then its result if it is still wanted.
              QMetaObject::invokeMethod(
                  pShared->pJob,
                  [pShared, nRun] {
                      if (pShared->pJob)
                          pShared->pJob->RunEnded(nRun);
                  },
                  Qt::QueuedConnection);
              if (pShared->nCurrent == nRun && !st.stop_requested()) {
                  QMetaObject::invokeMethod(
                      pShared->pJob,
                      [pShared, nRun, r = std::move(result)] {
                          if (pShared->pJob)
                              pShared->pJob->Deliver(nRun, r);
                      },
                      Qt::QueuedConnection);
              }
          });
}

bool TJob::Stop()
{
    if (m_bStopping)
        return true;
    if (!m_thread.joinable() || !m_bRunning || m_bThreadEnded) {
        Cancel(); // none, or one that has ended: its result is dropped
        return false;
    }
    m_bStopping = true;
    m_thread.request_stop();
    std::lock_guard lock(m_pShared->mx);
    m_pShared->nCurrent = ++m_nRun; // its reports and result are dropped
    return true;
}

void TJob::Join()
{
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
}

void TJob::Cancel()
{
    Join();
    {
        std::lock_guard lock(m_pShared->mx);
        m_pShared->nCurrent = ++m_nRun; // a result already queued is stale from now on
    }
    m_bRunning = false;
    if (m_bStopping) {
        m_bStopping = false;
        emit Stopped();
    }
}

void TJob::RunEnded(quint64 nRun)
{
    // A run that ended on its own is joined by the next Start or Cancel (its
    // thread has returned); a stopped one is joined now.
    if (nRun != m_nThreadRun)
        return;
    m_bThreadEnded = true;
    if (!m_bStopping)
        return;
    Join();
    m_bStopping = false;
    m_bRunning = false;
    emit Stopped();
}

qint64 TJob::MsSinceLife() const
{
    return m_bRunning ? SteadyMs() - m_pShared->nLastLifeMs : 0;
}

void TJob::Deliver(quint64 nRun, const QVariant &result)
{
    if (nRun != m_nRun)
        return;
    m_bRunning = false;
    emit Finished(result);
}

} // namespace dlv
