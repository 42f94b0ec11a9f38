#pragma once

#include <QDialog>
#include <functional>
#include <memory>

class QDialogButtonBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace dlv {

class IProgress;
class TJob;
struct TVerifyResult;

// File > Verify Recordings: checks the data folder's recordings against their
// archived originals as a job (TJob) with progress and Cancel, and lists what
// is not in order. One instance owned by the main window; main thread only.
// Cancel stops the check and waits for it, then lists what was found so far;
// closing or destroying the window stops it and waits without listing.
class TformVerify : public QDialog
{
    Q_OBJECT

public:
    explicit TformVerify(QWidget *pParent = nullptr);
    ~TformVerify() override;

    // Shows the window and starts a check of sDataDir (every meter) against
    // the archive under sArchiveHome.
    void Run(const QString &sDataDir, const QString &sArchiveHome);
    bool Running() const;
    // Stops a check under way and waits for it, listing nothing of it (the
    // destructor's way).
    void StopWorker();
    // Asks a check under way to stop and returns at once (Cancel, Escape, the
    // close box and the main window going all take this way); the job's
    // Stopped follows, and the window lists what was found so far. False
    // when no check runs.
    bool RequestStop();
    TJob *Job() const { return m_pJob; }
    // Tests: called on the job's worker thread as each check begins, with the
    // check's progress; a test blocks in it to close a window while a check
    // is truly under way (it returns once the progress says Cancelled).
    void SetRunHook(std::function<void(IProgress &)> fn) { m_fnRunHook = std::move(fn); }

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
    void ShowResult();

    TJob *m_pJob = nullptr; // a child
    // What the check under way leaves: written by the work before it
    // returns, read once the job delivered or cancelled it (its thread has
    // ended then).
    std::shared_ptr<TVerifyResult> m_pRunResult;
    std::function<void(IProgress &)> m_fnRunHook;
};

} // namespace dlv
