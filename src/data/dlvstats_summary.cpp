// Statistics over many days: the days of a range and their summary, on the
// day loader.
#include "dlvdayload.h"
#include "dlvfiles.h"
#include "dlvfilesys630.h"
#include "dlvprogress.h"
#include "dlvstats.h"
#include "dlvutils.h"

namespace dlv {

namespace {

// What one day gives a summary: its figures, or why it was left out. The
// day's stats stay in the lane until the summary merges them.
struct TDayOutcome
{
    bool bCounted = false;
    QString sLeftOut;
    TStatsFigures fig;
};

// The measurement with what summarising its days needs besides.
struct TLane
{
    TLane(TFileSys630 &fs, const TStatsPeriods &periods)
        : fs(fs)
        , day(periods)
        , abyExcluded(kStatsSeconds)
    {
    }
    TFileSys630 &fs;
    TLevelStats day;
    std::vector<uint8_t> abyExcluded;
    TDayOutcome out;

    void Summarise(const QString &sMeter, const QString &sDate, const TSummaryOptions &opt)
    {
        out = TDayOutcome();
        const TDayLoadResult result = LoadDayMeasurement(fs, sMeter, sDate);
        if (!result.Ok()) {
            out.sLeftOut = IsoDateStr(DirNameToDate(sDate)) + QStringLiteral(": ") + result.sError;
            return;
        }
        day.Clear();
        if (opt.night == TNightMode::SameDate) {
            AddLoaded(opt, 0, kStatsSeconds - 1);
        } else {
            // From the start of the date's day hours to the same hour of the
            // next date: that date's morning is the date's night.
            const int nMorning = day.Periods().nDay * 3600;
            AddLoaded(opt, nMorning, kStatsSeconds - 1);
            const QString sNext = NextDayName(sDate);
            if (!sNext.isEmpty() && LoadDayMeasurement(fs, sMeter, sNext).Ok())
                AddLoaded(opt, 0, nMorning - 1);
            else
                day.AddUncovered(nMorning);
        }
        out.fig = day.Figures();
        out.bCounted = true;
    }

private:
    // The seconds nFrom .. nTo of the day loaded in fs.
    void AddLoaded(const TSummaryOptions &opt, int nFrom, int nTo)
    {
        if (!fs.HasProfile()) {
            day.AddUncovered(qint64(nTo) - nFrom + 1);
            return;
        }
        std::span<const uint8_t> ex;
        if (opt.exclusion != TStatsExclusion::None) {
            MarkExcludedSeconds(EventSecondsOf(fs), opt.exclusion, abyExcluded);
            ex = abyExcluded;
        }
        day.AddDay(fs.aflLeq, fs.aflMax, ex, nFrom, nTo);
    }

    // The day folder name of the date after sDate (YYYYMMDD); empty when
    // sDate is no date.
    static QString NextDayName(const QString &sDate)
    {
        const QDate d = QDate::fromString(sDate, QStringLiteral("yyyyMMdd"));
        return d.isValid() ? d.addDays(1).toString(QStringLiteral("yyyyMMdd")) : QString();
    }
};

} // namespace

TSummary SummariseDays(TFileSys630 &fs, const QString &sMeter, const QStringList &slDates,
    const TSummaryOptions &opt, IProgress *pProgress)
{
    TSummary summary;
    TLevelStats all(opt.periods);
    TLane lane(fs, opt.periods);
    const int nCount = int(slDates.size());
    for (int i = 0; i < nCount; ++i) {
        const QString &sDate = slDates[i];
        if (pProgress) {
            if (pProgress->Cancelled()) {
                summary.bCancelled = true;
                break;
            }
            pProgress->Step(i, nCount, sDate);
        }
        lane.Summarise(sMeter, sDate, opt);
        if (lane.out.bCounted) {
            summary.aDays.push_back({ sDate, lane.out.fig });
            all.Merge(lane.day);
        } else {
            summary.slLeftOut.append(lane.out.sLeftOut);
        }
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
