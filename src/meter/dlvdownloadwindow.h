#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace dlv {

class TJob;

// The download progress window: "Checking for new recordings", then the day
// being copied with a bar for its files, and a Cancel button. One instance
// (formDownload), created at start after the main window and kept until after
// the main window has stopped the download. It follows the download job's
// signals; its Cancel button only asks for the download to stop
// (CancelRequested). Main thread only.
class TformDownload : public QWidget
{
    Q_OBJECT

public:
    // pCentreOn: the window it is centred on when shown (the main window).
    explicit TformDownload(QWidget *pCentreOn = nullptr);

    // The main window's way to show it at the start of a download: a window
    // still up from the previous download (its close timer running) is reset
    // as if shown anew.
    void ShowDownload();
    // The download has ended: the window hides itself 1000 ms later.
    void Finished();

    // Shows the download job's progress (Progress: the file about to be
    // copied, of the files of the day folder sDay) and notes (Noted: what the
    // download waits for).
    void Follow(TJob *pJob);
    void ShowProgress(int nFile, int nFileCount, const QString &sDay);
    void ShowWaiting(const QString &sText);
    // The user asked this download to stop (Cancel or Escape).
    bool Cancelled() const { return m_bCancelled; }
    // The download was asked to stop (Cancel, Escape, the main window
    // closing) and winds down: "Stopping the download...", no Cancel, until
    // Finished.
    void ShowStopping();
    // The download could not do everything: the window says so (what, where,
    // why) and stays up after Finished until the user closes it.
    void ShowProblems(const QString &sSummary);
    bool ShowingProblems() const { return m_bProblems; }

    QLabel *lblDirDate = nullptr;
    QLabel *lblProblems = nullptr;
    QLabel *lblFileProgress = nullptr;
    QProgressBar *progressFile = nullptr;
    QPushButton *btnCancel = nullptr;
    QTimer *timerClose = nullptr;

signals:
    // Cancel or Escape during a download: the owner of the download stops it.
    void CancelRequested();

protected:
    void showEvent(QShowEvent *pEvent) override; // FormShow
    void changeEvent(QEvent *pEvent) override; // FormDeactivate
    void keyPressEvent(QKeyEvent *pEvent) override;
    void closeEvent(QCloseEvent *pEvent) override;

private:
    void FormShow();
    void FormDeactivate();
    void btnCancelClick();
    void timerCloseTimer();
    void CentreOnOwner();

    bool m_bCancelled = false;
    bool m_bProblems = false;
    QPointer<QWidget> m_pCentreOn;
};

} // namespace dlv
