#pragma once

#include "dlvfiles.h"
#include "dlvstats.h"

#include <QDialog>
#include <functional>
#include <memory>

class QComboBox;
class QCustomPlot;
class QDateEdit;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace dlv {

class IProgress;
class TJob;

// The Summary window (View, Summary): the noise statistics of the shown
// meter's days over a range of dates, one row a day and one over all of them,
// exactly as dalvane-cli summary prints them, with a bar chart of the daily
// LAeq and Lden and "Save as CSV". Its title and heading name the meter and
// the range; it follows the main window's choice of meter (MeterShown). A run is a job (TJob) that
// loads the days on its worker thread into a day measurement of its own and reports progress;
// Cancel stops it after the day under way and waits for it, and so does closing or destroying the
// window. Owned by the main window; used on the main thread.
class TformSummary : public QDialog
{
    Q_OBJECT

public:
    // fnBaseDir: the data folder; fnMeter: the meter the main window shows.
    TformSummary(
        TBaseDirFn fnBaseDir, std::function<QString()> fnMeter, QWidget *pParent = nullptr);
    ~TformSummary() override;

    // The dates of the shown meter's first and last day, unless a range was
    // already chosen for that meter.
    void PrepareRange();
    // The main window shows another meter (or the same one again): a summary
    // of another meter is put away, a run for it cancelled, and the range
    // set to the new meter's days, so the window never shows one meter's
    // figures under another's name.
    void MeterShown();
    void SetRange(const QDate &dFrom, const QDate &dTo);
    void SetExclusion(const TExclusionChoice &choice);
    TExclusionChoice Exclusion() const;
    // The hours of day, evening and night and the night counted; remembered
    // in the settings when a run starts with them.
    void SetPeriods(const TStatsPeriods &periods);
    TStatsPeriods Periods() const;
    void SetNightMode(TNightMode night);
    TNightMode NightMode() const;

    // "Summary - meter 1234567, 2016-03-14 to 2016-03-20" for a finished
    // run; "Summary - meter 1234567" before one.
    static QString TitleText(const QString &sMeter, const QDate &dFrom, const QDate &dTo);
    // The line above the table: meter, range and what counts as the night.
    static QString HeadingText(const QString &sMeter, const QDate &dFrom, const QDate &dTo,
        const TStatsPeriods &periods, TNightMode night);

    void Start(); // btnSummarise
    // btnCancel: asks the run to stop after the day under way and returns at
    // once; when it has stopped the window shows the days done so far.
    void Cancel();
    // The same for the main window going: false when no run is under way,
    // otherwise the job's Stopped follows.
    bool RequestStop();
    TJob *Job() const { return m_pJob; }
    // Stops the run and waits for it without showing anything of it (the
    // destructor's way).
    void StopRun();
    bool IsRunning() const;
    // Tests: called on the job's worker thread as each run begins, before any
    // day is read, with the run's progress; a test blocks in it to close a
    // window while a run is truly under way (it returns once the progress
    // says Cancelled).
    void SetRunHook(std::function<void(IProgress &)> fn) { m_fnRunHook = std::move(fn); }
    // The last finished run and its text (the command's output).
    const TSummary &Summary() const { return m_summary; }
    QString Csv() const;
    // Writes Csv() to sPath in one go; false when it cannot be written.
    bool SaveCsv(const QString &sPath) const;

    QTableWidget *Grid() const { return gridSummary; }
    QLabel *HeadingLabel() const { return lblHeading; }
    QCustomPlot *Chart() const { return chartSummary; }
    QLabel *StatusLabel() const { return lblStatus; }

signals:
    void summaryFinished(); // a run ended, done or cancelled

protected:
    void closeEvent(QCloseEvent *pEvent) override;
    void resizeEvent(QResizeEvent *pEvent) override;

private:
    void btnSaveCsvClick();
    void DayProgress(int nDone, int nCount, const QString &sDate);
    void RunFinished();
    void ShowSummary();
    void ClearSummary();
    void FitDateLabels();
    // The first size: every column and a week with its "all" row unscrolled.
    void FitDefaultSize();
    void UpdateButtons();
    void UpdateTitle();
    void PeriodsChange();

    TBaseDirFn m_fnBaseDir;
    std::function<QString()> m_fnMeter;
    QString m_sRangeMeter; // the meter the dates were prepared for
    QDateEdit *dateFrom = nullptr;
    QDateEdit *dateTo = nullptr;
    QComboBox *comboExclude = nullptr;
    QSpinBox *spinDay = nullptr;
    QSpinBox *spinEvening = nullptr;
    QSpinBox *spinNight = nullptr;
    QComboBox *comboNight = nullptr;
    QLabel *lblHeading = nullptr;
    QPushButton *btnSummarise = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnSaveCsv = nullptr;
    QProgressBar *progressSummary = nullptr;
    QLabel *lblStatus = nullptr;
    QTableWidget *gridSummary = nullptr;
    QCustomPlot *chartSummary = nullptr;

    TJob *m_pJob = nullptr; // a child
    // What the run under way leaves: the work writes it before it returns,
    // the window reads it once the run is delivered or cancelled (the job
    // has then joined its thread).
    std::shared_ptr<TSummary> m_pRunSummary;
    std::function<void(IProgress &)> m_fnRunHook;
    TSummary m_summary;
    bool m_bDone = false; // a run has finished
    QString m_sMeter; // of m_summary, or of the run under way
    QDate m_dFrom, m_dTo; // the range of m_summary
    TSummaryOptions m_opt; // of m_summary
    TExclusionChoice m_choice; // the thresholds the choice keeps
};

} // namespace dlv
