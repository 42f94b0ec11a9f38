#include "dlvchartprf.h"

#include "dlvchartpaint.h"
#include "dlvutils.h"

#include <QFocusEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace dlv {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const QString kMarkerLayer = QStringLiteral("markers");
const QString kCursorLayer = QStringLiteral("cursor");
// The narrowest view the wheel and + zoom to, in points.
constexpr double kMinViewPoints = 10.0;
// One notch of the wheel, and one + or -, scales the view by these.
constexpr double kWheelFactor = 0.8;
constexpr double kKeyFactor = 0.5;

// The stair series. At one point a second a day has 86 400 points for some
// 700 pixel columns; each column is reduced to its first, lowest, highest and
// last value. QCustomPlot's own reduction takes a column's first point as the
// seed of its extremes, so a column that happens to start on a gap second
// vanishes while one with the same gap later does not: here only a column
// without any value is a gap, wherever its missing seconds lie.
class TPrfSeries : public QCPGraph
{
public:
    TPrfSeries(QCPAxis *pKeyAxis, QCPAxis *pValueAxis)
        : QCPGraph(pKeyAxis, pValueAxis)
    {
    }

protected:
    // Every stroke on a pixel centre. Qt draws a 1-pixel line that ends a
    // sub-pixel step (two periods whose levels lie less than a pixel apart)
    // with a jump between rows halfway along the next period's level; on
    // centres each level keeps one row, the row its value lies in.
    void drawLinePlot(QCPPainter *pPainter, const QVector<QPointF> &aLines) const override
    {
        if (antialiased() || pPainter->transform().type() > QTransform::TxTranslate) {
            QCPGraph::drawLinePlot(pPainter, aLines);
            return;
        }
        m_aSnapped.resize(aLines.size());
        for (qsizetype i = 0; i < aLines.size(); ++i) {
            const QPointF &pt = aLines[i];
            m_aSnapped[i] = QPointF(std::floor(pt.x()) + 0.5, std::floor(pt.y()) + 0.5);
        }
        QCPGraph::drawLinePlot(pPainter, m_aSnapped);
    }

    void getOptimizedLineData(QVector<QCPGraphData> *pLineData,
        const QCPGraphDataContainer::const_iterator &itBegin,
        const QCPGraphDataContainer::const_iterator &itEnd) const override
    {
        QCPAxis *pKey = mKeyAxis.data();
        if (!pLineData || !pKey || pKey->orientation() != Qt::Horizontal || pKey->rangeReversed()
            || pKey->scaleType() != QCPAxis::stLinear) {
            QCPGraph::getOptimizedLineData(pLineData, itBegin, itEnd);
            return;
        }
        pLineData->clear();
        if (itBegin == itEnd)
            return;
        const qsizetype nCount = itEnd - itBegin;
        const double flSpan
            = std::abs(pKey->coordToPixel((itEnd - 1)->key) - pKey->coordToPixel(itBegin->key));
        if (!mAdaptiveSampling || double(nCount) < 2.0 * flSpan + 2.0) {
            pLineData->resize(nCount);
            std::copy(itBegin, itEnd, pLineData->begin());
            return;
        }
        pLineData->reserve(qsizetype(flSpan) * 4 + 8);
        auto it = itBegin;
        while (it != itEnd) {
            const double flCol = std::floor(pKey->coordToPixel(it->key));
            const auto itFirst = it;
            double flFirst = kNaN, flLast = kNaN, flLo = kNaN, flHi = kNaN;
            int n = 0;
            for (; it != itEnd && std::floor(pKey->coordToPixel(it->key)) == flCol; ++it) {
                const double fl = it->value;
                if (std::isnan(fl))
                    continue;
                if (n++ == 0) {
                    flFirst = flLo = flHi = fl;
                } else {
                    flLo = std::min(flLo, fl);
                    flHi = std::max(flHi, fl);
                }
                flLast = fl;
            }
            if (n == 0) {
                pLineData->append(QCPGraphData(itFirst->key, kNaN));
            } else if (it - itFirst == 1) {
                pLineData->append(*itFirst);
            } else {
                const double flKey = pKey->pixelToCoord(flCol);
                const double flEps = pKey->pixelToCoord(flCol + 1.0) - flKey;
                pLineData->append(QCPGraphData(flKey + 0.2 * flEps, flFirst));
                pLineData->append(QCPGraphData(flKey + 0.25 * flEps, flLo));
                pLineData->append(QCPGraphData(flKey + 0.75 * flEps, flHi));
                pLineData->append(QCPGraphData(flKey + 0.8 * flEps, flLast));
            }
        }
    }

private:
    mutable QVector<QPointF> m_aSnapped; // reused by every drawing
};

