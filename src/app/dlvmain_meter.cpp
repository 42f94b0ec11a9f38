// The main window's side of the meter thread: starting and stopping it, and
// its status changes.
#include "dlvmain.h"

#include "dlvdownload.h"
#include "dlvmeter.h"

#include <QWidget>

namespace dlv {

namespace {
// How long the program waits at exit for a download that makes no progress.
constexpr int kStopStallMs = 2000;
} // namespace

void TformMain::StartMeterThread()
{
    TCfg *pCfg = Cfg; // outlives the thread (freed after StopMeterThread)
    slm = std::make_unique<TMeterThread>(
        MakeVolumeSource(), [this](int nSlmStat) { MeterStatusChange(nSlmStat); },
        [this]() -> IDownloadProgress * { return formDownload; },
        [pCfg] { return pCfg ? pCfg->BaseDir() : QString(); });
    slm->start();
}

void TformMain::StopMeterThread()
{
    // Waits for a download under way; its last status changes are handled
    // here meanwhile, so the folder tree and settings must still exist. A
    // download that makes no progress for two seconds (a meter that stopped
    // answering mid-read) is not waited for: the thread is left to end with
    // the process, and it reports nothing more.
    if (slm && !slm->Stop(kStopStallMs)) {
        qWarning("The meter stopped answering during a download; closing without waiting for it.");
        (void)slm.release();
    }
    slm.reset();
}

void TformMain::MeterStatusChange(int nSlmStat)
{
    if (!slm)
        return;
    if (nSlmStat & 1)
        panelSlmCnx->setVisible(slm->Connected());
    if (nSlmStat & 2) {
        if (slm->Downloading()) {
            if (formDownload)
                formDownload->ShowDownload();
        } else {
            if (formDownload)
                formDownload->Finished();
            if (nSlmStat & 4) {
                ShowMeters();
                ShowFolders();
            }
        }
    }
}

} // namespace dlv
