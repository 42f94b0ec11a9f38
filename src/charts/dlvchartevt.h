#pragma once

#include "dlvplot.h"

#include <QString>
#include <QVector>
#include <qcustomplot.h>

namespace dlv {

// The bar series of the playback cursor: every bar rises from the bottom of
// the plot to its value, and a bar of value 0 is not drawn at all (whatever
// the level axis shows). Owned by its chart; main thread.
class TCursorBars : public QCPBars
{
    Q_OBJECT
public:
    TCursorBars(QCPAxis *pKeyAxis, QCPAxis *pValueAxis);

protected:
    void draw(QCPPainter *pPainter) override;
};

// The event chart kind (chartEvt, and any chart that print or export draws an
// event into): series 0 "Leq" as red stairs with gaps, series 1 "Cursor" as
// translucent black bars; time axis labelled with the points' times of day;
// no zoom, pan or wheel. It draws a TEvtPlot: on screen (SetEvent) or into
// any painter with a chart of its own (Render). Main thread.
class TChartEvt : public QCustomPlot
{
    Q_OBJECT
public:
    static QColor BackColor() { return QColor(240, 240, 240); }

    explicit TChartEvt(QWidget *pParent = nullptr);

    QCPGraph *LeqSeries() const { return m_pLeq; }
    TCursorBars *CursorSeries() const { return m_pCursor; }

    // Replaces both series with the event's points (the cursor bars all 0 but
    // the plot's cursor point) and fits the level axis when the plot says so.
    void SetEvent(const TEvtPlot &plot);

    // Draws the plot into rc of any painter on clrBack, with a chart of its
    // own, as TChartPrf::Render does.
    static void Render(const TEvtPlot &plot, QPainter &painter, const QRect &rc,
        const QColor &clrBack = Qt::white);
    // The plot drawn into a new image of that size (dlv::RenderImage).
    static QImage RenderImage(
        const TEvtPlot &plot, const QSize &size, const QColor &clrBack = Qt::white);
    // Points in series 1 (and series 0).
    int PointCount() const;
    // Sets the cursor bar of point i (0 lowers it); out-of-range i is ignored.
    void SetCursorBar(int i, double flValue);
    double CursorBar(int i) const;
    int StartSec() const { return m_nStartSec; }

private:
    QCPGraph *m_pLeq = nullptr;
    TCursorBars *m_pCursor = nullptr;
    int m_nStartSec = 0;
};

} // namespace dlv
