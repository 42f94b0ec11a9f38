#pragma once

#include <functional>

class QColor;
class QCustomPlot;
class QImage;
class QPainter;
class QRect;
class QSize;

namespace dlv {

// Draws a chart into a rectangle of a painter: a chart class's Render bound
// to its plot.
using TChartDrawFn = std::function<void(QPainter &, const QRect &)>;

// The one way a chart becomes an image (the export's chart files, the day
// and event charts' RenderImage): an opaque RGB32 image of size pixels (at
// least 1 x 1) filled with clrBack, fnDraw drawing into all of it. The file
// format is the writer's choice (SaveChartImage).
QImage RenderImage(const QSize &size, const QColor &clrBack, const TChartDrawFn &fnDraw);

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
