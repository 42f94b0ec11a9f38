// The period tables, the background sound level and the BS 4142 rating level
// over constructed days, against figures computed here directly or by hand.
#include "dlvassess.h"
#include "dlvsound.h"
#include "dlvsurvey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace dlv {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const QDate kDate(2016, 3, 15);

// A read day whose second s has the LAeq fnLevel(s) (NaN: not counted) and an
// LAFmax 5 dB above it.
TSurveyDay MakeDay(const QDate &d, const std::function<double(int)> &fnLevel)
{
    TSurveyDay day;
    day.date = d;
    day.bRead = true;
    day.aflLeq.resize(kStatsSeconds);
    day.aflMax.resize(kStatsSeconds);
    for (int s = 0; s < kStatsSeconds; ++s) {
        day.aflLeq[size_t(s)] = fnLevel(s);
        day.aflMax[size_t(s)] = fnLevel(s) + 5.0;
    }
    return day;
}

TSurveyData MakeData(std::vector<TSurveyDay> aDays)
{
    TSurveyData data;
    data.dFrom = aDays.front().date;
    data.dTo = aDays.back().date;
    data.aDays = std::move(aDays);
    return data;
}

TSurveyTime At(int nHour, int nMinute, const QDate &d = kDate)
{
    return SurveyTimeOf(d, nHour * 3600 + nMinute * 60);
}

TSurveySpan Span(int h1, int m1, int h2, int m2)
{
    TSurveySpan s { At(h1, m1), At(h2, m2) };
    if (s.tTo <= s.tFrom)
        s.tTo = At(h2, m2, kDate.addDays(1));
    return s;
}

double Tenth(double fl)
{
    return std::round(fl * 10.0) / 10.0;
}

// ------------------------------------------------------------ period tables

// Levels of the 1/320 dB grid that vary second by second, with a gap of
// unmeasured seconds from 10:07 to 10:20.
double VaryingLevel(int s)
{
    if (s >= 10 * 3600 + 7 * 60 && s < 10 * 3600 + 20 * 60)
        return kNaN;
    return 40.0 + double((s * 7919) % 6400) / 320.0;
}

TEST(PeriodTable, RowsMatchADirectComputation)
{
    TSurveyDay day = MakeDay(kDate, VaryingLevel);
    day.aEvents = { { 10 * 3600 + 5 * 60, {}, 60.0 }, { 10 * 3600 + 14 * 60 + 59, {}, 60.0 },
        { 10 * 3600 + 15 * 60, {}, 60.0 } };
    for (const int nMinutes : { 1, 5, 15, 60 }) {
        SCOPED_TRACE(nMinutes);
        std::vector<TPeriodRow> aRows;
        AppendDayRows(day, nMinutes, aRows);
        ASSERT_EQ(aRows.size(), size_t(1440 / nMinutes));
        for (const TPeriodRow &row : aRows) {
            const int nFrom = SurveySecondOf(row.tStart);
            ASSERT_EQ(nFrom % (nMinutes * 60), 0);
            std::vector<double> afl;
            double flSum = 0.0, flMax = -1e9;
            for (int s = nFrom; s < nFrom + nMinutes * 60; ++s) {
                if (std::isnan(day.aflLeq[size_t(s)]))
                    continue;
                afl.push_back(day.aflLeq[size_t(s)]);
                flSum += std::pow(10.0, day.aflLeq[size_t(s)] / 10.0);
                flMax = std::max(flMax, day.aflMax[size_t(s)]);
            }
            int nEvents = 0;
            for (const TSurveyEvent &e : day.aEvents)
                nEvents += e.nStart >= nFrom && e.nStart < nFrom + nMinutes * 60 ? 1 : 0;
            EXPECT_EQ(row.nEvents, nEvents);
            EXPECT_DOUBLE_EQ(row.flCoverage, 100.0 * double(afl.size()) / (nMinutes * 60));
            if (afl.empty()) {
                EXPECT_TRUE(std::isnan(row.flLAeq));
                EXPECT_TRUE(std::isnan(row.flL90));
                continue;
            }
            std::sort(afl.begin(), afl.end());
            // Nearest rank: L90 is the value at position ceil(0.10 N) in
            // ascending order, L50 at ceil(0.50 N), L10 at ceil(0.90 N).
            const auto rank = [&](double p) {
                return afl[size_t(std::ceil(p * double(afl.size()) - 1e-9)) - 1];
            };
            EXPECT_NEAR(row.flLAeq, 10.0 * std::log10(flSum / double(afl.size())), 1e-9);
            EXPECT_EQ(row.flLAFmax, flMax);
            EXPECT_EQ(row.flL90, rank(0.10));
            EXPECT_EQ(row.flL50, rank(0.50));
            EXPECT_EQ(row.flL10, rank(0.90));
        }
    }
}

