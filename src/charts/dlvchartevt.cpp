#include "dlvchartevt.h"

#include "dlvchartpaint.h"
#include "dlvprofile.h"
#include "dlvutils.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <limits>

namespace dlv {

namespace {

// Labels the time axis with the points' times of day, as many as fit without
// overlapping, on whole points only.
class TEvtTimeTicker : public QCPAxisTicker
{
public:
    TEvtTimeTicker(TChartEvt *pChart, QCPAxis *pAxis)
        : m_pChart(pChart)
        , m_pAxis(pAxis)
    {
    }

protected:
    double getTickStep(const QCPRange &range) override
    {
        // Estimated from the viewport rather than the axis rect: the axis rect
        // is only laid out after the ticks are made, and a picture rendered at
        // another size must get labels for its own width.
        const int nPixels = qMax(m_pChart->viewport().width() - 70, 40);
        const int nLabel
            = QFontMetrics(m_pAxis->tickLabelFont()).horizontalAdvance(QStringLiteral("00:00:00"))
            + 12;
        return TimeTickStep(1, nPixels / qMax(range.size(), 1.0), nLabel, range.size());
    }

    int getSubTickCount(double) override { return 0; }

    QString getTickLabel(double flTick, const QLocale &, QChar, int) override
    {
        const double flPoint = std::round(flTick);
        if (std::abs(flTick - flPoint) > 1e-6 || flPoint < 0 || flPoint >= m_pChart->PointCount())
            return QString();
        return TimeOfDayLabel(m_pChart->StartSec() + qint64(flPoint));
    }

private:
    TChartEvt *m_pChart;
    QCPAxis *m_pAxis;
};

} // namespace

TCursorBars::TCursorBars(QCPAxis *pKeyAxis, QCPAxis *pValueAxis)
    : QCPBars(pKeyAxis, pValueAxis)
{
}

void TCursorBars::draw(QCPPainter *pPainter)
{
    QCPAxis *pKey = mKeyAxis.data();
    QCPAxis *pValue = mValueAxis.data();
    if (!pKey || !pValue || mDataContainer->isEmpty())
        return;
    const double flBottom = pValue->coordToPixel(pValue->range().lower);
    applyDefaultAntialiasingHint(pPainter);
    pPainter->setPen(Qt::NoPen);
    pPainter->setBrush(mBrush);
    for (auto it = mDataContainer->constBegin(); it != mDataContainer->constEnd(); ++it) {
        if (it->value == 0.0 || it->value != it->value)
            continue;
        const double flLeft = pKey->coordToPixel(it->key - mWidth / 2);
        const double flRight = pKey->coordToPixel(it->key + mWidth / 2);
        const double flTop = pValue->coordToPixel(it->value);
        pPainter->drawRect(QRectF(QPointF(flLeft, flTop), QPointF(flRight, flBottom)).normalized());
    }
}

TChartEvt::TChartEvt(QWidget *pParent)
    : QCustomPlot(pParent)
{
    const QColor clrBack = BackColor();
    setBackground(clrBack);
    axisRect()->setBackground(clrBack);
    legend->setVisible(false);
    setInteractions(QCP::Interactions());

    yAxis->setLabel(QStringLiteral("Leq dB(A)"));
    yAxis->setRange(20, 120);
    auto pLevelTicker = QSharedPointer<QCPAxisTickerFixed>::create();
    pLevelTicker->setTickStep(10);
    pLevelTicker->setScaleStrategy(QCPAxisTickerFixed::ssMultiples);
    yAxis->setTicker(pLevelTicker);
    yAxis->setSubTicks(false);

    xAxis->setLabel(QStringLiteral("Time (HH:MM:SS)"));
    // The lowest level label stands half below the plot, over the first time
    // label: the time labels begin below it.
    xAxis->setTickLabelPadding(QFontMetrics(yAxis->tickLabelFont()).height() / 2 + 3);
    xAxis->grid()->setVisible(false);
    xAxis->setSubTicks(false);
    xAxis->setTicker(QSharedPointer<TEvtTimeTicker>::create(this, xAxis));

    m_pLeq = addGraph(xAxis, yAxis);
    m_pLeq->setName(QStringLiteral("Leq"));
    m_pLeq->setLineStyle(QCPGraph::lsStepLeft);
    m_pLeq->setPen(QPen(QColor(255, 0, 0), 1));
    m_pLeq->setScatterStyle(QCPScatterStyle::ssNone);

    m_pCursor = new TCursorBars(xAxis, yAxis);
    m_pCursor->setName(QStringLiteral("Cursor"));
    m_pCursor->setWidth(1.0);
    m_pCursor->setPen(Qt::NoPen);
    m_pCursor->setBrush(QColor(0, 0, 0, 130)); // 49 % transparent
    m_pCursor->setAntialiased(false);
}

void TChartEvt::SetEvent(const TEvtPlot &plot)
{
    m_nStartSec = plot.nStartSec;
    const int n = plot.afl.size();
    QVector<QCPGraphData> aLeq(n);
    QVector<QCPBarsData> aBars(n);
    for (int j = 0; j < n; ++j) {
        aLeq[j] = QCPGraphData(j, plot.afl[j]);
        aBars[j] = QCPBarsData(j, 0.0);
    }
    if (plot.nCursor >= 0 && plot.nCursor < n)
        aBars[plot.nCursor].value = 1.0; // raised to the top below, once the axis is fitted
    m_pLeq->data()->set(aLeq, true);
    m_pCursor->data()->set(aBars, true);
    // The time axis fits the points (and the cursor bar around the end ones).
    if (n > 0)
        xAxis->setRange(-0.5, n - 0.5);
    else
        xAxis->setRange(0, 1);
    if (plot.bFit) {
        yAxis->setRangeLower(0);
        yAxis->setRangeUpper(plot.flAxisMax);
        yAxis->setRangeLower(plot.flAxisMin);
    }
    // A label every 10 dB leaves a short fitted axis (a 20 dB event) with
    // three; every 5 dB then.
    if (auto pTicker = qSharedPointerDynamicCast<QCPAxisTickerFixed>(yAxis->ticker()))
        pTicker->setTickStep(yAxis->range().size() <= 30.0 ? 5.0 : 10.0);
    if (plot.nCursor >= 0 && plot.nCursor < n)
        (m_pCursor->data()->begin() + plot.nCursor)->value = yAxis->range().upper;
    replot(rpQueuedReplot);
}

void TChartEvt::Render(
    const TEvtPlot &plot, QPainter &painter, const QRect &rc, const QColor &clrBack)
{
    if (rc.width() <= 0 || rc.height() <= 0)
        return;
    TChartEvt chart;
    chart.setBackground(clrBack);
    chart.axisRect()->setBackground(clrBack);
    chart.resize(ChartLayoutSize(painter, rc));
    chart.SetEvent(plot);
    PaintChart(chart, painter, rc);
}

QImage TChartEvt::RenderImage(const TEvtPlot &plot, const QSize &size, const QColor &clrBack)
{
    return dlv::RenderImage(size, clrBack,
        [&](QPainter &painter, const QRect &rc) { Render(plot, painter, rc, clrBack); });
}

int TChartEvt::PointCount() const
{
    return m_pCursor->data()->size();
}

void TChartEvt::SetCursorBar(int i, double flValue)
{
    if (i < 0 || i >= PointCount())
        return;
    // Keys are the point indices 0 .. n-1, so the container's position is
    // the index.
    (m_pCursor->data()->begin() + i)->value = flValue;
    replot(rpQueuedReplot);
}

double TChartEvt::CursorBar(int i) const
{
    if (i < 0 || i >= PointCount())
        return 0.0;
    return (m_pCursor->data()->constBegin() + i)->value;
}

} // namespace dlv
