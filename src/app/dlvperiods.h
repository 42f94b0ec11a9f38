#pragma once

#include "dlvfiles.h"
#include "dlvsurvey.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <functional>
#include <memory>

class QComboBox;
class QCustomPlot;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;

namespace dlv {

class TJob;

// The rows of a period table for a table view: the columns of
// PeriodColumnHeadings, levels by LevelText; a row below the minimum coverage
// is greyed and its coverage marked with "*". Holds a copy of the table.
class TPeriodTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void SetTable(const TPeriodTable &table, double flMinCoverage);
    void SetMinCoverage(double flMinCoverage);
    const TPeriodTable &Table() const { return m_table; }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int nRole = Qt::DisplayRole) const override;
    QVariant headerData(
        int nSection, Qt::Orientation o, int nRole = Qt::DisplayRole) const override;

private:
    TPeriodTable m_table;
    double m_flMinCoverage = 50.0;
};

// The Periods window (View, Periods, or Periods in the Summary window): the
// period table of the shown meter over a range of dates, one row per
// clock-aligned interval T, and a chart of LAeq,T and LA90,T over the whole
// range with the nights shaded; "Save as CSV" writes what dalvane-cli periods
// prints. The days are read by a job (TJob) of the window's own; Cancel and
// closing the window stop it and wait. Owned by the main window; main thread.
class TformPeriods : public QDialog
{
    Q_OBJECT

public:
    TformPeriods(
        TBaseDirFn fnBaseDir, std::function<QString()> fnMeter, QWidget *pParent = nullptr);
    ~TformPeriods() override;

    void SetRange(const QDate &dFrom, const QDate &dTo);
    void SetMinutes(int nMinutes);
    void Start(); // btnMake
    void Cancel();
    bool IsRunning() const;
    const TPeriodTable &Table() const { return m_model.Table(); }
    bool SaveCsv(const QString &sPath) const;

    QTableView *Grid() const { return gridPeriods; }
    QCustomPlot *Chart() const { return chartPeriods; }
    QLabel *StatusLabel() const { return lblStatus; }

signals:
    void periodsFinished();
    // The user asks for an assessment of the range on show.
    void assessRequested(const QDate &dFrom, const QDate &dTo);

protected:
    void closeEvent(QCloseEvent *pEvent) override;

private:
    void RunFinished();
    void DrawChart();
    void btnSaveCsvClick();
    void UpdateButtons();

    TBaseDirFn m_fnBaseDir;
    std::function<QString()> m_fnMeter;
    QDateEdit *dateFrom = nullptr;
    QDateEdit *dateTo = nullptr;
    QComboBox *comboInterval = nullptr;
    QComboBox *comboExclude = nullptr;
    QDoubleSpinBox *spinMinCoverage = nullptr;
    QPushButton *btnMake = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnSaveCsv = nullptr;
    QPushButton *btnAssess = nullptr;
    QProgressBar *progressPeriods = nullptr;
    QLabel *lblStatus = nullptr;
    QLabel *lblHeading = nullptr;
    QTableView *gridPeriods = nullptr;
    QCustomPlot *chartPeriods = nullptr;
    TPeriodTableModel m_model;

    TJob *m_pJob = nullptr; // a child
    std::shared_ptr<TPeriodTable> m_pRun; // what the run under way leaves
    QString m_sMeter;
    QDate m_dFrom, m_dTo;
};

} // namespace dlv