TEST(PeriodTable, ADayWithoutLevelsGivesRowsOfNoCoverage)
{
    TSurveyDay day;
    day.date = kDate;
    day.bMissing = true;
    std::vector<TPeriodRow> aRows;
    AppendDayRows(day, 60, aRows);
    ASSERT_EQ(aRows.size(), 24u);
    EXPECT_EQ(PeriodLine(aRows[7]), QStringLiteral("2016-03-15 07:00,0.0,,,,,,0"));
}

TEST(PeriodTable, LinesAreThoseOfTheTable)
{
    TSurveyDay day = MakeDay(kDate, [](int s) { return s < 450 ? 50.0 : kNaN; });
    day.aEvents = { { 10, {}, 60.0 } };
    const TPeriodTable table = PeriodTableOf(MakeData({ day }), 15);
    const QStringList sl = PeriodCsv(table).split(QLatin1Char('\n'));
    ASSERT_EQ(sl.size(), 96 + 2); // the header, 96 rows, the empty end
    EXPECT_EQ(sl[0], QStringLiteral("start,coverage,laeq,lafmax,l10,l50,l90,events"));
    EXPECT_EQ(sl[1], QStringLiteral("2016-03-15 00:00,50.0,50.0,55.0,50.0,50.0,50.0,1"));
    EXPECT_EQ(sl[96], QStringLiteral("2016-03-15 23:45,0.0,,,,,,0"));
}

TEST(PeriodTable, ChartOfTwoDaysSideBySide)
{
    TSurveyDay day2;
    day2.date = kDate.addDays(1);
    day2.bMissing = true;
    const TPeriodTable table = PeriodTableOf(
        MakeData({ MakeDay(kDate, [](int s) { return 40.0 + s / 3600; }), day2 }), 60);
    const TPeriodChart chart = PeriodChartOf(table, kDate, 2);
    ASSERT_EQ(chart.aflX.size(), 48u);
    EXPECT_EQ(chart.aflX[0], 0.5);
    EXPECT_EQ(chart.aflX[25], 25.5);
    EXPECT_EQ(chart.aflLAeq[10], 50.0);
    EXPECT_TRUE(std::isnan(chart.aflL90[30])); // the missing day breaks the line
    EXPECT_EQ(chart.flHours, 48.0);
    EXPECT_EQ(chart.aNights,
        (std::vector<std::pair<double, double>> { { 0, 7 }, { 23, 31 }, { 47, 48 } }));
}

// ------------------------------------------------------------------- times

