#include "dlvdownloadwindow.h"

#include "dlvjob.h"
#include "dlvstyle.h"
#include "dlvutils.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

namespace dlv {

namespace {
constexpr int kClientWidth = 260;
constexpr int kClientHeight = 107;
} // namespace

TformDownload::TformDownload(QWidget *pCentreOn)
    : QWidget(nullptr,
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
    , m_pCentreOn(pCentreOn)
{
    setObjectName(QStringLiteral("formDownload"));
    setWindowTitle(QStringLiteral("Dalvane"));
    // It must not keep the program from quitting when the main window
    // closes.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(DesignFont());
    setFixedSize(kClientWidth, kClientHeight);

    lblDirDate = new QLabel(QStringLiteral("Checking for new recordings"), this);
    lblDirDate->setObjectName(QStringLiteral("lblDirDate"));
    lblDirDate->setGeometry(8, 12, 244, 16);
    lblDirDate->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    QFont fontBold = DesignFont();
    fontBold.setBold(true);
    lblDirDate->setFont(fontBold);

    lblFileProgress = new QLabel(QStringLiteral("Transferring"), this);
    lblFileProgress->setObjectName(QStringLiteral("lblFileProgress"));
    lblFileProgress->move(8, 39);
    lblFileProgress->adjustSize();
    lblFileProgress->hide();

    progressFile = new QProgressBar(this);
    progressFile->setObjectName(QStringLiteral("progressFile"));
    progressFile->setGeometry(69, 36, 183, 17);
    progressFile->setTextVisible(false);
    progressFile->setRange(0, 100);
    progressFile->hide();

    lblProblems = new QLabel(this);
    lblProblems->setObjectName(QStringLiteral("lblProblems"));
    lblProblems->setWordWrap(true);
    lblProblems->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblProblems->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblProblems->hide();

    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(177, 74, 75, 25);
    btnCancel->setDefault(true);

    timerClose = new QTimer(this);
    timerClose->setObjectName(QStringLiteral("timerClose"));
    timerClose->setInterval(1000);
    timerClose->setSingleShot(true);

    connect(btnCancel, &QPushButton::clicked, this, &TformDownload::btnCancelClick);
    connect(timerClose, &QTimer::timeout, this, &TformDownload::timerCloseTimer);
}

void TformDownload::ShowDownload()
{
    if (isVisible())
        FormShow();
    else
        show();
    raise();
    activateWindow();
}

void TformDownload::showEvent(QShowEvent *pEvent)
{
    QWidget::showEvent(pEvent);
    if (!pEvent->spontaneous())
        FormShow();
}

void TformDownload::FormShow()
{
    timerClose->stop();
    if (m_bProblems) {
        m_bProblems = false;
        lblProblems->hide();
        btnCancel->setText(QStringLiteral("Cancel"));
        setFixedSize(kClientWidth, kClientHeight);
        lblDirDate->setGeometry(8, 12, 244, 16);
        btnCancel->setGeometry(177, 74, 75, 25);
    }
    lblDirDate->setText(QStringLiteral("Checking for new recordings"));
    lblFileProgress->hide();
    progressFile->hide();
    btnCancel->setEnabled(true);
    m_bCancelled = false;
    CentreOnOwner();
}

void TformDownload::CentreOnOwner()
{
    QRect rcOwner;
    if (m_pCentreOn)
        rcOwner = m_pCentreOn->frameGeometry();
    else if (const QScreen *pScreen = QGuiApplication::primaryScreen())
        rcOwner = pScreen->availableGeometry();
    if (!rcOwner.isValid())
        return;
    // The frame is known once the window is mapped; before that the client
    // area stands for the whole window.
    const QSize sz = frameGeometry().size().expandedTo(size());
    move(rcOwner.center() - QPoint(sz.width() / 2, sz.height() / 2));
}

void TformDownload::changeEvent(QEvent *pEvent)
{
    QWidget::changeEvent(pEvent);
    if (pEvent->type() == QEvent::ActivationChange && !isActiveWindow())
        FormDeactivate();
}

void TformDownload::FormDeactivate()
{
    if (!isVisible())
        return;
    // Taken back once the deactivation has been handled by the window system.
    QTimer::singleShot(0, this, [this] {
        if (isVisible() && !isActiveWindow()) {
            raise();
            activateWindow();
        }
    });
}

void TformDownload::keyPressEvent(QKeyEvent *pEvent)
{
    // Escape never closes the window; like the button, it asks the download
    // to stop.
    if (pEvent->key() == Qt::Key_Escape) {
        btnCancelClick();
        pEvent->accept();
        return;
    }
    QWidget::keyPressEvent(pEvent);
}

void TformDownload::closeEvent(QCloseEvent *pEvent)
{
    // Only the close timer hides the window; the user's way out is Cancel.
    pEvent->ignore();
}

void TformDownload::btnCancelClick()
{
    // After a download with problems the button closes the window.
    if (m_bProblems) {
        hide();
        return;
    }
    if (m_bCancelled)
        return;
    m_bCancelled = true;
    ShowStopping();
    emit CancelRequested();
}

void TformDownload::ShowStopping()
{
    if (m_bProblems)
        return;
    lblDirDate->setText(QStringLiteral("Stopping the download\u2026"));
    lblFileProgress->hide();
    progressFile->hide();
    btnCancel->setEnabled(false);
}

void TformDownload::Finished()
{
    // A window that reports problems stays until the user has read them.
    if (!m_bProblems)
        timerClose->start();
}

void TformDownload::ShowProblems(const QString &sSummary)
{
    m_bProblems = true;
    timerClose->stop();
    lblDirDate->setText(QStringLiteral("Not every recording was copied"));
    lblFileProgress->hide();
    progressFile->hide();
    // Wider and as tall as the text needs: folder names are long.
    const int nWidth = 420;
    lblProblems->setText(sSummary);
    lblProblems->setGeometry(8, 36, nWidth - 16, 10);
    const int nTextHeight = lblProblems->heightForWidth(nWidth - 16);
    lblProblems->setGeometry(8, 36, nWidth - 16, nTextHeight);
    lblProblems->show();
    lblDirDate->setGeometry(8, 12, nWidth - 16, 16);
    const int nHeight = 36 + nTextHeight + 12 + 25 + 8;
    setFixedSize(nWidth, nHeight);
    btnCancel->setText(QStringLiteral("Close"));
    btnCancel->setGeometry(nWidth - 8 - 75, nHeight - 8 - 25, 75, 25);
    CentreOnOwner();
    raise();
}

void TformDownload::timerCloseTimer()
{
    timerClose->stop();
    hide();
}

void TformDownload::ShowWaiting(const QString &sText)
{
    lblDirDate->setText(sText);
    lblFileProgress->hide();
    progressFile->hide();
}

void TformDownload::Follow(TJob *pJob)
{
    connect(pJob, &TJob::Progress, this, &TformDownload::ShowProgress);
    connect(pJob, &TJob::Noted, this, &TformDownload::ShowWaiting);
}

void TformDownload::ShowProgress(int nFile, int nFileCount, const QString &sDay)
{
    // Day folders may carry more after their eight date digits.
    lblDirDate->setText(DayLabel(DirNameToDate(sDay.left(8))));
    // The bar runs from the first file to the last.
    if (nFileCount > 1) {
        progressFile->setMaximum(nFileCount - 1);
        progressFile->setValue(nFile);
        lblFileProgress->show();
        progressFile->show();
    }
}

} // namespace dlv
