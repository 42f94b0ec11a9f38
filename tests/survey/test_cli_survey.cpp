// dalvane-cli periods and assess, run through dlv::cli::Run as the binary runs
// them, on day folders written by the meter-file writers.
#include "dlvassessfile.h"
#include "dlvcli.h"
#include "dlvmeterfiles.h"
#include "dlvtestcli.h"
#include "dlvtestday.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace dlv {
namespace {

const QString kMeter = QStringLiteral("1234567");

// 2016-03-15: 52.0 dB from 10:00 to 11:00, 45.0 dB from 12:00 to 13:00, 40.0
// dB the rest of the day (LAFmax 5 dB above), one event at 10:05 and a voice
// note at 10:20; 2016-03-16: no day folder; 2016-03-17: a day folder without
// a run header.
class TSurveyFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        test::TTestRun run;
        run.tStart = QTime(0, 0, 0);
        run.nFrom = 0;
        run.nTo = 86399;
        run.fnLevel = [](int s) {
            if (s >= 10 * 3600 && s < 11 * 3600)
                return 52.0;
            if (s >= 12 * 3600 && s < 13 * 3600)
                return 45.0;
            return 40.0;
        };
        run.aEvents = { EvtAt(10 * 3600 + 300, 20, 0) };
        test::WriteTestDay(Day(QStringLiteral("20160315")), kMeter, QDate(2016, 3, 15), { run });
        QDir().mkpath(Day(QStringLiteral("20160317")));
    }
    QString Base() const { return m_dir.path() + QLatin1Char('/'); }
    QString Day(const QString &sName) const
    {
        return Base() + kMeter + QLatin1Char('/') + sName + QLatin1Char('/');
    }
    test::TCliResult Periods(const QStringList &slMore)
    {
        return test::RunCli(QStringList { QStringLiteral("periods"), Base(), kMeter } + slMore);
    }
    test::TCliResult AssessCmd(const QStringList &slMore)
    {
        return test::RunCli(QStringList { QStringLiteral("assess"), Base(), kMeter } + slMore);
    }

    QTemporaryDir m_dir;
};

TEST_F(TSurveyFolder, PeriodsGivesEveryIntervalOfEveryDate)
{
    const test::TCliResult r
        = Periods({ QStringLiteral("--from"), QStringLiteral("2016-03-15"), QStringLiteral("--to"),
            QStringLiteral("2016-03-17"), QStringLiteral("--interval"), QStringLiteral("60") });
    // The day folder without a run header is left out, as summary leaves it.
    EXPECT_EQ(r.nRc, cli::kExitFalse);
    EXPECT_TRUE(r.sErr.startsWith(QStringLiteral("periods: left out 2016-03-17: ")))
        << r.sErr.toStdString();
    const QStringList sl = r.sOut.split(QLatin1Char('\n'));
    ASSERT_EQ(sl.size(), 1 + 3 * 24 + 1);
    EXPECT_EQ(sl[0], QStringLiteral("start,coverage,laeq,lafmax,l10,l50,l90,events"));
    EXPECT_EQ(sl[1 + 9], QStringLiteral("2016-03-15 09:00,100.0,40.0,45.0,40.0,40.0,40.0,0"));
    EXPECT_EQ(sl[1 + 10], QStringLiteral("2016-03-15 10:00,100.0,52.0,57.0,52.0,52.0,52.0,1"));
    EXPECT_EQ(sl[1 + 24], QStringLiteral("2016-03-16 00:00,0.0,,,,,,0"));
    EXPECT_EQ(sl[1 + 48 + 23], QStringLiteral("2016-03-17 23:00,0.0,,,,,,0"));
    EXPECT_EQ(sl.last(), QString());

    const test::TCliResult r15 = Periods({ QStringLiteral("--from"), QStringLiteral("2016-03-15"),
        QStringLiteral("--to"), QStringLiteral("2016-03-16") });
    EXPECT_EQ(r15.nRc, cli::kExitOk) << r15.sErr.toStdString();
    EXPECT_EQ(r15.sOut.count(QLatin1Char('\n')), 1 + 2 * 96);
    // Without the event's seconds (10:05:00 .. 10:05:20) the 10:00 quarter
    // counts 879 of its 900 seconds.
    const test::TCliResult rEx
        = Periods({ QStringLiteral("--from"), QStringLiteral("2016-03-15"), QStringLiteral("--to"),
            QStringLiteral("2016-03-15"), QStringLiteral("--exclude"), QStringLiteral("events") });
    EXPECT_TRUE(
        rEx.sOut.contains(QStringLiteral("\n2016-03-15 10:00,97.7,52.0,57.0,52.0,52.0,52.0,1\n")))
        << rEx.sOut.mid(0, 2000).toStdString();
}

