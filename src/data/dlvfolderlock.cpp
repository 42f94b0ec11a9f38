// Folder locks: the data folder's (downloads and readers) and the export
// folder's.
#include "dlvfolderlock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QThread>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <unistd.h>
#endif

namespace dlv {

namespace {
constexpr int kLockPollMs = 250;
constexpr int kCancelPollMs = 25;
} // namespace

TFolderLock::TFolderLock(const QString &sFolder, const char *pszName)
    : m_sFolder(QDir::cleanPath(sFolder))
    , m_sPath(m_sFolder + QLatin1Char('/') + QLatin1String(pszName))
{
}

TFolderLock::~TFolderLock()
{
    Unlock();
}

void TFolderLock::Unlock()
{
    if (m_pLock)
        m_pLock->unlock();
}

TFolderLock::TState TFolderLock::TryLock()
{
    if (m_pLock && m_pLock->isLocked())
        return TState::Locked;
    if (!QFileInfo(m_sFolder).isDir())
        return TState::Unavailable;
    if (!m_pLock) {
        m_pLock = std::make_unique<QLockFile>(m_sPath);
        // A run may last many minutes: only a holder that is gone frees the
        // lock.
        m_pLock->setStaleLockTime(0);
    }
    if (m_pLock->tryLock(0))
        return TState::Locked;
    if (m_pLock->error() != QLockFile::LockFailedError)
        return TState::Unavailable;
    qint64 nPid = 0;
    QString sHost, sApp;
    if (m_pLock->getLockInfo(&nPid, &sHost, &sApp)) {
        m_sHolder = QStringLiteral("process %1").arg(nPid);
        if (!sApp.isEmpty())
            m_sHolder += QStringLiteral(" (%1)").arg(sApp);
        if (!sHost.isEmpty())
            m_sHolder += QStringLiteral(" on %1").arg(sHost);
    } else {
        m_sHolder = QStringLiteral("another process");
    }
    return TState::Held;
}

TFolderLock::TState TFolderLock::Wait(
    const std::function<void(const QString &)> &fnWaiting, const std::function<bool()> &fnCancelled)
{
    bool bTold = false;
    for (;;) {
        const TState state = TryLock();
        if (state != TState::Held)
            return state;
        if (!bTold) {
            bTold = true;
            if (fnWaiting)
                fnWaiting(m_sHolder);
        }
        const QDeadlineTimer dlRetry(kLockPollMs);
        while (!dlRetry.hasExpired()) {
            if (fnCancelled && fnCancelled())
                return TState::Cancelled;
            QThread::msleep(kCancelPollMs);
        }
    }
}

std::unique_ptr<TFolderLock> HoldDataFolder(const QString &sDataDir, TDataWait wait,
    const std::function<void(const QString &)> &fnWaiting, QString *psHolder,
    const std::function<bool()> &fnCancelled)
{
    auto pLock = std::make_unique<TFolderLock>(sDataDir, kDataFolderLockName);
    const TFolderLock::TState state
        = wait == TDataWait::Wait ? pLock->Wait(fnWaiting, fnCancelled) : pLock->TryLock();
    switch (state) {
    case TFolderLock::TState::Locked:
    case TFolderLock::TState::Unavailable:
        return pLock;
    case TFolderLock::TState::Held:
        if (psHolder)
            *psHolder = pLock->Holder();
        return nullptr;
    case TFolderLock::TState::Cancelled:
        if (psHolder)
            psHolder->clear();
        return nullptr;
    }
    return nullptr;
}

bool ProcessEnded(qint64 nPid, bool bSelfEnded)
{
    if (nPid <= 0)
        return true;
#ifdef Q_OS_UNIX
    if (nPid == qint64(::getpid()))
        return bSelfEnded;
    if (::kill(pid_t(nPid), 0) != 0 && errno == ESRCH)
        return true;
#ifdef Q_OS_LINUX
    // A killed process whose parent has not collected it yet (a zombie) has
    // ended too: "pid (name) Z ...".
    QFile f(QStringLiteral("/proc/%1/stat").arg(nPid));
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray ab = f.read(4096);
        const qsizetype nClose = ab.lastIndexOf(')');
        if (nClose > 0 && nClose + 2 < ab.size())
            return ab.at(nClose + 2) == 'Z' || ab.at(nClose + 2) == 'X';
    }
#endif
    return false;
#else
    if (nPid == QCoreApplication::applicationPid())
        return bSelfEnded;
    return false; // not known: kept
#endif
}

} // namespace dlv
