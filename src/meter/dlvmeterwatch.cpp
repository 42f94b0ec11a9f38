#include "dlvmeterwatch.h"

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

bool TMeterWatch::Stop(int nStallMs)
{
    m_bStopped = true;
    m_pDetect->Cancel();
    const bool bEnded = m_pDownload->Cancel(nStallMs);
    m_bDownloading = false;
    return bEnded;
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
    if (!m_bDownloading)
        return;
    m_pDownload->Cancel(kStallMs);
    DownloadCancelled();
}

void TMeterWatch::DownloadCancelled()
{
    m_bDownloading = false;
    emit StatusChanged(6);
    StartDetection();
}

} // namespace dlv
