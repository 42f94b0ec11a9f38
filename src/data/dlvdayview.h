#pragma once

#include "dlvdayload.h"
#include "dlvfiles.h"
#include "dlvplot.h"

#include <QObject>
#include <memory>

namespace dlv {

class TFileSys630;

// Which level of an event the event list shows.
enum class TEvtLevel { elLAeq, elLAFMax };

// The day on show: the loaded measurement, the selected item, the chart rate
// and the event list's level parameter, with a signal for each change. The
// main window owns the one instance and its concern files follow the
// signals; report code reads it by const reference and builds its plots from
// it. Main thread.
class TDayView : public QObject
{
    Q_OBJECT

public:
    explicit TDayView(TBaseDirFn fnBaseDir, QObject *pParent = nullptr);
    ~TDayView() override;

    const TFileSys630 &Day() const { return *m_pDay; }
    // For the window only: its note and flag edits change the items.
    TFileSys630 &Day() { return *m_pDay; }

    // Loads a day with the day loader (LoadDayMeasurement) and clears the
    // selection; emits dayChanged unless the measurement kept its day.
    TDayLoadResult Load(const QString &sMeter, const QString &sDate);

    int SelectedEvent() const { return m_nSelected; }
    void SetSelectedEvent(int iEvt); // -1 none; emits selectionChanged on a change
    int Rate() const { return m_nRate; }
    void SetRate(int nRate); // seconds per chart point (SafePrfRate); emits rateChanged
    TEvtLevel LevelParam() const { return m_level; }
    void SetLevelParam(TEvtLevel level); // emits levelParamChanged on a change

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

private:
    std::unique_ptr<TFileSys630> m_pDay;
    int m_nSelected = -1;
    int m_nRate = 1;
    TEvtLevel m_level = TEvtLevel::elLAeq;
};

} // namespace dlv
