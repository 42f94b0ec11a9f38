// dalvane-cli summary over a data folder of fixture days: each day's line,
// the all line, exclusions, periods, days left out and usage errors.
#include "dlvdayload.h"
#include "dlvfilesys630.h"
#include "dlvmeterfiles.h"
#include "dlvprogress.h"
#include "dlvstats.h"
#include "dlvtestcli.h"
#include "dlvtesthome.h"

#include <QDate>
#include <QDir>
#include <gtest/gtest.h>
#include <map>
#include <memory>

using namespace dlv;
using dlv::test::RunCli;

namespace {

const QString kMeter = QStringLiteral("1234567");

// Levels of a run: seconds nFrom .. nTo at flLeq (LAFmax flMax).
struct TSpan
{
    int nFrom, nTo;
    double flLeq, flMax;
};

// A data folder with the days the summary tests read:
// 20160314  07:00-08:00 at 60 dB, 02:00-02:30 at 50 dB, 23:30-24:00 at 40 dB;
// 20160315  day, evening and night levels and two louder events, the second
//           one's report flag off;
// 20160316  a run without a one-second time history;
// 20160317  a run header of 100 bytes;
// 20160318  an event file with a time stamp that is not BCD;
// 20160320  outside the ranges asked for; "2016031x" is no day folder.
class TSummaryData
{
public:
    TSummaryData()
    {
        m_sBase = m_home.Path() + QStringLiteral("/data/");
        WriteDay(QStringLiteral("20160314"),
            { { 7 * 3600, 8 * 3600 - 1, 60, 65 }, { 23 * 3600 + 1800, 86399, 40, 45 },
                { 2 * 3600, 2 * 3600 + 1799, 50, 52 } });
        WriteDay(QStringLiteral("20160315"),
            { { 36000, 36599, 55, 60 }, { 36300, 36359, 75, 90 }, { 72000, 72599, 50, 51 },
                { 72300, 72309, 70, 71 }, { 82800, 83399, 45, 46 } },
            { EvtAt(36300, 59, 1), EvtAt(72300, 9, 2) });
        Write(QStringLiteral("20160315/evtx.csv"), "Event,Notes,Report\n20:05:00,,0\n");
        WriteHeader(QStringLiteral("20160316"), 3);
        Write(QStringLiteral("20160317/R001.BIN"), QByteArray(100, '\0'));
        WriteDay(QStringLiteral("20160318"), { { 0, 99, 50, 55 } }, { EvtAt(10, 5, 0) });
        QByteArray abEvt = EvtFileBytes(0, { EvtAt(10, 5, 0) });
        abEvt[32] = char(0xAA); // the hour of the first record
        Write(QStringLiteral("20160318/R001.EVT"), abEvt);
        WriteDay(QStringLiteral("20160320"), { { 0, 99, 50, 55 } });
        QDir().mkpath(m_sBase + kMeter + QStringLiteral("/2016031x"));
    }
    QString Base() const { return m_sBase; }

    test::TCliResult Summary(const QStringList &slMore) const
    {
        return RunCli(QStringList { QStringLiteral("summary"), m_sBase, kMeter } + slMore);
    }

    void WriteDay(const QString &sDate, const std::vector<TSpan> &aSpans,
        const std::vector<TEvtRecord> &aEvents = {})
    {
        WriteHeader(sDate, 1);
        std::map<int, TPrfRecord> mapRecs; // later spans overwrite earlier seconds
        for (const TSpan &sp : aSpans) {
            for (int s = sp.nFrom; s <= sp.nTo; ++s)
                mapRecs[s] = PrfAt(s, sp.flLeq, sp.flMax);
        }
        std::vector<TPrfRecord> aRecs;
        for (const auto &[s, rec] : mapRecs)
            aRecs.push_back(rec);
        ASSERT_TRUE(WritePrfFile(Day(sDate) + QStringLiteral("R001.PRF"), aRecs, false));
        if (!aEvents.empty()) {
            ASSERT_TRUE(WriteEvtFile(Day(sDate) + QStringLiteral("R001.EVT"), 0, aEvents));
        }
    }

private:
    QString Day(const QString &sDate) const
    {
        return m_sBase + kMeter + QLatin1Char('/') + sDate + QLatin1Char('/');
    }
    void WriteHeader(const QString &sDate, int nCode)
    {
        QDir().mkpath(Day(sDate));
        const QDate d = QDate::fromString(sDate, QStringLiteral("yyyyMMdd"));
        ASSERT_TRUE(WriteBinFile(Day(sDate) + QStringLiteral("R001.BIN"),
            MakeRunHeader(1, kMeter, QStringLiteral("632A"), QDateTime(d, QTime(0, 0)), nCode)));
    }
    void Write(const QString &sRel, const QByteArray &ab)
    {
        ASSERT_TRUE(test::WriteFile(m_sBase + kMeter + QLatin1Char('/') + sRel, ab));
    }

