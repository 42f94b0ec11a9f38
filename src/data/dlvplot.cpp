#include "dlvplot.h"

#include "dlverror.h"
#include "dlvfilesys630.h"
#include "dlvutils.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace dlv {

namespace {

constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// Readable time steps in seconds, shortest first.
constexpr int kTimeSteps[] = { 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800,
    14400, 21600, 43200, 86400 };
// Sub-divisions tried for the minor ticks, most readable first.
constexpr int kSubDivisions[] = { 4, 3, 6, 5, 2 };

} // namespace

QString DayFolderLabel(const QString &sFolder)
{
    const TDateTime dt = DirNameToDate(sFolder);
    return dt == NoDate ? sFolder : DayLabel(dt);
}

std::vector<TPrfMarker> DayMarkers(const TFileSys630 &fs)
{
    std::vector<TPrfMarker> aMarkers;
    if (!fs.Loaded())
        return aMarkers;
    const int nCount = std::clamp(fs.EventCount(), 0, TFileSys630::kMaxEvents);
    aMarkers.reserve(size_t(nCount));
    for (int i = 0; i < nCount; ++i) {
        const TEvent &evt = fs.aevt[size_t(i)];
        TPrfMarker m;
        // A start that cannot be read leaves out that marker, not the others.
        try {
            m.nStartSec = evt.StartSec();
            m.nDuration = evt.nDuration;
        } catch (const EDlvError &) {
            m.bShown = false;
        }
        aMarkers.push_back(m);
    }
    return aMarkers;
}

void BuildDayPlot(const TFileSys630 &fs, int nRate, int nSelected, TDayPlot &plot)
{
    plot.nRate = SafePrfRate(nRate);
    const int nPoints = PrfPointCount(plot.nRate);
    plot.aMarkers.clear();
    plot.nSelected = -1;
    plot.rgLevel.reset();
    if (!fs.Loaded()) {
        plot.aflLevels.assign(size_t(nPoints), kNoValue);
        plot.rgTime = TimeAxisRange(TLevelScan(), nPoints);
        plot.sTitle.clear();
        return;
    }
    plot.aflLevels.resize(size_t(nPoints));
    PeriodLevels(fs.aflLeq, plot.nRate, plot.aflLevels);
    for (double &fl : plot.aflLevels) {
        if (IsNoLevel(fl))
            fl = kNoValue;
    }
    const TLevelScan scan = ScanLevels(plot.aflLevels);
    plot.rgTime = TimeAxisRange(scan, nPoints);
    plot.rgLevel = LevelAxisRange(scan);
    plot.aMarkers = DayMarkers(fs);
    const int nCount = int(plot.aMarkers.size());
    plot.nSelected = nSelected >= 0 && nSelected < nCount ? nSelected : -1;
    // The heading names the loaded day (also after the day list was refilled
    // and no row is selected).
    plot.sTitle = QStringLiteral("Time History - ") + DayFolderLabel(fs.Date());
}

TDayPlot BuildDayPlot(const TFileSys630 &fs, int nRate, int nSelected)
{
    TDayPlot plot;
    BuildDayPlot(fs, nRate, nSelected, plot);
    return plot;
}

TEvtPlot EventPlotPoints(const double *aflLevels, int nSlots, qint64 nStartSec, qint64 nDuration)
{
    TEvtPlot plot;
    plot.nStartSec = int(std::clamp<qint64>(nStartSec, qint64(INT_MIN), qint64(INT_MAX)));
    if (nDuration < 0)
        return plot;
    const qint64 nEnd = std::min<qint64>(nStartSec + nDuration, qint64(nSlots) - 1);
    if (nEnd < nStartSec)
        return plot;
    plot.afl.reserve(int(nEnd - nStartSec + 1));
    double flMax = 0.0, flMin = 999.0;
    for (qint64 t = nStartSec; t <= nEnd; ++t) {
        const double fl = t >= 0 ? aflLevels[t] : kNoValue;
        // NaN and -1.0 mean no value; an infinity cannot be drawn or fitted.
        if (IsNoLevel(fl) || !std::isfinite(fl)) {
            plot.afl.append(kNoValue);
            continue;
        }
        plot.afl.append(fl);
        flMax = std::max(flMax, fl);
        flMin = std::min(flMin, fl);
    }
    if (flMax > flMin) {
        plot.bFit = true;
        // Multiples of 10 dB: the top strictly above the loudest second, the
        // bottom at or below the quietest.
        plot.flAxisMax = std::floor((flMax + 10.0) / 10.0) * 10.0;
        plot.flAxisMin = std::floor(flMin / 10.0) * 10.0;
    }
    return plot;
}

TEvtPlot BuildEventPlot(const TFileSys630 &fs, int iEvt)
{
    if (!fs.Loaded() || iEvt < 0 || iEvt >= fs.EventCount() || iEvt >= TFileSys630::kMaxEvents)
        return {};
    const TEvent &evt = fs.aevt[size_t(iEvt)];
    int nStart = 0;
    try {
        nStart = evt.StartSec();
    } catch (const EDlvError &) {
        return {}; // a start that is no time has no seconds to show
    }
    return EventPlotPoints(fs.aflLeq.data(), TFileSys630::kSlots, nStart, evt.nDuration);
}

QString TimeOfDayLabel(qint64 nSec)
{
    const qint64 n = ((nSec % 86400) + 86400) % 86400;
    return PointLabel(int(n), 1);
}

int CursorPoint(qint64 nPos, int nPoints, qint64 nLength)
{
    if (nPoints <= 0 || nLength <= 0)
        return -1;
    // Positions run 0 .. nLength and points 0 .. nPoints - 1: both fit in 31
    // bits, so the product fits in 64.
    const qint64 nPoint = std::max<qint64>(nPos, 0) * nPoints / nLength;
    return int(std::min<qint64>(nPoint, nPoints - 1));
}

qint64 PointPosition(qint64 nLength, int nPoint, int nPoints)
{
    if (nPoints <= 0 || nLength <= 0)
        return 0;
    return std::clamp<qint64>(nLength * nPoint / nPoints, 0, nLength);
}

int NearestPoint(double flX)
{
    if (!std::isfinite(flX))
        return -1;
    flX = std::clamp(flX, -1e9, 1e9);
    return int(std::nearbyint(flX)); // default rounding mode: half to even
}

double TimeTickStep(int nRate, double flPxPerPoint, double flLabelPx, double flRangePoints)
{
    nRate = SafePrfRate(nRate);
    for (int nSec : kTimeSteps) {
        if (nSec % nRate != 0)
            continue;
        const double flPoints = nSec / nRate;
        if (flPoints * flPxPerPoint >= flLabelPx)
            return flPoints;
    }
    // Not even a day fits: a step longer than the range leaves one tick.
    return std::max(std::ceil(flRangePoints) + 1.0, double(kSecondsPerDay / nRate));
}

int TimeSubTickCount(int nRate, double flStepPoints)
{
    nRate = SafePrfRate(nRate);
    const double flSec = flStepPoints * nRate;
    if (!(flSec <= kSecondsPerDay) || flSec != std::floor(flSec))
        return 0;
    const int nSec = int(flSec);
    for (int nDiv : kSubDivisions) {
        if (nSec % nDiv != 0)
            continue;
        const int nSub = nSec / nDiv;
        if (nSub % nRate != 0)
            continue;
        for (int nNice : kTimeSteps)
            if (nNice == nSub)
                return nDiv - 1;
    }
    return 0;
}

} // namespace dlv
