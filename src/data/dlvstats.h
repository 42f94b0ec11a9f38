#pragma once
// Noise statistics of the loaded day and of whole periods of days: LAeq,
// Lday, Levening, Lnight, Lden, LAFmax, L10, L50, L90 and coverage, with the
// seconds the exclusion model (dlvexclusion.h) leaves out. Plain functions and one plain
// accumulator (Qt Core only); the day view's strip, the Summary window and
// dalvane-cli summary all print what these return.
//
// The seconds of a day are 0 .. 86399 (00:00:00 .. 23:59:59); the spare slot
// 86400 of the per-second arrays is never counted. A second counts when its
// LAeq has a value (not NaN, not -1.0) and DayExclusions leaves it in.

#include "dlvexclusion.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace dlv {

class IProgress;
class TFileSys630;

// The hours at which the day, the evening and the night begin: the day is
// [D, E), the evening [E, N), the night [N, 24) and [0, D) of the same date.
// Valid when 0 < D < E < N < 24.
struct TStatsPeriods
{
    int nDay = 7;
    int nEvening = 19;
    int nNight = 23;
    bool IsValid() const { return 0 < nDay && nDay < nEvening && nEvening < nNight && nNight < 24; }
    bool operator==(const TStatsPeriods &) const = default;
};
// "D,E,N": three whole hours in decimal digits; nothing unless valid.
std::optional<TStatsPeriods> ParsePeriods(QStringView sv);
// "7,19,23".
QString PeriodsText(const TStatsPeriods &periods);

// A range of seconds of the day, both ends included.
struct TSecondRange
{
    int nFrom = 0;
    int nTo = kStatsSeconds - 1;
    bool operator==(const TSecondRange &) const = default;
};
// The seconds a time-history chart at nRate shows while its time axis runs
// from flMin to flMax: those of the points round(flMin) .. round(flMax)
// (halves to even, the points the zoom fits the level axis to), clipped to
// the day's points.
TSecondRange ChartSeconds(double flMin, double flMax, int nRate);

// The figures of a set of counted seconds. Levels in dB; NaN where there is
// none (no counted second in that period; Lden unless all three periods have a
// level). Coverage in percent of the seconds looked at.
struct TStatsFigures
{
    double flCoverage = 0.0;
    double flLAeq, flLday, flLevening, flLnight, flLden, flLAFmax, flL10, flL50, flL90;
    qint64 nCounted = 0; // seconds counted
    qint64 nSpan = 0; // seconds looked at: the coverage's denominator
    TStatsFigures();
};

// Counted seconds of one day, of a range of one day, or of many days: a
// histogram of their LAeq per period (levels are whole steps of 1/320 dB, so
// ranks are exact and cost one pass over the histogram), the largest LAFmax
// and the number of seconds looked at. Figures() over many days treats every
// counted second alike: it is not an average of daily figures. A plain value
// (about 800 KB, allocated once): one per thread, reused by Clear().
class TLevelStats
{
public:
    // Periods that are not valid count as the default ones.
    explicit TLevelStats(const TStatsPeriods &periods = TStatsPeriods());
    ~TLevelStats();
    TLevelStats(const TLevelStats &) = delete;
    TLevelStats &operator=(const TLevelStats &) = delete;

    // Forgets every second; Reset also takes other periods.
    void Clear();
    void Reset(const TStatsPeriods &periods);
    const TStatsPeriods &Periods() const { return m_periods; }

    // Adds the seconds nFrom .. nTo (both included, clipped to 0 .. 86399) of
    // one day: aflLeq and aflMax are its per-second arrays (at least 86400
    // entries; shorter arrays count as no value beyond their end), abyExcluded
    // its TDayExclusions::abyReason (non-zero: left out; empty: nothing left
    // out). The seconds looked at
    // grow by the range's length, counted or not.
    void AddDay(std::span<const double> aflLeq, std::span<const double> aflMax,
        std::span<const uint8_t> abyExcluded, int nFrom = 0, int nTo = kStatsSeconds - 1);
    // A day without a time history: only its seconds, none counted.
    void AddUncovered(qint64 nSeconds);
    // Adds every second another accumulator of the same periods holds.
    void Merge(const TLevelStats &other);

    TStatsFigures Figures() const;

private:
    struct TPeriod;
    TPeriod &Period(int n);
    std::vector<TPeriod> m_aPeriod; // day, evening, night
    TStatsPeriods m_periods;
    double m_flLAFmax;
    qint64 m_nSpan = 0;
};