TEST_F(TSurveyFolder, PeriodsUsageErrors)
{
    const struct
    {
        QStringList slArgs;
        const char *pWhy;
    } aCase[] = {
        { { "--from", "2016-03-15", "--to", "2016-03-15", "--interval", "10" }, "bad --interval" },
        { { "--from", "2016-03-15" }, "--to is required" },
        { { "--from", "2016-3-15", "--to", "2016-03-15" }, "is not a date" },
        { { "--from", "2016-03-16", "--to", "2016-03-15" }, "is after" },
        { { "--from", "2016-03-15", "--to", "2016-03-15", "--rate", "1" }, "unknown option" },
    };
    for (const auto &c : aCase) {
        const test::TCliResult r = Periods(c.slArgs);
        EXPECT_EQ(r.nRc, cli::kExitUsage) << c.pWhy;
        EXPECT_TRUE(r.sErr.contains(QLatin1String(c.pWhy))) << r.sErr.toStdString();
        EXPECT_TRUE(r.sOut.isEmpty());
    }
}

TEST_F(TSurveyFolder, AssessTheWorkedExample)
{
    const test::TCliResult r = AssessCmd({ QStringLiteral("--specific"),
        QStringLiteral("2016-03-15T10:00/2016-03-15T11:00"), QStringLiteral("--residual"),
        QStringLiteral("2016-03-15T12:00/2016-03-15T13:00"), QStringLiteral("--background"),
        QStringLiteral("2016-03-15T14:00/2016-03-15T16:00"), QStringLiteral("--tonal"),
        QStringLiteral("4"), QStringLiteral("--impulsive"), QStringLiteral("3") });
    ASSERT_EQ(r.nRc, cli::kExitOk) << r.sErr.toStdString();
    EXPECT_TRUE(
        r.sOut.startsWith(QStringLiteral("{\"intervals\":[{\"start\":\"2016-03-15T10:00\","
                                         "\"minutes\":60,\"ambient\":52.0,\"residual\":45.0,"
                                         "\"specific\":51.0}],\"specific\":51.0,")))
        << r.sOut.toStdString();
    QJsonParseError e;
    const QJsonObject o = QJsonDocument::fromJson(r.sOut.toUtf8(), &e).object();
    ASSERT_EQ(e.error, QJsonParseError::NoError) << r.sOut.toStdString();
    const QJsonObject corr = o[QStringLiteral("corrections")].toObject();
    EXPECT_EQ(corr[QStringLiteral("tonal")][QStringLiteral("dB")].toDouble(), 4.0);
    EXPECT_EQ(corr[QStringLiteral("tonal")][QStringLiteral("source")].toString(),
        QStringLiteral("chosen"));
    EXPECT_EQ(
        corr[QStringLiteral("other")][QStringLiteral("source")].toString(), QStringLiteral("none"));
    EXPECT_EQ(o[QStringLiteral("rating")].toDouble(), 58.0);
    const QJsonObject bg = o[QStringLiteral("background")].toObject();
    EXPECT_EQ(bg[QStringLiteral("level")].toDouble(), 40.0);
    EXPECT_EQ(bg[QStringLiteral("source")].toString(), QStringLiteral("mode"));
    EXPECT_EQ(bg[QStringLiteral("histogram")].toArray(), (QJsonArray { QJsonArray { 40, 8 } }));
    EXPECT_EQ(o[QStringLiteral("excess")].toDouble(), 18.0);
    EXPECT_TRUE(o[QStringLiteral("verdict")].toString().startsWith(
        QStringLiteral("likely a significant adverse impact")));
    EXPECT_TRUE(r.sOut.contains(QStringLiteral("\"rating\":58.0,")));
}