TEST(SurveyTimes, ReadAndWritten)
{
    struct
    {
        const char *pText;
        bool bOk;
    } const aCase[] = { { "2016-03-15T07:30", true }, { "2016-03-15T23:59", true },
        { "2016-03-15T24:00", false }, { "2016-02-30T07:30", false }, { "2016-03-15 07:30", false },
        { "2016-03-15T7:30", false }, { "2016-03-15T07:30:00", false }, { "", false } };
    for (const auto &c : aCase) {
        SCOPED_TRACE(c.pText);
        const auto t = ParseSurveyTime(QString::fromLatin1(c.pText));
        ASSERT_EQ(t.has_value(), c.bOk);
        if (t) {
            EXPECT_EQ(SurveyTimeText(*t), QString::fromLatin1(c.pText));
        }
    }
    QString sWhy;
    EXPECT_FALSE(ParseSpan(u"2016-03-15T08:00/2016-03-15T08:00", &sWhy));
    EXPECT_TRUE(sWhy.contains(QStringLiteral("FROM is not before TO"))) << sWhy.toStdString();
    EXPECT_FALSE(
        ParseSpanList(u"2016-03-15T08:00/2016-03-15T09:00,2016-03-15T10/2016-03-15T11:00", &sWhy));
    EXPECT_TRUE(sWhy.contains(QStringLiteral("'2016-03-15T10' is not a time")))
        << sWhy.toStdString();
    const auto a
        = ParseSpanList(u"2016-03-15T08:00/2016-03-15T09:00,2016-03-15T23:00/2016-03-16T01:00");
    ASSERT_TRUE(a);
    ASSERT_EQ(a->size(), 2u);
    EXPECT_EQ(SpanText((*a)[1]), QStringLiteral("2016-03-15T23:00/2016-03-16T01:00"));
}

// ---------------------------------------------------- reference intervals

TEST(ReferenceIntervals, AnHourByDayAndAQuarterByNight)
{
    struct
    {
        TSurveySpan span;
        std::vector<QString> aExpected; // FROM/TO of each Tr
    } const aCase[] = {
        // 21:30 is no whole hour: the day Tr is 22:00-23:00, then quarters.
        { Span(21, 30, 0, 10),
            { "2016-03-15T22:00/2016-03-15T23:00", "2016-03-15T23:00/2016-03-15T23:15",
                "2016-03-15T23:15/2016-03-15T23:30", "2016-03-15T23:30/2016-03-15T23:45",
                "2016-03-15T23:45/2016-03-16T00:00" } },
        // Night to morning: the last quarter 06:45, then whole hours.
        { Span(6, 40, 9, 30),
            { "2016-03-15T06:45/2016-03-15T07:00", "2016-03-15T07:00/2016-03-15T08:00",
                "2016-03-15T08:00/2016-03-15T09:00" } },
        // Less than an hour by day: none.
        { Span(10, 0, 10, 59), {} },
    };
    for (const auto &c : aCase) {
        SCOPED_TRACE(SpanText(c.span).toStdString());
        const auto aTr = ReferenceIntervals({ c.span });
        std::vector<QString> aText;
        for (const TSurveySpan &s : aTr)
            aText.push_back(SpanText(s));
        EXPECT_EQ(aText, c.aExpected);
    }
}

TEST(Assessment, ANightTrIs15MinutesAndADayTrAnHour)
{
    const TSurveyData data = MakeData({ MakeDay(kDate, [](int) { return 50.0; }),
        MakeDay(kDate.addDays(1), [](int) { return 50.0; }) });
    TAssessInput in;
    in.aSpecific = { Span(22, 0, 23, 15) };
    const TAssessment a = Assess(data, in);
    ASSERT_EQ(a.aRows.size(), 2u);
    EXPECT_EQ(a.aRows[0].Minutes(), 60);
    EXPECT_EQ(a.aRows[0].part, TDayPart::Day);
    EXPECT_EQ(a.aRows[1].Minutes(), 15);
    EXPECT_EQ(a.aRows[1].part, TDayPart::Night);
}

// ------------------------------------------------------------- background

TEST(Background, WholeDecibelsHalfUpAndTheLowerModeOnATie)
{
    struct
    {
        std::vector<double> afl;
        std::vector<std::pair<int, int>> aHistogram;
        std::optional<int> nMode;
    } const aCase[] = {
        { { 40.0, 42.0, 40.2, 41.6 }, { { 40, 2 }, { 42, 2 } }, 40 },
        { { 40.5, 40.49, 39.5 }, { { 40, 2 }, { 41, 1 } }, 40 },
        { { 45.0, 38.0, 38.0, 45.0, 45.0 }, { { 38, 2 }, { 45, 3 } }, 45 },
        { {}, {}, std::nullopt },
    };
    for (const auto &c : aCase) {
        const auto aHist = WholeDbHistogram(c.afl);
        EXPECT_EQ(aHist, c.aHistogram);
        EXPECT_EQ(HistogramMode(aHist), c.nMode);
    }
}

