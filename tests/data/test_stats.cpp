// Noise statistics: each definition on small days of per-second levels, the
// events' seconds of a day loaded from meter files, and the summary lines.
#include "dlvdatafixture.h"
#include "dlvstats.h"
#include "dlvutils.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <random>

using namespace dlv;
using dlv::test::TDayFixture;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A day of per-second levels as the loader leaves it: every slot NaN but
// those set.
struct TDay
{
    std::vector<double> aflLeq = std::vector<double>(86401, kNaN);
    std::vector<double> aflMax = std::vector<double>(86401, kNaN);
    TDay &Set(int s, double flLeq, double flMax = kNaN)
    {
        aflLeq[size_t(s)] = flLeq;
        aflMax[size_t(s)] = flMax;
        return *this;
    }
    TDay &Fill(int nFrom, int nTo, double flLeq, double flMax = kNaN)
    {
        for (int s = nFrom; s <= nTo; ++s)
            Set(s, flLeq, flMax);
        return *this;
    }
};

TStatsFigures FiguresOf(const TDay &day, const TStatsPeriods &periods = TStatsPeriods(),
    std::span<const uint8_t> abyEx = {}, int nFrom = 0, int nTo = 86399)
{
    TLevelStats stats(periods);
    stats.AddDay(day.aflLeq, day.aflMax, abyEx, nFrom, nTo);
    return stats.Figures();
}

// "%.1f" as the summary writes it, empty for no level.
QString Text(double fl)
{
    return IsNoLevel(fl) ? QString() : FormatLevelPoint(fl);
}

} // namespace

// ---------------------------------------------------------------- periods

TEST(StatsPeriods, EachSecondFallsInItsPeriodAndTheNightJoinsBothEndsOfTheDate)
{
    // One second at each edge of the default periods; 86400 never counts.
    TDay day;
    day.Set(7200, 50)
        .Set(25199, 50) // 06:59:59
        .Set(25200, 60) // 07:00:00
        .Set(68399, 60)
        .Set(68400, 45) // 19:00:00
        .Set(82799, 45)
        .Set(82800, 40) // 23:00:00
        .Set(86399, 40)
        .Set(86400, 90); // 24:00:00, the spare slot
    struct
    {
        TStatsPeriods periods;
        const char *pDay, *pEvening, *pNight, *pLden;
    } aCase[] = {
        { { 7, 19, 23 }, "60.0", "45.0", "47.4", "58.5" },
        { { 6, 18, 22 }, "57.4", "57.1", "45.8", "58.3" },
        // No second in the day period: no Lday, so no Lden.
        { { 1, 2, 3 }, "", "50.0", "54.9", "" },
        { { 20, 22, 23 }, "", "45.0", "55.1", "" },
    };
    for (const auto &c : aCase) {
        SCOPED_TRACE(PeriodsText(c.periods).toStdString());
        const TStatsFigures fig = FiguresOf(day, c.periods);
        EXPECT_EQ(Text(fig.flLday), QLatin1String(c.pDay));
        EXPECT_EQ(Text(fig.flLevening), QLatin1String(c.pEvening));
        EXPECT_EQ(Text(fig.flLnight), QLatin1String(c.pNight));
        EXPECT_EQ(Text(fig.flLden), QLatin1String(c.pLden));
        EXPECT_EQ(Text(fig.flLAeq), QLatin1String("54.6"));
        EXPECT_EQ(fig.nCounted, 8);
    }
}

TEST(StatsPeriods, LdenWeighsTheEveningAndTheNightByTheirHours)
{
    struct
    {
        double flD, flE, flN;
        TStatsPeriods periods;
        double flLden;
    } aCase[] = {
        // 10 log10((12 * 10^6 + 4 * 10^6.5 + 8 * 10^7) / 24)
        { 60, 60, 60, { 7, 19, 23 }, 66.3952 },
        { 55, 48, 42, { 7, 19, 23 }, 53.8774 },
        { 55, 48, 42, { 6, 20, 22 }, 54.0470 },
    };
    for (const auto &c : aCase)
        EXPECT_NEAR(LdenOf(c.flD, c.flE, c.flN, c.periods), c.flLden, 5e-5);
    EXPECT_TRUE(std::isnan(LdenOf(kNaN, 50, 50, TStatsPeriods())));
    EXPECT_TRUE(std::isnan(LdenOf(50, -1.0, 50, TStatsPeriods())));
}