TEST_F(TSurveyFolder, AssessWithoutASpecificLevel)
{
    // 11:00-12:00 at 40 dB against a residual of 45 dB: none, with the reason;
    // a chosen background, and no residual by night.
    const test::TCliResult r = AssessCmd({ QStringLiteral("--specific"),
        QStringLiteral("2016-03-15T11:00/2016-03-15T12:00,2016-03-15T23:00/2016-03-15T23:10"),
        QStringLiteral("--residual"), QStringLiteral("2016-03-15T12:00/2016-03-15T13:00"),
        QStringLiteral("--background"), QStringLiteral("2016-03-15T14:00/2016-03-15T15:00"),
        QStringLiteral("--background-level"), QStringLiteral("38") });
    ASSERT_EQ(r.nRc, cli::kExitOk) << r.sErr.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.sOut.toUtf8()).object();
    const QJsonArray a = o[QStringLiteral("intervals")].toArray();
    ASSERT_EQ(a.size(), 1);
    EXPECT_TRUE(a[0][QStringLiteral("specific")].isNull());
    EXPECT_TRUE(a[0][QStringLiteral("reason")].toString().contains(QStringLiteral("louder")));
    EXPECT_TRUE(o[QStringLiteral("specific")].isNull());
    EXPECT_TRUE(o[QStringLiteral("rating")].isNull());
    EXPECT_TRUE(o[QStringLiteral("excess")].isNull());
    EXPECT_EQ(o[QStringLiteral("background")][QStringLiteral("source")].toString(),
        QStringLiteral("chosen"));
    EXPECT_EQ(o[QStringLiteral("background")][QStringLiteral("level")].toDouble(), 38.0);
}

TEST_F(TSurveyFolder, AssessUsageErrors)
{
    const QString sSpec = QStringLiteral("2016-03-15T10:00/2016-03-15T11:00");
    const QString sBack = QStringLiteral("2016-03-15T14:00/2016-03-15T16:00");
    const struct
    {
        QStringList slArgs;
        const char *pWhy;
    } aCase[] = {
        { { "--specific", "2016-03-15T10:00/2016-03-15T25:00", "--background", sBack },
            "is not a time" },
        { { "--specific", "2016-03-15T11:00/2016-03-15T10:00", "--background", sBack },
            "FROM is not before TO" },
        { { "--specific", sSpec, "--residual", "2016-03-15T10:30/2016-03-15T12:00", "--background",
              sBack },
            "overlap" },
        { { "--specific", sSpec, "--background", "2016-03-16T10:00/2016-03-16T12:00" },
            "no background sound level" },
        { { "--specific", sSpec }, "--specific and --background are both needed" },
        { { "--specific", sSpec, "--background", sBack, "--tonal", "7" }, "bad --tonal" },
        { { "--specific", sSpec, "--background", sBack, "--intermittency", "auto" },
            "bad --intermittency" },
        { { "--specific", sSpec, "--background", sBack, "--min-coverage", "150" },
            "bad --min-coverage" },
    };
    for (const auto &c : aCase) {
        const test::TCliResult r = AssessCmd(c.slArgs);
        EXPECT_EQ(r.nRc, cli::kExitUsage) << c.pWhy << "\n" << r.sErr.toStdString();
        EXPECT_TRUE(r.sErr.contains(QLatin1String(c.pWhy))) << r.sErr.toStdString();
        EXPECT_TRUE(r.sOut.isEmpty());
    }
}