    test::TTempHome m_home;
    QString m_sBase;
};

const char *const kHeader = "date,coverage,laeq,lday,levening,lnight,lden,lafmax,l10,l50,l90\n";

} // namespace

TEST(CliSummary, EachDayAndAllOfThemOverEverySecondWithEachExclusion)
{
    TSummaryData data;
    struct
    {
        QStringList slOptions;
        const char *pOut;
    } aCase[] = {
        { { QStringLiteral("--exclude"), QStringLiteral("none") },
            "2016-03-14,8.3,57.2,60.0,,47.4,,65.0,60.0,50.0,40.0\n"
            "2016-03-15,2.1,61.0,65.4,54.2,45.0,62.9,90.0,55.0,50.0,45.0\n"
            "2016-03-16,0.0,,,,,,,,,\n"
            "all,3.5,58.3,61.3,54.2,47.1,59.9,90.0,60.0,50.0,40.0\n" },
        { {}, // none is the default
            "2016-03-14,8.3,57.2,60.0,,47.4,,65.0,60.0,50.0,40.0\n"
            "2016-03-15,2.1,61.0,65.4,54.2,45.0,62.9,90.0,55.0,50.0,45.0\n"
            "2016-03-16,0.0,,,,,,,,,\n"
            "all,3.5,58.3,61.3,54.2,47.1,59.9,90.0,60.0,50.0,40.0\n" },
        { { QStringLiteral("--exclude"), QStringLiteral("events") },
            "2016-03-14,8.3,57.2,60.0,,47.4,,65.0,60.0,50.0,40.0\n"
            "2016-03-15,2.0,51.6,55.0,50.0,45.0,55.0,60.0,55.0,50.0,45.0\n"
            "2016-03-16,0.0,,,,,,,,,\n"
            "all,3.4,56.6,59.6,50.0,47.1,58.3,65.0,60.0,50.0,40.0\n" },
        { { QStringLiteral("--exclude"), QStringLiteral("reported") },
            "2016-03-14,8.3,57.2,60.0,,47.4,,65.0,60.0,50.0,40.0\n"
            "2016-03-15,2.0,53.0,55.0,54.2,45.0,56.1,71.0,55.0,50.0,45.0\n"
            "2016-03-16,0.0,,,,,,,,,\n"
            "all,3.4,56.7,59.6,54.2,47.1,58.8,71.0,60.0,50.0,40.0\n" },
    };
    for (const auto &c : aCase) {
        SCOPED_TRACE(c.slOptions.join(QLatin1Char(' ')).toStdString());
        const auto r
            = data.Summary(QStringList { QStringLiteral("--from"), QStringLiteral("2016-03-10"),
                               QStringLiteral("--to"), QStringLiteral("2016-03-19") }
                + c.slOptions);
        EXPECT_EQ(r.sOut, QLatin1String(kHeader) + QLatin1String(c.pOut));
        // The two bad days are left out with their reasons, and say so.
        EXPECT_EQ(r.nRc, 1);
        EXPECT_TRUE(r.sErr.contains(QLatin1String("2016-03-17"))) << r.sErr.toStdString();
        EXPECT_TRUE(r.sErr.contains(QLatin1String("2016-03-18"))) << r.sErr.toStdString();
        EXPECT_TRUE(r.sErr.contains(QLatin1String("BCD"))) << r.sErr.toStdString();
        EXPECT_EQ(r.sErr.count(QLatin1Char('\n')), 2);
    }
}

