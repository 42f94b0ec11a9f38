#include "dlvjob.h"

#include <QMetaObject>

namespace dlv {

TJob::TJob(QObject *pParent)
    : QObject(pParent)
{
}

TJob::~TJob()
{
    Cancel();
}

void TJob::Start(TWork fnWork)
{
    Cancel();
    const quint64 nRun = ++m_nRun;
    m_bRunning = true;
    m_thread = std::jthread([this, nRun, fn = std::move(fnWork)](std::stop_token st) {
        QVariant result = fn(st);
        if (st.stop_requested())
            return;
        // Queued to the job's thread; Qt drops it if the job is gone by then
        // (it cannot be: the destructor waits for this thread).
        QMetaObject::invokeMethod(
            this, [this, nRun, r = std::move(result)] { Deliver(nRun, r); }, Qt::QueuedConnection);
    });
}

void TJob::Cancel()
{
    ++m_nRun; // a result already queued is stale from now on
    m_bRunning = false;
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
}

void TJob::Deliver(quint64 nRun, const QVariant &result)
{
    if (nRun != m_nRun)
        return;
    m_bRunning = false;
    emit Finished(result);
}

} // namespace dlv
