#include "dlvchartimages.h"

#include "dlvchartevt.h"
#include "dlvchartprf.h"
#include "dlvdayview.h"
#include "dlvplot.h"

namespace dlv {

QImage DayChartImage(const TDayView &view, const QSize &size, int nSelected, const QColor &clrBack)
{
    return TChartPrf::RenderImage(BuildDayPlot(view.Day(), view.Rate(), nSelected), size, clrBack);
}

QImage EventChartImage(const TDayView &view, int iEvt, const QSize &size, const QColor &clrBack)
{
    return TChartEvt::RenderImage(view.EventPlot(iEvt), size, clrBack);
}

} // namespace dlv