TEST(Background, LA90OfWholeIntervalsThatMeetTheMinimumCoverage)
{
    // 14:00-15:00: four quarters whose L90 is 40, 42, 40 and 42 dB (a tie:
    // 40 proposed); 15:00-15:15 measured for 40 % only: left out; 22:45 to
    // 23:15 splits into a day and a night quarter.
    const auto fnLevel = [](int s) {
        const int nQuarter = s / 900;
        if (s >= 14 * 3600 && s < 15 * 3600)
            return nQuarter % 2 == 0 ? 40.0 : 42.0;
        if (s >= 15 * 3600 && s < 15 * 3600 + 900)
            return s % 900 < 360 ? 30.0 : kNaN;
        return s % 10 == 0 ? 60.0 : 35.0;
    };
    const TSurveyData data = MakeData({ MakeDay(kDate, fnLevel) });
    const TBackgroundPair bg
        = BackgroundOf(data, { Span(14, 0, 15, 15), Span(22, 40, 23, 15) }, 50.0);
    ASSERT_EQ(bg.day.aIntervals.size(), 5u); // 14:00 .. 14:45 and 22:45
    EXPECT_EQ(
        bg.day.aHistogram, (std::vector<std::pair<int, int>> { { 35, 1 }, { 40, 2 }, { 42, 2 } }));
    EXPECT_EQ(bg.day.nMode, 40);
    EXPECT_EQ(bg.day.Level(), 40.0);
    EXPECT_EQ(bg.day.SourceName(), QStringLiteral("mode"));
    ASSERT_EQ(bg.night.aIntervals.size(), 1u);
    EXPECT_EQ(bg.night.aIntervals[0].tStart, At(23, 0));
    // At 40 % a minimum of 40 % takes the 15:00 quarter too.
    EXPECT_EQ(BackgroundOf(data, { Span(15, 0, 15, 15) }, 40.0).day.aIntervals.size(), 1u);
}

// ----------------------------------------------------------------- rating

// Ambient 52.0 dB 10:00-11:00, residual 45.0 dB 12:00-13:00, a background of
// 40 dB 14:00-16:00.
TSurveyData WorkedExampleDay()
{
    return MakeData({ MakeDay(kDate, [](int s) {
        if (s >= 10 * 3600 && s < 11 * 3600)
            return 52.0;
        if (s >= 12 * 3600 && s < 13 * 3600)
            return 45.0;
        return 40.0;
    }) });
}

TEST(Assessment, TheWorkedExample)
{
    // By hand: 10 lg(10^5.2 - 10^4.5) = 10 lg(158 489.3 - 31 622.8)
    // = 10 lg(126 866.5) = 51.03 dB; + 4 + 3 = 58.0 dB; 58.0 - 40 = +18 dB.
    TAssessInput in;
    in.aSpecific = { Span(10, 0, 11, 0) };
    in.aResidual = { Span(12, 0, 13, 0) };
    in.aBackground = { Span(14, 0, 16, 0) };
    in.tonal = { TCorrectionInput::Mode::Chosen, 4.0 };
    in.impulsive = { TCorrectionInput::Mode::Chosen, 3.0 };
    ASSERT_EQ(CheckAssessInput(in), QString());
    const TAssessment a = Assess(WorkedExampleDay(), in);
    ASSERT_EQ(a.aRows.size(), 1u);
    EXPECT_EQ(a.aRows[0].flAmbient, 52.0);
    EXPECT_EQ(a.aRows[0].flResidual, 45.0);
    EXPECT_EQ(Tenth(a.flSpecific), 51.0);
    EXPECT_NEAR(a.flSpecific, 51.034, 0.001);
    EXPECT_EQ(a.tonal.source, TCorrectionSource::Chosen);
    EXPECT_EQ(a.intermittency.source, TCorrectionSource::None);
    EXPECT_EQ(Tenth(a.flRating), 58.0);
    EXPECT_EQ(a.Background().Level(), 40.0);
    EXPECT_EQ(Tenth(a.flExcess), 18.0);
    EXPECT_TRUE(a.sVerdict.contains(QStringLiteral("likely a significant adverse impact")))
        << a.sVerdict.toStdString();
    EXPECT_TRUE(a.sVerdict.contains(QStringLiteral("depending on the context")));
}