TEST(StatsPeriods, ParsesThreeIncreasingWholeHoursStrictlyInsideTheDay)
{
    struct
    {
        const char *p;
        bool bOk;
        TStatsPeriods periods;
    } aCase[] = {
        { "7,19,23", true, { 7, 19, 23 } },
        { "1,2,23", true, { 1, 2, 23 } },
        { "06,18,22", true, { 6, 18, 22 } },
        { "0,19,23", false, {} },
        { "7,19,24", false, {} },
        { "7,7,23", false, {} },
        { "19,7,23", false, {} },
        { "7,19", false, {} },
        { "7,19,23,24", false, {} },
        { "7.5,19,23", false, {} },
        { "7, 19,23", false, {} },
        { "+7,19,23", false, {} },
        { "-1,19,23", false, {} },
        { "a,b,c", false, {} },
        { "", false, {} },
        { "7,,23", false, {} },
    };
    for (const auto &c : aCase) {
        SCOPED_TRACE(c.p);
        const auto periods = ParsePeriods(QString::fromLatin1(c.p));
        ASSERT_EQ(periods.has_value(), c.bOk);
        if (c.bOk) {
            EXPECT_EQ(*periods, c.periods);
        }
    }
}

// ---------------------------------------------------------------- levels

TEST(StatsLevels, GapsAndMinusOneAreNotCountedAndCoverageCountsTheRest)
{
    struct
    {
        const char *pName;
        TDay day;
        const char *pCoverage, *pLAeq, *pLAFmax;
    } aCase[] = {
        { "empty day", TDay(), "0.0", "", "" },
        { "only -1", TDay().Fill(0, 99, -1.0, 80), "0.0", "", "" },
        // 60 and 70 dB: 10 log10((10^6 + 10^7) / 2); LAFmax of -1 or NaN beside
        // a level is ignored, and a second without LAeq brings no LAFmax.
        { "two levels", TDay().Set(10, 60, -1.0).Set(11, 70, kNaN).Set(12, -1.0, 99), "0.0", "67.4",
            "" },
        { "max of counted", TDay().Set(10, 60, 65).Set(11, 70, 71.5).Set(12, kNaN, 99), "0.0",
            "67.4", "71.5" },
        { "half the day", TDay().Fill(0, 43199, 50, 51), "50.0", "50.0", "51.0" },
        { "whole day", TDay().Fill(0, 86399, 40.25, 41), "100.0", "40.3", "41.0" },
        // A level of 0.0 dB is a value.
        { "zero level", TDay().Fill(0, 8639, 0.0, 0.0), "10.0", "0.0", "0.0" },
    };
    for (const auto &c : aCase) {
        SCOPED_TRACE(c.pName);
        const TStatsFigures fig = FiguresOf(c.day);
        EXPECT_EQ(Text(fig.flCoverage), QLatin1String(c.pCoverage));
        EXPECT_EQ(Text(fig.flLAeq), QLatin1String(c.pLAeq));
        EXPECT_EQ(Text(fig.flLAFmax), QLatin1String(c.pLAFmax));
    }
}

TEST(StatsLevels, OneRepeatedLevelStaysExactlyThatLevel)
{
    // 40.25 dB is a tie for "%.1f": the mean must not drift below it.
    for (const double fl : { 40.25, 60.75, 204.796875, 0.003125 }) {
        const TStatsFigures fig = FiguresOf(TDay().Fill(0, 86399, fl));
        EXPECT_EQ(fig.flLAeq, fl);
        EXPECT_EQ(fig.flLday, fl);
        EXPECT_EQ(fig.flL50, fl);
    }
}

