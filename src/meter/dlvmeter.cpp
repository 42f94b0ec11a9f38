#include "dlvmeter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLockFile>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QStorageInfo>
#include <algorithm>
#include <chrono>
#include <map>

#include <blkid/blkid.h>

namespace dlv {

// Information and above by default: the download's problems reach the user
// through its caller, so debug output (QT_LOGGING_RULES="dlv.meter.debug=true")
// would only say them twice.
Q_LOGGING_CATEGORY(lcMeter, "dlv.meter", QtInfoMsg)

namespace {

TVolumeSourceFactory &VolumeSourceFactory()
{
    static TVolumeSourceFactory fn;
    return fn;
}

QString WithSep(const QString &s)
{
    if (s.isEmpty() || s.endsWith(QLatin1Char('/')) || s.endsWith(QLatin1Char('\\')))
        return s;
    return s + QLatin1Char('/');
}

} // namespace

// ---------------------------------------------------------------------------
// Volumes

QString TSystemVolumeSource::DeviceLabel(const QByteArray &sDevice)
{
    // Only real block devices: probing "tmpfs" or "overlay" would open a file
    // of that name in the working folder.
    if (!sDevice.startsWith("/dev/"))
        return QString();
    blkid_probe pr = blkid_new_probe_from_filename(sDevice.constData());
    if (!pr)
        return QString();
    QString sLabel;
    blkid_probe_enable_superblocks(pr, 1);
    blkid_probe_set_superblocks_flags(pr, BLKID_SUBLKS_LABEL);
    if (blkid_do_safeprobe(pr) == 0) {
        const char *psz = nullptr;
        size_t nLen = 0;
        if (blkid_probe_lookup_value(pr, "LABEL", &psz, &nLen) == 0 && psz)
            sLabel = QString::fromUtf8(psz);
    }
    blkid_free_probe(pr);
    return sLabel;
}

std::vector<TVolume> TSystemVolumeSource::Volumes()
{
    std::vector<TVolume> aVolumes;
    // A device mounted at several places is probed once per poll.
    std::map<QByteArray, QString> mapLabels;
    for (const QStorageInfo &si : QStorageInfo::mountedVolumes()) {
        if (!si.isValid())
            continue;
        TVolume v { si.rootPath(), si.name() };
        if (v.sLabel.isEmpty()) {
            const QByteArray sDevice = si.device();
            auto it = mapLabels.find(sDevice);
            if (it == mapLabels.end())
                it = mapLabels.emplace(sDevice, DeviceLabel(sDevice)).first;
            v.sLabel = it->second;
        }
        aVolumes.push_back(std::move(v));
    }
    std::sort(aVolumes.begin(), aVolumes.end(),
        [](const TVolume &a, const TVolume &b) { return a.sRoot < b.sRoot; });
    return aVolumes;
}

void SetVolumeSourceFactory(TVolumeSourceFactory fn)
{
    VolumeSourceFactory() = std::move(fn);
}

std::unique_ptr<IVolumeSource> MakeVolumeSource()
{
    if (const auto &fn = VolumeSourceFactory())
        return fn();
    return std::make_unique<TSystemVolumeSource>();
}

// ---------------------------------------------------------------------------
// The data folder's download lock

TDownloadLock::TDownloadLock(const QString &sBaseDir)
    : m_sFolder(QDir::cleanPath(sBaseDir))
{
}

TDownloadLock::~TDownloadLock()
{
    if (m_pLock)
        m_pLock->unlock();
    // A data folder made only to hold the lock is not left behind empty.
    if (m_bMadeFolder)
        QDir().rmdir(m_sFolder);
}

TDownloadLock::TState TDownloadLock::TryLock()
{
    if (m_pLock && m_pLock->isLocked())
        return TState::Locked;
    if (!QFileInfo(m_sFolder).isDir()) {
        if (QFileInfo(m_sFolder).exists() || QFileInfo(m_sFolder).isSymLink()
            || !QDir().mkpath(m_sFolder))
            return TState::Unavailable; // the download says why
        m_bMadeFolder = true;
    }
    if (!m_pLock) {
        m_pLock
            = std::make_unique<QLockFile>(m_sFolder + QLatin1Char('/') + QLatin1String(kLockName));
        // A download may run for many minutes: only a holder that is gone
        // (its process ended, a kill included) frees the lock.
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

QString DefaultArchiveHome()
{
#ifdef Q_OS_WIN
    // The roaming profile folder; Qt's data locations are the local one.
    return QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA"));
#else
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#endif
}

// ---------------------------------------------------------------------------
// The thread

TMeterThread::TMeterThread(std::unique_ptr<IVolumeSource> pVolumes, TStatusFn fnStatus,
    TProgressFn fnProgress, TBaseDirFn fnBaseDir, const QString &sArchiveHome, QObject *pParent)
    : QThread(pParent)
    , m_pVolumes(std::move(pVolumes))
    , m_fnStatus(std::move(fnStatus))
    , m_fnProgress(std::move(fnProgress))
    , m_fnBaseDir(std::move(fnBaseDir))
    , m_sArchiveHome(sArchiveHome)
{
    setObjectName(QStringLiteral("slm"));
}

TMeterThread::~TMeterThread()
{
    Stop();
}

namespace {
// How often a download waiting for another one into its data folder tries
// the lock again.
constexpr int kLockPollMs = 250;

qint64 SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

bool TMeterThread::Stop(int nStallMs)
{
    requestInterruption();
    {
        // Under the lock: the thread checks for the request under it before
        // every pause, so the wake-up cannot fall between check and pause.
        QMutexLocker lock(&m_mxPause);
        m_cvPause.wakeAll();
    }
    if (QThread::currentThread() == thread() && QCoreApplication::instance()) {
        // The thread may be waiting for one of its reports, which only this
        // thread can run: keep handling events until it has ended. All of
        // them, so that the download window repaints and its Cancel button
        // works while the program waits at exit.
        while (!wait(QDeadlineTimer(5))) {
            // Its own calls explicitly: when Stop runs inside an event handler
            // the event loop may not deliver posted events again.
            QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (nStallMs >= 0 && bDownloading && SteadyMs() - m_nProgressMs > nStallMs) {
                m_bAbandoned = true;
                return false;
            }
        }
    }
    wait();
    return true;
}

void TMeterThread::Execute()
{
    bMassConnected = false;
    bDownloading = false;
    nSlmStat = 0;
    while (!isInterruptionRequested()) {
        Poll();
        // Stop ends the pause at once; a download (inside Poll) is never cut
        // short by it.
        const QDeadlineTimer dlNext(m_nPollMs);
        QMutexLocker lock(&m_mxPause);
        while (!isInterruptionRequested() && !dlNext.hasExpired())
            m_cvPause.wait(&m_mxPause, dlNext);
    }
}

void TMeterThread::Poll()
{
    const bool bPresent = FindMeterDrive();
    if (bPresent != bMassConnected) {
        bMassConnected = bPresent;
        nSlmStat = 1;
        NotifyStatus();
        if (bPresent)
            CopyRawFiles();
    }
}

bool TMeterThread::FindMeterDrive()
{
    std::vector<TVolume> aDrives;
    GetDriveList(aDrives);
    for (const TVolume &v : aDrives) {
        if (IsMeterLabel(v.sLabel)) {
            // Written only when it changes: the owner reads it while this
            // thread waits for a report.
            const QString sRoot = WithSep(v.sRoot);
            if (sRoot != sSlmDrive)
                sSlmDrive = sRoot;
            return true;
        }
    }
    return false;
}

void TMeterThread::GetDriveList(std::vector<TVolume> &aDrives)
{
    aDrives = m_pVolumes ? m_pVolumes->Volumes() : std::vector<TVolume>();
}

bool TMeterThread::IsMeterLabel(const QString &sLabel)
{
    if (sLabel.size() < 8)
        return false;
    const QStringView svModel = QStringView(sLabel).left(7);
    if (svModel != QLatin1String("ZOD-632") && svModel != QLatin1String("ROZ-633"))
        return false;
    const QChar c = sLabel.at(7);
    return c == QLatin1Char('A') || c == QLatin1Char('B') || c == QLatin1Char('C');
}

void TMeterThread::CopyRawFiles()
{
    bDownloading = true;
    nSlmStat += 2;
    NotifyStatus();

    // One value of the data folder for the whole download, even when the user
    // switches folders meanwhile.
    const QString sBaseDir = m_fnBaseDir ? m_fnBaseDir() : QString();
    TRecordingDownload dl(sSlmDrive, sBaseDir, m_sArchiveHome);
    IDownloadProgress *pProgress = m_pProgress;
    m_nProgressMs = SteadyMs();
    // Once abandoned, the window may be gone: it is not asked again.
    dl.fnCancelled
        = [this, pProgress] { return m_bAbandoned || (pProgress && pProgress->Cancelled()); };
    dl.fnProgress = [this](const QString &sDir, int nFile, int nCount) {
        m_nProgressMs = SteadyMs();
        NotifyProgress(sDir, nFile, nCount);
    };
    dl.fnCopyProgress
        = [this](const QString &, const QString &, qint64, qint64) { m_nProgressMs = SteadyMs(); };
    if (fnPrepareDownload)
        fnPrepareDownload(dl);
    bool bSelected = false;
    QString sProblems;
    try {
        // Another download into the same data folder (another window, or
        // dalvane-cli) is waited for, said in the window; Cancel and the
        // program's end stop the wait, and the next connection tries again.
        TDownloadLock lock(sBaseDir);
        bool bWaiting = false;
        while (!sBaseDir.isEmpty() && lock.TryLock() == TDownloadLock::TState::Held) {
            if (!bWaiting) {
                bWaiting = true;
                const QString sText
                    = QStringLiteral("Waiting for another download into this data folder "
                                     "(%1)...")
                          .arg(lock.Holder());
                RunOnOwnerThread([this, &sText] {
                    if (!m_bAbandoned && m_pProgress)
                        m_pProgress->ShowWaiting(sText);
                });
            }
            m_nProgressMs = SteadyMs(); // waiting is not a stalled download
            if (isInterruptionRequested() || (dl.fnCancelled && dl.fnCancelled()))
                break;
            QMutexLocker pause(&m_mxPause);
            if (!isInterruptionRequested())
                m_cvPause.wait(&m_mxPause, kLockPollMs);
        }
        if (lock.TryLock() != TDownloadLock::TState::Held)
            bSelected = dl.Run();
        sProblems = DownloadSummary(dl.Result());
    } catch (const std::exception &e) {
        // The end of the download is delivered whatever happened.
        qCWarning(lcMeter) << "download stopped:" << e.what();
        bSelected = true;
        sProblems = QString::fromLocal8Bit(e.what());
    }
    if (bSelected)
        nSlmStat |= 4;
    if (!sProblems.isEmpty()) {
        RunOnOwnerThread([this, &sProblems] {
            if (!m_bAbandoned && m_pProgress)
                m_pProgress->ShowProblems(sProblems);
        });
    }

    bDownloading = false;
    nSlmStat |= 2;
    NotifyStatus();
}

void TMeterThread::RunOnOwnerThread(const std::function<void()> &fn)
{
    if (QThread::currentThread() == thread())
        fn();
    else
        QMetaObject::invokeMethod(this, fn, Qt::BlockingQueuedConnection);
}

void TMeterThread::NotifyStatus()
{
    RunOnOwnerThread([this] {
        if (m_bAbandoned)
            return;
        if (nSlmStat & 2)
            m_pProgress = bDownloading && m_fnProgress ? m_fnProgress() : nullptr;
        if (m_fnStatus)
            m_fnStatus(nSlmStat);
        nSlmStat = 0;
    });
}

void TMeterThread::NotifyProgress(const QString &sDirProgress, int nFileProgress, int nFileCount)
{
    // The values are used while this thread waits for the call to end.
    RunOnOwnerThread([&] {
        if (!m_bAbandoned && m_pProgress)
            m_pProgress->UpdateProgress(sDirProgress, nFileProgress, nFileCount);
    });
}

} // namespace dlv