// The zoom rectangle covers the plot's full height: only the time axis zooms.
class TTimeBandRect : public QCPSelectionRect
{
public:
    explicit TTimeBandRect(QCustomPlot *pPlot)
        : QCPSelectionRect(pPlot)
    {
    }

protected:
    void draw(QCPPainter *pPainter) override
    {
        if (!mActive || !mParentPlot->axisRect())
            return;
        const QRect rcAxes = mParentPlot->axisRect()->rect();
        const QRect rc(QPoint(mRect.left(), rcAxes.top()), QPoint(mRect.right(), rcAxes.bottom()));
        pPainter->setPen(mPen);
        pPainter->setBrush(mBrush);
        pPainter->drawRect(rc.intersected(rcAxes));
    }
};

} // namespace

// Draws the event markers after the series and the axes, on every rendering.
class TChartPrf::TMarkerLayer : public QCPLayerable
{
public:
    explicit TMarkerLayer(TChartPrf *pChart)
        : QCPLayerable(pChart, kMarkerLayer)
        , m_pChart(pChart)
    {
    }

protected:
    void applyDefaultAntialiasingHint(QCPPainter *pPainter) const override
    {
        pPainter->setAntialiasing(false);
    }
    void draw(QCPPainter *pPainter) override { m_pChart->DrawMarkers(pPainter); }

private:
    TChartPrf *m_pChart;
};

// Draws the cursor line and its read-out above everything else; only the
// screen's chart ever has a cursor (a chart made to render a plot has none).
class TChartPrf::TCursorLayer : public QCPLayerable
{
public:
    explicit TCursorLayer(TChartPrf *pChart)
        : QCPLayerable(pChart, kCursorLayer)
        , m_pChart(pChart)
    {
    }

protected:
    void applyDefaultAntialiasingHint(QCPPainter *pPainter) const override
    {
        pPainter->setAntialiasing(false);
    }
    void draw(QCPPainter *pPainter) override { m_pChart->DrawCursor(pPainter); }

private:
    TChartPrf *m_pChart;
};

// Time axis: ticks on whole points, labelled with the start of their period;
// the step is the smallest readable one whose labels do not touch at the
// axis's current length in pixels.
class TChartPrf::TTimeTicker : public QCPAxisTicker
{
public:
    explicit TTimeTicker(TChartPrf *pChart)
        : m_pChart(pChart)
    {
    }

protected:
    double getTickStep(const QCPRange &range) override
    {
        const double flPxPerPoint = m_pChart->TimeAxisPixels() / std::max(range.size(), 1e-9);
        return TimeTickStep(
            m_pChart->m_nRate, flPxPerPoint, m_pChart->TimeLabelSpacing(), range.size());
    }

    int getSubTickCount(double flTickStep) override
    {
        return TimeSubTickCount(m_pChart->m_nRate, flTickStep);
    }

    QString getTickLabel(double flTick, const QLocale &, QChar, int) override
    {
        return PointLabel(int(std::llround(std::clamp(flTick, -1e6, 1e6))), m_pChart->m_nRate,
            m_pChart->m_cTimeSep);
    }

private:
    TChartPrf *m_pChart;
};

