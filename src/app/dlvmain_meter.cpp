// The main window's side of the meter: the detection and download jobs
// (TMeterWatch), their status changes and the download window.
#include "dlvmain.h"

#include "dlvdownloadwindow.h"
#include "dlvmeterwatch.h"

#include <QWidget>

namespace dlv {

void TformMain::StartMeterWatch()
{
    TCfg *pCfg = Cfg; // read on this thread when a download starts
    slm = std::make_unique<TMeterWatch>(
        MakeVolumeSource(), [pCfg] { return pCfg ? pCfg->BaseDir() : QString(); });
    connect(slm.get(), &TMeterWatch::StatusChanged, this, &TformMain::MeterStatusChange);
    connect(slm.get(), &TMeterWatch::Problems, this, [this](const QString &sSummary) {
        if (formDownload)
            formDownload->ShowProblems(sSummary);
    });
    slm->Start();
}

void TformMain::SetDownloadForm(TformDownload *p)
{
    formDownload = p;
    if (p && slm) {
        p->Follow(slm->DownloadJob());
        connect(p, &TformDownload::CancelRequested, slm.get(), &TMeterWatch::CancelDownload);
    }
}

void TformMain::StopMeterWatch()
{
    // A download under way is cancelled and waited for: the copy being made
    // stops after its chunk and leaves nothing behind. One that makes no
    // progress for two seconds (a meter that stopped answering mid-read) is
    // not waited for: it ends on its own and reports to no one.
    if (slm && !slm->Stop(TMeterWatch::kStallMs))
        qWarning("The meter stopped answering during a download; closing without waiting for it.");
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
