#pragma once

#include "dlvprinting.h"

#include <memory>

class QCustomPlot;
class QPainter;
class QRect;

namespace dlv {

class TChartEvt;
class TChartPrf;
class TFileSys630;

// Draws a chart as vectors into rc of painter, with a white background for
// that time (the chart's own background comes back afterwards).
void RenderChart(QCustomPlot &chart, QPainter &painter, const QRect &rc);

// The report's charts of a loaded day drawn by charts of its own, never shown:
// the day chart of the whole day at a rate with every event's marker, each
// event in the event chart. For reports made without the main window
// (dalvane-cli print). Main thread; fs must outlive it.
class TDayReportCharts : public IReportCharts
{
public:
    TDayReportCharts(const TFileSys630 &fs, int nRate);
    ~TDayReportCharts() override;
    void DrawDayChart(QPainter &painter, const QRect &rc) override;
    void DrawEventChart(int iEvt, QPainter &painter, const QRect &rc) override;

private:
    const TFileSys630 &m_fs;
    std::unique_ptr<TChartPrf> m_pChartPrf;
    std::unique_ptr<TChartEvt> m_pChartEvt;
};

} // namespace dlv
