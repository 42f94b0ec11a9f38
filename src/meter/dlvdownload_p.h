#pragma once

// What the parts of the download share (dlvdownload.cpp, dlvdownload_copy.cpp);
// not for other units.
#include "dlvprovenance.h"

#include <QFile>
#include <QLoggingCategory>
#include <QString>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

namespace dlv {

Q_DECLARE_LOGGING_CATEGORY(lcMeter)

inline std::filesystem::path FsPath(const QString &s)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(s.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(s).toStdString());
#endif
}

inline QString ErrorText(const std::error_code &ec)
{
    return QString::fromLocal8Bit(ec.message());
}

// The download's second thread: hashes a piece of a copy while the copy
// writes it. The caller keeps the piece unchanged until Wait.
class THashThread
{
public:
    THashThread()
        : m_thread([this] { Loop(); })
    {
    }
    ~THashThread()
    {
        {
            std::lock_guard lock(m_mutex);
            m_bQuit = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }
    THashThread(const THashThread &) = delete;
    THashThread &operator=(const THashThread &) = delete;

    // Waits for the job before, then starts fn.
    void Start(std::function<void()> fn)
    {
        {
            std::unique_lock lock(m_mutex);
            m_cv.wait(lock, [this] { return !m_bBusy; });
            m_fnJob = std::move(fn);
            m_bBusy = true;
        }
        m_cv.notify_all();
    }
    void Start(TSha256 &sha, const char *pData, qint64 nSize)
    {
        Start([&sha, pData, nSize] { sha.Add(pData, nSize); });
    }
    void Wait()
    {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] { return !m_bBusy; });
    }

private:
    void Loop()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_cv.wait(lock, [this] { return m_bBusy || m_bQuit; });
            if (!m_bBusy)
                return;
            std::function<void()> fn = std::move(m_fnJob);
            lock.unlock();
            fn();
            lock.lock();
            m_bBusy = false;
            m_cv.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::function<void()> m_fnJob;
    bool m_bBusy = false;
    bool m_bQuit = false;
    std::thread m_thread; // last: started once the rest is set up
};

} // namespace dlv
