#pragma once

#include "dlvplot.h"
#include "dlvprofile.h"

#include <qcustomplot.h>
#include <span>
#include <vector>

namespace dlv {

// The day's time-history chart (chartPrf): one stair-step series of period
// levels over the chart points of a day, gaps where a period has no value,
// time labels "hh:nn:ss" spaced so that they never overlap, zoom by dragging a
// rectangle along the time axis (undone by the zoom-out button, a double click
// or a rectangle dragged right to left) and the event markers, drawn on a
// layer above the axes on every rendering: screen, toPixmap/save*, toPainter.
// On screen it is also a time-history viewer: a drag with the right or middle
// button (or Ctrl held) pans, the wheel and + / - zoom about the cursor, Home
// shows the whole day, Left / Right move the cursor by one point and Ctrl with
// them (or Page Up / Down) pan by a tenth of the view; a cursor line with a
// read-out of its time and level follows the mouse and those keys. Each gesture
// has a handler of its own (Pan*, Wheel*, Key*, Cursor*), so another mouse mode
// (marking a span) can sit beside them.
// It draws a TDayPlot: the main window shows one on screen (ShowPlot), and
// reports render any plot into any painter with a chart of their own
// (Render), never touching the one on screen. Main thread (or the thread of
// the application object).
class TChartPrf : public QCustomPlot
{
    Q_OBJECT

public:
    static constexpr double kInitialLevelMin = TDayPlot::kInitialLevelMin;
    static constexpr double kInitialLevelMax = TDayPlot::kInitialLevelMax;
    static QColor BackColor() { return QColor(240, 240, 240); }
    static QColor LineColor() { return QColor(68, 102, 163); }
    static QColor MarkerColor() { return QColor(QRgb(TDayPlot::kMarkerRgb)); }
    static QColor SelectedMarkerColor() { return QColor(QRgb(TDayPlot::kSelectedRgb)); }

    explicit TChartPrf(QWidget *pParent = nullptr);
    ~TChartPrf() override;

    // A rebuild from a plot: the series, both axis ranges (the level axis
    // keeps its range when the plot has none), the markers and the selected
    // one; an active zoom is undone first. Draw with replot().
    void ShowPlot(const TDayPlot &plot);
    // What the chart shows now, as a plot: its levels, rate, markers and the
    // current axis ranges (a zoom included). Render it to copy the chart.
    TDayPlot CurrentPlot() const;

    // Draws the plot into rc of any painter (a printer's, a picture's, an
    // image's) as this chart draws it, on clrBack, with a chart of its own:
    // no chart on screen changes. rc is in the painter's logical coordinates
    // and the chart is laid out at that size with fonts at 96 dpi; scale the
    // painter first to draw at another resolution.
    static void Render(const TDayPlot &plot, QPainter &painter, const QRect &rc,
        const QColor &clrBack = Qt::white);
    // The plot drawn into a new image of that size (dlv::RenderImage).
    static QImage RenderImage(
        const TDayPlot &plot, const QSize &size, const QColor &clrBack = Qt::white);

    QCPGraph *Series() const { return m_pSeries; }

    // A rebuild: fill LevelBuffer(points) with the period levels (NaN or -1.0
    // for no value), then ShowLevels replaces the series by them and returns
    // what it noted while appending (first/last point with a value, extremes).
    // The buffer is kept for the zoom's level fit and reused by the next one.
    std::span<double> LevelBuffer(int nPoints);
    TLevelScan ShowLevels(int nRate);
    std::span<const double> Levels() const { return m_aflLevels; }
    int Rate() const { return m_nRate; }

    // Zoom of the time axis. Undo returns both axes to the ranges they had
    // before the first zoom since the last undo.
    bool IsZoomed() const { return m_bZoomed; }
    void ZoomTime(double flMin, double flMax); // as the user's rectangle does
    void UndoZoom(); // always emits zoomUndone

