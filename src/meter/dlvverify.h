#pragma once

#include <QDialog>
#include <QThread>
#include <atomic>
#include <memory>

class QDialogButtonBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace dlv {

struct TVerifyResult;

// File > Verify Recordings: checks the data folder's recordings against their
// archived originals on a worker thread, with progress and Cancel, and lists
// what is not in order. One instance owned by the main window; main thread
// only. The worker is asked to stop and joined when the window closes or is
// destroyed.
class TformVerify : public QDialog
{
    Q_OBJECT

public:
    explicit TformVerify(QWidget *pParent = nullptr);
    ~TformVerify() override;

    // Shows the window and starts a check of sDataDir (every meter) against
    // the archive under sArchiveHome.
    void Run(const QString &sDataDir, const QString &sArchiveHome);
    bool Running() const { return m_pWorker != nullptr; }

    QLabel *lblStatus = nullptr;
    QProgressBar *progressVerify = nullptr;
    QTreeWidget *listFindings = nullptr;
    QLabel *lblCounts = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnClose = nullptr;

signals:
    void finished(); // the check ended, cancelled or not

protected:
    void closeEvent(QCloseEvent *pEvent) override;
    void reject() override;

private:
    void btnCancelClick();
    void ShowProgress(int nDone, int nTotal, const QString &sFolder);
    void ShowResult(const TVerifyResult &result);
    void StopWorker();

    std::unique_ptr<QThread> m_pWorker;
    std::shared_ptr<std::atomic<bool>> m_pCancel;
};

} // namespace dlv