TEST(CliSummary, RangesAndPeriods)
{
    TSummaryData data;
    struct
    {
        QStringList slArgs;
        int nRc;
        const char *pOut;
    } aCase[] = {
        // Good days only: exit 0.
        { { "--from", "2016-03-14", "--to", "2016-03-15", "--periods", "8,20,22" }, 0,
            "2016-03-14,8.3,57.2,,,57.2,,65.0,60.0,50.0,40.0\n"
            "2016-03-15,2.1,61.0,65.4,54.2,45.0,62.8,90.0,55.0,50.0,45.0\n"
            "all,5.2,58.3,65.4,54.2,56.9,65.8,90.0,60.0,50.0,40.0\n" },
        { { "--to", "2016-03-14", "--from", "2016-03-14" }, 0,
            "2016-03-14,8.3,57.2,60.0,,47.4,,65.0,60.0,50.0,40.0\n"
            "all,8.3,57.2,60.0,,47.4,,65.0,60.0,50.0,40.0\n" },
        // From after To, and a range without any day folder.
        { { "--from", "2016-03-15", "--to", "2016-03-14" }, 0, "all,0.0,,,,,,,,,\n" },
        { { "--from", "2017-01-01", "--to", "2017-12-31" }, 0, "all,0.0,,,,,,,,,\n" },
        // A day without time history alone counts its seconds and none of them.
        { { "--from", "2016-03-16", "--to", "2016-03-16" }, 0,
            "2016-03-16,0.0,,,,,,,,,\nall,0.0,,,,,,,,,\n" },
    };
    for (const auto &c : aCase) {
        SCOPED_TRACE(c.slArgs.join(QLatin1Char(' ')).toStdString());
        const auto r = data.Summary(c.slArgs);
        EXPECT_EQ(r.nRc, c.nRc) << r.sErr.toStdString();
        EXPECT_EQ(r.sOut, QLatin1String(kHeader) + QLatin1String(c.pOut));
    }
}

// The night that follows a date: from 23:00 of the date to 07:00 of the next,
// whose morning then belongs to the date before it; the default stays the
// night hours of the date itself.
TEST(CliSummary, TheNightThatFollowsTheDate)
{
    TSummaryData data;
    // 2016-03-30: 02:00 50 dB, 08:00 60 dB, 23:00 45 dB (ten minutes each);
    // 2016-03-31: 01:00 40 dB, 10:00 55 dB.
    data.WriteDay(QStringLiteral("20160330"),
        { { 7200, 7799, 50, 52 }, { 28800, 29399, 60, 61 }, { 82800, 83399, 45, 46 } });
    data.WriteDay(QStringLiteral("20160331"), { { 3600, 4199, 40, 41 }, { 36000, 36599, 55, 56 } });
    struct
    {
        QStringList slArgs;
        const char *pOut;
    } aCase[] = {
        { { "--from", "2016-03-30", "--to", "2016-03-30" },
            "2016-03-30,2.1,55.8,60.0,,48.2,,61.0,60.0,50.0,45.0\n"
            "all,2.1,55.8,60.0,,48.2,,61.0,60.0,50.0,45.0\n" },
        { { "--from", "2016-03-30", "--to", "2016-03-30", "--night", "same" },
            "2016-03-30,2.1,55.8,60.0,,48.2,,61.0,60.0,50.0,45.0\n"
            "all,2.1,55.8,60.0,,48.2,,61.0,60.0,50.0,45.0\n" },
        // 02:00 of the 30th leaves; 01:00 of the 31st joins the 30th's night.
        { { "--from", "2016-03-30", "--to", "2016-03-30", "--night", "following" },
            "2016-03-30,2.1,55.4,60.0,,43.2,,61.0,60.0,45.0,40.0\n"
            "all,2.1,55.4,60.0,,43.2,,61.0,60.0,45.0,40.0\n" },
        // Each second counts once: the 31st keeps only its day hours; no
        // folder for April 1st, so its morning is looked at and not counted.
        { { "--from", "2016-03-30", "--to", "2016-03-31", "--night", "following" },
            "2016-03-30,2.1,55.4,60.0,,43.2,,61.0,60.0,45.0,40.0\n"
            "2016-03-31,0.7,55.0,55.0,,,,56.0,55.0,55.0,55.0\n"
            "all,1.4,55.3,58.2,,43.2,,61.0,60.0,45.0,40.0\n" },
        // The hours move with --periods: with the day from 01:00, 02:00 of
        // the 30th is day and 01:00 of the 31st is the 31st's.
        { { "--from", "2016-03-30", "--to", "2016-03-30", "--night", "following", "--periods",
              "1,19,23" },
            "2016-03-30,2.1,55.8,57.4,,45.0,,61.0,60.0,50.0,45.0\n"
            "all,2.1,55.8,57.4,,45.0,,61.0,60.0,50.0,45.0\n" },
        // The 15th's next day has no time history: the figures of its own night.
        { { "--from", "2016-03-15", "--to", "2016-03-15", "--night", "following" },
            "2016-03-15,2.1,61.0,65.4,54.2,45.0,62.9,90.0,55.0,50.0,45.0\n"
            "all,2.1,61.0,65.4,54.2,45.0,62.9,90.0,55.0,50.0,45.0\n" },
        // A next day that cannot be read is not counted, and the date is not
        // left out for it.
        { { "--from", "2016-03-16", "--to", "2016-03-16", "--night", "following" },
            "2016-03-16,0.0,,,,,,,,,\nall,0.0,,,,,,,,,\n" },
    };
    for (const auto &c : aCase) {
        SCOPED_TRACE(c.slArgs.join(QLatin1Char(' ')).toStdString());
        const auto r = data.Summary(c.slArgs);
        EXPECT_EQ(r.nRc, 0) << r.sErr.toStdString();
        EXPECT_EQ(r.sOut, QLatin1String(kHeader) + QLatin1String(c.pOut));
    }
}

