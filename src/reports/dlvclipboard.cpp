#include "dlvclipboard.h"

#include "dlvfilesys630.h"
#include "dlvprintlayout.h"
#include "dlvprofile.h"
#include "dlvutils.h"

#include <cmath>

namespace dlv {

namespace {

const QChar kTab = QLatin1Char('\t');
const QChar kCr = QLatin1Char('\r');
const QLatin1StringView kEol("\r\n");

// A whole point number from an axis bound, cut toward zero and kept within
// what an int holds (NaN gives 0).
qint64 CutPoint(double fl)
{
    if (!(fl == fl))
        return 0;
    return static_cast<qint64>(std::trunc(std::clamp(fl, -1e15, 1e15)));
}

// One field of one line: no tab, CR or LF inside.
QString Field(QString s)
{
    for (QChar &c : s) {
        if (c == kTab || c == kCr || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    }
    return s;
}

} // namespace

QString SpreadsheetText(const QString &s)
{
    if (!s.isEmpty()) {
        const QChar c = s.front();
        if (c == QLatin1Char('=') || c == QLatin1Char('+') || c == QLatin1Char('-')
            || c == QLatin1Char('@'))
            return QLatin1Char('\'') + s;
    }
    return s;
}

QString LevelTableText(
    const QString &sDate, const TLevelPoints &points, double flAxisMin, double flAxisMax)
{
    QString s = QStringLiteral("Date\tTime\tLeq dB(A)\r\n");
    const qint64 nCount = static_cast<qint64>(points.afl.size());
    bool bAny = false;
    for (const double fl : points.afl) {
        if (!IsNoLevel(fl) && std::isfinite(fl)) {
            bAny = true;
            break;
        }
    }
    if (!bAny)
        return s;
    const qint64 nFirst = std::max<qint64>(CutPoint(flAxisMin), 0);
    const qint64 nLast = std::min<qint64>(CutPoint(flAxisMax) - 1, nCount - 1);
    const QChar cSep = TimeSeparatorChar();
    const qint64 nStep = std::max(points.nStep, 1);
    for (qint64 k = nFirst; k <= nLast; ++k) {
        const double fl = points.afl[static_cast<size_t>(k)];
        const qint64 nSec = points.nStartSec + k * nStep;
        s += sDate + kTab + PointLabel(static_cast<int>(nSec), 1, cSep) + kTab;
        s += LevelText(fl);
        s += kEol;
    }
    return s;
}

QString EventListText(const QString &sDate, const TFileSys630 &fs)
{
    QString s = QStringLiteral("Date\tTime\tDuration\tNotes\r\n");
    for (const TReportEvent &evt : ReportedEvents(fs)) {
        s += sDate + kTab + Field(evt.sStart) + kTab + QString::number(evt.nDuration) + kTab
            + SpreadsheetText(Field(evt.sNotes)) + kEol;
    }
    return s;
}

QString ClipboardDate(const TFileSys630 &fs)
{
    return IsoDateStr(DirNameToDate(fs.Date()));
}

} // namespace dlv