TChartPrf::TChartPrf(QWidget *pParent)
    : QCustomPlot(pParent)
{
    m_cTimeSep = TimeSeparatorChar();
    setBackground(BackColor());
    legend->setVisible(false);
    setAutoAddPlottableToLegend(false);
    setInteractions(QCP::Interactions());
    // Tab and a click give it the keyboard; the mouse moves its cursor.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);

    xAxis->setLabel(QStringLiteral("Time (HH:MM:SS)"));
    xAxis->grid()->setVisible(false);
    xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new TTimeTicker(this)));
    xAxis->setRange(0.0, kSecondsPerDay);

    yAxis->setLabel(QStringLiteral("Leq dB(A)"));
    auto pLevelTicker = QSharedPointer<QCPAxisTickerFixed>::create();
    pLevelTicker->setTickStep(10.0);
    pLevelTicker->setScaleStrategy(QCPAxisTickerFixed::ssNone);
    yAxis->setTicker(pLevelTicker);
    yAxis->setRange(kInitialLevelMin, kInitialLevelMax);
    yAxis->grid()->setPen(QPen(QColor(205, 205, 205), 0, Qt::DotLine));

    // A closed frame around the plot, without ticks of its own.
    for (QCPAxis *pAxis : { xAxis2, yAxis2 }) {
        pAxis->setVisible(true);
        pAxis->setTicks(false);
        pAxis->setTickLabels(false);
    }

    m_pSeries = new TPrfSeries(xAxis, yAxis);
    m_pSeries->setName(QStringLiteral("Leq"));
    // A cosmetic pen: the stairs' horizontal strokes stay on one pixel row each
    // (a 1-unit stroked pen lets a row jump midway between two close levels).
    QPen penLine(LineColor(), 1.0);
    penLine.setCosmetic(true);
    m_pSeries->setPen(penLine);
    m_pSeries->setLineStyle(QCPGraph::lsStepLeft);
    m_pSeries->setAdaptiveSampling(true);
    // Stairs are horizontal and vertical strokes: crisp without smoothing.
    m_pSeries->setAntialiased(false);

    addLayer(kMarkerLayer, layer(QStringLiteral("axes")), QCustomPlot::limAbove);
    layer(kMarkerLayer)->setMode(QCPLayer::lmBuffered);
    m_pMarkerLayer = new TMarkerLayer(this);
    addLayer(kCursorLayer, layer(kMarkerLayer), QCustomPlot::limAbove);
    layer(kCursorLayer)->setMode(QCPLayer::lmBuffered);
    m_pCursorLayer = new TCursorLayer(this);

    auto *pBand = new TTimeBandRect(this);
    pBand->setLayer(QStringLiteral("overlay"));
    pBand->setPen(QPen(QColor(68, 102, 163), 0, Qt::DashLine));
    pBand->setBrush(QColor(68, 102, 163, 40));
    setSelectionRect(pBand);
    setSelectionRectMode(QCP::srmZoom);
}

TChartPrf::~TChartPrf()
{
    delete m_pCursorLayer;
    delete m_pMarkerLayer;
}

std::span<double> TChartPrf::LevelBuffer(int nPoints)
{
    m_aflLevels.assign(size_t(std::max(nPoints, 0)), kNaN);
    return m_aflLevels;
}

TLevelScan TChartPrf::ShowLevels(int nRate)
{
    m_nRate = SafePrfRate(nRate);
    const int nPoints = int(m_aflLevels.size());
    QVector<QCPGraphData> aData(nPoints + 1);
    for (int k = 0; k < nPoints; ++k) {
        double &fl = m_aflLevels[size_t(k)];
        if (IsNoLevel(fl))
            fl = kNaN;
        aData[k] = QCPGraphData(k, fl);
    }
    // A step runs from its point to the next one; the gap point after the last
    // lets the day's last period draw its step to the end of the day.
    aData[nPoints] = QCPGraphData(nPoints, kNaN);
    m_pSeries->data()->set(aData, true);
    return ScanLevels(m_aflLevels);
}

void TChartPrf::ZoomTime(double flMin, double flMax)
{
    if (!(flMax > flMin))
        return;
    if (!m_bZoomed) {
        m_rgSavedTime = xAxis->range();
        m_rgSavedLevel = yAxis->range();
        m_bZoomed = true;
    }
    xAxis->setRange(flMin, flMax);
    emit zoomed();
    replot();
}

void TChartPrf::UndoZoom()
{
    if (m_bZoomed) {
        xAxis->setRange(m_rgSavedTime);
        yAxis->setRange(m_rgSavedLevel);
        m_bZoomed = false;
    }
    emit zoomUndone();
}