TEST_F(TSurveyFolder, AnAssessmentFileSaysWhenItsDataChanged)
{
    const QString sFile = Base() + QStringLiteral("fan.dlvassess");
    const test::TCliResult r = AssessCmd(
        { QStringLiteral("--specific"), QStringLiteral("2016-03-15T10:00/2016-03-15T11:00"),
            QStringLiteral("--background"), QStringLiteral("2016-03-15T14:00/2016-03-15T16:00"),
            QStringLiteral("--tonal"), QStringLiteral("4"), QStringLiteral("--background-level"),
            QStringLiteral("41"), QStringLiteral("--save"), sFile });
    ASSERT_EQ(r.nRc, cli::kExitOk) << r.sErr.toStdString();
    QString sWhy;
    const auto file = ReadAssessFile(sFile, &sWhy);
    ASSERT_TRUE(file) << sWhy.toStdString();
    EXPECT_EQ(file->sMeter, kMeter);
    EXPECT_EQ(file->in.tonal.flDb, 4.0);
    EXPECT_EQ(file->in.flBackgroundDay, 41.0);
    // The day's run header, time history and event file, not the recordings.
    EXPECT_EQ(file->hashes.size(), 3u);
    EXPECT_TRUE(file->hashes.contains(QStringLiteral("20160315/R001.PRF")));

    // Opened again on the same data: the same figures, nothing changed.
    const test::TCliResult rSame = AssessCmd({ QStringLiteral("--open"), sFile });
    ASSERT_EQ(rSame.nRc, cli::kExitOk) << rSame.sErr.toStdString();
    EXPECT_TRUE(rSame.sErr.isEmpty()) << rSame.sErr.toStdString();
    EXPECT_TRUE(rSame.sOut.contains(QStringLiteral("\"changed\":[]}")));
    EXPECT_EQ(rSame.sOut.left(rSame.sOut.indexOf(QStringLiteral(",\"changed\""))),
        r.sOut.left(r.sOut.size() - 2));

    // One level of the time history changed: the rerun says so.
    QFile prf(Day(QStringLiteral("20160315")) + QStringLiteral("R001.PRF"));
    ASSERT_TRUE(prf.open(QIODevice::ReadWrite));
    prf.seek(prf.size() - 3);
    prf.write("\x01", 1);
    prf.close();
    const test::TCliResult rChanged = AssessCmd({ QStringLiteral("--open"), sFile });
    ASSERT_EQ(rChanged.nRc, cli::kExitOk) << rChanged.sErr.toStdString();
    EXPECT_TRUE(rChanged.sErr.contains(QStringLiteral("the data changed since")));
    EXPECT_TRUE(
        rChanged.sOut.contains(QStringLiteral("\"changed\":[\"20160315/R001.PRF changed\"]}")))
        << rChanged.sOut.toStdString();

    // Not an assessment file, or one of another meter.
    QFile bad(Base() + QStringLiteral("bad.dlvassess"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("{\"format\":\"something else\"}");
    bad.close();
    EXPECT_EQ(AssessCmd({ QStringLiteral("--open"), bad.fileName() }).nRc, cli::kExitError);
    EXPECT_EQ(test::RunCli({ QStringLiteral("assess"), Base(), QStringLiteral("7654321"),
                               QStringLiteral("--open"), sFile })
                  .nRc,
        cli::kExitUsage);
    EXPECT_EQ(AssessCmd({ QStringLiteral("--open"), sFile, QStringLiteral("--tonal"),
                            QStringLiteral("3") })
                  .nRc,
        cli::kExitUsage);
}

TEST_F(TSurveyFolder, TheExportWritesPeriodTablesAndTheAssessmentPage)
{
    const QString sFile = Base() + QStringLiteral("fan.dlvassess");
    ASSERT_EQ(
        AssessCmd(
            { QStringLiteral("--specific"), QStringLiteral("2016-03-15T10:00/2016-03-15T11:00"),
                QStringLiteral("--residual"), QStringLiteral("2016-03-15T12:00/2016-03-15T13:00"),
                QStringLiteral("--background"), QStringLiteral("2016-03-15T14:00/2016-03-15T16:00"),
                QStringLiteral("--tonal"), QStringLiteral("4"), QStringLiteral("--impulsive"),
                QStringLiteral("3"), QStringLiteral("--save"), sFile })
            .nRc,
        cli::kExitOk);
    const QString sOut = Base() + QStringLiteral("out");
    const test::TCliResult r = test::RunCli({ QStringLiteral("export"), Base(), kMeter,
        QStringLiteral("--from"), QStringLiteral("2016-03-15"), QStringLiteral("--to"),
        QStringLiteral("2016-03-15"), QStringLiteral("--out"), sOut, QStringLiteral("--no-html"),
        QStringLiteral("--xlsx"), QStringLiteral("--assess"), sFile });
    ASSERT_EQ(r.nRc, cli::kExitOk) << r.sErr.toStdString() << r.sOut.toStdString();
    QFile csv(sOut + QStringLiteral("/2016-03-15/periods.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(csv.readAll()),
        Periods({ QStringLiteral("--from"), QStringLiteral("2016-03-15"), QStringLiteral("--to"),
                    QStringLiteral("2016-03-15") })
            .sOut);
    QFile page(sOut + QStringLiteral("/assessment.html"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString sPage = QString::fromUtf8(page.readAll());
    for (const char *p :
        { "BS 4142:2014+A1:2019", "Rating level LAr,Tr (BS 4142 clause 9): 58.0 dB",
            "Excess of the rating level over the background: +18.0 dB",
            "likely a significant adverse impact, depending on the context",
            "Tonal correction: 4.0 dB (chosen)", "2016-03-15T10:00/2016-03-15T11:00" })
        EXPECT_TRUE(sPage.contains(QLatin1String(p))) << p;
    EXPECT_FALSE(sPage.contains(QStringLiteral("The data changed")));
    EXPECT_TRUE(
        QFile::exists(sOut + QStringLiteral("/dalvane-1234567-2016-03-15-2016-03-15.xlsx")));
}

} // namespace
} // namespace dlv
