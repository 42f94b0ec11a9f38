#pragma once

#include "dlvplot.h"
#include "dlvprinting.h"

namespace dlv {

class TFileSys630;

// The charts of a printed report, drawn by the chart classes into the page:
// the day chart as dayPlot gives it (the window passes what its chart shows,
// zoom included; the command line the whole day at a rate) and each item's
// chart built from the day. Nothing on screen is touched. Main thread; fs
// must outlive it.
class TDayReportCharts : public IReportCharts
{
public:
    TDayReportCharts(TDayPlot dayPlot, const TFileSys630 &fs);
    void DrawDayChart(QPainter &painter, const QRect &rc) override;
    void DrawEventChart(int iEvt, QPainter &painter, const QRect &rc) override;

private:
    TDayPlot m_dayPlot;
    const TFileSys630 &m_fs;
};

} // namespace dlv
