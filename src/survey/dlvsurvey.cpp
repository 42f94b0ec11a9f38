#include "dlvsurvey.h"

#include "dlvdayload.h"
#include "dlvenergy.h"
#include "dlverror.h"
#include "dlvfilesys630.h"
#include "dlvprogress.h"
#include "dlvutils.h"

#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>

namespace dlv {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr qint64 kDaySeconds = kStatsSeconds;

QString TwoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

TSurveyTime SurveyTimeOf(const QDate &d, int nSecond)
{
    return d.toJulianDay() * kDaySeconds + nSecond;
}

QDate SurveyDateOf(TSurveyTime t)
{
    const qint64 nDay = t >= 0 ? t / kDaySeconds : -((-t + kDaySeconds - 1) / kDaySeconds);
    return QDate::fromJulianDay(nDay);
}

int SurveySecondOf(TSurveyTime t)
{
    return int(t - SurveyDateOf(t).toJulianDay() * kDaySeconds);
}

QString SurveyTimeText(TSurveyTime t)
{
    const int s = SurveySecondOf(t);
    return SurveyDateOf(t).toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('T')
        + TwoDigits(s / 3600) + QLatin1Char(':') + TwoDigits(s / 60 % 60);
}

QString SurveyRowTimeText(TSurveyTime t)
{
    QString s = SurveyTimeText(t);
    s[10] = QLatin1Char(' ');
    return s;
}

std::optional<TSurveyTime> ParseSurveyTime(QStringView sv)
{
    // YYYY-MM-DDTHH:MM, ASCII digits only.
    if (sv.size() != 16 || sv[4] != QLatin1Char('-') || sv[7] != QLatin1Char('-')
        || sv[10] != QLatin1Char('T') || sv[13] != QLatin1Char(':'))
        return std::nullopt;
    for (int i : { 0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15 }) {
        if (sv[i] < QLatin1Char('0') || sv[i] > QLatin1Char('9'))
            return std::nullopt;
    }
    const QDate d(sv.mid(0, 4).toInt(), sv.mid(5, 2).toInt(), sv.mid(8, 2).toInt());
    const int nHour = sv.mid(11, 2).toInt(), nMinute = sv.mid(14, 2).toInt();
    if (!d.isValid() || nHour > 23 || nMinute > 59)
        return std::nullopt;
    return SurveyTimeOf(d, nHour * 3600 + nMinute * 60);
}

TDayExclusions SurveyExclusions(const TFileSys630 &fs, const TExclusionChoice &choice)
{
    return DayExclusions(fs, choice);
}

double TSurveyDay::Leq(int s) const
{
    return size_t(s) < aflLeq.size() ? aflLeq[size_t(s)] : kNaN;
}

void ReadSurveyDay(TFileSys630 &fs, const QString &sMeter, const QDate &d,
    const TSurveyOptions &opt, TSurveyDay &day)
{
    day.date = d;
    day.bRead = false;
    day.bMissing = false;
    day.sLeftOut.clear();
    day.aflLeq.clear();
    day.aflMax.clear();
    day.aEvents.clear();
    const QString sName = d.toString(QStringLiteral("yyyyMMdd"));
    if (!QFileInfo(fs.BaseDir() + sMeter + QLatin1Char('/') + sName).isDir()) {
        day.bMissing = true;
        return;
    }
    const TDayLoadResult result = LoadDayMeasurement(fs, sMeter, sName);
    if (!result.Ok()) {
        day.sLeftOut = result.sError.isEmpty() ? result.sReason : result.sError;
        return;
    }
    SurveyDayOf(fs, d, opt, day);
}

void SurveyDayOf(const TFileSys630 &fs, const QDate &d, const TSurveyOptions &opt, TSurveyDay &day)
{
    day.date = d;
    day.bMissing = false;
    day.sLeftOut.clear();
    day.aflLeq.clear();
    day.aflMax.clear();
    day.aEvents.clear();
    day.bRead = true;
    for (int i = 0; i < fs.EventCount(); ++i) {
        const TEvent &e = fs.aevt[size_t(i)];
        if (e.evttype != TEventType::etEvent)
            continue;
        try {
            day.aEvents.push_back({ e.StartSec(), e.sWavFile, e.flLAeq });
        } catch (const EDlvError &) {
            // A start that is no time belongs to no interval.
        }
    }
    if (!fs.HasProfile())
        return;
    TDayExclusions excl;
    if (!opt.exclusion.IsNone())
        excl = SurveyExclusions(fs, opt.exclusion);
    const std::vector<uint8_t> &abyEx = excl.abyReason;
    const size_t nEx = abyEx.size();
    day.aflLeq.resize(kStatsSeconds);
    day.aflMax.resize(kStatsSeconds);
    for (int s = 0; s < kStatsSeconds; ++s) {
        const double fl = fs.aflLeq[size_t(s)];
        if ((size_t(s) < nEx && abyEx[size_t(s)] != 0) || IsNoLevel(fl)) {
            day.aflLeq[size_t(s)] = kNaN;
            day.aflMax[size_t(s)] = kNaN;
        } else {
            day.aflLeq[size_t(s)] = fl;
            const double flMax = fs.aflMax[size_t(s)];
            day.aflMax[size_t(s)] = IsNoLevel(flMax) ? kNaN : flMax;
        }
    }
}

const TSurveyDay *TSurveyData::DayOf(const QDate &d) const
{
    if (!dFrom.isValid() || !d.isValid())
        return nullptr;
    const qint64 n = dFrom.daysTo(d);
    if (n < 0 || n >= qint64(aDays.size()))
        return nullptr;
    return &aDays[size_t(n)];
}

QStringList TSurveyData::LeftOut() const
{
    QStringList sl;
    for (const TSurveyDay &day : aDays) {
        if (!day.bRead && !day.bMissing)
            sl << day.date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(": ")
                    + day.sLeftOut;
    }
    return sl;
}

namespace {

// Runs fnDate(fs, i) for each date index 0 .. nCount - 1, two at a time: the
// calling thread and one thread of its own each take the next index not yet
// taken, each with a measurement of its own. Progress and cancel are the
// calling thread's; the helper stops taking dates once a cancel is seen.
// Returns false when cancelled. An exception of the helper is raised again
// here after it has ended.
template <typename TFn>
bool ForEachDateTwoLanes(
    const QString &sDataDir, int nCount, IProgress *pProgress, const QDate &dFrom, TFn fnDate)
{
    std::atomic<int> nNext { 0 };
    std::atomic<bool> bStop { false };
    std::exception_ptr pError;
    auto fsMain = std::make_unique<TFileSys630>([sDataDir] { return sDataDir; });
    std::unique_ptr<TFileSys630> fsHelper;
    std::thread helper;
    if (nCount >= 2) {
        try {
            fsHelper = std::make_unique<TFileSys630>([sDataDir] { return sDataDir; });
            helper = std::thread([&] {
                try {
                    for (int i = nNext++; i < nCount && !bStop.load(); i = nNext++)
                        fnDate(*fsHelper, i);
                } catch (...) {
                    pError = std::current_exception();
                }
            });
        } catch (const std::system_error &) {
            // No thread to be had: this one takes every date.
        }
    }
    bool bCancelled = false;
    try {
        for (int i = nNext++; i < nCount; i = nNext++) {
            if (pProgress) {
                if (pProgress->Cancelled()) {
                    bCancelled = true;
                    break;
                }
                pProgress->Step(i, nCount, dFrom.addDays(i).toString(QStringLiteral("yyyyMMdd")));
            }
            fnDate(*fsMain, i);
        }
    } catch (...) {
        bStop.store(true);
        if (helper.joinable())
            helper.join();
        throw;
    }
    bStop.store(bCancelled);
    if (helper.joinable())
        helper.join();
    if (pError)
        std::rethrow_exception(pError);
    return !bCancelled;
}

int DateCount(const QDate &dFrom, const QDate &dTo)
{
    if (!dFrom.isValid() || !dTo.isValid() || dFrom > dTo)
        return 0;
    return int(dFrom.daysTo(dTo) + 1);
}

} // namespace

TSurveyData ReadSurvey(const QString &sDataDir, const QString &sMeter, const QDate &dFrom,
    const QDate &dTo, const TSurveyOptions &opt, IProgress *pProgress)
{
    TSurveyData data;
    data.sDataDir = WithTrailingSep(sDataDir);
    data.sMeter = sMeter;
    data.dFrom = dFrom;
    data.dTo = dTo;
    const int nCount = DateCount(dFrom, dTo);
    data.aDays.resize(size_t(nCount));
    for (int i = 0; i < nCount; ++i)
        data.aDays[size_t(i)].date = dFrom.addDays(i);
    const bool bDone
        = ForEachDateTwoLanes(data.sDataDir, nCount, pProgress, dFrom, [&](TFileSys630 &fs, int i) {
              ReadSurveyDay(fs, sMeter, dFrom.addDays(i), opt, data.aDays[size_t(i)]);
          });
    data.bCancelled = !bDone;
    return data;
}

// ------------------------------------------------------------ period tables

bool IsPeriodMinutes(int nMinutes)
{
    return nMinutes == 1 || nMinutes == 5 || nMinutes == 15 || nMinutes == 60;
}

TPeriodRow::TPeriodRow()
    : flLAeq(kNaN)
    , flLAFmax(kNaN)
    , flL10(kNaN)
    , flL50(kNaN)
    , flL90(kNaN)
{
}

namespace {

// The figures of [nFrom, nTo) of day; aflWork is scratch space kept between
// calls.
TPeriodRow RowOf(const TSurveyDay &day, int nFrom, int nTo, std::vector<double> &aflWork)
{
    TPeriodRow row;
    row.tStart = SurveyTimeOf(day.date, nFrom);
    row.nSeconds = nTo - nFrom;
    for (const TSurveyEvent &e : day.aEvents) {
        if (e.nStart >= nFrom && e.nStart < nTo)
            ++row.nEvents;
    }
    if (day.aflLeq.empty() || row.nSeconds <= 0)
        return row;
    aflWork.clear();
    TEnergyMean mean;
    double flMax = -std::numeric_limits<double>::infinity();
    for (int s = nFrom; s < nTo; ++s) {
        const double fl = day.aflLeq[size_t(s)];
        if (fl != fl)
            continue;
        aflWork.push_back(fl);
        mean.Add(fl);
        const double flMx = day.aflMax[size_t(s)];
        if (flMx > flMax)
            flMax = flMx;
    }
    const qint64 nCounted = qint64(aflWork.size());
    row.flCoverage = 100.0 * double(nCounted) / double(row.nSeconds);
    if (nCounted == 0)
        return row;
    row.flLAeq = mean.Mean();
    row.flLAFmax = std::isfinite(flMax) ? flMax : kNaN;
    // The ranks ascend L90, L50, L10: each nth_element leaves the values
    // above its rank for the next.
    auto itBegin = aflWork.begin();
    for (const auto &[nPercent, pOut] : { std::pair { 90, &row.flL90 },
             std::pair { 50, &row.flL50 }, std::pair { 10, &row.flL10 } }) {
        const auto it = aflWork.begin() + (LnRank(nPercent, nCounted) - 1);
        std::nth_element(itBegin, it, aflWork.end());
        *pOut = *it;
        itBegin = it;
    }
    return row;
}

} // namespace

TPeriodRow PeriodRowOf(const TSurveyDay &day, int nFrom, int nTo)
{
    nFrom = std::clamp(nFrom, 0, kStatsSeconds);
    nTo = std::clamp(nTo, nFrom, kStatsSeconds);
    std::vector<double> aflWork;
    return RowOf(day, nFrom, nTo, aflWork);
}

void AppendDayRows(const TSurveyDay &day, int nMinutes, std::vector<TPeriodRow> &aRows)
{
    const int nT = nMinutes * 60;
    if (nT <= 0)
        return;
    std::vector<double> aflWork;
    aflWork.reserve(size_t(nT));
    for (int s = 0; s < kStatsSeconds; s += nT)
        aRows.push_back(RowOf(day, s, std::min(s + nT, kStatsSeconds), aflWork));
}

TPeriodTable PeriodTableOf(const TSurveyData &data, int nMinutes)
{
    TPeriodTable table;
    table.nMinutes = nMinutes;
    table.bCancelled = data.bCancelled;
    for (const TSurveyDay &day : data.aDays)
        AppendDayRows(day, nMinutes, table.aRows);
    table.slLeftOut = data.LeftOut();
    return table;
}

TPeriodTable MakePeriodTable(const QString &sDataDir, const QString &sMeter, const QDate &dFrom,
    const QDate &dTo, int nMinutes, const TSurveyOptions &opt, IProgress *pProgress)
{
    TPeriodTable table;
    table.nMinutes = nMinutes;
    const int nCount = DateCount(dFrom, dTo);
    const QString sBase = WithTrailingSep(sDataDir);
    // Each date's rows and reason, filled by whichever lane reads it; the day
    // arrays are reused by the lane (one day each at a time).
    struct TOutcome
    {
        std::vector<TPeriodRow> aRows;
        QString sLeftOut;
        bool bDone = false;
    };
    std::vector<TOutcome> aOut(static_cast<size_t>(nCount));
    const bool bDone
        = ForEachDateTwoLanes(sBase, nCount, pProgress, dFrom, [&](TFileSys630 &fs, int i) {
              TSurveyDay day;
              const QDate d = dFrom.addDays(i);
              ReadSurveyDay(fs, sMeter, d, opt, day);
              TOutcome &out = aOut[size_t(i)];
              AppendDayRows(day, nMinutes, out.aRows);
              if (!day.bRead && !day.bMissing)
                  out.sLeftOut = d.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(": ")
                      + day.sLeftOut;
              out.bDone = true;
          });
    table.bCancelled = !bDone;
    for (TOutcome &out : aOut) {
        // A cancel keeps the dates read before it, in order.
        if (!out.bDone)
            break;
        table.aRows.insert(table.aRows.end(), out.aRows.begin(), out.aRows.end());
        if (!out.sLeftOut.isEmpty())
            table.slLeftOut << out.sLeftOut;
    }
    return table;
}

QString PeriodHeaderLine()
{
    return QStringLiteral("start,coverage,laeq,lafmax,l10,l50,l90,events");
}

QString PeriodLine(const TPeriodRow &row)
{
    QString s = SurveyRowTimeText(row.tStart);
    s += QLatin1Char(',');
    s += FormatLevelPoint(row.flCoverage);
    for (const double fl : { row.flLAeq, row.flLAFmax, row.flL10, row.flL50, row.flL90 }) {
        s += QLatin1Char(',');
        if (!IsNoLevel(fl))
            s += FormatLevelPoint(fl);
    }
    s += QLatin1Char(',');
    s += QString::number(row.nEvents);
    return s;
}

QString PeriodCsv(const TPeriodTable &table)
{
    QString s = PeriodHeaderLine() + QLatin1Char('\n');
    s.reserve(qsizetype(table.aRows.size()) * 48);
    for (const TPeriodRow &row : table.aRows)
        s += PeriodLine(row) + QLatin1Char('\n');
    return s;
}

TPeriodChart PeriodChartOf(const TPeriodTable &table, const QDate &dFrom, int nDays)
{
    TPeriodChart chart;
    chart.flHours = 24.0 * std::max(nDays, 0);
    const TSurveyTime t0 = SurveyTimeOf(dFrom);
    for (const TPeriodRow &row : table.aRows) {
        chart.aflX.push_back(double(row.tStart - t0 + row.nSeconds / 2) / 3600.0);
        chart.aflLAeq.push_back(IsNoLevel(row.flLAeq) ? kNaN : row.flLAeq);
        chart.aflL90.push_back(IsNoLevel(row.flL90) ? kNaN : row.flL90);
    }
    // The night before 07:00 of each date, and from 23:00 on.
    for (int d = 0; d < nDays; ++d) {
        const double flStart = 24.0 * d;
        if (d == 0)
            chart.aNights.push_back({ 0.0, 7.0 });
        chart.aNights.push_back({ flStart + 23.0, std::min(flStart + 31.0, chart.flHours) });
    }
    return chart;
}

QStringList PeriodColumnHeadings()
{
    const QString sDb = QStringLiteral(" dB(A)");
    QStringList sl { QStringLiteral("Start"), QStringLiteral("Coverage %") };
    for (const char *p : { "LAeq,T", "LAFmax,T", "LA10,T", "LA50,T", "LA90,T" })
        sl << QLatin1String(p) + sDb;
    sl << QStringLiteral("Events");
    return sl;
}

} // namespace dlv