void TChartPrf::mousePressEvent(QMouseEvent *pEvent)
{
    m_ptPress = pEvent->position().toPoint();
    if (IsPanPress(pEvent) && axisRect()->rect().contains(m_ptPress)) {
        pEvent->accept();
        PanStart(pEvent->position());
        return;
    }
    QCustomPlot::mousePressEvent(pEvent);
}

void TChartPrf::mouseMoveEvent(QMouseEvent *pEvent)
{
    if (m_bPanning) {
        pEvent->accept();
        PanMove(pEvent->position());
        return;
    }
    if (axisRect()->rect().contains(pEvent->position().toPoint()))
        CursorToPixel(pEvent->position().x());
    QCustomPlot::mouseMoveEvent(pEvent);
}

void TChartPrf::mouseReleaseEvent(QMouseEvent *pEvent)
{
    if (m_bPanning) {
        pEvent->accept();
        PanEnd();
        return;
    }
    QCustomPlot::mouseReleaseEvent(pEvent);
}

bool TChartPrf::IsPanPress(const QMouseEvent *pEvent)
{
    // The left button's plain drag is the zoom rectangle (and Shift is kept
    // free for other modes).
    return pEvent->button() == Qt::RightButton || pEvent->button() == Qt::MiddleButton
        || (pEvent->button() == Qt::LeftButton && (pEvent->modifiers() & Qt::ControlModifier));
}

void TChartPrf::PanStart(const QPointF &pt)
{
    m_bPanning = true;
    m_flPanFrom = pt.x();
    m_rgPanFrom = { xAxis->range().lower, xAxis->range().upper };
    setCursor(Qt::ClosedHandCursor);
}

void TChartPrf::PanMove(const QPointF &pt)
{
    const double flWidth = std::max(1, axisRect()->width());
    const double flBy = -(pt.x() - m_flPanFrom) * (m_rgPanFrom.flMax - m_rgPanFrom.flMin) / flWidth;
    ShowTimeRange(PanTime(m_rgPanFrom, m_rgDay, flBy));
}

void TChartPrf::PanEnd()
{
    m_bPanning = false;
    unsetCursor();
}

void TChartPrf::wheelEvent(QWheelEvent *pEvent)
{
    const double flSteps = pEvent->angleDelta().y() / 120.0;
    if (flSteps == 0.0 || !axisRect()->rect().contains(pEvent->position().toPoint())) {
        QCustomPlot::wheelEvent(pEvent);
        return;
    }
    pEvent->accept();
    WheelZoom(flSteps, xAxis->pixelToCoord(pEvent->position().x()));
}

void TChartPrf::WheelZoom(double flSteps, double flAt)
{
    // Away from the user (positive) zooms in.
    ZoomAround(flAt, std::pow(kWheelFactor, flSteps));
}

void TChartPrf::keyPressEvent(QKeyEvent *pEvent)
{
    if (KeyAction(pEvent->key(), pEvent->modifiers() & ~Qt::KeypadModifier)) {
        pEvent->accept();
        return;
    }
    // Letters and other characters typed on the chart mean nothing here and
    // go nowhere else (never into a note); the rest (shortcuts' keys, Tab)
    // goes its usual way.
    if (!pEvent->text().isEmpty() && pEvent->text().at(0).isPrint()
        && !(pEvent->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        pEvent->accept();
        return;
    }
    QCustomPlot::keyPressEvent(pEvent);
}

bool TChartPrf::KeyAction(int nKey, Qt::KeyboardModifiers mods)
{
    const bool bCtrl = mods == Qt::ControlModifier;
    if (mods != Qt::NoModifier && !bCtrl && mods != Qt::ShiftModifier)
        return false;
    const double flView = xAxis->range().size();
    switch (nKey) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        ZoomAround(CursorTime(), kKeyFactor);
        return true;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        ZoomAround(CursorTime(), 1.0 / kKeyFactor);
        return true;
    case Qt::Key_Home:
        UndoZoom();
        replot();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int nDir = nKey == Qt::Key_Left ? -1 : 1;
        if (bCtrl) {
            PanBy(nDir * flView / 10.0);
        } else {
            const int nFrom = m_nCursor >= 0 ? m_nCursor : int(std::floor(CursorTime()));
            SetCursorPoint(std::max(0, nFrom + (m_nCursor >= 0 ? nDir : 0)));
        }
        return true;
    }
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        PanBy((nKey == Qt::Key_PageUp ? -1 : 1) * flView / 10.0);
        return true;
    default:
        return false;
    }
}