    // Markers in list order; nSelected (-1 = none) is drawn again in red.
    void SetMarkers(std::span<const TPrfMarker> aMarkers, int nSelected);
    // Only the selection changes (-1 none); draw with RedrawMarkers.
    void SetSelectedMarker(int nSelected);
    const std::vector<TPrfMarker> &Markers() const { return m_aMarkers; }
    int SelectedMarker() const { return m_nSelected; }
    // Repaints the marker layer alone (after a selection change).
    void RedrawMarkers();
    // Geometry of marker i in the chart's current layout and ranges.
    TMarkerRect MarkerRect(int i) const;
    TPixelMap TimePixelMap() const;
    int BottomRow() const; // pixel row of the level axis's minimum

    // The time range the chart shows unzoomed (the last ShowPlot's).
    TAxisRange DayRange() const;
    // The cursor's point (-1: no cursor shown) and its read-out text.
    int CursorPoint() const { return m_nCursor; }
    QString CursorReadout() const;
    // Puts the cursor on point n (clamped to the points; the view pans to
    // show it); -1 takes it off.
    void SetCursorPoint(int nPoint);

signals:
    void zoomed(); // the time axis has been zoomed (or panned)
    void zoomUndone(); // a zoom has been undone (or an undo was asked for)
    void cursorMoved(int nPoint); // -1: the cursor went off

protected:
    void processRectZoom(QRect rect, QMouseEvent *pEvent) override;
    void mousePressEvent(QMouseEvent *pEvent) override;
    void mouseMoveEvent(QMouseEvent *pEvent) override;
    void mouseReleaseEvent(QMouseEvent *pEvent) override;
    void mouseDoubleClickEvent(QMouseEvent *pEvent) override;
    void wheelEvent(QWheelEvent *pEvent) override;
    void keyPressEvent(QKeyEvent *pEvent) override;
    void focusInEvent(QFocusEvent *pEvent) override;
    void focusOutEvent(QFocusEvent *pEvent) override;

private:
    class TMarkerLayer;
    class TCursorLayer;
    class TTimeTicker;
    friend class TMarkerLayer;
    friend class TCursorLayer;
    friend class TTimeTicker;

    // The gestures, one handler each.
    static bool IsPanPress(const QMouseEvent *pEvent);
    void PanStart(const QPointF &pt);
    void PanMove(const QPointF &pt);
    void PanEnd();
    void WheelZoom(double flSteps, double flAt);
    bool KeyAction(int nKey, Qt::KeyboardModifiers mods);
    // Zooms by flFactor about flAt, panning and undoing as the rules say.
    void ZoomAround(double flAt, double flFactor);
    void PanBy(double flPoints);
    void ShowTimeRange(const TAxisRange &rg);
    void CursorToPixel(double flX);
    double CursorTime() const; // the cursor's time, the view's middle without one
    void DrawCursor(QCPPainter *pPainter) const;
    void DrawMarkers(QCPPainter *pPainter) const;
    double TimeAxisPixels() const;
    double TimeLabelSpacing() const;

    QCPGraph *m_pSeries = nullptr;
    TMarkerLayer *m_pMarkerLayer = nullptr;
    std::vector<double> m_aflLevels;
    int m_nRate = 1;
    QChar m_cTimeSep = QLatin1Char(':');
    bool m_bZoomed = false;
    QCPRange m_rgSavedTime;
    QCPRange m_rgSavedLevel;
    QPoint m_ptPress;
    TAxisRange m_rgDay { 0.0, double(kSecondsPerDay) };
    TCursorLayer *m_pCursorLayer = nullptr;
    int m_nCursor = -1;
    bool m_bPanning = false;
    double m_flPanFrom = 0.0; // time under the mouse when the pan began
    TAxisRange m_rgPanFrom;
    std::vector<TPrfMarker> m_aMarkers;
    int m_nSelected = -1;
    QColor m_clrMarker = MarkerColor();
    QColor m_clrSelected = SelectedMarkerColor();
};

} // namespace dlv
