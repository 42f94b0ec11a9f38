#pragma once
// What the two charts of a day show, as plain data built from the loaded day:
// the day plot (period levels, axis ranges, event markers and the selected
// one) and the event plot (the seconds of one event, its level axis, the
// playback cursor). The screen, the printed report, the export and the
// clipboard all draw these; the widgets of dlv_charts only draw them.

#include "dlvprofile.h"

#include <QString>
#include <QVector>
#include <cstdint>
#include <optional>
#include <vector>

namespace dlv {

class TFileSys630;

// One event or voice note of the day as its marker on the time axis.
struct TPrfMarker
{
    int nStartSec = 0;
    int nDuration = 0; // seconds; 0 for a voice note
    bool bShown = true; // false: its start could not be read, nothing is drawn
    bool operator==(const TPrfMarker &) const = default;
};

// The day's time-history chart.
struct TDayPlot
{
    static constexpr double kInitialLevelMin = 20.0;
    static constexpr double kInitialLevelMax = 120.0;
    static constexpr uint32_t kMarkerRgb = 0x008000; // 0xRRGGBB, green
    static constexpr uint32_t kSelectedRgb = 0xFF0000; // red

    int nRate = 1; // seconds per point (1, 300, 900 or 3600)
    std::vector<double> aflLevels; // PrfPointCount(nRate) period levels; NaN: no value
    TAxisRange rgTime { 0.0, double(kSecondsPerDay) };
    // Nothing: a chart on screen keeps the level range it has; a picture drawn
    // afresh shows the initial 20 to 120 dB.
    std::optional<TAxisRange> rgLevel;
    std::vector<TPrfMarker> aMarkers; // in the order of the day's items
    int nSelected = -1; // the marker drawn again in the selected colour; -1 none
    uint32_t rgbMarker = kMarkerRgb;
    uint32_t rgbSelected = kSelectedRgb;
    QString sTitle; // "Time History - " and the day's label
};

// The markers of the loaded day's items, in their order (none when no day is
// loaded).
std::vector<TPrfMarker> DayMarkers(const TFileSys630 &fs);

// The day plot of the loaded day at a rate (any stored value; see
// SafePrfRate) with item nSelected selected (-1 none, or out of range).
// The second form refills plot, reusing its buffers. A measurement that holds
// no day gives a plot without levels or markers.
TDayPlot BuildDayPlot(const TFileSys630 &fs, int nRate, int nSelected);
void BuildDayPlot(const TFileSys630 &fs, int nRate, int nSelected, TDayPlot &plot);

// The heading of a day: the day's label, or the folder name itself when it is
// not a calendar date.
QString DayFolderLabel(const QString &sFolder);

// The event chart: point j stands for second nStartSec + j; a point without
// value is NaN. bFit says whether the level axis is refitted, to
// [flAxisMin, flAxisMax]. nCursor: the point carrying the playback cursor
// bar, -1 none.
struct TEvtPlot
{
    int nStartSec = 0;
    QVector<double> afl;
    bool bFit = false;
    double flAxisMin = 0.0;
    double flAxisMax = 0.0;
    int nCursor = -1;
};

// Points of an event starting at nStartSec lasting nDuration seconds: one per
// second from start to end inclusive, never past the last slot of aflLevels
// (nSlots entries). Seconds outside the day, NaN, -1.0 and infinities are
// points without value. Every level counts for the axis fit (no "above 0"
// rule as on the day chart).
TEvtPlot EventPlotPoints(const double *aflLevels, int nSlots, qint64 nStartSec, qint64 nDuration);

// The event plot of item iEvt of the loaded day, from its start over its
// duration: empty for no such item or a start that is no time.
TEvtPlot BuildEventPlot(const TFileSys630 &fs, int iEvt);

// Time of day of a second as "hh:nn:ss"; seconds outside 0..86399 wrap round
// the day.
QString TimeOfDayLabel(qint64 nSec);

// Index of the point that carries the cursor at playback position nPos of a
// recording nLength ms long spread over nPoints points (64-bit, truncated, at
// most the last point); -1 when there is nothing to point at.
int CursorPoint(qint64 nPos, int nPoints, qint64 nLength);

// Playback position of point nPoint of nPoints in a recording nLength ms long,
// within 0 .. nLength.
qint64 PointPosition(qint64 nLength, int nPoint, int nPoints);

// Nearest integer to a time-axis value, a half going to the even neighbour.
int NearestPoint(double flX);

// The one rule for the time-axis steps of both charts: the smallest readable
// step (1, 2, 5, 10, 15, 30 s, 1, 2, 5, 10, 15, 30 min, 1, 2, 3, 4, 6, 12,
// 24 h) that is a whole number of points at nRate and puts the labels at
// least flLabelPx apart at flPxPerPoint pixels per point. Returned in points;
// when not even a day fits, a step longer than the range (flRangePoints), so
// that one label remains.
double TimeTickStep(int nRate, double flPxPerPoint, double flLabelPx, double flRangePoints);
// Sub-divisions of a step of nStepPoints points at nRate (minor ticks between
// labels), 0 when no readable division exists.
int TimeSubTickCount(int nRate, double flStepPoints);

} // namespace dlv
