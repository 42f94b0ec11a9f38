#include "dlvchartpaint.h"

#include <QImage>
#include <QPainter>
#include <QPicture>
#include <algorithm>
#include <qcustomplot.h>

namespace dlv {

QSize ChartLayoutSize(const QPainter &painter, const QRect &rc)
{
    const QPicture picture;
    const QPaintDevice *pDevice = painter.device();
    const double flScaleX = pDevice ? double(pDevice->logicalDpiX()) / picture.logicalDpiX() : 1.0;
    const double flScaleY = pDevice ? double(pDevice->logicalDpiY()) / picture.logicalDpiY() : 1.0;
    return QSize(
        std::max(1, qRound(rc.width() / flScaleX)), std::max(1, qRound(rc.height() / flScaleY)));
}

void PaintChart(QCustomPlot &chart, QPainter &painter, const QRect &rc)
{
    if (rc.width() <= 0 || rc.height() <= 0 || !painter.device())
        return;
    const QSize size = ChartLayoutSize(painter, rc);
    QPicture picture;
    {
        QCPPainter recorder(&picture);
        recorder.setMode(QCPPainter::pmVectorized);
        recorder.setMode(QCPPainter::pmNoCaching);
        chart.toPainter(&recorder, size.width(), size.height());
    }
    painter.save();
    painter.setClipRect(rc, Qt::IntersectClip);
    painter.translate(rc.topLeft());
    painter.drawPicture(0, 0, picture);
    painter.restore();
}

QImage RenderImage(const QSize &size, const QColor &clrBack, const TChartDrawFn &fnDraw)
{
    QImage img(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    img.fill(clrBack);
    QPainter painter(&img);
    if (fnDraw)
        fnDraw(painter, QRect(QPoint(0, 0), size));
    return img;
}

} // namespace dlv