TEST(StatsLevels, RangeOfADayCountsOnlyItsSecondsAndItsLength)
{
    TDay day;
    day.Fill(3600, 3659, 50, 55).Fill(3660, 3719, 70, 90);
    struct
    {
        int nFrom, nTo;
        const char *pCoverage, *pLAeq, *pLAFmax;
        qint64 nSpan;
    } aCase[] = {
        { 3600, 3659, "100.0", "50.0", "55.0", 60 },
        { 3600, 3719, "100.0", "67.0", "90.0", 120 },
        { 3540, 3659, "50.0", "50.0", "55.0", 120 },
        { 86000, 90000, "0.0", "", "", 400 }, // clipped to the day
        { -100, -1, "0.0", "", "", 0 },
    };
    for (const auto &c : aCase) {
        SCOPED_TRACE(c.nFrom);
        const TStatsFigures fig = FiguresOf(day, TStatsPeriods(), {}, c.nFrom, c.nTo);
        EXPECT_EQ(fig.nSpan, c.nSpan);
        EXPECT_EQ(Text(fig.flCoverage), QLatin1String(c.pCoverage));
        EXPECT_EQ(Text(fig.flLAeq), QLatin1String(c.pLAeq));
        EXPECT_EQ(Text(fig.flLAFmax), QLatin1String(c.pLAFmax));
    }
}

TEST(StatsLevels, ManyDaysCountEverySecondTogetherNotTheDailyFigures)
{
    TDay day1, day2, day3;
    day1.Set(43200, 80, 81); // one loud second
    day2.Fill(0, 99, 40, 45); // a hundred quiet ones, at night
    TLevelStats all, one;
    one.AddDay(day1.aflLeq, day1.aflMax, {});
    all.Merge(one);
    one.Clear();
    one.AddDay(day2.aflLeq, day2.aflMax, {});
    all.Merge(one);
    one.Clear();
    one.AddUncovered(86400); // a day without time history
    all.Merge(one);
    const TStatsFigures fig = all.Figures();
    EXPECT_EQ(fig.nCounted, 101);
    EXPECT_EQ(fig.nSpan, 3 * 86400);
    // 10 log10((10^8 + 100 * 10^4) / 101), not the mean of 80 and 40.
    EXPECT_EQ(Text(fig.flLAeq), QLatin1String("60.0"));
    EXPECT_EQ(Text(fig.flLday), QLatin1String("80.0"));
    EXPECT_EQ(Text(fig.flLnight), QLatin1String("40.0"));
    EXPECT_EQ(Text(fig.flLevening), QString());
    EXPECT_EQ(Text(fig.flLAFmax), QLatin1String("81.0"));
    EXPECT_EQ(Text(fig.flL10), QLatin1String("40.0"));
    EXPECT_EQ(Text(fig.flCoverage), QLatin1String("0.0"));
    // Clear forgets everything, and the accumulator is reused.
    all.Clear();
    all.AddDay(day3.aflLeq, day3.aflMax, {});
    EXPECT_EQ(all.Figures().nCounted, 0);
    EXPECT_EQ(all.Figures().nSpan, 86400);
}

// ---------------------------------------------------------------- ranks

TEST(StatsRanks, NearestRankAtSmallCounts)
{
    // N distinct levels 31, 32, ... dB placed in descending order over the
    // seconds; Ln = v[ceil((100 - n) N / 100) - 1] of them sorted ascending.
    struct
    {
        int nCount;
        double flL10, flL50, flL90;
    } aCase[] = {
        { 1, 31, 31, 31 },
        { 2, 32, 31, 31 },
        { 9, 39, 35, 31 },
        { 10, 39, 35, 31 },
        { 11, 40, 36, 32 },
        { 20, 48, 40, 32 },
    };
    // The same on the 1/320 dB grid, off it, and the two interleaved.
    for (const double flOffset : { 0.0, 1e-4 }) {
        for (const auto &c : aCase) {
            SCOPED_TRACE(testing::Message() << "N=" << c.nCount << " offset " << flOffset);
            TDay day;
            for (int i = 0; i < c.nCount; ++i)
                day.Set(30000 + i * 7, 30.0 + c.nCount - i + flOffset);
            const TStatsFigures fig = FiguresOf(day);
            EXPECT_EQ(fig.flL10, c.flL10 + flOffset);
            EXPECT_EQ(fig.flL50, c.flL50 + flOffset);
            EXPECT_EQ(fig.flL90, c.flL90 + flOffset);
        }
    }
    struct
    {
        int nPercent;
        qint64 nCount, nRank;
    } aRank[] = { { 10, 0, 0 }, { 10, 1, 1 }, { 90, 1, 1 }, { 10, 9, 9 }, { 50, 9, 5 },
        { 90, 9, 1 }, { 10, 10, 9 }, { 50, 10, 5 }, { 90, 10, 1 }, { 10, 11, 10 }, { 50, 11, 6 },
        { 90, 11, 2 }, { 10, 31536000, 28382400 } };
    for (const auto &r : aRank)
        EXPECT_EQ(LnRank(r.nPercent, r.nCount), r.nRank) << r.nPercent << " of " << r.nCount;
}

