#pragma once

#include "dlvdayload.h"
#include "dlvfiles.h"
#include "dlvplot.h"

#include <QAbstractTableModel>
#include <QObject>
#include <memory>

namespace dlv {

class TFileSys630;
class TEventTableModel;

// Which level of an event the event list shows.
enum class TEvtLevel { elLAeq, elLAFMax };

// The day on show: the loaded measurement, the selected item, the chart rate,
// the event list's level parameter, and the notes and report flags of the
// day's items with their saving, each change announced by a signal. It is
// the one place these live: the settings only remember the rate and the
// level parameter between runs, and the event list shows the items through
// EventModel(). The main window owns the one instance and its concern files
// follow the signals; report code reads it by const reference and builds its
// plots from it. Main thread.
class TDayView : public QObject
{
    Q_OBJECT

public:
    explicit TDayView(TBaseDirFn fnBaseDir, QObject *pParent = nullptr);
    ~TDayView() override;

    const TFileSys630 &Day() const { return *m_pDay; }
    // For the window's own reading of the items; notes and flags are changed
    // through SetNote and SetReport, so that the event list follows.
    TFileSys630 &Day() { return *m_pDay; }

    // Loads a day with the day loader (LoadDayMeasurement) and clears the
    // selection; emits dayChanged unless the measurement kept its day. The
    // event model is reset either way: no row, and so no editor, outlives
    // the load.
    TDayLoadResult Load(const QString &sMeter, const QString &sDate);

    int SelectedEvent() const { return m_nSelected; }
    void SetSelectedEvent(int iEvt); // -1 none; emits selectionChanged on a change
    int Rate() const { return m_nRate; }
    void SetRate(int nRate); // seconds per chart point (SafePrfRate); emits rateChanged
    TEvtLevel LevelParam() const { return m_level; }
    void SetLevelParam(TEvtLevel level); // emits levelParamChanged on a change

    // Number of items (events and voice notes) of the loaded day; 0 when no
    // day is loaded.
    int ItemCount() const;
    // A typed note goes into its item at once and is written by the next
    // SaveNotes; emits noteChanged. Ignored for an index that is no item.
    void SetNote(int iEvt, const QString &sNotes);
    // Sets item iEvt's report flag and saves the day's annotations at once; a
    // flag that cannot be saved goes back (the file and the list agree).
    // Emits reportChanged for every change of the flag. True when saved or
    // unchanged.
    bool SetReport(int iEvt, bool bReport);
    // Writes every item's note and flag into the day's annotation file
    // (TFileSys630::SaveEvtNotes: one atomic write that keeps what another
    // program saved meanwhile, the items taking it too). Emits notesSaved, or
    // saveFailed with the file and the reason; the items keep their texts
    // either way, so the next save writes them.
    bool SaveNotes();

    // The table the event list shows: one row per item, owned by the view.
    TEventTableModel *EventModel() const { return m_pModel; }

    // The plots of the day as the window shows them.
    TDayPlot DayPlot() const { return BuildDayPlot(Day(), m_nRate, m_nSelected); }
    TEvtPlot EventPlot(int iEvt) const { return BuildEventPlot(Day(), iEvt); }

    // The selection's storage, for the window's public iEvtSel field only.
    int &SelectionField() { return m_nSelected; }

signals:
    void dayChanged();
    void selectionChanged(int iEvt);
    void rateChanged(int nRate);
    void levelParamChanged();
    void noteChanged(int iEvt);
    void reportChanged(int iEvt);
    void notesSaved();
    void saveFailed(const QString &sPath, const QString &sWhy);

private:
    std::unique_ptr<TFileSys630> m_pDay;
    TEventTableModel *m_pModel = nullptr; // a child
    int m_nSelected = -1;
    int m_nRate = 1;
    TEvtLevel m_level = TEvtLevel::elLAeq;
};

// The loaded day's items as a table, in the event list's five columns and
// with its texts: time, duration ("Voice note" for a voice note), the level
// of the day view's parameter (" 63.4", empty without a time history or for
// a voice note), note, and the report flag as a mark. A day without items
// has one placeholder row ("No events", "---") that holds no item. The note
// (Qt::EditRole) and the flag (kReportRole) are set through the model, which
// hands them to its day view; it reads everything else from the day view at
// each call, so it can never show or write another day's items. Owned by its
// day view; main thread.
class TEventTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int kColTime = 0;
    static constexpr int kColDuration = 1;
    static constexpr int kColLevel = 2;
    static constexpr int kColNotes = 3;
    static constexpr int kColReport = 4;
    static constexpr int kColumns = 5;
    // The mark of the Report cell: 0 a red tick (reported), 1 a black cross
    // (not reported), 2 none (a voice note, the placeholder row).
    static constexpr int kMarkRole = Qt::UserRole + 1;
    // The report flag of the row's item (bool); settable.
    static constexpr int kReportRole = Qt::UserRole + 2;

    explicit TEventTableModel(TDayView &view);

    // Rows that hold an item (the placeholder row holds none).
    int ItemRows() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int nRole = Qt::DisplayRole) const override;
    QVariant headerData(
        int nSection, Qt::Orientation orientation, int nRole = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(
        const QModelIndex &index, const QVariant &value, int nRole = Qt::EditRole) override;

private:
    friend class TDayView;
    void BeginDay() { beginResetModel(); }
    void EndDay() { endResetModel(); }
    void ItemsChanged(int nFromCol, int nToCol);

    TDayView &m_view;
};

} // namespace dlv
