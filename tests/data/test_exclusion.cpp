// The exclusion model: which seconds of a day each kind leaves out, and why.
#include "dlvexclusion.h"
#include "dlvweather.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace dlv;

namespace {

QDateTime At(const char *p)
{
    return ReadWallTime(QString::fromLatin1(p));
}

} // namespace

// One constructed day, 2026-05-10, with every kind; the counts were worked
// out by hand from the times below.
TEST(Exclusion, EachKindAloneAndCombinedLeavesOutTheSecondsCountedByHand)
{
    const QDate date(2026, 5, 10);
    const std::vector<TEventSeconds> aevt = {
        { 3600, 3659, true, true }, // 01:00:00 .. 01:00:59, reported: 60 s
        { 7200, 7319, true, false }, // 02:00:00 .. 02:01:59, not reported: 120 s
        { 100, 110, false, false }, // a voice note: never
    };
    const std::vector<TMarkedPeriod> amark = {
        // From the evening before: 00:00 .. 00:30 of the day, 1800 s.
        { At("2026-05-09T23:00:00"), At("2026-05-10T00:30:00"), QStringLiteral("rain") },
        // 01:00:30 .. 01:02:00, 90 s; its first 30 s are under the reported event.
        { At("2026-05-10T01:00:30"), At("2026-05-10T01:02:00"), QStringLiteral("meter disturbed") },
        // Another day altogether.
        { At("2026-05-11T08:00:00"), At("2026-05-11T09:00:00"), QStringLiteral("works") },
    };
    const double kNone = std::numeric_limits<double>::quiet_NaN();
    const std::vector<TWeatherInterval> aweather = {
        { At("2026-05-10T00:20:00"), At("2026-05-10T00:30:00"), 9.0, 0.0 }, // under the rain mark
        { At("2026-05-10T12:00:00"), At("2026-05-10T12:10:00"), 6.2, 0.0 }, // wind: 600 s
        { At("2026-05-10T12:10:00"), At("2026-05-10T12:20:00"), 5.0, 0.0 }, // 5.0 is not above 5
        { At("2026-05-10T12:20:00"), At("2026-05-10T12:30:00"), 3.0, 0.4 }, // rain: 600 s
        { At("2026-05-10T12:30:00"), At("2026-05-10T12:40:00"), kNone, kNone }, // no values
        { At("2026-05-10T23:50:00"), At("2026-05-11T00:00:00"), 8.0, 1.0 }, // wind and rain
    };
    struct
    {
        const char *pList;
        qint64 nMarked, nEvent, nReported, nWind, nRain;
    } aCase[] = {
        { "none", 0, 0, 0, 0, 0 },
        { "events", 0, 180, 0, 0, 0 },
        { "reported", 0, 0, 60, 0, 0 },
        { "marked", 1890, 0, 0, 0, 0 },
        { "weather", 0, 0, 0, 1800, 600 },
        { "events,marked", 1890, 150, 0, 0, 0 },
        { "reported,marked", 1890, 0, 30, 0, 0 },
        { "marked,weather", 1890, 0, 0, 1200, 600 },
        { "reported,weather", 0, 0, 60, 1800, 600 },
        { "events,marked,weather", 1890, 150, 0, 1200, 600 },
    };
    for (const auto &c : aCase) {
        SCOPED_TRACE(c.pList);
        const auto choice = ParseExclusionList(QString::fromLatin1(c.pList));
        ASSERT_TRUE(choice);
        const TDayExclusions ex = DayExclusionsOf(aevt, amark, aweather, date, *choice);
        ASSERT_EQ(ex.abyReason.size(), size_t(kStatsSeconds));
        const qint64 nAll = c.nMarked + c.nEvent + c.nReported + c.nWind + c.nRain;
        EXPECT_EQ(ex.anSeconds[size_t(TExclusionReason::Marked)], c.nMarked);
        EXPECT_EQ(ex.anSeconds[size_t(TExclusionReason::Event)], c.nEvent);
        EXPECT_EQ(ex.anSeconds[size_t(TExclusionReason::ReportedEvent)], c.nReported);
        EXPECT_EQ(ex.anSeconds[size_t(TExclusionReason::Wind)], c.nWind);
        EXPECT_EQ(ex.anSeconds[size_t(TExclusionReason::Rain)], c.nRain);
        EXPECT_EQ(ex.ExcludedSeconds(), nAll);
        EXPECT_EQ(ex.anSeconds[0], kStatsSeconds - nAll);
        // The mask, the spans and the counts say the same.
        qint64 nMask = 0, nSpans = 0;
        for (const uint8_t by : ex.abyReason)
            nMask += by != 0;
        for (const TExcludedSpan &span : ex.aSpans) {
            nSpans += span.nTo - span.nFrom;
            for (int s = span.nFrom; s < span.nTo; ++s)
                ASSERT_EQ(ex.abyReason[size_t(s)], uint8_t(span.reason));
        }
        EXPECT_EQ(nMask, nAll);
        EXPECT_EQ(nSpans, nAll);
    }

    // The spans of everything, with their words.
    const TDayExclusions ex = DayExclusionsOf(
        aevt, amark, aweather, date, *ParseExclusionList(u"events,marked,weather"));
    const std::vector<TExcludedSpan> aWant = {
        { 0, 1800, TExclusionReason::Marked, QStringLiteral("rain") },
        { 3600, 3630, TExclusionReason::Event, QStringLiteral("event") },
        { 3630, 3720, TExclusionReason::Marked, QStringLiteral("meter disturbed") },
        { 7200, 7320, TExclusionReason::Event, QStringLiteral("event") },
        { 43200, 43800, TExclusionReason::Wind, QStringLiteral("wind 6.2 m/s") },
        { 44400, 45000, TExclusionReason::Rain, QStringLiteral("rain 0.4 mm") },
        { 85800, 86400, TExclusionReason::Wind, QStringLiteral("wind 8.0 m/s, rain 1.0 mm") },
    };
    EXPECT_EQ(ex.aSpans, aWant);

    // Thresholds: wind above 8 leaves only rain, in the same intervals.
    TExclusionChoice high = *ParseExclusionList(u"weather");
    high.flWindAbove = 8.0;
    high.flRainAbove = 0.5;
    const TDayExclusions exHigh = DayExclusionsOf(aevt, amark, aweather, date, high);
    EXPECT_EQ(exHigh.anSeconds[size_t(TExclusionReason::Wind)], 600); // 00:20, 9 m/s
    EXPECT_EQ(exHigh.anSeconds[size_t(TExclusionReason::Rain)], 600); // 23:50, 1.0 mm
}

TEST(Exclusion, WallTimesReadAsWrittenAndNothingElse)
{
    EXPECT_EQ(
        WallTimeText(ReadWallTime(u"2026-03-29T01:30")), QStringLiteral("2026-03-29T01:30:00"));
    EXPECT_EQ(
        WallTimeText(ReadWallTime(u"2026-03-29 01:30:15")), QStringLiteral("2026-03-29T01:30:15"));
    for (const char *p : { "", "2026-03-29", "2026-02-30T10:00", "2026-03-29T24:00",
             "2026-03-29T1:30", "2026-03-29T01:30:60", "26-03-29T01:30", "2026-03-29X01:30" })
        EXPECT_FALSE(ReadWallTime(QString::fromLatin1(p)).isValid()) << p;
}
