#include "dlvreportcharts.h"

#include "dlvchartevt.h"
#include "dlvchartprf.h"
#include "dlverror.h"
#include "dlvfilesys630.h"
#include "dlvprofile.h"

#include <QPicture>

namespace dlv {

// The chart is recorded as a picture at the resolution of a screen, so its
// fonts and lines keep the proportions they have on screen; playing the
// picture back scales it to the page's resolution, as vectors.
void RenderChart(QCustomPlot &chart, QPainter &painter, const QRect &rc)
{
    if (rc.width() <= 0 || rc.height() <= 0)
        return;
    QPicture pic;
    const double flScaleX = double(painter.device()->logicalDpiX()) / pic.logicalDpiX();
    const double flScaleY = double(painter.device()->logicalDpiY()) / pic.logicalDpiY();
    const int nWidth = std::max(1, qRound(rc.width() / flScaleX));
    const int nHeight = std::max(1, qRound(rc.height() / flScaleY));
    const QBrush brBack = chart.background();
    const QBrush brRect = chart.axisRect()->backgroundBrush();
    chart.setBackground(Qt::white);
    chart.axisRect()->setBackground(Qt::white);
    {
        QCPPainter cp(&pic);
        cp.setMode(QCPPainter::pmVectorized);
        cp.setMode(QCPPainter::pmNoCaching);
        chart.toPainter(&cp, nWidth, nHeight);
    }
    chart.setBackground(brBack);
    chart.axisRect()->setBackground(brRect);
    painter.save();
    painter.setClipRect(rc);
    painter.translate(rc.topLeft());
    painter.drawPicture(0, 0, pic);
    painter.restore();
}

TDayReportCharts::TDayReportCharts(const TFileSys630 &fs, int nRate)
    : m_fs(fs)
    , m_pChartPrf(std::make_unique<TChartPrf>())
    , m_pChartEvt(std::make_unique<TChartEvt>())
{
    // The day chart as a rebuild at the rate leaves it: the span of the
    // points with a level, the level axis fitted to them, every marker.
    TChartPrf &chart = *m_pChartPrf;
    chart.resize(800, 250);
    const int nPoints = PrfPointCount(nRate);
    PeriodLevels(m_fs.aflLeq, nRate, chart.LevelBuffer(nPoints));
    const TLevelScan scan = chart.ShowLevels(nRate);
    const TAxisRange rgTime = TimeAxisRange(scan, nPoints);
    chart.xAxis->setRange(rgTime.flMin, rgTime.flMax);
    if (const auto rgLevel = LevelAxisRange(scan))
        chart.yAxis->setRange(rgLevel->flMin, rgLevel->flMax);
    std::vector<TPrfMarker> aMarkers;
    const int nCount = std::clamp(m_fs.EventCount(), 0, TFileSys630::kMaxEvents);
    for (int i = 0; i < nCount; ++i) {
        const TEvent &evt = m_fs.aevt[size_t(i)];
        TPrfMarker m;
        try {
            m.nStartSec = evt.StartSec();
            m.nDuration = evt.nDuration;
        } catch (const EDlvError &) {
            m.bShown = false;
        }
        aMarkers.push_back(m);
    }
    chart.SetMarkers(aMarkers, -1);
    m_pChartEvt->resize(400, 250);
}

TDayReportCharts::~TDayReportCharts() = default;

void TDayReportCharts::DrawDayChart(QPainter &painter, const QRect &rc)
{
    RenderChart(*m_pChartPrf, painter, rc);
}

void TDayReportCharts::DrawEventChart(int iEvt, QPainter &painter, const QRect &rc)
{
    if (iEvt < 0 || iEvt >= std::min(m_fs.EventCount(), TFileSys630::kMaxEvents))
        return;
    const TEvent &evt = m_fs.aevt[size_t(iEvt)];
    TEvtPlot plot;
    try {
        plot = EventPlotPoints(
            m_fs.aflLeq.data(), TFileSys630::kSlots, evt.StartSec(), evt.nDuration);
    } catch (const EDlvError &) {
        // A start that is no time has no seconds to show: an empty chart.
    }
    m_pChartEvt->SetEvent(plot);
    RenderChart(*m_pChartEvt, painter, rc);
}

} // namespace dlv
