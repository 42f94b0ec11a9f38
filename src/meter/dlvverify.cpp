#include "dlvverify.h"

#include "dlvjob.h"
#include "dlvmessages.h"
#include "dlvprovenance.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace dlv {

namespace {

QString StatusText(TVerifyStatus status)
{
    switch (status) {
    case TVerifyStatus::Modified:
        return QStringLiteral("Modified");
    case TVerifyStatus::Missing:
        return QStringLiteral("Missing");
    case TVerifyStatus::NotYetDownloaded:
        return QStringLiteral("Not yet downloaded");
    case TVerifyStatus::Unarchived:
        return QStringLiteral("Not archived");
    case TVerifyStatus::ArchiveDamaged:
        return QStringLiteral("Archive copy damaged");
    case TVerifyStatus::Unverified:
        return QStringLiteral("No checksum");
    case TVerifyStatus::ManifestMissing:
        return QStringLiteral("Checksum list missing");
    case TVerifyStatus::ManifestDamaged:
        return QStringLiteral("Checksum line damaged");
    }
    return QString();
}

} // namespace

TformVerify::TformVerify(QWidget *pParent)
    : QDialog(pParent, Qt::Dialog | kDialogFrame)
{
    setObjectName(QStringLiteral("formVerify"));
    setWindowTitle(QStringLiteral("Verify Recordings"));
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(640, 360);

    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    progressVerify = new QProgressBar(this);
    progressVerify->setObjectName(QStringLiteral("progressVerify"));
    progressVerify->setTextVisible(false);
    listFindings = new QTreeWidget(this);
    listFindings->setObjectName(QStringLiteral("listFindings"));
    listFindings->setColumnCount(2);
    listFindings->setHeaderLabels({ QStringLiteral("Finding"), QStringLiteral("File") });
    listFindings->setRootIsDecorated(false);
    listFindings->setUniformRowHeights(true);
    listFindings->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    lblCounts = new QLabel(this);
    lblCounts->setObjectName(QStringLiteral("lblCounts"));
    lblCounts->setWordWrap(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));

    auto *pButtons = new QHBoxLayout;
    pButtons->addStretch();
    pButtons->addWidget(btnCancel);
    pButtons->addWidget(btnClose);
    auto *pLayout = new QVBoxLayout(this);
    pLayout->addWidget(lblStatus);
    pLayout->addWidget(progressVerify);
    pLayout->addWidget(listFindings, 1);
    pLayout->addWidget(lblCounts);
    pLayout->addLayout(pButtons);

    m_pJob = new TJob(this);
    connect(m_pJob, &TJob::Progress, this, &TformVerify::ShowProgress);
    connect(m_pJob, &TJob::Finished, this, &TformVerify::ShowResult);
    connect(m_pJob, &TJob::Stopped, this, &TformVerify::ShowResult);
    connect(btnCancel, &QPushButton::clicked, this, &TformVerify::btnCancelClick);
    connect(btnClose, &QPushButton::clicked, this, &TformVerify::close);
}

TformVerify::~TformVerify()
{
    // Before the widgets go: the check reports to none of them afterwards.
    StopWorker();
}

bool TformVerify::Running() const
{
    return m_pJob->IsRunning();
}

void TformVerify::Run(const QString &sDataDir, const QString &sArchiveHome)
{
    StopWorker();
    listFindings->clear();
    lblCounts->clear();
    lblStatus->setText(
        QStringLiteral("Checking the recordings against their archived originals..."));
    progressVerify->setRange(0, 0);
    btnCancel->setEnabled(true);
    btnCancel->setDefault(true);
    show();
    raise();
    activateWindow();

    auto pOut = std::make_shared<TVerifyResult>();
    pOut->bCancelled = true; // until the check has run
    m_pRunResult = pOut;
    m_pJob->Start([pOut, sDataDir, sArchiveHome, fnHook = m_fnRunHook](TJobRun &run) {
        if (fnHook)
            fnHook(run);
        *pOut = VerifyRecordings(sDataDir, sArchiveHome, QString(), QString(), &run);
        return QVariant();
    });
}

void TformVerify::ShowProgress(int nDone, int nTotal, const QString &sFolder)
{
    progressVerify->setRange(0, qMax(nTotal, 1));
    progressVerify->setValue(nDone);
    if (!sFolder.isEmpty())
        lblStatus->setText(QStringLiteral("Checking %1").arg(sFolder));
}

void TformVerify::ShowResult()
{
    if (!m_pRunResult)
        return;
    // The check has ended (delivered or cancelled): what it left is whole.
    const TVerifyResult result = std::move(*m_pRunResult);
    m_pRunResult.reset();
    btnCancel->setEnabled(false);
    btnClose->setDefault(true);
    progressVerify->setRange(0, 1);
    progressVerify->setValue(1);
    for (const TVerifyFinding &f : result.aFindings) {
        auto *pItem = new QTreeWidgetItem(listFindings, { StatusText(f.status), f.sPath });
        pItem->setToolTip(1, f.sPath);
    }
    for (const QString &sError : result.slErrors) {
        auto *pItem = new QTreeWidgetItem(listFindings, { QStringLiteral("Cannot read"), sError });
        pItem->setToolTip(1, sError);
    }
    for (const QString &sError : result.slWriteErrors) {
        auto *pItem = new QTreeWidgetItem(listFindings, { QStringLiteral("Cannot write"), sError });
        pItem->setToolTip(1, sError);
    }
    if (!result.sError.isEmpty())
        lblStatus->setText(QStringLiteral("The check could not run: %1").arg(result.sError));
    else if (result.bCancelled)
        lblStatus->setText(QStringLiteral("Cancelled: only part of the recordings was checked."));
    else if (result.AllInOrder())
        lblStatus->setText(QStringLiteral("Every recording matches its archived original."));
    else
        lblStatus->setText(QStringLiteral("Some recordings are not in order:"));
    lblCounts->setText(result.CountsLine());
    // After this turn of the event loop, as for a check that ran to its end.
    QMetaObject::invokeMethod(this, &TformVerify::finished, Qt::QueuedConnection);
}

void TformVerify::btnCancelClick()
{
    btnCancel->setEnabled(false);
    RequestStop();
}

bool TformVerify::RequestStop()
{
    if (m_pJob->IsStopping())
        return true;
    if (!Running())
        return false;
    if (!m_pJob->Stop()) {
        ShowResult(); // it had just ended
        return false;
    }
    btnCancel->setEnabled(false);
    lblStatus->setText(QStringLiteral("Stopping the check..."));
    return true;
}

void TformVerify::StopWorker()
{
    m_pJob->Cancel();
    m_pRunResult.reset();
}

void TformVerify::closeEvent(QCloseEvent *pEvent)
{
    // The check stops behind the closed window, which lists it when shown.
    RequestStop();
    QDialog::closeEvent(pEvent);
}

void TformVerify::reject()
{
    // Escape cancels a check under way first, then closes.
    if (Running()) {
        btnCancelClick();
        return;
    }
    QDialog::reject();
}

} // namespace dlv