TEST(Assessment, SpecificLevelOnlyWhereTheAmbientStandsAboveTheResidual)
{
    struct
    {
        double flAmbient, flResidual;
        double flSpecific; // NaN: none
        const char *pReason;
    } const aCase[] = {
        { 52.0, 45.0, 51.0, "" },
        { 47.0, 45.0, kNaN, "less than 3 dB above" }, // La - Lr = 2 dB
        { 48.0, 45.0, 45.0, "" }, // 3 dB: 10 lg(10^4.8 - 10^4.5) = 45.0 dB
        { 44.0, 45.0, kNaN, "louder than the ambient" },
    };
    for (const auto &c : aCase) {
        SCOPED_TRACE(c.flAmbient);
        const TSurveyData data = MakeData(
            { MakeDay(kDate, [&](int s) { return s < 12 * 3600 ? c.flAmbient : c.flResidual; }) });
        TAssessInput in;
        in.aSpecific = { Span(10, 0, 11, 0) };
        in.aResidual = { Span(12, 0, 13, 0) };
        in.aBackground = { Span(14, 0, 15, 0) };
        in.tonal = { TCorrectionInput::Mode::Chosen, 4.0 };
        const TAssessment a = Assess(data, in);
        ASSERT_EQ(a.aRows.size(), 1u);
        if (std::isnan(c.flSpecific)) {
            EXPECT_TRUE(std::isnan(a.aRows[0].flSpecific));
            EXPECT_TRUE(a.aRows[0].sReason.contains(QLatin1String(c.pReason)))
                << a.aRows[0].sReason.toStdString();
            EXPECT_EQ(a.nChosen, -1);
            EXPECT_TRUE(std::isnan(a.flRating));
            EXPECT_TRUE(std::isnan(a.flExcess));
        } else {
            EXPECT_EQ(Tenth(a.aRows[0].flSpecific), c.flSpecific);
            EXPECT_EQ(Tenth(a.flRating), c.flSpecific + 4.0);
        }
    }
}

TEST(Assessment, WithoutAResidualTheSpecificLevelIsTheAmbientAndItSaysSo)
{
    TAssessInput in;
    in.aSpecific = { Span(10, 0, 12, 0) };
    in.aBackground = { Span(14, 0, 16, 0) };
    const TAssessment a = Assess(WorkedExampleDay(), in);
    ASSERT_EQ(a.aRows.size(), 2u);
    // The highest Tr: 10:00 (52 dB), not 11:00 (40 dB).
    EXPECT_EQ(a.nChosen, 0);
    EXPECT_EQ(a.flSpecific, 52.0);
    EXPECT_EQ(a.aRows[1].flSpecific, 40.0);
    ASSERT_EQ(a.slNotes.size(), 1);
    EXPECT_TRUE(a.slNotes[0].contains(QStringLiteral("No residual sound level by day")));
    EXPECT_EQ(Tenth(a.flExcess), 12.0);
}

