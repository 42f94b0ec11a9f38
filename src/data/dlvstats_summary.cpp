// Statistics over many days: the days of a range and their summary, on the
// day loader, one day at a time into one measurement.
#include "dlvdayload.h"
#include "dlvfiles.h"
#include "dlvfilesys630.h"
#include "dlvstats.h"
#include "dlvutils.h"

#include <algorithm>

namespace dlv {

QStringList DaysInRange(const QStringList &slDays, const QDate &dFrom, const QDate &dTo)
{
    std::vector<std::pair<QDate, QString>> aDated;
    if (dFrom.isValid() && dTo.isValid() && dFrom <= dTo) {
        for (const QString &s : slDays) {
            if (s.size() != 8 || !std::all_of(s.begin(), s.end(), [](QChar c) {
                    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
                }))
                continue;
            const QDate d(s.left(4).toInt(), s.mid(4, 2).toInt(), s.mid(6, 2).toInt());
            if (d.isValid() && d >= dFrom && d <= dTo)
                aDated.emplace_back(d, s);
        }
    }
    std::stable_sort(aDated.begin(), aDated.end(),
        [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList sl;
    for (const auto &[d, s] : aDated)
        sl.append(s);
    return sl;
}

TSummary SummariseDays(TFileSys630 &fs, const QString &sMeter, const QStringList &slDates,
    const TSummaryOptions &opt, const TSummaryProgressFn &fnProgress)
{
    TSummary summary;
    TLevelStats all(opt.periods), day(opt.periods);
    std::vector<uint8_t> abyExcluded(kStatsSeconds);
    const int nCount = int(slDates.size());
    for (int i = 0; i < nCount; ++i) {
        const QString &sDate = slDates[i];
        if (fnProgress && !fnProgress(i, nCount, sDate)) {
            summary.bCancelled = true;
            break;
        }
        const TDayLoadResult result = LoadDayMeasurement(fs, sMeter, sDate);
        if (!result.Ok()) {
            summary.slLeftOut.append(
                IsoDateStr(DirNameToDate(sDate)) + QStringLiteral(": ") + result.sError);
            continue;
        }
        day.Clear();
        if (fs.HasProfile()) {
            std::span<const uint8_t> ex;
            if (opt.exclusion != TStatsExclusion::None) {
                MarkExcludedSeconds(EventSecondsOf(fs), opt.exclusion, abyExcluded);
                ex = abyExcluded;
            }
            day.AddDay(fs.aflLeq, fs.aflMax, ex);
        } else {
            day.AddUncovered(kStatsSeconds);
        }
        summary.aDays.push_back({ sDate, day.Figures() });
        all.Merge(day);
    }
    summary.figAll = all.Figures();
    return summary;
}

QString SummaryCsv(const TSummary &summary)
{
    QString s = SummaryHeaderLine() + QLatin1Char('\n');
    for (const TSummaryDay &d : summary.aDays)
        s += SummaryLine(IsoDateStr(DirNameToDate(d.sDate)), d.fig) + QLatin1Char('\n');
    s += SummaryLine(QStringLiteral("all"), summary.figAll) + QLatin1Char('\n');
    return s;
}

} // namespace dlv
