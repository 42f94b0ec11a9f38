#include "dlvmeterwatch.h"

#include <QSignalBlocker>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace dlv {

TMeterWatch::TMeterWatch(std::unique_ptr<IVolumeSource> pVolumes, TBaseDirFn fnBaseDir,
    const QString &sArchiveHome, QObject *pParent)
    : QObject(pParent)
    , m_pVolumes(std::move(pVolumes))
    , m_fnBaseDir(std::move(fnBaseDir))
    , m_sArchiveHome(sArchiveHome)
    , m_pDetect(new TJob(this))
    , m_pDownload(new TJob(this))
{
    connect(m_pDetect, &TJob::Finished, this, &TMeterWatch::DetectionEnded);
    connect(m_pDownload, &TJob::Finished, this, &TMeterWatch::DownloadEnded);
    connect(m_pDetect, &TJob::Stopped, this, &TMeterWatch::JobStopped);
    connect(m_pDownload, &TJob::Stopped, this, &TMeterWatch::JobStopped);
}

TMeterWatch::~TMeterWatch()
{
    Stop();
}

void TMeterWatch::Start()
{
    m_bStopped = false;
    if (!m_pDetect->IsRunning() && !m_pDownload->IsRunning())
        StartDetection();
}

void TMeterWatch::Stop()
{
    m_bStopped = true;
    const QSignalBlocker block(this); // nothing is reported afterwards
    m_pDetect->Cancel();
    m_pDownload->Cancel();
    m_bDownloading = false;
}

bool TMeterWatch::RequestStop()
{
    m_bStopped = true;
    const bool bDetecting = m_pDetect->Stop();
    const bool bDownloading = m_pDownload->Stop();
    if (!bDownloading)
        m_bDownloading = false;
    return bDetecting || bDownloading;
}

void TMeterWatch::JobStopped()
{
    if (!m_bStopped) {
        // The download window's Cancel (the detection is only ever stopped
        // with the whole watch).
        if (sender() == m_pDownload)
            DownloadCancelled();
        return;
    }
    if (m_pDetect->IsRunning() || m_pDownload->IsRunning())
        return;
    m_bDownloading = false;
    emit Stopped();
}

void TMeterWatch::StartDetection()
{
    if (m_bStopped)
        return;
    // Looks until the meter comes or goes, or its drive changes.
    m_pDetect->Start([pVolumes = m_pVolumes, bConnected = m_bConnected, sRoot = m_sSlmDrive,
                         nPollMs = m_nPollMs](TJobRun &run) -> QVariant {
        std::mutex mx;
        std::condition_variable_any cv;
        for (;;) {
            const QString s = pVolumes ? FindMeterDrive(pVolumes->Volumes()) : QString();
            if (s.isEmpty() == bConnected || (bConnected && s != sRoot))
                return s;
            // Nothing wakes the pause but a stop.
            std::unique_lock lock(mx);
            cv.wait_for(
                lock, run.Token(), std::chrono::milliseconds(nPollMs), [] { return false; });
            if (run.Cancelled())
                return QVariant();
        }
    });
}

void TMeterWatch::DetectionEnded(const QVariant &root)
{
    const QString sRoot = root.toString();
    const bool bPresent = !sRoot.isEmpty();
    if (bPresent)
        m_sSlmDrive = sRoot;
    if (bPresent != m_bConnected) {
        m_bConnected = bPresent;
        emit StatusChanged(1);
        if (bPresent) {
            StartDownload();
            return;
        }
    }
    StartDetection();
}

void TMeterWatch::StartDownload()
{
    if (m_bStopped)
        return;
    m_bDownloading = true;
    emit StatusChanged(2);
    if (m_bStopped) // stopped by a receiver of the signal
        return;
    // One value of the data folder for the whole download, even when the
    // user switches folders meanwhile.
    const QString sBaseDir = m_fnBaseDir ? m_fnBaseDir() : QString();
    m_pDownload->Start([sDrive = m_sSlmDrive, sBaseDir, sArchiveHome = m_sArchiveHome,
                           fnPrepare = fnPrepareDownload](TJobRun &run) -> QVariant {
        const TMeterDownload r = DownloadMeter(sDrive, sBaseDir, sArchiveHome, &run, fnPrepare);
        return QVariantList { r.bSelected, r.sProblems };
    });
}

void TMeterWatch::DownloadEnded(const QVariant &result)
{
    const QVariantList a = result.toList();
    const bool bSelected = a.value(0).toBool();
    const QString sProblems = a.value(1).toString();
    m_bDownloading = false;
    if (!sProblems.isEmpty())
        emit Problems(sProblems);
    emit StatusChanged(bSelected ? 6 : 2);
    StartDetection();
}

void TMeterWatch::CancelDownload()
{
    if (!m_bDownloading || m_pDownload->IsStopping())
        return;
    // Its end comes with the job's Stopped (JobStopped); a download that has
    // just ended is taken as cancelled at once.
    if (!m_pDownload->Stop())
        DownloadCancelled();
}

void TMeterWatch::DownloadCancelled()
{
    m_bDownloading = false;
    emit StatusChanged(6);
    StartDetection();
}

} // namespace dlv