TEST(StatsRanks, HistogramRanksEqualASortOfAWholeDayOnAndOffTheGrid)
{
    // Every second of a day across all three periods, with gaps, some levels
    // off the 1/320 dB grid; the ranks must be the sorted values themselves.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> word(9000, 30000);
    std::uniform_int_distribution<int> pick(0, 19);
    TDay day;
    std::vector<double> aflAll;
    for (int s = 0; s < 86400; ++s) {
        const int n = pick(rng);
        if (n == 0)
            continue; // a gap
        double fl = word(rng) / 320.0;
        if (n == 1)
            fl += 1e-5; // off the grid
        day.Set(s, fl);
        aflAll.push_back(fl);
    }
    std::sort(aflAll.begin(), aflAll.end());
    const qint64 nN = qint64(aflAll.size());
    const TStatsFigures fig = FiguresOf(day, { 5, 17, 21 });
    ASSERT_EQ(fig.nCounted, nN);
    EXPECT_EQ(fig.flL10, aflAll[size_t(LnRank(10, nN) - 1)]);
    EXPECT_EQ(fig.flL50, aflAll[size_t(LnRank(50, nN) - 1)]);
    EXPECT_EQ(fig.flL90, aflAll[size_t(LnRank(90, nN) - 1)]);
    // The energy mean agrees with a plain sum over the values.
    double flSum = 0;
    for (const double fl : aflAll)
        flSum += std::pow(10.0, fl / 10.0);
    EXPECT_NEAR(fig.flLAeq, 10 * std::log10(flSum / double(nN)), 1e-9);
}

// ---------------------------------------------------------------- exclusions

TEST(StatsExclusion, LeavesOutTheSecondsOfTheChosenEvents)
{
    TDay day;
    day.Fill(0, 9, 70, 75) // under an event that began before midnight
        .Fill(10, 19, 40, 45)
        .Fill(36000, 36019, 50, 55)
        .Fill(36005, 36009, 80, 85) // two overlapping events
        .Fill(86398, 86399, 60, 65);
    const std::vector<TEventSeconds> aevt = {
        { 36005, 36007, true, true }, { 36006, 36009, true, false }, // not reported
        { 0, 9, true, true }, { 36012, 36012, false, false }, // a voice note: never left out
        { 86399, 86400, true, true }, // runs into the spare slot
        { -20, -10, true, true }, // wholly outside the day
    };
    struct
    {
        const char *pList;
        qint64 nCounted;
        const char *pLAeq, *pLAFmax;
    } aCase[] = {
        { "none", 42, "71.6", "85.0" },
        { "events", 26, "50.0", "65.0" },
        { "reported", 28, "68.6", "85.0" },
        { "events,reported", 26, "50.0", "65.0" },
    };
    for (const auto &c : aCase) {
        SCOPED_TRACE(c.pList);
        const TDayExclusions ex = DayExclusionsOf(
            aevt, {}, {}, QDate(2016, 3, 15), *ParseExclusionList(QString::fromLatin1(c.pList)));
        const TStatsFigures fig = FiguresOf(day, TStatsPeriods(), ex.abyReason);
        EXPECT_EQ(fig.nCounted, c.nCounted);
        EXPECT_EQ(fig.nSpan, 86400);
        EXPECT_EQ(Text(fig.flLAeq), QLatin1String(c.pLAeq));
        EXPECT_EQ(Text(fig.flLAFmax), QLatin1String(c.pLAFmax));
    }
}

