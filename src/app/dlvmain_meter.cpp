// The main window's side of the meter: the detection and download jobs
// (TMeterWatch), their status changes and the download window.
#include "dlvmain.h"

#include "dlvdownloadwindow.h"
#include "dlvmeterwatch.h"

#include "dlvjob.h"
#include "dlvsummary.h"
#include "dlvverify.h"

#include <QFrame>
#include <QLabel>
#include <QMenuBar>
#include <QPalette>
#include <QTimer>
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
    // stops after its chunk and leaves nothing behind. The window's close has
    // waited for it already (RequestStopJobs); this is the last word.
    if (slm)
        slm->Stop();
    slm.reset();
}

bool TformMain::RequestStopJobs()
{
    auto follow = [this](TJob *pJob) {
        connect(pJob, &TJob::Stopped, this, &TformMain::JobStopped, Qt::UniqueConnection);
    };
    if (m_pOriginalsJob) {
        follow(m_pOriginalsJob);
        m_pOriginalsJob->Stop();
    }
    if (formSummary) {
        follow(formSummary->Job());
        formSummary->RequestStop();
    }
    if (formVerify) {
        follow(formVerify->Job());
        formVerify->RequestStop();
    }
    if (slm) {
        connect(
            slm.get(), &TMeterWatch::Stopped, this, &TformMain::JobStopped, Qt::UniqueConnection);
        slm->RequestStop();
    }
    return JobsRunning();
}

bool TformMain::JobsRunning() const
{
    return (m_pOriginalsJob && m_pOriginalsJob->IsRunning())
        || (formSummary && formSummary->IsRunning()) || (formVerify && formVerify->Running())
        || (slm && slm->Stopping());
}

void TformMain::JobStopped()
{
    if (m_bClosing && !m_bDestroyed && isVisible() && !JobsRunning())
        close();
}

void TformMain::ShowStopping()
{
    const bool bDownload = slm && slm->Downloading();
    if (!lblStopping) {
        lblStopping = new QLabel(this);
        lblStopping->setObjectName(QStringLiteral("lblStopping"));
        lblStopping->setAlignment(Qt::AlignCenter);
        lblStopping->setWordWrap(true);
        lblStopping->setFrameShape(QFrame::Box);
        lblStopping->setAutoFillBackground(true);
        QPalette pal = lblStopping->palette();
        pal.setColor(QPalette::Window, QColor(255, 250, 205));
        lblStopping->setPalette(pal);
        QFont font = lblStopping->font();
        font.setBold(true);
        lblStopping->setFont(font);
        timerStopping = new QTimer(this);
        timerStopping->setInterval(250);
        connect(timerStopping, &QTimer::timeout, this, &TformMain::ShowStopping);
    }
    QString sText = bDownload ? QStringLiteral("Stopping the download\u2026")
                              : QStringLiteral("Stopping\u2026");
    // A copy that looks at its stop request shows life with every chunk; a
    // drive that has answered nothing for a while is said to be waited for.
    if (bDownload && slm->DownloadSilentMs() > TMeterWatch::kStallMs)
        sText += QStringLiteral("\nThe meter's drive is not answering; waiting for it.");
    lblStopping->setText(sText);
    const QSize sz(360, 64);
    lblStopping->setGeometry(
        QRect(QPoint((width() - sz.width()) / 2, (height() - sz.height()) / 2), sz));
    lblStopping->show();
    lblStopping->raise();
    // Nothing new starts meanwhile; the window still draws and moves.
    if (centralWidget())
        centralWidget()->setEnabled(false);
    menuBar()->setEnabled(false);
    if (bDownload && formDownload)
        formDownload->ShowStopping();
    if (!timerStopping->isActive())
        timerStopping->start();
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
