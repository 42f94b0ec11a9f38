// The day loader (the one sequence behind the window, the command line and
// the reports) and the energy mean that every level of the program goes
// through.
#include "dlvdatafixture.h"
#include "dlvdayload.h"
#include "dlvenergy.h"
#include "dlvprofile.h"
#include "dlvprogress.h"
#include "dlvtesthome.h"
#include "dlvutils.h"

#include <QFile>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

using namespace dlv;
using dlv::test::TDayFixture;
using dlv::test::TTestRun;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double PlainEnergyMean(const std::vector<double> &afl)
{
    double flSum = 0.0;
    for (double fl : afl)
        flSum += std::pow(10.0, fl / 10.0);
    return 10.0 * std::log10(flSum / double(afl.size()));
}

} // namespace

TEST(EnergyMean, Cases)
{
    const struct
    {
        const char *pWhy;
        std::vector<double> afl;
        int nCount;
        double flWant; // NaN: no mean
        bool bExact;
    } cases[] = {
        { "nothing added", {}, 0, kNaN, true },
        { "no-value levels are left out", { kNaN, -1.0, kNaN }, 0, kNaN, true },
        { "one level among gaps", { kNaN, 60.0, -1.0 }, 1, 60.0, true },
        // A tie that prints 40.3: a period or an event of it must print the same.
        { "a repeated stored tie", std::vector<double>(300, 40.25), 300, 40.25, true },
        { "a repeated level that is no stored step", std::vector<double>(7, 33.3333), 7, 33.3333,
            true },
        { "two levels", { 60.0, 70.0 }, 2, 10.0 * std::log10((1e6 + 1e7) / 2.0), false },
        { "a zero level", { 0.0, 10.0 }, 2, 10.0 * std::log10(5.5), false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pWhy);
        TEnergyMean mean;
        for (double fl : c.afl)
            mean.Add(fl);
        EXPECT_EQ(mean.Count(), c.nCount);
        if (std::isnan(c.flWant))
            EXPECT_TRUE(std::isnan(mean.Mean()));
        else if (c.bExact)
            EXPECT_EQ(mean.Mean(), c.flWant);
        else
            EXPECT_NEAR(mean.Mean(), c.flWant, 1e-9);
    }
}

TEST(EnergyMean, StaysWithinTheLevelsAndMergesLikeAdding)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> word(12000, 12010); // close stored steps
    std::uniform_int_distribution<int> len(1, 400);
    for (int n = 0; n < 300; ++n) {
        std::vector<double> afl(size_t(len(rng)));
        for (double &fl : afl)
            fl = word(rng) / 320.0;
        TEnergyMean all, first, second;
        for (size_t i = 0; i < afl.size(); ++i) {
            all.Add(afl[i]);
            (i < afl.size() / 2 ? first : second).Add(afl[i]);
        }
        first.Merge(second);
        const auto [itLo, itHi] = std::minmax_element(afl.begin(), afl.end());
        EXPECT_GE(all.Mean(), *itLo);
        EXPECT_LE(all.Mean(), *itHi);
        EXPECT_EQ(all.Min(), *itLo);
        EXPECT_EQ(all.Max(), *itHi);
        EXPECT_NEAR(all.Mean(), PlainEnergyMean(afl), 1e-9);
        EXPECT_EQ(first.Count(), all.Count());
        EXPECT_NEAR(first.Mean(), all.Mean(), 1e-9);
    }
}

