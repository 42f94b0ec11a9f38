#include "dlvreportcharts.h"

#include "dlvchartevt.h"
#include "dlvchartprf.h"

#include <utility>

namespace dlv {

TDayReportCharts::TDayReportCharts(TDayPlot dayPlot, const TFileSys630 &fs)
    : m_dayPlot(std::move(dayPlot))
    , m_fs(fs)
{
}

void TDayReportCharts::DrawDayChart(QPainter &painter, const QRect &rc)
{
    TChartPrf::Render(m_dayPlot, painter, rc);
}

void TDayReportCharts::DrawEventChart(int iEvt, QPainter &painter, const QRect &rc)
{
    TChartEvt::Render(BuildEventPlot(m_fs, iEvt), painter, rc);
}

} // namespace dlv