TEST(Assessment, ATrBelowTheMinimumCoverageHasNoSpecificLevel)
{
    const TSurveyData data
        = MakeData({ MakeDay(kDate, [](int s) { return s % 3600 < 1200 ? 50.0 : kNaN; }) });
    TAssessInput in;
    in.aSpecific = { Span(10, 0, 11, 0) };
    in.aBackground = { Span(10, 0, 11, 0) };
    const TAssessment a = Assess(data, in);
    ASSERT_EQ(a.aRows.size(), 1u);
    EXPECT_TRUE(std::isnan(a.aRows[0].flSpecific));
    EXPECT_TRUE(a.aRows[0].sReason.contains(QStringLiteral("below the minimum")));
    EXPECT_TRUE(a.sVerdict.contains(QStringLiteral("no specific sound level")));
    // Only the 10:00 quarter meets 50 % (20 minutes measured).
    EXPECT_EQ(a.background.day.aIntervals.size(), 1u);
}

TEST(Assessment, AChosenBackgroundLevelReplacesTheMode)
{
    TAssessInput in;
    in.aSpecific = { Span(10, 0, 11, 0) };
    in.aBackground = { Span(14, 0, 16, 0) };
    in.flBackgroundDay = 44.0;
    in.sBackgroundReason = QStringLiteral("weekday evenings only");
    const TAssessment a = Assess(WorkedExampleDay(), in);
    EXPECT_EQ(a.Background().Level(), 44.0);
    EXPECT_EQ(a.Background().nMode, 40);
    EXPECT_EQ(a.Background().SourceName(), QStringLiteral("chosen"));
    EXPECT_EQ(a.Background().sReason, in.sBackgroundReason);
    EXPECT_EQ(Tenth(a.flExcess), 8.0);
    EXPECT_TRUE(a.sVerdict.startsWith(QStringLiteral("likely an adverse impact")));
}

TEST(Assessment, NoBackgroundInThePartOfTheRatingGivesNoExcess)
{
    TAssessInput in;
    in.aSpecific = { Span(10, 0, 11, 0) };
    in.aBackground = { Span(23, 0, 1, 0) }; // night only
    TSurveyData data = WorkedExampleDay();
    data.aDays.push_back(MakeDay(kDate.addDays(1), [](int) { return 30.0; }));
    data.dTo = kDate.addDays(1);
    const TAssessment a = Assess(data, in);
    EXPECT_EQ(a.part, TDayPart::Day);
    EXPECT_FALSE(a.Background().HasLevel());
    EXPECT_EQ(a.background.night.nMode, 30);
    EXPECT_FALSE(std::isnan(a.flRating));
    EXPECT_TRUE(std::isnan(a.flExcess));
    EXPECT_TRUE(a.sVerdict.contains(QStringLiteral("no background sound level by day")));
}

TEST(Assessment, VerdictInTheStandardsTerms)
{
    struct
    {
        double flExcess;
        const char *pStart;
    } const aCase[] = {
        { 18.0, "likely a significant adverse impact" },
        { 10.0, "likely a significant adverse impact" },
        { 9.9, "likely an adverse impact" },
        { 5.0, "likely an adverse impact" },
        { 4.9, "less likely an adverse impact" },
        { 0.04, "an indication of a low impact" }, // prints as 0.0
        { -6.0, "an indication of a low impact" },
    };
    for (const auto &c : aCase) {
        SCOPED_TRACE(c.flExcess);
        const QString s = VerdictText(c.flExcess);
        EXPECT_TRUE(s.startsWith(QLatin1String(c.pStart))) << s.toStdString();
        EXPECT_TRUE(s.endsWith(QStringLiteral("depending on the context")));
    }
}