// An event that covers exactly the seconds of a chart period has the level
// of that period, to the last bit, so the event list, the chart and the
// levels command print the same figure.
TEST(EnergyMean, AnEventAlignedWithAChartPeriodHasItsLevel)
{
    const struct
    {
        const char *pWhy;
        std::function<double(int)> fnLevel;
    } cases[] = {
        { "every second on the tie 40.25", [](int) { return 40.25; } },
        { "ties of two kinds", [](int s) { return s % 2 ? 40.25 : 40.75; } },
        { "a wandering level", [](int s) { return 50.0 + (s * 7919 % 97) / 32.0; } },
        { "a gap in the period", [](int s) { return s == 1000 ? std::nan("") : 40.25; } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pWhy);
        TDayFixture fx;
        TTestRun run;
        run.nFrom = 0;
        run.nTo = 3599;
        run.fnLevel = c.fnLevel;
        // 00:15:00 for 299 s (five-minute point 3), 00:00:00 for 899 s
        // (quarter-hour point 0), 00:00:00 for 3599 s (hour point 0).
        run.aEvents = { EvtAt(900, 299, 0), EvtAt(0, 899, 0), EvtAt(0, 3599, 0) };
        fx.WriteRuns({ run });
        ASSERT_TRUE(fx.LoadDay());
        ASSERT_EQ(fx.fs->EventCount(), 3);
        const struct
        {
            int nEvent, nRate, nPoint;
        } aligned[] = { { 0, 300, 3 }, { 1, 900, 0 }, { 2, 3600, 0 } };
        for (const auto &a : aligned) {
            const double flEvent = fx.fs->aevt[size_t(a.nEvent)].flLAeq;
            const double flPeriod = PeriodLevels(fx.fs->aflLeq, a.nRate)[size_t(a.nPoint)];
            EXPECT_EQ(flEvent, flPeriod) << a.nRate;
            EXPECT_EQ(FormatLevel(flEvent), FormatLevel(flPeriod));
        }
    }
}

TEST(DayLoad, LoadsADay)
{
    TDayFixture fx;
    TTestRun run;
    run.aEvents = { EvtAt(9 * 3600, 10, 0) };
    run.bVoiceNote = true;
    fx.WriteRuns({ run });
    const TDayLoadResult r
        = LoadDayMeasurement(*fx.fs, QStringLiteral("1234567"), QStringLiteral("20160315"));
    EXPECT_EQ(r.status, TDayLoadStatus::dlOk);
    EXPECT_TRUE(r.bHasProfile);
    EXPECT_TRUE(r.bReplaced);
    EXPECT_TRUE(r.sError.isEmpty());
    EXPECT_EQ(fx.fs->EventCount(), 2);
    EXPECT_GT(fx.fs->aevt[1].flLAeq, 50.0);
}

// A day that cannot be loaded leaves the measurement on the day it held:
// names, headers, levels and events, so a note saved afterwards goes to the
// held day's annotation file.
TEST(DayLoad, ADayWithoutReadableHeadersKeepsThePreviousDay)
{
    const struct
    {
        const char *pWhy;
        QString sMeter, sDate;
        bool bShortHeader;
    } cases[] = {
        { "no day folder", "1234567", "20160316", false },
        { "a short run header", "1234567", "20160317", true },
        { "a meter name that leaves the data folder", "../../x", "20160315", false },
        { "a day name that is no day folder name", "1234567", "..", false },
        { "an empty meter name", "", "20160315", false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pWhy);
        TDayFixture fx;
        TTestRun run;
        run.aEvents = { EvtAt(9 * 3600, 10, 0) };
        fx.WriteRuns({ run });
        if (c.bShortHeader) {
            const QString sDay = fx.Base() + c.sMeter + '/' + c.sDate + '/';
            QDir().mkpath(sDay);
            test::WriteTestDay(sDay, c.sMeter, QDate(2016, 3, 17), { TTestRun {} });
            QFile::resize(sDay + "R001.BIN", 100);
        }
        ASSERT_TRUE(fx.LoadDay());
        const double flLevel = fx.fs->aflLeq[9 * 3600];
        const TDayLoadResult r = LoadDayMeasurement(*fx.fs, c.sMeter, c.sDate);
        EXPECT_EQ(r.status, TDayLoadStatus::dlNoHeaders);
        EXPECT_FALSE(r.bReplaced);
        EXPECT_EQ(fx.fs->Meter(), QStringLiteral("1234567"));
        EXPECT_EQ(fx.fs->Date(), QStringLiteral("20160315"));
        EXPECT_EQ(fx.fs->BinFiles().size(), 1u);
        EXPECT_EQ(fx.fs->EventCount(), 1);
        EXPECT_EQ(fx.fs->aflLeq[9 * 3600], flLevel);
        fx.fs->aevt[0].sNotes = QStringLiteral("kept");
        ASSERT_TRUE(fx.fs->SaveEvtNotes());
        EXPECT_TRUE(QFile::exists(fx.Path(QStringLiteral("evtx.csv"))));
    }
}

