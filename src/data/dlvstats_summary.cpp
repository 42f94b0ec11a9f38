// Statistics over many days: their summary, on the day loader, each day into
// one of two measurements on two threads.
#include "dlvdayload.h"
#include "dlvexclusion.h"
#include "dlvfiles.h"
#include "dlvfilesys630.h"
#include "dlvprogress.h"
#include "dlvstats.h"
#include "dlvutils.h"

#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <semaphore>
#include <system_error>
#include <thread>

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
    {
    }
    TFileSys630 &fs;
    TLevelStats day;
    TDayOutcome out;
    std::array<qint64, kExclusionReasons> anExcluded {};
    std::vector<TExcludedSpan> aSpans;
    QStringList slProblems;

    void Summarise(const QString &sMeter, const QString &sDate, const TSummaryOptions &opt)
    {
        out = TDayOutcome();
        anExcluded = {};
        aSpans.clear();
        slProblems.clear();
        const TDayLoadResult result = LoadDayMeasurement(fs, sMeter, sDate);
        if (!result.Ok()) {
            out.sLeftOut = IsoDateStr(DirNameToDate(sDate)) + QStringLiteral(": ") + result.sError;
            return;
        }
        day.Clear();
        if (opt.night == TNightMode::SameDate) {
            AddLoaded(opt, 0, kStatsSeconds - 1, 0);
        } else {
            // From the start of the date's day hours to the same hour of the
            // next date: that date's morning is the date's night.
            const int nMorning = day.Periods().nDay * 3600;
            AddLoaded(opt, nMorning, kStatsSeconds - 1, 0);
            const QString sNext = NextDayName(sDate);
            if (!sNext.isEmpty() && LoadDayMeasurement(fs, sMeter, sNext).Ok())
                AddLoaded(opt, 0, nMorning - 1, kStatsSeconds);
            else
                day.AddUncovered(nMorning);
        }
        out.fig = day.Figures();
        out.bCounted = true;
    }

private:
    // The seconds nFrom .. nTo of the day loaded in fs; its spans are the
    // summary date's from nShift on (the next date's morning: 86 400).
    void AddLoaded(const TSummaryOptions &opt, int nFrom, int nTo, int nShift)
    {
        if (!fs.HasProfile()) {
            day.AddUncovered(qint64(nTo) - nFrom + 1);
            return;
        }
        std::span<const uint8_t> ex;
        if (!opt.exclusion.IsNone()) {
            excl = DayExclusions(fs, opt.exclusion);
            ex = excl.abyReason;
            for (int s = nFrom; s <= nTo; ++s)
                ++anExcluded[excl.abyReason[size_t(s)]];
            for (const TExcludedSpan &span : excl.aSpans) {
                const int nA = std::max(span.nFrom, nFrom), nB = std::min(span.nTo, nTo + 1);
                if (nA < nB)
                    aSpans.push_back({ nA + nShift, nB + nShift, span.reason, span.sReason });
            }
            for (const QString &sProblem : excl.slProblems) {
                if (!slProblems.contains(sProblem))
                    slProblems.append(sProblem);
            }
        }
        day.AddDay(fs.aflLeq, fs.aflMax, ex, nFrom, nTo);
    }
    TDayExclusions excl;

    // The day folder name of the date after sDate (YYYYMMDD); empty when
    // sDate is no date.
    static QString NextDayName(const QString &sDate)
    {
        const QDate d = QDate::fromString(sDate, QStringLiteral("yyyyMMdd"));
        return d.isValid() ? d.addDays(1).toString(QStringLiteral("yyyyMMdd")) : QString();
    }
};

// The second lane: a thread with a measurement of its own that summarises
// the odd days (1, 3, 5, ...) while the calling thread does the even ones.
// It runs at most one day ahead of the summary and waits for the summary to
// take each day's outcome before it goes on, so the days are taken in order
// and a cancel leaves nothing of a later day behind.
class THelperLane
{
public:
    THelperLane(const QString &sBase, const QString &sMeter, const QStringList &slDates,
        const TSummaryOptions &opt)
        : m_pFs(std::make_unique<TFileSys630>([sBase] { return sBase; }))
        , m_lane(*m_pFs, opt.periods)
        , m_thread([this, sMeter, slDates, opt] { Run(sMeter, slDates, opt); })
    {
    }
    ~THelperLane()
    {
        m_bStop.store(true);
        m_semGo.release();
        m_thread.join();
    }
    // Waits for the day the lane summarised last; rethrows what it raised.
    TLane &Wait()
    {
        m_semDone.acquire();
        if (m_pError)
            std::rethrow_exception(m_pError);
        return m_lane;
    }
    // The outcome is taken: the lane goes on to its next day.
    void Next() { m_semGo.release(); }

private:
    void Run(const QString &sMeter, const QStringList &slDates, const TSummaryOptions &opt)
    {
        for (qsizetype i = 1; i < slDates.size(); i += 2) {
            try {
                m_lane.Summarise(sMeter, slDates[i], opt);
            } catch (...) {
                m_pError = std::current_exception();
            }
            m_semDone.release();
            if (m_pError)
                return;
            m_semGo.acquire();
            if (m_bStop.load())
                return;
        }
    }

    std::unique_ptr<TFileSys630> m_pFs;
    TLane m_lane;
    std::exception_ptr m_pError;
    std::atomic<bool> m_bStop { false };
    std::counting_semaphore<> m_semDone { 0 };
    std::counting_semaphore<> m_semGo { 0 };
    std::thread m_thread; // last: starts once everything above is made
};

} // namespace

TSummary SummariseDays(TFileSys630 &fs, const QString &sMeter, const QStringList &slDates,
    const TSummaryOptions &opt, IProgress *pProgress)
{
    TSummary summary;
    TLevelStats all(opt.periods);
    TLane lane(fs, opt.periods);
    const int nCount = int(slDates.size());
    // Loading a day costs about twice what its figures do, and the days are
    // independent: with two or more, a second thread takes every other day
    // (30 heavy days: 26 ms against 43 ms on one thread, bench_stats).
    std::optional<THelperLane> helper;
    if (nCount >= 2) {
        try {
            helper.emplace(fs.BaseDir(), sMeter, slDates, opt);
        } catch (const std::system_error &) {
            // No thread to be had: this one does every day.
        }
    }
    for (int i = 0; i < nCount; ++i) {
        const QString &sDate = slDates[i];
        if (pProgress) {
            if (pProgress->Cancelled()) {
                summary.bCancelled = true;
                break;
            }
            pProgress->Step(i, nCount, sDate);
        }
        const bool bHelper = helper && i % 2 != 0;
        TLane *pLane = &lane;
        if (bHelper)
            pLane = &helper->Wait();
        else
            lane.Summarise(sMeter, sDate, opt);
        if (pLane->out.bCounted) {
            summary.aDays.push_back({ sDate, pLane->out.fig, pLane->anExcluded, pLane->aSpans });
            AddExcludedSeconds(summary.anExcluded, pLane->anExcluded);
            for (const QString &sProblem : pLane->slProblems) {
                if (!summary.slProblems.contains(sProblem))
                    summary.slProblems.append(sProblem);
            }
            all.Merge(pLane->day);
        } else {
            summary.slLeftOut.append(pLane->out.sLeftOut);
        }
        if (bHelper)
            helper->Next();
    }
    helper.reset();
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
