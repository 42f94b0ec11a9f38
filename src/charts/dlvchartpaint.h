#pragma once

class QCustomPlot;
class QPainter;
class QRect;
class QSize;

namespace dlv {

// Draws chart into rc of painter, which may belong to any device (a window,
// an image, a printer or a PDF file). The chart is recorded as vectors at the
// resolution of a screen and played back scaled to the device's, so its
// fonts and lines keep their on-screen proportions on a 1200 dpi page too.
// The chart draws with its own backgrounds; nothing outside rc is touched.
void PaintChart(QCustomPlot &chart, QPainter &painter, const QRect &rc);

// The size PaintChart lays a chart out at for rc of painter: rc in screen
// pixels. A chart sized so before it is filled picks its ticks for the
// picture it becomes.
QSize ChartLayoutSize(const QPainter &painter, const QRect &rc);

} // namespace dlv
