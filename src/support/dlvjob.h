#pragma once

#include <QObject>
#include <QVariant>
#include <functional>
#include <stop_token>
#include <thread>

namespace dlv {

// One piece of background work: a function run on a worker thread of the
// job's own, with a cancel token the job owns. What the function returns
// reaches the thread the job lives on (the main thread) by a queued signal,
// Finished, and only while that run is still the job's current one: a result
// of a cancelled or replaced run is dropped. The owner (a window) creates the
// job; Start, Cancel and the destructor are called on the job's thread. The
// destructor cancels and waits, so nothing the work reports to is destroyed
// while it runs. The function must look at its token often and return soon
// once a stop is requested; it must not touch the owner's objects.
class TJob : public QObject
{
    Q_OBJECT
public:
    using TWork = std::function<QVariant(std::stop_token)>;

    explicit TJob(QObject *pParent = nullptr);
    ~TJob() override;
    TJob(const TJob &) = delete;
    TJob &operator=(const TJob &) = delete;

    // Cancels any run under way, then runs fnWork on a new worker thread.
    void Start(TWork fnWork);
    // Asks the run under way to stop, waits for its thread and drops its
    // result. Nothing happens when no run is under way.
    void Cancel();
    // A run was started and its result has not been delivered yet.
    bool IsRunning() const { return m_bRunning; }

signals:
    // The result of the current run, on the job's thread.
    void Finished(const QVariant &result);

private:
    void Deliver(quint64 nRun, const QVariant &result);

    std::jthread m_thread;
    quint64 m_nRun = 0;
    bool m_bRunning = false;
};

} // namespace dlv