void TChartPrf::focusInEvent(QFocusEvent *pEvent)
{
    QCustomPlot::focusInEvent(pEvent);
    // From the keyboard the cursor starts in the middle of the view.
    if (m_nCursor < 0 && !m_aflLevels.empty()
        && (pEvent->reason() == Qt::TabFocusReason || pEvent->reason() == Qt::BacktabFocusReason))
        SetCursorPoint(int(std::floor(CursorTime())));
    else
        layer(kCursorLayer)->replot(); // the focus frame comes
}

void TChartPrf::focusOutEvent(QFocusEvent *pEvent)
{
    QCustomPlot::focusOutEvent(pEvent);
    layer(kCursorLayer)->replot(); // the focus frame goes
}

void TChartPrf::ZoomAround(double flAt, double flFactor)
{
    const TAxisRange rgView { xAxis->range().lower, xAxis->range().upper };
    ShowTimeRange(ZoomTimeAround(rgView, m_rgDay, flAt, flFactor, kMinViewPoints));
}

void TChartPrf::PanBy(double flPoints)
{
    const TAxisRange rgView { xAxis->range().lower, xAxis->range().upper };
    const TAxisRange rg = PanTime(rgView, m_rgDay, flPoints);
    if (m_nCursor >= 0 && rg != rgView) {
        // The cursor goes along with the view.
        m_nCursor = std::clamp(m_nCursor + int(std::lround(rg.flMin - rgView.flMin)), 0,
            std::max(0, int(m_aflLevels.size()) - 1));
        emit cursorMoved(m_nCursor);
    }
    ShowTimeRange(rg);
}

void TChartPrf::ShowTimeRange(const TAxisRange &rg)
{
    const QCPRange rgNow = xAxis->range();
    if (rg.flMin == rgNow.lower && rg.flMax == rgNow.upper)
        return;
    // The whole day again is the zoom undone, as the zoom-out button does it.
    if (rg == m_rgDay && m_bZoomed) {
        UndoZoom();
        replot();
        return;
    }
    ZoomTime(rg.flMin, rg.flMax);
}

TAxisRange TChartPrf::DayRange() const
{
    return m_rgDay;
}

double TChartPrf::CursorTime() const
{
    if (m_nCursor >= 0)
        return m_nCursor + 0.5;
    return xAxis->range().center();
}

QString TChartPrf::CursorReadout() const
{
    if (m_nCursor < 0)
        return QString();
    return PrfReadout(m_aflLevels, m_nRate, m_nCursor + 0.5, m_cTimeSep).sText;
}

void TChartPrf::SetCursorPoint(int nPoint)
{
    if (nPoint < 0 || m_aflLevels.empty()) {
        m_nCursor = -1;
    } else {
        m_nCursor = std::min(nPoint, int(m_aflLevels.size()) - 1);
        // The view follows a cursor moved out of it.
        const QCPRange rg = xAxis->range();
        if (m_nCursor < rg.lower)
            ShowTimeRange(PanTime({ rg.lower, rg.upper }, m_rgDay, m_nCursor - rg.lower));
        else if (m_nCursor + 1 > rg.upper)
            ShowTimeRange(PanTime({ rg.lower, rg.upper }, m_rgDay, m_nCursor + 1 - rg.upper));
    }
    if (QCPLayer *pLayer = layer(kCursorLayer))
        pLayer->replot();
    emit cursorMoved(m_nCursor);
}

void TChartPrf::CursorToPixel(double flX)
{
    const TChartReadout r = PrfReadout(m_aflLevels, m_nRate, xAxis->pixelToCoord(flX));
    if (r.nPoint != m_nCursor)
        SetCursorPoint(r.nPoint);
}

