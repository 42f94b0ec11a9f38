#pragma once

// The meter's detection: which drive is the meter's, and the download the
// program makes when it comes (the volume source and the download itself have
// headers of their own, included here).
#include "dlvdownload.h"
#include "dlvprogress.h"
#include "dlvvolume.h"

#include <QString>
#include <functional>
#include <vector>

namespace dlv {

// The meter's volume labels: "ZOD-632" or "ROZ-633", a model letter A, B or C,
// then anything.
bool IsMeterLabel(const QString &sLabel);
// The root folder, with a trailing separator, of the first meter drive among
// aVolumes (in their order); empty when there is none.
QString FindMeterDrive(const std::vector<TVolume> &aVolumes);

// What one download of the meter drive did, as the window tells it.
struct TMeterDownload
{
    bool bSelected = false; // a file was selected for copying (status bit 4)
    QString sProblems; // DownloadSummary, or why the download stopped
};
// One download of the meter drive sDrive into the data folder sBaseDir, as
// the program makes it when the meter is connected: while another download
// (another window, dalvane-cli) holds the data folder it waits, said once
// through pProgress->Note, until that one ends or this one is cancelled; then
// TRecordingDownload::Run with pProgress. fnPrepare, when given, adjusts the
// download before it runs (tests set its hooks). Never throws.
TMeterDownload DownloadMeter(const QString &sDrive, const QString &sBaseDir,
    const QString &sArchiveHome, IProgress *pProgress,
    const std::function<void(TRecordingDownload &dl)> &fnPrepare = {});

} // namespace dlv