// Lden from the three period levels and hours: NaN unless all three are
// levels.
double LdenOf(double flLday, double flLevening, double flLnight, const TStatsPeriods &periods);

// The nearest rank of Ln among N values sorted ascending: the 1-based
// position ceil((100 - n) N / 100); 0 when N is 0.
qint64 LnRank(int nPercent, qint64 nCount);

// One line of the summary table: "date,coverage,laeq,lday,levening,lnight,
// lden,lafmax,l10,l50,l90" with "%.1f" numbers, a decimal point whatever the
// user's locale and an empty field where there is no level. sLabel is the
// first field (a date or "all").
QString SummaryHeaderLine();
QString SummaryLine(const QString &sLabel, const TStatsFigures &fig);

// The headings of the summary table's columns as people read them, with
// units: "Date", "Coverage %", "LAeq dB(A)", ... "L90 dB(A)", in the order
// of SummaryLine's fields.
QStringList SummaryColumnHeadings();

// The level axis of a bar chart of levels: from a whole 5 dB a little below
// the lowest level (at least 5 dB below it, never below 0 dB) to a whole 5 dB
// at least 3 dB above the highest, so differences of 1 to 3 dB between bars
// show. Levels that are no level are ignored; none at all gives 0 .. 100 dB.
struct TLevelAxis
{
    double flLower = 0.0;
    double flUpper = 100.0;
    bool operator==(const TLevelAxis &) const = default;
};
TLevelAxis BarLevelAxis(std::span<const double> afl);

// ---------------------------------------------------------------- many days

// Which night a date's figures count. SameDate: the night hours of the date
// itself, [0, D) and [N, 24), so a date holds its calendar day's seconds.
// Following: the night that follows the date, from N of the date to D of the
// next date, as nights are usually reported; a date then holds the seconds
// from D of the date to D of the next date, the next date's day folder giving
// the morning (no folder, or one that cannot be read: those seconds are looked
// at and none of them is counted).
enum class TNightMode { SameDate, Following };

// "same", "following" and back; nothing for any other text.
QString NightModeName(TNightMode night);
std::optional<TNightMode> ParseNightMode(QStringView sv);

// What a summary counts, and of which days.
struct TSummaryOptions
{
    TStatsPeriods periods;
    TExclusionChoice exclusion;
    TNightMode night = TNightMode::SameDate;
};

// One day of a summary: its folder name (YYYYMMDD) and figures, the seconds
// left out of them per reason (of the seconds the day's figures look at, so
// with the following night the next date's morning too) and those seconds as
// spans of the date ([nFrom, nTo) may run past 86 400 into the next date's
// morning).
struct TSummaryDay
{
    QString sDate;
    TStatsFigures fig;
    std::array<qint64, kExclusionReasons> anExcluded {};
    std::vector<TExcludedSpan> aSpans;
};

// Figures of each day and of all of them together; the days left out with
// their reasons ("YYYY-MM-DD: reason"), never counted in the all line.
struct TSummary
{
    std::vector<TSummaryDay> aDays;
    TStatsFigures figAll;
    std::array<qint64, kExclusionReasons> anExcluded {}; // of every day counted
    QStringList slProblems; // lines of the meter's marks or weather that were skipped
    QStringList slLeftOut;
    bool bCancelled = false;
};

// Loads each day of slDates (day folder names of sMeter, in the order given)
// into fs and summarises it: a day whose run headers cannot be read or whose
// loading raises an error is left out, a day without a time history counts
// its 86 400 seconds and none of them. With the following night each date
// also loads the next date's day for its morning (see TNightMode). Runs on
// the calling thread, which must own fs (any thread with a measurement of its
// own), and, for two days or more, on one thread of its own that summarises
// every other day into a measurement of its own on fs's data folder; it
// returns after that thread has ended. pProgress (may be null) gets a Step before each day, with
// the days done, their count and the day's folder name; once it says Cancelled no further day is
// loaded and the summary of the days done so far is returned with bCancelled. Shares no state.
TSummary SummariseDays(TFileSys630 &fs, const QString &sMeter, const QStringList &slDates,
    const TSummaryOptions &opt, IProgress *pProgress = nullptr);

// The summary as text: SummaryHeaderLine, one SummaryLine per day (dated
// YYYY-MM-DD), then the "all" line; lines end with "\n".
QString SummaryCsv(const TSummary &summary);

} // namespace dlv
