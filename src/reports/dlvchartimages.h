#pragma once
// The chart pictures of the reports: the day's time-history chart and an
// event's chart, drawn on white by the chart classes the window shows, from
// the day on show. Main thread (a QApplication must exist; the offscreen
// platform will do).

#include <QColor>
#include <QImage>
#include <QSize>

namespace dlv {

class TDayView;

// The day chart of the day on show, with its markers and the selected one
// (-1: none drawn red, as after loading a day).
QImage DayChartImage(
    const TDayView &view, const QSize &size, int nSelected, const QColor &clrBack = Qt::white);
// The chart of item iEvt of the day on show (an empty chart for a voice note
// or no such item).
QImage EventChartImage(
    const TDayView &view, int iEvt, const QSize &size, const QColor &clrBack = Qt::white);

} // namespace dlv
