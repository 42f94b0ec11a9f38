#pragma once

#include <QString>
#include <QStringList>

namespace dlv {

class TDayView;

// The main window as the reports see it: the day on show, the day list, and the loading of a
// day or an event through the window, so that what a report shows is what the
// window shows. The main window implements it; nothing in the reports reaches
// the window any other way. Main thread.
class IReportHost
{
public:
    virtual ~IReportHost() = default;
    // The loaded day, the selected item, the chart rate and level parameter.
    virtual const TDayView &DayView() const = 0;
    // The meter whose days the day list shows.
    virtual QString ShownMeter() const = 0;
    // The day folder names of the day list, in its order.
    virtual QStringList DayNames() const = 0;
    // The selected row of the day list; -1 when none is.
    virtual int SelectedDayRow() const = 0;
    // Loads and shows the day of that row, as a click on it does (an error
    // is shown to the user); true when the day is shown.
    virtual bool LoadDay(int nListIndex) = 0;
    // Refills the day list with no row selected and no day shown.
    virtual void ShowFolders() = 0;
    // Shows item iEvt beside the event list (chart and recording) without
    // changing the selection.
    virtual void LoadSelectedEvent(int iEvt) = 0;
};

} // namespace dlv
