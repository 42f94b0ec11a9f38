#include "dlvutils.h"

#include "dlverror.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace dlv {

namespace {

const QDate kEpoch(1899, 12, 30);
constexpr qint64 kMSecPerDay = 86400000;

// Splits a date-time value into its calendar date and milliseconds of the day.
// The fraction is rounded to the nearest millisecond: 09:05:00 is not exact in
// binary and must not come back as 09:04:59.999.
bool DecodeDateTime(TDateTime dt, QDate &date, int &nMSec)
{
    if (!std::isfinite(dt) || std::fabs(dt) > 3.0e6)
        return false;
    double flDays = std::floor(dt);
    qint64 nMs = std::llround((dt - flDays) * kMSecPerDay);
    if (nMs >= kMSecPerDay) {
        nMs -= kMSecPerDay;
        flDays += 1.0;
    }
    date = kEpoch.addDays(static_cast<qint64>(flDays));
    nMSec = static_cast<int>(nMs);
    return date.isValid();
}

QString Two(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString TimeSeparator()
{
    return TimeSeparatorOf(QLocale::system().timeFormat(QLocale::ShortFormat));
}

// "ddd mmm d, yyyy": the abbreviated names come from the user's own locale
// (QLocale::system()), not from whatever default the program may have set.
QString DayPart(const QDate &date)
{
    const QLocale loc = QLocale::system();
    return loc.dayName(date.dayOfWeek(), QLocale::ShortFormat) + QLatin1Char(' ')
        + loc.monthName(date.month(), QLocale::ShortFormat) + QLatin1Char(' ')
        + QString::number(date.day()) + QStringLiteral(", ")
        + QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
}

} // namespace

QString TimeSeparatorOf(const QString &sTimeFormat)
{
    // What stands between the hours and the minutes, when that is a single
    // mark: ":" in most locales, "." in a few. Words, spaces and quoted text
    // ("HH 'h' mm" of Canadian French) make no separator for hh:nn:ss.
    const int iHour = int(sTimeFormat.indexOf(QRegularExpression(QStringLiteral("[hH]+"))));
    if (iHour < 0)
        return QStringLiteral(":");
    int i = iHour;
    while (i < sTimeFormat.size()
        && (sTimeFormat[i] == QLatin1Char('h') || sTimeFormat[i] == QLatin1Char('H')))
        ++i;
    const int iMin = int(sTimeFormat.indexOf(QLatin1Char('m'), i));
    if (iMin != i + 1)
        return QStringLiteral(":");
    const QChar c = sTimeFormat[i];
    if (c.isPunct() && c != QLatin1Char('\'') && c != QLatin1Char('"'))
        return QString(c);
    return QStringLiteral(":");
}

QDate DateOf(TDateTime dt)
{
    QDate date;
    int nMSec = 0;
    if (dt == NoDate || !DecodeDateTime(dt, date, nMSec))
        return QDate();
    return date;
}

TDateTime EncodeDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nMSec)
{
    const QDate date(nYear, nMonth, nDay);
    if (!date.isValid() || !QTime::isValid(nHour, nMin, nSec, nMSec))
        return NoDate;
    const qint64 nDays = kEpoch.daysTo(date);
    const qint64 nMs = ((nHour * 60LL + nMin) * 60LL + nSec) * 1000LL + nMSec;
    return static_cast<double>(nDays) + static_cast<double>(nMs) / kMSecPerDay;
}

QString IsoDateStr(TDateTime dt)
{
    QDate date;
    int nMs = 0;
    if (!DecodeDateTime(dt, date, nMs))
        return QString();
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(Two(date.month()), Two(date.day()));
}

TDateTime DirNameToDate(const QString &s)
{
    auto readNum = [](QStringView sv, bool &bOk) {
        int n = 0;
        bOk = !sv.isEmpty();
        for (QChar c : sv) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
                bOk = false;
                return 0;
            }
            n = n * 10 + (c.unicode() - '0');
        }
        return n;
    };
    QStringView sv(s);
    QStringView svY, svM, svD;
    if (s.size() == 10 && s[4] == QLatin1Char('-') && s[7] == QLatin1Char('-')) {
        svY = sv.mid(0, 4);
        svM = sv.mid(5, 2);
        svD = sv.mid(8, 2);
    } else if (s.size() == 8) {
        svY = sv.mid(0, 4);
        svM = sv.mid(4, 2);
        svD = sv.mid(6, 2);
    } else {
        return NoDate;
    }
    bool bY = false, bM = false, bD = false;
    const int nY = readNum(svY, bY), nM = readNum(svM, bM), nD = readNum(svD, bD);
    if (!bY || !bM || !bD)
        return NoDate;
    return EncodeDateTime(nY, nM, nD);
}

QString DayLabel(TDateTime dt)
{
    QDate date;
    int nMs = 0;
    if (!DecodeDateTime(dt, date, nMs))
        return QString();
    return DayPart(date);
}

QString DayTimeLabel(TDateTime dt)
{
    QDate date;
    int nMs = 0;
    if (!DecodeDateTime(dt, date, nMs))
        return QString();
    const int nSecs = nMs / 1000;
    const QString sSep = TimeSeparator();
    return DayPart(date) + QLatin1Char(' ') + Two(nSecs / 3600) + sSep + Two(nSecs / 60 % 60) + sSep
        + Two(nSecs % 60);
}

