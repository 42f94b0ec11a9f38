#include "dlvmeter.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLockFile>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QThread>
#include <algorithm>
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
// Detection and the download the program makes when the meter comes

namespace {
// How often a download waiting for another one into its data folder tries
// the lock again, and how often it looks for a cancel meanwhile.
constexpr int kLockPollMs = 250;
constexpr int kCancelPollMs = 25;
} // namespace

bool IsMeterLabel(const QString &sLabel)
{
    if (sLabel.size() < 8)
        return false;
    const QStringView svModel = QStringView(sLabel).left(7);
    if (svModel != QLatin1String("ZOD-632") && svModel != QLatin1String("ROZ-633"))
        return false;
    const QChar c = sLabel.at(7);
    return c == QLatin1Char('A') || c == QLatin1Char('B') || c == QLatin1Char('C');
}

QString FindMeterDrive(const std::vector<TVolume> &aVolumes)
{
    for (const TVolume &v : aVolumes) {
        if (IsMeterLabel(v.sLabel))
            return WithSep(v.sRoot);
    }
    return QString();
}

TMeterDownload DownloadMeter(const QString &sDrive, const QString &sBaseDir,
    const QString &sArchiveHome, IProgress *pProgress,
    const std::function<void(TRecordingDownload &dl)> &fnPrepare)
{
    auto cancelled = [pProgress] { return pProgress && pProgress->Cancelled(); };
    TMeterDownload result;
    try {
        TRecordingDownload dl(sDrive, sBaseDir, sArchiveHome);
        dl.SetProgress(pProgress);
        if (fnPrepare)
            fnPrepare(dl);
        // Another download into the same data folder is waited for; a cancel
        // stops the wait, and the next connection tries again.
        TDownloadLock lock(sBaseDir);
        bool bWaiting = false;
        while (!sBaseDir.isEmpty() && lock.TryLock() == TDownloadLock::TState::Held) {
            if (!bWaiting) {
                bWaiting = true;
                if (pProgress)
                    pProgress->Note(
                        QStringLiteral("Waiting for another download into this data folder (%1)...")
                            .arg(lock.Holder()));
            }
            const QDeadlineTimer dlRetry(kLockPollMs);
            while (!cancelled() && !dlRetry.hasExpired())
                QThread::msleep(kCancelPollMs);
            if (cancelled())
                return result;
        }
        result.bSelected = dl.Run();
        result.sProblems = DownloadSummary(dl.Result());
    } catch (const std::exception &e) {
        // The end of the download is told whatever happened.
        qCWarning(lcMeter) << "download stopped:" << e.what();
        result.bSelected = true;
        result.sProblems = QString::fromLocal8Bit(e.what());
    }
    return result;
}

} // namespace dlv
