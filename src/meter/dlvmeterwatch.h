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
// reports to is destroyed). Main thread only.
class TMeterWatch : public QObject
{
    Q_OBJECT

public:
    // How long a download that makes no progress is waited for when it is
    // cancelled (a meter that stopped answering mid-read).
    static constexpr int kStallMs = 2000;

    // pVolumes: where the drives are listed from (on the detection job's
    // thread). fnBaseDir: the data folder, read on the main thread when a
    // download starts. sArchiveHome: see TRecordingDownload.
    TMeterWatch(std::unique_ptr<IVolumeSource> pVolumes, TBaseDirFn fnBaseDir,
        const QString &sArchiveHome = DefaultArchiveHome(), QObject *pParent = nullptr);
    // Stops (see Stop) without a stall limit.
    ~TMeterWatch() override;

    // Time between looks at the drives; set before Start.
    void SetPollInterval(int nMs) { m_nPollMs = nMs; }
    // Starts looking for the meter (a meter already there is downloaded).
    void Start();
    // Cancels the detection and a download under way and waits for them;
    // nothing is reported afterwards. With nStallMs >= 0 a download that has
    // made no progress for that long is given up (TJob::Cancel) and Stop
    // returns false; it then ends on its own, reporting to no one.
    bool Stop(int nStallMs = -1);
    // The download window's Cancel: stops the download under way after the
    // chunk being copied (a meter that stopped answering is given up after
    // kStallMs) and reports its end; what was copied stays. The meter is
    // downloaded again only when it is connected again.
    void CancelDownload();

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