TEST(CliSummary, UsageErrorsExitTwoWithAMessage)
{
    TSummaryData data;
    const QString sBase = data.Base();
    const QStringList slRange = { QStringLiteral("--from"), QStringLiteral("2016-03-14"),
        QStringLiteral("--to"), QStringLiteral("2016-03-15") };
    struct
    {
        QStringList slArgs;
        const char *pWhy;
    } aCase[] = {
        { QStringList { sBase, kMeter, "--to", "2016-03-15" }, "--from" },
        { QStringList { sBase, kMeter, "--from", "2016-03-14" }, "--to" },
        { QStringList { sBase, kMeter, "--from", "2016-02-30", "--to", "2016-03-15" },
            "2016-02-30" },
        { QStringList { sBase, kMeter, "--from", "2016-3-14", "--to", "2016-03-15" }, "2016-3-14" },
        { QStringList { sBase, kMeter, "--from", "20160314", "--to", "2016-03-15" }, "20160314" },
        { QStringList { sBase, kMeter, "--from", "2016-03-14", "--to" }, "--to" },
        { QStringList { sBase, kMeter, "--exclude", "all" } + slRange, "all" },
        { QStringList { sBase, kMeter, "--exclude", "Events" } + slRange, "Events" },
        { QStringList { sBase, kMeter, "--periods", "7,19" } + slRange, "7,19" },
        { QStringList { sBase, kMeter, "--periods", "0,19,23" } + slRange, "0,19,23" },
        { QStringList { sBase, kMeter, "--periods", "7,19,24" } + slRange, "7,19,24" },
        { QStringList { sBase, kMeter, "--periods", "19,7,23" } + slRange, "19,7,23" },
        { QStringList { sBase, kMeter, "--periods", "7,7,23" } + slRange, "7,7,23" },
        { QStringList { sBase, kMeter, "--periods", "7.5,19,23" } + slRange, "7.5,19,23" },
        { QStringList { sBase, kMeter, "--rate", "1" } + slRange, "--rate" },
        { QStringList { sBase, kMeter, "--night", "next" } + slRange, "next" },
        { QStringList { sBase, kMeter, "--night" }, "--night" },
        { QStringList { sBase } + slRange, "DATA_DIR SERIAL" },
        { QStringList { sBase, kMeter, "extra" } + slRange, "DATA_DIR SERIAL" },
        { QStringList { sBase, QStringLiteral("../1234567") } + slRange, "../1234567" },
    };
    for (const auto &c : aCase) {
        SCOPED_TRACE(c.slArgs.join(QLatin1Char(' ')).toStdString());
        const auto r = RunCli(QStringList { QStringLiteral("summary") } + c.slArgs);
        EXPECT_EQ(r.nRc, 2);
        EXPECT_TRUE(r.sOut.isEmpty());
        // The first line says what is wrong; the usage follows.
        EXPECT_TRUE(r.sErr.section(QLatin1Char('\n'), 0, 0).contains(QLatin1String(c.pWhy)))
            << r.sErr.toStdString();
    }
}