void TChartPrf::DrawCursor(QCPPainter *pPainter) const
{
    const QRect rcAxes = axisRect()->rect();
    if (hasFocus()) {
        pPainter->setPen(QPen(QColor(68, 102, 163), 0, Qt::DotLine));
        pPainter->setBrush(Qt::NoBrush);
        pPainter->drawRect(rcAxes.adjusted(1, 1, -2, -2));
    }
    if (m_nCursor < 0)
        return;
    const double flX = std::floor(xAxis->coordToPixel(m_nCursor + 0.5)) + 0.5;
    if (flX >= rcAxes.left() && flX <= rcAxes.right()) {
        pPainter->setPen(QPen(QColor(200, 0, 0), 0, Qt::DashLine));
        pPainter->drawLine(QPointF(flX, rcAxes.top()), QPointF(flX, rcAxes.bottom()));
    }
    const QString sText = CursorReadout();
    pPainter->setFont(xAxis->tickLabelFont());
    const QFontMetrics fm(pPainter->font());
    const QRect rcText(
        rcAxes.left() + 4, rcAxes.top() + 4, fm.horizontalAdvance(sText) + 8, fm.height() + 4);
    pPainter->setPen(QColor(120, 120, 120));
    pPainter->setBrush(QColor(255, 255, 255, 220));
    pPainter->drawRect(rcText);
    pPainter->setPen(Qt::black);
    pPainter->drawText(rcText, Qt::AlignCenter, sText);
}

void TChartPrf::processRectZoom(QRect rect, QMouseEvent *pEvent)
{
    const QRect rcAxes = axisRect()->rect();
    if (pEvent && pEvent->position().toPoint().x() < m_ptPress.x()) {
        // A rectangle drawn from right to left takes the zoom back.
        UndoZoom();
    } else {
        const int nLeft = std::max(rect.left(), rcAxes.left());
        const int nRight = std::min(rect.right(), rcAxes.right());
        if (nRight - nLeft >= 2) {
            ZoomTime(xAxis->pixelToCoord(nLeft), xAxis->pixelToCoord(nRight));
            return;
        }
    }
    replot(); // also takes the rectangle off the screen
}

void TChartPrf::mouseDoubleClickEvent(QMouseEvent *pEvent)
{
    QCustomPlot::mouseDoubleClickEvent(pEvent);
    if (pEvent->button() == Qt::LeftButton
        && axisRect()->rect().contains(pEvent->position().toPoint())) {
        UndoZoom();
        replot();
    }
}

void TChartPrf::SetMarkers(std::span<const TPrfMarker> aMarkers, int nSelected)
{
    m_aMarkers.assign(aMarkers.begin(), aMarkers.end());
    SetSelectedMarker(nSelected);
}

void TChartPrf::SetSelectedMarker(int nSelected)
{
    m_nSelected = (nSelected >= 0 && size_t(nSelected) < m_aMarkers.size()) ? nSelected : -1;
}

void TChartPrf::ShowPlot(const TDayPlot &plot)
{
    const std::span<double> afl = LevelBuffer(int(plot.aflLevels.size()));
    std::copy(plot.aflLevels.begin(), plot.aflLevels.end(), afl.begin());
    UndoZoom(); // hides the zoom-out button of the window
    ShowLevels(plot.nRate);
    m_rgDay = plot.rgTime;
    if (m_nCursor >= int(m_aflLevels.size()))
        m_nCursor = -1;
    xAxis->setRange(plot.rgTime.flMin, plot.rgTime.flMax);
    if (plot.rgLevel)
        yAxis->setRange(plot.rgLevel->flMin, plot.rgLevel->flMax);
    m_clrMarker = QColor(QRgb(plot.rgbMarker));
    m_clrSelected = QColor(QRgb(plot.rgbSelected));
    SetMarkers(plot.aMarkers, plot.nSelected);
}

TDayPlot TChartPrf::CurrentPlot() const
{
    TDayPlot plot;
    plot.nRate = m_nRate;
    plot.aflLevels = m_aflLevels;
    plot.rgTime = { xAxis->range().lower, xAxis->range().upper };
    plot.rgLevel = TAxisRange { yAxis->range().lower, yAxis->range().upper };
    plot.aMarkers = m_aMarkers;
    plot.nSelected = m_nSelected;
    plot.rgbMarker = m_clrMarker.rgb() & 0xFFFFFF;
    plot.rgbSelected = m_clrSelected.rgb() & 0xFFFFFF;
    return plot;
}