TEST(DayLoad, AnErrorWhileReadingIsReportedNotThrown)
{
    TDayFixture fx;
    fx.WriteRuns({ TTestRun {} });
    QByteArray ab = EvtFileBytes(0, { { 13, 0, 0, 0, 0, 2, 0 } });
    ab[32] = char(0x3F);
    ASSERT_TRUE(test::WriteFile(fx.Path(QStringLiteral("R001.EVT")), ab));
    const TDayLoadResult r
        = LoadDayMeasurement(*fx.fs, QStringLiteral("1234567"), QStringLiteral("20160315"));
    EXPECT_EQ(r.status, TDayLoadStatus::dlError);
    EXPECT_TRUE(r.bReplaced); // the levels were read: the old day is gone
    EXPECT_TRUE(r.bHasProfile);
    EXPECT_TRUE(r.sError.contains(QStringLiteral("BCD"))) << r.sError.toStdString();
}

namespace {

// Cancels once nStopAt days were announced; Cancelled is read from any thread.
class TStopAfter : public IProgress
{
public:
    explicit TStopAfter(int nStopAt)
        : m_nStopAt(nStopAt)
    {
    }
    void Step(int nDone, int nCount, const QString &sDate) override
    {
        aCalls.push_back({ nDone, nCount, sDate });
        if (nDone + 1 >= m_nStopAt)
            m_bCancel = true;
    }
    bool Cancelled() const override { return m_bCancel.load(); }

    struct TCall
    {
        int nDone, nCount;
        QString sDate;
    };
    std::vector<TCall> aCalls;

private:
    int m_nStopAt;
    std::atomic<bool> m_bCancel { false };
};

} // namespace

TEST(DayLoad, ForEachDayHandsOverEveryDayUntilCancelled)
{
    TDayFixture fx;
    const QStringList slDays
        = { QStringLiteral("20160315"), QStringLiteral("20160316"), QStringLiteral("20160317") };
    fx.WriteRuns({ TTestRun {} });
    test::WriteTestDay(fx.Base() + "1234567/20160317/", QStringLiteral("1234567"),
        QDate(2016, 3, 17), { TTestRun {} });
    for (int nStopAt : { 99, 2 }) {
        SCOPED_TRACE(nStopAt);
        TStopAfter progress(nStopAt);
        QStringList slSeen;
        std::vector<TDayLoadStatus> aStatus;
        const int n = ForEachDay(*fx.fs, QStringLiteral("1234567"), slDays, &progress,
            [&](const QString &sDate, const TFileSys630 &fs, const TDayLoadResult &r) {
                slSeen << sDate;
                aStatus.push_back(r.status);
                if (r.Ok()) {
                    EXPECT_EQ(fs.Date(), sDate);
                }
            });
        const int nWant = std::min(nStopAt, 3);
        EXPECT_EQ(n, nWant);
        EXPECT_EQ(slSeen, slDays.mid(0, nWant));
        ASSERT_EQ(progress.aCalls.size(), size_t(nWant));
        EXPECT_EQ(progress.aCalls.back().nCount, 3);
        EXPECT_EQ(aStatus[0], TDayLoadStatus::dlOk);
        EXPECT_EQ(aStatus[1], TDayLoadStatus::dlNoHeaders);
    }
}
