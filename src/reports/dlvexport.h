#pragma once

#include "dlvexport_run.h"
#include "dlvfiles.h"

#include <QDialog>
#include <functional>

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
class TformHelp;

// The export dialog: export folder, date range and formats, then the run in
// place with its status list. One instance, created at program start with the
// main window as its parent and kept, so the folder and the check boxes
// survive between openings. It reaches the window only through the report
// host; the main window is hidden for the length of a run. Main thread.
class TformExport : public QDialog, private IExportProgress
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

    // IExportProgress
    void AddStat(const QString &s) override;
    void SetStat(const QString &s) override;
    void Yield() override;
    bool Cancelled() const override { return bCancelled; }
    void FoldersFailed(const QString &sDayDir) override;

    IReportHost &m_host;
    TBaseDirFn m_fnBaseDir;
    IExportCharts *m_pCharts;
    TformHelp *formHelp = nullptr;
    QString sDir;
    bool bExporting = false;
    bool bCancelled = false;
    bool m_bCloseAfterRun = false;
};

} // namespace dlv