TEST(StatsExclusion, NamesParseBackAndNothingElseDoes)
{
    for (const char *p : { "none", "events", "reported", "marked", "weather", "events,marked",
             "reported,marked,weather", "events,marked,weather" })
        EXPECT_EQ(
            ExclusionListText(*ParseExclusionList(QString::fromLatin1(p))), QString::fromLatin1(p));
    // "events" takes in the reported ones; spaces and repeats are allowed.
    EXPECT_EQ(ExclusionListText(*ParseExclusionList(u" reported , events,events")),
        QStringLiteral("events"));
    for (const char *p : { "", "Events", "all", "event", "none,events", "events,", ",", "rain" })
        EXPECT_FALSE(ParseExclusionList(QString::fromLatin1(p)).has_value()) << p;
    // The thresholds come from the choice the list is read over.
    TExclusionChoice base;
    base.flWindAbove = 7.5;
    EXPECT_EQ(ParseExclusionList(u"weather", base)->flWindAbove, 7.5);
}

TEST(StatsExclusion, EventSecondsAreTheSecondsOfEachEventsOwnLevel)
{
    // A voice note, an event whose lead time reaches back before midnight and
    // two overlapping events, loaded from the meter's files.
    TDayFixture fx;
    fx.WriteRun(1, TDayFixture::At(0, 0, 1));
    WriteToneWav(fx.Path(QStringLiteral("R001NOTE.WAV")), 0.1, 440);
    std::vector<TPrfRecord> aPrf;
    for (int s = 0; s < 36100; ++s)
        aPrf.push_back(PrfAt(s, 40 + (s * 37 % 23), 70 + (s % 5)));
    WritePrfFile(fx.Path(QStringLiteral("R001.PRF")), aPrf, false);
    WriteEvtFile(fx.Path(QStringLiteral("R001.EVT")), 5,
        { EvtAt(2, 4, 1), EvtAt(36005, 10, 2), EvtAt(36010, 20, 3) });
    ASSERT_TRUE(fx.LoadDay());
    fx.fs->aevt[3].bReport = false;
    const std::vector<TEventSeconds> aevt = EventSecondsOf(*fx.fs);
    ASSERT_EQ(aevt.size(), 4u);
    EXPECT_FALSE(aevt[0].bEvent); // the voice note, at 00:00:01
    EXPECT_EQ(aevt[0].nFirst, 1);
    EXPECT_EQ(aevt[0].nLast, 1);
    struct
    {
        int nFirst, nLast;
        bool bReport;
    } aWant[] = { { 0, 6, true }, { 36000, 36015, true }, { 36005, 36030, false } };
    for (size_t i = 1; i < aevt.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(aevt[i].bEvent);
        EXPECT_EQ(aevt[i].nFirst, aWant[i - 1].nFirst);
        EXPECT_EQ(aevt[i].nLast, aWant[i - 1].nLast);
        EXPECT_EQ(aevt[i].bReport, aWant[i - 1].bReport);
        // The event list's own level is the energy mean of exactly these
        // seconds.
        TLevelStats stats;
        stats.AddDay(fx.fs->aflLeq, fx.fs->aflMax, {}, aevt[i].nFirst, aevt[i].nLast);
        const TStatsFigures fig = stats.Figures();
        EXPECT_EQ(FormatLevel(fig.flLAeq), FormatLevel(fx.fs->aevt[i].flLAeq));
        EXPECT_EQ(fig.flLAFmax, fx.fs->aevt[i].flLAFMax);
    }
    // Excluding the events leaves the day's other seconds, once each.
    TLevelStats stats;
    stats.AddDay(fx.fs->aflLeq, fx.fs->aflMax,
        DayExclusions(*fx.fs, *ParseExclusionList(u"events")).abyReason);
    EXPECT_EQ(stats.Figures().nCounted, 36100 - 7 - 31);
    stats.Clear();
    stats.AddDay(fx.fs->aflLeq, fx.fs->aflMax,
        DayExclusions(*fx.fs, *ParseExclusionList(u"reported")).abyReason);
    EXPECT_EQ(stats.Figures().nCounted, 36100 - 7 - 16);
}