TEST(Assessment, InputsThatCannotBeAssessed)
{
    TAssessInput good;
    good.aSpecific = { Span(10, 0, 11, 0) };
    good.aResidual = { Span(11, 0, 12, 0) }; // touching is no overlap
    good.aBackground = { Span(14, 0, 16, 0) };
    EXPECT_EQ(CheckAssessInput(good), QString());
    struct
    {
        std::function<void(TAssessInput &)> fnBreak;
        const char *pWhy;
    } const aCase[] = {
        { [](TAssessInput &in) { in.aResidual = { Span(10, 30, 12, 0) }; }, "overlap" },
        { [](TAssessInput &in) {
             in.tonal = { TCorrectionInput::Mode::Chosen, 7.0 };
         },
            "tonal correction is 0 to 6" },
        { [](TAssessInput &in) {
             in.impulsive = { TCorrectionInput::Mode::Chosen, -1.0 };
         },
            "impulsive correction is 0 to 9" },
        { [](TAssessInput &in) {
             in.intermittency = { TCorrectionInput::Mode::Chosen, 2.0 };
         },
            "0 or 3" },
        { [](TAssessInput &in) {
             in.other = { TCorrectionInput::Mode::Auto, 0.0 };
         },
            "cannot come from the analysis" },
        { [](TAssessInput &in) { in.flMinCoverage = 101.0; }, "minimum coverage" },
        { [](TAssessInput &in) {
             in.aBackground = { { At(10, 0), At(10, 0) } };
         },
            "FROM is not before TO" },
    };
    for (const auto &c : aCase) {
        TAssessInput in = good;
        c.fnBreak(in);
        EXPECT_TRUE(CheckAssessInput(in).contains(QLatin1String(c.pWhy)))
            << c.pWhy << ": " << CheckAssessInput(in).toStdString();
    }
}

// ------------------------------------------------------------ corrections

TEST(Corrections, FromTheAnalysis)
{
    const auto character = [](bool bTone, double flKt, double flImpulse) {
        TEventCharacter c;
        c.bTone = bTone;
        c.flKt = flKt;
        c.flImpulse = flImpulse;
        return c;
    };
    struct
    {
        std::vector<TEventCharacter> a;
        double flTonal, flImpulsive;
        TCorrectionSource source;
    } const aCase[] = {
        { {}, 0.0, 0.0, TCorrectionSource::None },
        { { character(false, kNaN, 0.0) }, 0.0, 0.0, TCorrectionSource::Analysis },
        { { character(false, kNaN, 2.5), character(true, kNaN, 4.1) }, 6.0, 4.1,
            TCorrectionSource::Analysis },
        { { character(false, 4.2, 0.0) }, 4.2, 0.0, TCorrectionSource::Analysis }, // Kt alone
        { { character(true, 3.0, 12.7) }, 6.0, 9.0, TCorrectionSource::Analysis }, // capped
    };
    for (const auto &c : aCase) {
        const TCorrection t = TonalFromAnalysis(c.a), i = ImpulsiveFromAnalysis(c.a);
        EXPECT_DOUBLE_EQ(t.flDb, c.flTonal);
        EXPECT_DOUBLE_EQ(i.flDb, c.flImpulsive);
        EXPECT_EQ(t.source, c.source);
        EXPECT_EQ(i.source, c.source);
        EXPECT_FALSE(t.sNote.isEmpty());
    }
    TSoundAnalysis an;
    an.aTones.push_back({ 10, 9.0, 5.0 });
    an.impulse = TImpulse { 7.0, 3.6, 0, 0, 0 };
    const TEventCharacter c = CharacterOf(an);
    EXPECT_TRUE(c.bTone);
    EXPECT_DOUBLE_EQ(c.flImpulse, 3.6);
}

TEST(Assessment, AutoCorrectionsTakeTheAnalysedEvents)
{
    TAssessInput in;
    in.aSpecific = { Span(10, 0, 11, 0) };
    in.aBackground = { Span(14, 0, 16, 0) };
    in.tonal.mode = TCorrectionInput::Mode::Auto;
    in.impulsive.mode = TCorrectionInput::Mode::Auto;
    TEventCharacter c;
    c.bTone = true;
    c.flImpulse = 3.0;
    const TAssessment a = Assess(WorkedExampleDay(), in, { c });
    EXPECT_EQ(a.tonal.flDb, 6.0);
    EXPECT_EQ(a.tonal.source, TCorrectionSource::Analysis);
    EXPECT_EQ(a.impulsive.flDb, 3.0);
    EXPECT_EQ(Tenth(a.flRating), 61.0);
}

} // namespace
} // namespace dlv
