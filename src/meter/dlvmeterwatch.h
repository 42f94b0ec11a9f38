#pragma once

#include "dlvjob.h"
#include "dlvmeter.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace dlv {

// The window side of the meter: looks for the meter's drive once a second, says
// when it comes or goes, and downloads its recordings when it comes. Both run
// as jobs (TJob) of this object, one at a time: the detection job ends when
// the meter's presence or drive changes, the download job then runs, and the
// detection starts again. What the jobs report reaches this object on the main
// thread, and through its signals the windows; no job touches a window.
// Owned by the main window (created in FormCreate, stopped before anything it
// reports to is destroyed). The window stops it without waiting (RequestStop,
// then Stopped); the destructor waits. Main thread only.
class TMeterWatch : public QObject
{
    Q_OBJECT

public:
    // A download asked to stop that has shown no life for this long is
    // blocked in a drive that stopped answering: the windows say so while
    // they go on waiting for it.
    static constexpr int kStallMs = 2000;

    // pVolumes: where the drives are listed from (on the detection job's
    // thread). fnBaseDir: the data folder, read on the main thread when a
    // download starts. sArchiveHome: see TRecordingDownload.
    TMeterWatch(std::unique_ptr<IVolumeSource> pVolumes, TBaseDirFn fnBaseDir,
        const QString &sArchiveHome = DefaultArchiveHome(), QObject *pParent = nullptr);
    // Cancels and waits (see Stop).
    ~TMeterWatch() override;

    // Time between looks at the drives; set before Start.
    void SetPollInterval(int nMs) { m_nPollMs = nMs; }
    // Starts looking for the meter (a meter already there is downloaded).
    void Start();
    // Asks the detection and a download under way to stop and returns at
    // once; nothing but Stopped is reported afterwards. The download stops
    // after the chunk being copied, leaving no partial file. Returns false,
    // and Stopped does not come, when nothing runs.
    bool RequestStop();
    // RequestStop is under way (Stopped has not come yet).
    bool Stopping() const
    {
        return m_bStopped && (m_pDetect->IsRunning() || m_pDownload->IsRunning());
    }
    // Cancels the detection and a download under way and waits for them,
    // however long that takes (the destructor's way; the window's is
    // RequestStop); nothing is reported afterwards.
    void Stop();
    // The download window's Cancel: asks the download under way to stop after
    // the chunk being copied and reports its end (StatusChanged) once it has
    // stopped; what was copied stays. The meter is downloaded again only when
    // it is connected again.
    void CancelDownload();
    // The download is asked to stop and has not yet stopped.
    bool CancellingDownload() const { return m_pDownload->IsStopping(); }
    // Milliseconds since the download under way last showed life.
    qint64 DownloadSilentMs() const { return m_pDownload->MsSinceLife(); }

    bool Connected() const { return m_bConnected; }
    bool Downloading() const { return m_bDownloading; }
    // Root of the meter drive found last (with a trailing separator); kept
    // after the meter goes away.
    QString SlmDrive() const { return m_sSlmDrive; }
    // The download job, for the download window to follow (its Progress and
    // Noted signals); one object for every download.
    TJob *DownloadJob() const { return m_pDownload; }

    // Tests adjust each download (its hooks) through this; called on the
    // download job's thread before the download runs, copied when the
    // download starts.
    std::function<void(TRecordingDownload &dl)> fnPrepareDownload;

signals:
    // The main window's MeterStatusChange: bit 1 the meter came or went
    // (Connected), bit 2 a download started or ended (Downloading), bit 4 it
    // selected files to copy (the lists may have changed). Connected,
    // Downloading and SlmDrive already hold the new state.
    void StatusChanged(int nSlmStat);
    // What RequestStop asked for is done: no job of this object runs.
    void Stopped();
    // A download that could not do everything, right before its end is
    // reported: what, where and why (DownloadSummary).
    void Problems(const QString &sSummary);

private:
    void StartDetection();
    void DetectionEnded(const QVariant &root);
    void StartDownload();
    void DownloadEnded(const QVariant &result);
    // The end of a download that was cancelled: its result is lost with it,
    // so the lists are read again in any case.
    void DownloadCancelled();
    // A job asked to stop has ended.
    void JobStopped();

    std::shared_ptr<IVolumeSource> m_pVolumes; // shared with a detection run
    TBaseDirFn m_fnBaseDir;
    QString m_sArchiveHome;
    TJob *m_pDetect = nullptr; // children of this object
    TJob *m_pDownload = nullptr;
    int m_nPollMs = 1000;
    bool m_bConnected = false;
    bool m_bDownloading = false;
    bool m_bStopped = true;
    QString m_sSlmDrive;
};

} // namespace dlv