TEST(StatsLevels, ChartSecondsAreThoseOfTheZoomedPoints)
{
    struct
    {
        double flMin, flMax;
        int nRate;
        TSecondRange rg;
    } aCase[] = {
        { 100.2, 130.4, 300, { 30000, 39299 } },
        { 100.5, 130.5, 300, { 30000, 39299 } }, // halves to even: 100 and 130
        { 101.5, 131.5, 300, { 30600, 39899 } }, // 102 and 132
        { -5.0, 3.0, 3600, { 0, 14399 } },
        { 20.0, 99.0, 3600, { 72000, 86399 } },
        { 43200.0, 43259.0, 1, { 43200, 43259 } },
        { 7.0, 7.0, 900, { 6300, 7199 } },
        { 9.0, 8.0, 900, { 8100, 8999 } },
    };
    for (const auto &c : aCase) {
        SCOPED_TRACE(c.flMin);
        EXPECT_EQ(ChartSeconds(c.flMin, c.flMax, c.nRate), c.rg);
    }
}

// ---------------------------------------------------------------- lines

TEST(StatsLines, NumbersWithAPointAndEmptyFieldsWhereThereIsNoLevel)
{
    EXPECT_EQ(SummaryHeaderLine(),
        QLatin1String("date,coverage,laeq,lday,levening,lnight,lden,lafmax,l10,l50,l90"));
    EXPECT_EQ(
        SummaryLine(QStringLiteral("all"), TStatsFigures()), QLatin1String("all,0.0,,,,,,,,,"));
    TDay day;
    day.Fill(25200, 25200 + 863, 60.25, 70.75); // 864 s: 1.0 % of the day
    EXPECT_EQ(SummaryLine(QStringLiteral("2016-03-15"), FiguresOf(day)),
        QLatin1String("2016-03-15,1.0,60.3,60.3,,,,70.8,60.3,60.3,60.3"));
}

TEST(StatsExclusion, NightModesParseBackAndNothingElseDoes)
{
    for (const TNightMode night : { TNightMode::SameDate, TNightMode::Following })
        EXPECT_EQ(ParseNightMode(NightModeName(night)), night);
    EXPECT_EQ(NightModeName(TNightMode::SameDate), "same");
    EXPECT_EQ(NightModeName(TNightMode::Following), "following");
    for (const char *p : { "", "Following", "next", "same " })
        EXPECT_FALSE(ParseNightMode(QString::fromLatin1(p))) << p;
}

// The level axis of the Summary's bars starts a little below the lowest bar,
// so days 1 to 3 dB apart look different, and never below 0 dB.
TEST(StatsLines, BarLevelAxisStartsALittleBelowTheLowestLevel)
{
    const double NaN = std::nan("");
    const struct
    {
        const char *pName;
        std::vector<double> afl;
        TLevelAxis axis;
    } aCases[] = {
        { "close levels", { 52.3, 54.1, 55.0 }, { 45.0, 60.0 } },
        { "a whole 5 dB low", { 50.0, 51.0 }, { 45.0, 55.0 } },
        { "just above a 5 dB step", { 50.1, 56.9 }, { 45.0, 60.0 } },
        { "the top clears the highest by 3 dB", { 57.1, 40.0 }, { 35.0, 65.0 } },
        { "no level is ignored", { NaN, 61.2, -1.0, 60.0 }, { 55.0, 65.0 } },
        { "quiet levels stop at 0 dB", { 3.0, 8.0 }, { 0.0, 15.0 } },
        { "one level", { 70.0 }, { 65.0, 75.0 } },
        { "no level at all", { NaN, -1.0 }, { 0.0, 100.0 } },
        { "nothing", {}, { 0.0, 100.0 } },
    };
    for (const auto &c : aCases) {
        const TLevelAxis axis = BarLevelAxis(c.afl);
        EXPECT_EQ(axis, c.axis) << c.pName << ": " << axis.flLower << " .. " << axis.flUpper;
        for (const double fl : c.afl) {
            if (!IsNoLevel(fl)) {
                EXPECT_LE(axis.flLower, std::max(0.0, fl - 5.0)) << c.pName;
                EXPECT_GE(axis.flUpper, fl + 3.0) << c.pName;
            }
        }
    }
}
