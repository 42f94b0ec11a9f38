#include "dlvverify.h"

#include "dlvmessages.h"
#include "dlvprovenance.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace dlv {

namespace {

// Reports the worker's progress to the window through its event loop.
class TVerifyProgress : public IVerifyProgress
{
public:
    TVerifyProgress(TformVerify *pForm, std::shared_ptr<std::atomic<bool>> pCancel,
        std::function<void(int, int, QString)> fnShow)
        : m_pForm(pForm)
        , m_pCancel(std::move(pCancel))
        , m_fnShow(std::move(fnShow))
    {
    }
    void VerifyProgress(int nDone, int nTotal, const QString &sFolder) override
    {
        QMetaObject::invokeMethod(
            m_pForm, [fn = m_fnShow, nDone, nTotal, sFolder] { fn(nDone, nTotal, sFolder); },
            Qt::QueuedConnection);
    }
    bool Cancelled() const override { return m_pCancel->load(std::memory_order_acquire); }

private:
    TformVerify *m_pForm;
    std::shared_ptr<std::atomic<bool>> m_pCancel;
    std::function<void(int, int, QString)> m_fnShow;
};

QString StatusText(TVerifyStatus status)
{
    switch (status) {
    case TVerifyStatus::Modified:
        return QStringLiteral("Modified");
    case TVerifyStatus::Missing:
        return QStringLiteral("Missing");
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

    connect(btnCancel, &QPushButton::clicked, this, &TformVerify::btnCancelClick);
    connect(btnClose, &QPushButton::clicked, this, &TformVerify::close);
}

TformVerify::~TformVerify()
{
    StopWorker();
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

    m_pCancel = std::make_shared<std::atomic<bool>>(false);
    QPointer<TformVerify> pThis(this);
    auto pProgress = std::make_shared<TVerifyProgress>(
        this, m_pCancel, [pThis](int nDone, int nTotal, const QString &sFolder) {
            if (pThis)
                pThis->ShowProgress(nDone, nTotal, sFolder);
        });
    m_pWorker.reset(QThread::create([pThis, pProgress, sDataDir, sArchiveHome] {
        const TVerifyResult result
            = VerifyRecordings(sDataDir, sArchiveHome, QString(), QString(), pProgress.get());
        QMetaObject::invokeMethod(
            pThis.data(),
            [pThis, result] {
                if (pThis)
                    pThis->ShowResult(result);
            },
            Qt::QueuedConnection);
    }));
    m_pWorker->start();
}

void TformVerify::ShowProgress(int nDone, int nTotal, const QString &sFolder)
{
    if (!m_pWorker)
        return;
    progressVerify->setRange(0, qMax(nTotal, 1));
    progressVerify->setValue(nDone);
    if (!sFolder.isEmpty())
        lblStatus->setText(QStringLiteral("Checking %1").arg(sFolder));
}

void TformVerify::ShowResult(const TVerifyResult &result)
{
    if (m_pWorker) {
        m_pWorker->wait();
        m_pWorker.reset();
    }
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
    if (!result.sError.isEmpty())
        lblStatus->setText(QStringLiteral("The check could not run: %1").arg(result.sError));
    else if (result.bCancelled)
        lblStatus->setText(QStringLiteral("Cancelled: only part of the recordings was checked."));
    else if (result.aFindings.empty() && result.slErrors.isEmpty())
        lblStatus->setText(QStringLiteral("Every recording matches its archived original."));
    else
        lblStatus->setText(QStringLiteral("Some recordings are not in order:"));
    lblCounts->setText(result.CountsLine());
    emit finished();
}

void TformVerify::btnCancelClick()
{
    if (m_pCancel)
        m_pCancel->store(true, std::memory_order_release);
    btnCancel->setEnabled(false);
}

void TformVerify::StopWorker()
{
    if (!m_pWorker)
        return;
    m_pCancel->store(true, std::memory_order_release);
    m_pWorker->wait();
    m_pWorker.reset();
}

void TformVerify::closeEvent(QCloseEvent *pEvent)
{
    StopWorker();
    QDialog::closeEvent(pEvent);
}

void TformVerify::reject()
{
    // Escape cancels a check under way first, then closes.
    if (m_pWorker) {
        btnCancelClick();
        return;
    }
    QDialog::reject();
}

} // namespace dlv
