#include "dlvmeter.h"

#include "dlvutils.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QThread>

namespace dlv {

// Information and above by default: the download's problems reach the user
// through its caller, so debug output (QT_LOGGING_RULES="dlv.meter.debug=true")
// would only say them twice.
Q_LOGGING_CATEGORY(lcMeter, "dlv.meter", QtInfoMsg)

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
            return WithTrailingSep(v.sRoot);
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