TDateTime BcdToDateTime(const uint8_t *aby, int nCount, const QString &sFile)
{
    if (nCount != 6 && nCount != 7)
        return NoDate;
    const QString sIn = sFile.isEmpty()
        ? QString()
        : QStringLiteral(" in \"%1\"").arg(QDir::toNativeSeparators(sFile));
    int an[7] = { 0, 0, 0, 0, 0, 0, 0 };
    for (int i = 0; i < nCount; ++i) {
        an[i] = BcdByte(aby[i]);
        if (an[i] < 0)
            throw EDlvError(
                QStringLiteral("'%1' is not a valid BCD value%2")
                    .arg(QString::number(aby[i], 16).rightJustified(2, QLatin1Char('0')).toUpper(),
                        sIn));
    }
    const TDateTime dt = EncodeDateTime(2000 + an[0], an[1], an[2], an[3], an[4], an[5], an[6]);
    if (dt == NoDate)
        throw EDlvError(QStringLiteral("Invalid date and time: %1-%2-%3 %4:%5:%6%7")
                            .arg(2000 + an[0])
                            .arg(Two(an[1]), Two(an[2]), Two(an[3]), Two(an[4]), Two(an[5]), sIn));
    return dt;
}

QString WithTrailingSep(const QString &sDir)
{
    if (sDir.isEmpty() || sDir.endsWith(QLatin1Char('/')) || sDir.endsWith(QDir::separator()))
        return sDir;
    return sDir + QLatin1Char('/');
}

QString WithoutTrailingSep(const QString &sDir)
{
    QString s = QDir::fromNativeSeparators(sDir);
    while (s.size() > 1 && s.endsWith(QLatin1Char('/')))
        s.chop(1);
    return s;
}

int CountFiles(const QString &sPattern)
{
    const QFileInfo fi(sPattern);
    const QDir dir = fi.dir();
    if (!dir.exists())
        return 0;
    // Wildcards match regardless of letter case, as on the meter's own file
    // system; only plain files (or links to them) count.
    return static_cast<int>(
        dir.entryList(QStringList { fi.fileName() }, QDir::Files | QDir::Hidden).size());
}

int FormatLevelAscii(double fl, char *ac)
{
    // Levels in dB: plain integer digits for the usual range. fl * 10 is
    // rounded to the nearest whole number by the sign of the exact difference
    // to the half (fma rounds once, so the sign is exact); an exact tie goes
    // away from zero. This is what "%.1f" gives apart from the ties.
    if (fl >= 0.0 && fl < 1e9 && !std::signbit(fl)) {
        const double flK = std::floor(fl * 10.0);
        const double flDiff = std::fma(fl, 10.0, -(flK + 0.5));
        const auto n = static_cast<uint64_t>(flK) + (flDiff >= 0.0 ? 1u : 0u);
        char acRev[24];
        int nLen = 0;
        uint64_t nWhole = n / 10;
        do {
            acRev[nLen++] = char('0' + nWhole % 10);
            nWhole /= 10;
        } while (nWhole);
        int k = 0;
        while (nLen)
            ac[k++] = acRev[--nLen];
        ac[k++] = '.';
        ac[k++] = char('0' + n % 10);
        return k;
    }
    if (std::isnan(fl)) {
        std::memcpy(ac, "NAN", 3);
        return 3;
    }
    if (std::isinf(fl)) {
        std::memcpy(ac, fl > 0 ? "INF" : "-INF", fl > 0 ? 3 : 4);
        return fl > 0 ? 3 : 4;
    }
    const double flTen = fl * 10.0;
    // An exact tie (x.25 or x.75 stored exactly, so fl * 10 ends in .5 with no
    // rounding in the product) goes away from zero; everything else is plain
    // "%.1f" of the exact binary value. to_chars never looks at the C locale,
    // which Qt sets from the user's.
    double flOut = fl;
    if (std::fma(fl, 10.0, -flTen) == 0.0 && std::fabs(flTen) < 1e15
        && std::fabs(flTen - std::trunc(flTen)) == 0.5)
        flOut = (std::trunc(flTen) + (flTen > 0 ? 1.0 : -1.0)) / 10.0;
    const auto res = std::to_chars(ac, ac + kLevelChars, flOut, std::chars_format::fixed, 1);
    // Beyond 1e30 dB the text does not fit; no level comes near it.
    return res.ec == std::errc() ? int(res.ptr - ac) : 0;
}

QString FormatLevelPoint(double fl)
{
    char ac[kLevelChars];
    return QString::fromLatin1(ac, FormatLevelAscii(fl, ac));
}

QString FormatLevel(double fl)
{
    QString s = FormatLevelPoint(fl);
    const QString sDec = QLocale::system().decimalPoint();
    if (sDec != QLatin1String("."))
        s.replace(QLatin1Char('.'), sDec);
    return s;
}

QString LevelText(double fl, TDecimalPoint dp)
{
    if (IsNoLevel(fl) || !std::isfinite(fl))
        return QString::fromLatin1(kNoLevelText);
    return dp == TDecimalPoint::dpDot ? FormatLevelPoint(fl) : FormatLevel(fl);
}

QString LevelTextDbA(double fl)
{
    if (IsNoLevel(fl) || !std::isfinite(fl))
        return LevelText(fl);
    return LevelText(fl) + QStringLiteral(" dB(A)");
}

double EventLevel(double flLAeq, double flLAFMax, bool bLAFMax)
{
    if (IsNoLevel(flLAeq))
        return std::numeric_limits<double>::quiet_NaN();
    return bLAFMax ? flLAFMax : flLAeq;
}

bool IsPathLike(const QString &s)
{
    return s.contains(QLatin1Char('/')) || s.contains(QLatin1Char('\\')) || s == QLatin1String(".")
        || s == QLatin1String("..");
}

} // namespace dlv
