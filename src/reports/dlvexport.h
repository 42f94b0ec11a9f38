#pragma once

#include "dlvexport_run.h"
#include "dlvfiles.h"

#include <QDialog>
#include <atomic>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDate;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

namespace dlv {

class IReportHost;
class TJob;
class TformHelp;

// The export dialog: export folder, date range and formats, then the run in
// place with its status list. One instance, created at program start with the
// main window as its parent and kept, so the folder and the check boxes
// survive between openings. It reaches the window only through the report
// host; the main window is hidden for the length of a run. The run is a job
// (TJob) on a thread of its own; it draws its charts on the main thread and
// reports its status lines there, while Export waits for it in an event
// loop of its own, as a modal dialog does. Main thread.
class TformExport : public QDialog
{
    Q_OBJECT

public:
    // fnBaseDir: the data folder the days are read from; pCharts: the chart
    // images (null: TExportCharts); both kept by the caller.
    TformExport(IReportHost &host, TBaseDirFn fnBaseDir, QWidget *pParent = nullptr,
        IExportCharts *pCharts = nullptr);
    ~TformExport() override;

    void SetHelpForm(TformHelp *p) { formHelp = p; }

    const QString &Dir() const { return sDir; }
    bool Exporting() const { return bExporting; }

    // Controls, named as in the design (exposed for tests).
    QLineEdit *editDir = nullptr;
    QToolButton *btnDir = nullptr;
    QLabel *lblFrom = nullptr;
    QLabel *lblTo = nullptr;
    QDateEdit *dtpickFrom = nullptr;
    QDateEdit *dtpickTo = nullptr;
    QCheckBox *chkHtml = nullptr;
    QCheckBox *chkCsv = nullptr;
    QCheckBox *chkXlsx = nullptr;
    QLabel *lblImages = nullptr;
    QComboBox *comboImages = nullptr; // data: int(TChartImages)
    QPushButton *btnHelp = nullptr;
    QPushButton *btnExport = nullptr;
    QPushButton *btnCancel = nullptr;
    QListWidget *listStat = nullptr;

    // Before a run that would replace day folders holding another meter's
    // reports (their names and meters in sText), the dialog asks what to do.
    enum class TReplaceAnswer { Replace, ChooseFolder, Cancel };
    // The question; tests put their own answer here. Empty: a message box.
    std::function<TReplaceAnswer(const QString &sText)> fnAskReplace;
    // Why the range From .. To cannot be exported (From after To), or an
    // empty text when it can.
    static QString RangeProblem(const QDate &dFrom, const QDate &dTo);
    // The message when a day's folders (the day folder, its "charts" with
    // bHtml, its "wav") cannot be created: "Failed to create export folders"
    // with the first folder that cannot be made and the system's reason.
    static QString FoldersFailedText(const QString &sDayDir, bool bHtml);

    // Handlers
    void btnExportClick();
    void btnCancelClick();
    void btnDirClick();
    void dtpickFromCloseUp();
    void dtpickToCloseUp();

protected:
    void showEvent(QShowEvent *pEvent) override; // FormShow
    void closeEvent(QCloseEvent *pEvent) override;
    void reject() override; // Escape
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;

private:
    TReplaceAnswer AskReplace(const QString &sText);
    void FormCreate();
    void FormShow();
    void SetInputVisible(bool bVisible);
    void btnHelpClick();
    void editDirChange(const QString &s);

    // What the run reports (TJob::Reported): a status line, or a day's
    // folders that could not be made.
    void jobReported(const QVariant &value);
    void AddStat(const QString &s);
    void SetStat(const QString &s);
    void FoldersFailed(const QString &sDayDir);

    IReportHost &m_host;
    TBaseDirFn m_fnBaseDir;
    IExportCharts *m_pCharts;
    TformHelp *formHelp = nullptr;
    QString sDir;
    bool bExporting = false;
    // The Cancel button's request, read by the run before every day (the
    // day under way is finished first, its charts included).
    std::atomic<bool> m_bCancel { false };
    std::unique_ptr<IExportCharts> m_pOwnCharts; // when the caller gave none
    TJob *m_pJob = nullptr;
    bool m_bCloseAfterRun = false;
};

} // namespace dlv