TEST(SummaryDays, ProgressNamesEachDayAndCancelStopsBeforeTheNext)
{
    TSummaryData data;
    // Records each step; a cancel comes while day nCancelAt is summarised.
    struct TProgress : IProgress
    {
        QStringList slCalls;
        int nCancelAt = -1;
        bool bCancel = false;
        void Step(int nDone, int nCount, const QString &sDate) override
        {
            slCalls << QStringLiteral("%1/%2 %3").arg(nDone).arg(nCount).arg(sDate);
            bCancel = nDone == nCancelAt;
        }
        bool Cancelled() const override { return bCancel; }
    };
    const QStringList slDates
        = { QStringLiteral("20160314"), QStringLiteral("20160315"), QStringLiteral("20160316") };
    const QString sBase = data.Base();
    auto pDay = std::make_unique<TFileSys630>([sBase] { return sBase; });
    TProgress all;
    const TSummary whole = SummariseDays(*pDay, kMeter, slDates, {}, &all);
    EXPECT_FALSE(whole.bCancelled);
    EXPECT_EQ(whole.aDays.size(), 3u);
    EXPECT_EQ(all.slCalls, QStringList({ "0/3 20160314", "1/3 20160315", "2/3 20160316" }));
    TProgress first;
    first.nCancelAt = 0;
    const TSummary cut = SummariseDays(*pDay, kMeter, slDates, {}, &first);
    EXPECT_TRUE(cut.bCancelled);
    EXPECT_EQ(first.slCalls, QStringList({ "0/3 20160314" }));
    ASSERT_EQ(cut.aDays.size(), 1u);
    EXPECT_EQ(cut.aDays[0].sDate, QStringLiteral("20160314"));
    // The all line of a cancelled run holds the days done.
    EXPECT_EQ(SummaryLine(QStringLiteral("all"), cut.figAll),
        SummaryLine(QStringLiteral("all"), cut.aDays[0].fig));
}

TEST(SummaryDays, DaysTakenTogetherAreInOrderAndEachAsItIsAlone)
{
    // Every other day is summarised on a second thread: whichever of the two
    // takes a day, the lines and the days left out keep the order given and
    // each day's figures are those of the day summarised on its own.
    TSummaryData data;
    const QString sBase = data.Base();
    auto pDay = std::make_unique<TFileSys630>([sBase] { return sBase; });
    const QStringList slDates
        = { QStringLiteral("20160318"), QStringLiteral("20160314"), QStringLiteral("20160317"),
              QStringLiteral("20160315"), QStringLiteral("20160316"), QStringLiteral("20160320") };
    TSummaryOptions opt;
    opt.exclusion.bEvents = true;
    const TSummary together = SummariseDays(*pDay, kMeter, slDates, opt);
    ASSERT_EQ(together.aDays.size(), 4u);
    ASSERT_EQ(together.slLeftOut.size(), 2);
    EXPECT_TRUE(together.slLeftOut[0].startsWith(QLatin1String("2016-03-18: ")));
    EXPECT_TRUE(together.slLeftOut[1].startsWith(QLatin1String("2016-03-17: ")));
    const QStringList slCounted = { QStringLiteral("20160314"), QStringLiteral("20160315"),
        QStringLiteral("20160316"), QStringLiteral("20160320") };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(slCounted[i].toStdString());
        EXPECT_EQ(together.aDays[size_t(i)].sDate, slCounted[i]);
        const TSummary alone = SummariseDays(*pDay, kMeter, { slCounted[i] }, opt);
        ASSERT_EQ(alone.aDays.size(), 1u);
        EXPECT_EQ(SummaryLine(QString(), together.aDays[size_t(i)].fig),
            SummaryLine(QString(), alone.aDays[0].fig));
    }
}

TEST(SummaryDays, DaysInRangeAreTheDatedFoldersInDateOrder)
{
    const QStringList slDays
        = { QStringLiteral("20160316"), QStringLiteral("20160314"), QStringLiteral("20160231"),
              QStringLiteral("2016+3+5"), QStringLiteral("20160301"), QStringLiteral("20160401"),
              QStringLiteral("2016-03-02") }; // an export folder's name, no data folder's
    struct
    {
        QDate dFrom, dTo;
        QStringList slWant;
    } aCase[] = {
        { QDate(2016, 3, 1), QDate(2016, 3, 31), { "20160301", "20160314", "20160316" } },
        { QDate(2016, 3, 14), QDate(2016, 3, 14), { "20160314" } },
        { QDate(2016, 3, 15), QDate(2016, 3, 14), {} },
        { QDate(2016, 2, 1), QDate(2016, 2, 29), {} }, // 31 February is no date
        { QDate(2000, 1, 1), QDate(2100, 1, 1),
            { "20160301", "20160314", "20160316", "20160401" } },
    };
    for (const auto &c : aCase)
        EXPECT_EQ(DaysInRange(slDays, c.dFrom, c.dTo), c.slWant)
            << c.dFrom.toString().toStdString();
}