void TChartPrf::Render(
    const TDayPlot &plot, QPainter &painter, const QRect &rc, const QColor &clrBack)
{
    if (rc.width() <= 0 || rc.height() <= 0)
        return;
    TChartPrf chart;
    chart.setBackground(clrBack);
    chart.axisRect()->setBackground(clrBack);
    chart.resize(ChartLayoutSize(painter, rc));
    chart.ShowPlot(plot);
    if (!plot.rgLevel)
        chart.yAxis->setRange(kInitialLevelMin, kInitialLevelMax);
    PaintChart(chart, painter, rc);
}

QImage TChartPrf::RenderImage(const TDayPlot &plot, const QSize &size, const QColor &clrBack)
{
    return dlv::RenderImage(size, clrBack,
        [&](QPainter &painter, const QRect &rc) { Render(plot, painter, rc, clrBack); });
}

void TChartPrf::RedrawMarkers()
{
    // After a rendering at another size (toPixmap, toPainter) the layout is
    // still that size's: only a full replot lays the screen out again.
    QCPLayer *pLayer = layer(kMarkerLayer);
    if (!pLayer || plotLayout()->outerRect() != viewport())
        replot();
    else
        pLayer->replot();
}

TPixelMap TChartPrf::TimePixelMap() const
{
    const QCPRange rg = xAxis->range();
    return TPixelMap { rg.lower, rg.upper, xAxis->coordToPixel(rg.lower),
        xAxis->coordToPixel(rg.upper) };
}

int TChartPrf::BottomRow() const
{
    return int(std::floor(yAxis->coordToPixel(yAxis->range().lower)));
}

TMarkerRect TChartPrf::MarkerRect(int i) const
{
    if (i < 0 || size_t(i) >= m_aMarkers.size() || !m_aMarkers[size_t(i)].bShown)
        return {};
    const TPrfMarker &m = m_aMarkers[size_t(i)];
    return PrfMarkerRect(m.nStartSec, m.nDuration, m_nRate, TimePixelMap(), BottomRow());
}

void TChartPrf::DrawMarkers(QCPPainter *pPainter) const
{
    if (m_aMarkers.empty())
        return;
    const TPixelMap map = TimePixelMap();
    const int nY0 = BottomRow();
    auto fill = [&](const TPrfMarker &m, const QColor &color) {
        if (!m.bShown)
            return;
        const TMarkerRect rc = PrfMarkerRect(m.nStartSec, m.nDuration, m_nRate, map, nY0);
        if (rc.IsEmpty())
            return;
        pPainter->fillRect(
            QRect(rc.nLeft, rc.nTop, rc.nRight - rc.nLeft, rc.nBottom - rc.nTop), color);
    };
    for (const TPrfMarker &m : m_aMarkers)
        fill(m, m_clrMarker);
    if (m_nSelected >= 0)
        fill(m_aMarkers[size_t(m_nSelected)], m_clrSelected);
}

double TChartPrf::TimeAxisPixels() const
{
    // Ticks are made before the layout of the rendering that shows them, so
    // the width comes from the viewport (which toPixmap and toPainter set to
    // the target size first) less the margins of the last layout; the first
    // layout has none yet and gets room for the level axis assumed.
    const QMargins m = axisRect()->margins();
    return std::max(1, viewport().width() - std::max(m.left(), 60) - std::max(m.right(), 12));
}

double TChartPrf::TimeLabelSpacing() const
{
    const QFontMetricsF fm(xAxis->tickLabelFont());
    // Six of the widest digit and two separators: no label of the day is wider.
    double flDigit = 0.0;
    for (char c = '0'; c <= '9'; ++c)
        flDigit = std::max(flDigit, fm.horizontalAdvance(QLatin1Char(c)));
    const double flLabel = 6.0 * flDigit + 2.0 * fm.horizontalAdvance(m_cTimeSep);
    return flLabel * 1.4 + 6.0;
}

} // namespace dlv
