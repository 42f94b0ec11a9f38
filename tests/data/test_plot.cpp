// The plot models of the two charts, built from a loaded day, and the one
// time-axis step rule both charts use.
#include "dlvdatafixture.h"
#include "dlvplot.h"
#include "dlvutils.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace dlv;
using dlv::test::TDayFixture;
using dlv::test::TTestRun;

TEST(DayPlot, FromTheLoadedDay)
{
    TDayFixture fx;
    TTestRun run;
    run.nFrom = 8 * 3600;
    run.nTo = 9 * 3600 - 1;
    run.fnLevel = [](int s) { return s < 8 * 3600 + 1800 ? 40.25 : 61.0; };
    run.aEvents = { EvtAt(8 * 3600 + 60, 30, 0), EvtAt(8 * 3600 + 120, 0, 0) };
    fx.WriteRuns({ run });
    ASSERT_TRUE(fx.LoadDay());
    // An item whose start is no time (a damaged table) has a marker that is
    // not drawn; the others keep theirs.
    fx.fs->aevt[1].sStart = QStringLiteral("xx:yy");

    const struct
    {
        int nRate, nSelected;
        int nPoints, nSelectedWant;
        TAxisRange rgTime;
        bool bLevelRange;
    } cases[] = {
        { 300, 0, 288, 0, { 96, 108 }, true }, { 900, 1, 96, 1, { 32, 36 }, true },
        // One point with a value: its own period; no spread for the level axis.
        { 3600, 5, 24, -1, { 8, 9 }, false },
        { 7, -1, 86400, -1, { 28800, 32400 }, true }, // an unknown rate is one second
    };
    auto sameLevels = [](const std::vector<double> &a, const std::vector<double> &b) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i]))))
                return false;
        }
        return true;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.nRate);
        const TDayPlot plot = BuildDayPlot(*fx.fs, c.nRate, c.nSelected);
        EXPECT_EQ(plot.nRate, SafePrfRate(c.nRate));
        ASSERT_EQ(int(plot.aflLevels.size()), c.nPoints);
        EXPECT_TRUE(std::isnan(plot.aflLevels.front()));
        EXPECT_EQ(plot.rgTime, c.rgTime);
        ASSERT_EQ(plot.rgLevel.has_value(), c.bLevelRange);
        if (c.bLevelRange) {
            EXPECT_EQ(*plot.rgLevel, (TAxisRange { 40, 70 }));
        }
        EXPECT_TRUE(sameLevels(plot.aflLevels, PeriodLevels(fx.fs->aflLeq, c.nRate)));
        ASSERT_EQ(plot.aMarkers.size(), 2u);
        EXPECT_EQ(plot.aMarkers[0], (TPrfMarker { 8 * 3600 + 60, 30, true }));
        EXPECT_FALSE(plot.aMarkers[1].bShown);
        EXPECT_EQ(plot.nSelected, c.nSelectedWant);
        EXPECT_EQ(plot.rgbMarker, 0x008000u);
        EXPECT_EQ(plot.rgbSelected, 0xFF0000u);
        EXPECT_EQ(
            plot.sTitle, QStringLiteral("Time History - ") + DayLabel(EncodeDateTime(2016, 3, 15)));
    }
    // The buffers of a plot are refilled in place.
    TDayPlot plot = BuildDayPlot(*fx.fs, 1, -1);
    const double *pBefore = plot.aflLevels.data();
    BuildDayPlot(*fx.fs, 1, 0, plot);
    EXPECT_EQ(plot.aflLevels.data(), pBefore);
    EXPECT_EQ(plot.nSelected, 0);
}

TEST(DayPlot, NothingLoadedGivesAnEmptyPlot)
{
    TDayFixture fx;
    const TDayPlot plot = BuildDayPlot(*fx.fs, 300, 0);
    EXPECT_EQ(plot.aflLevels.size(), 288u);
    EXPECT_TRUE(plot.aMarkers.empty());
    EXPECT_EQ(plot.nSelected, -1);
    EXPECT_FALSE(plot.rgLevel.has_value());
    EXPECT_EQ(plot.rgTime, (TAxisRange { 0, 288 }));
    EXPECT_TRUE(BuildEventPlot(*fx.fs, 0).afl.isEmpty());
}

TEST(EventPlot, FromAnItemOfTheDay)
{
    TDayFixture fx;
    TTestRun run;
    run.nFrom = 0;
    run.nTo = 20;
    run.fnLevel = [](int s) { return s == 3 ? std::nan("") : 40.0 + s; };
    run.aEvents = { EvtAt(1, 4, 0) };
    run.bVoiceNote = true;
    run.tStart = QTime(0, 0, 10);
    fx.WriteRuns({ run });
    ASSERT_TRUE(fx.LoadDay());
    ASSERT_EQ(fx.fs->EventCount(), 2); // the voice note, then the event
    const TEvtPlot plot = BuildEventPlot(*fx.fs, 1);
    EXPECT_EQ(plot.nStartSec, 1);
    ASSERT_EQ(plot.afl.size(), 5);
    EXPECT_EQ(plot.afl[0], 41.0);
    EXPECT_TRUE(std::isnan(plot.afl[2]));
    EXPECT_TRUE(plot.bFit);
    EXPECT_EQ(plot.flAxisMin, 40.0);
    EXPECT_EQ(plot.flAxisMax, 50.0);
    EXPECT_EQ(plot.nCursor, -1);
    for (int i : { -1, 2, 1001 })
        EXPECT_TRUE(BuildEventPlot(*fx.fs, i).afl.isEmpty()) << i;
    fx.fs->aevt[1].sStart = QStringLiteral("later");
    EXPECT_TRUE(BuildEventPlot(*fx.fs, 1).afl.isEmpty());
}

// Both charts' labels: the smallest readable step whose labels do not touch,
// in whole points at the rate.
TEST(TimeTicks, OneStepRule)
{
    const struct
    {
        int nRate;
        double flPxPerPoint, flLabelPx, flRange;
        double flStep;
    } cases[] = {
        { 1, 100.0, 80.0, 10, 1 }, // every second fits
        { 1, 30.0, 80.0, 30, 5 }, // 2 s would be 60 px: too close
        { 1, 0.01, 80.0, 86400, 10800 }, // a day at 864 px: 3 h
        { 300, 10.0, 80.0, 288, 12 }, // 5-min points: an hour
        { 300, 100.0, 80.0, 5, 1 }, // steps below one point do not exist
        { 3600, 30.0, 80.0, 24, 3 }, { 1, 1e-6, 80.0, 86400, 86401 }, // not even a day: one label
        { 99, 100.0, 80.0, 10, 1 }, // an unknown rate is one second
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TimeTickStep(c.nRate, c.flPxPerPoint, c.flLabelPx, c.flRange), c.flStep)
            << c.nRate << " " << c.flPxPerPoint;
    }
    const struct
    {
        int nRate;
        double flStep;
        int nSub;
    } subs[] = { { 1, 3600, 3 }, { 300, 12, 3 }, { 1, 5, 4 }, { 3600, 1, 0 }, { 1, 1.5, 0 },
        { 1, 1e9, 0 } };
    for (const auto &c : subs)
        EXPECT_EQ(TimeSubTickCount(c.nRate, c.flStep), c.nSub) << c.nRate << " " << c.flStep;
}
