// dalvane-cli analyse: one JSON object with each recorded event's bands,
// tones and impulse, errors in place of recordings that cannot be read.
#include "dlvdatafixture.h"
#include "dlvsoundtest.h"
#include "dlvtestcli.h"
#include "dlvtesthome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace dlv;
using namespace dlv::test;

namespace {

// Run 1: a voice note (item 0) and four events: a fan with a 1 kHz tone
// (item 1), one without recording (2), one whose recording is missing (3)
// and one whose recording is no WAV file (4). 60 dB throughout.
void WriteAnalyseDay(TDayFixture &fx)
{
    TTestRun run;
    run.tStart = QTime(8, 59, 30);
    run.nFrom = 8 * 3600 + 59 * 60;
    run.nTo = 9 * 3600 + 10 * 60;
    run.fnLevel = [](int) { return 60.0; };
    run.nLead = 2;
    run.bVoiceNote = true;
    run.bRecordings = true;
    run.aEvents = { EvtAt(9 * 3600 + 10, 5, 3), EvtAt(9 * 3600 + 60, 3, 0),
        EvtAt(9 * 3600 + 120, 3, 4), EvtAt(9 * 3600 + 180, 3, 5) };
    WriteTestDay(fx.Day(), QStringLiteral("1234567"), QDate(2016, 3, 15), { run });
    std::vector<float> afl = PinkNoise(8000, 7.0, 0.02);
    AddTone(afl, 8000, 1000.0, 0.05);
    ASSERT_TRUE(QFile::remove(fx.Path(QStringLiteral("R001E003.WAV"))));
    ASSERT_TRUE(WriteSound(
        fx.Path(QStringLiteral("R001E003.WAV")), afl, 8000, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    ASSERT_TRUE(QFile::remove(fx.Path(QStringLiteral("R001E004.WAV"))));
    ASSERT_TRUE(WriteFile(fx.Path(QStringLiteral("R001E005.WAV")), "no sound here"));
}

QJsonObject Json(const TCliResult &r)
{
    return QJsonDocument::fromJson(r.sOut.toUtf8()).object();
}

} // namespace

TEST(CliAnalyse, EachRecordedEventWithItsBandsTonesAndImpulse)
{
    TDayFixture fx;
    WriteAnalyseDay(fx);
    const TCliResult r = RunCli({ QStringLiteral("analyse"), fx.Base(), QStringLiteral("1234567"),
        QStringLiteral("20160315") });
    ASSERT_EQ(r.nRc, cli::kExitOk) << r.sErr.toStdString();
    EXPECT_TRUE(r.sOut.startsWith(
        QStringLiteral("{\"meter\":\"1234567\",\"date\":\"20160315\",\"events\":[{\"index\":1,"
                       "\"start\":\"09:00:08\",\"wav\":\"R001E003.WAV\",\"sampleRate\":8000,"
                       "\"seconds\":7.0,\"scale\":\"meter\",\"laeq\":60.0,\"bands\":[[25,")))
        << r.sOut.toStdString();
    EXPECT_TRUE(r.sOut.endsWith(QStringLiteral(
        "{\"index\":3,\"wav\":\"R001E004.WAV\",\"error\":\"the file is missing\"},"
        "{\"index\":4,\"wav\":\"R001E005.WAV\",\"error\":\"not a readable WAV file (Format not "
        "recognised.)\"}]}\n")))
        << r.sOut.toStdString();
    const QJsonArray aEvents = Json(r).value(QStringLiteral("events")).toArray();
    ASSERT_EQ(aEvents.size(), 3);
    const QJsonObject fan = aEvents.at(0).toObject();
    // Bands 25 Hz to 3.15 kHz at 8 kHz, by their nominal frequencies.
    const QJsonArray aBands = fan.value(QStringLiteral("bands")).toArray();
    ASSERT_EQ(aBands.size(), 22);
    EXPECT_EQ(aBands.at(1).toArray().at(0).toDouble(), 31.5);
    EXPECT_EQ(aBands.at(21).toArray().at(0).toDouble(), 3150.0);
    const QJsonArray aTones = fan.value(QStringLiteral("tones")).toArray();
    ASSERT_EQ(aTones.size(), 1);
    EXPECT_EQ(aTones.at(0).toObject().value(QStringLiteral("hz")).toInt(), 1000);
    EXPECT_EQ(aTones.at(0).toObject().value(QStringLiteral("criterion")).toInt(), 5);
    EXPECT_GT(aTones.at(0).toObject().value(QStringLiteral("excess")).toDouble(), 5.0);
    EXPECT_TRUE(fan.value(QStringLiteral("impulse")).isNull());
    // The reference method finds the same tone, well above its threshold.
    const QJsonObject ref = fan.value(QStringLiteral("tonalReference")).toObject();
    EXPECT_EQ(ref.value(QStringLiteral("hz")).toInt(), 1000) << r.sOut.toStdString();
    EXPECT_GT(ref.value(QStringLiteral("audibility")).toDouble(), 10.0);
    EXPECT_EQ(ref.value(QStringLiteral("adjustment")).toDouble(), 6.0);
    // Levels carry one decimal.
    const double flBand = aBands.at(16).toArray().at(1).toDouble();
    EXPECT_DOUBLE_EQ(flBand * 10.0, std::round(flBand * 10.0));
}

TEST(CliAnalyse, OneEventByItsIndex)
{
    TDayFixture fx;
    WriteAnalyseDay(fx);
    const QStringList slDay = { QStringLiteral("analyse"), fx.Base(), QStringLiteral("1234567"),
        QStringLiteral("20160315"), QStringLiteral("--event") };
    const TCliResult r = RunCli(slDay + QStringList { QStringLiteral("3") });
    ASSERT_EQ(r.nRc, cli::kExitOk);
    EXPECT_EQ(r.sOut,
        QStringLiteral("{\"meter\":\"1234567\",\"date\":\"20160315\",\"events\":[{\"index\":3,"
                       "\"wav\":\"R001E004.WAV\",\"error\":\"the file is missing\"}]}\n"));
    // The voice note, an event without recording, an index past the end,
    // something that is no index: usage errors.
    for (const char *psz : { "0", "2", "5", "-1", "x" }) {
        const TCliResult rBad = RunCli(slDay + QStringList { QLatin1String(psz) });
        EXPECT_EQ(rBad.nRc, cli::kExitUsage) << psz;
        EXPECT_TRUE(rBad.sOut.isEmpty()) << psz;
        EXPECT_TRUE(rBad.sErr.contains(QStringLiteral("usage:"))) << psz;
    }
}

TEST(CliAnalyse, DayWithoutHeadersOrBadArguments)
{
    TDayFixture fx;
    const TCliResult r = RunCli({ QStringLiteral("analyse"), fx.Base(), QStringLiteral("1234567"),
        QStringLiteral("20160316") });
    EXPECT_EQ(r.nRc, cli::kExitFalse);
    EXPECT_EQ(
        r.sOut, QStringLiteral("{\"meter\":\"1234567\",\"date\":\"20160316\",\"events\":[]}\n"));
    EXPECT_FALSE(r.sErr.isEmpty());
    for (const QStringList &sl : { QStringList { QStringLiteral("analyse") },
             QStringList { QStringLiteral("analyse"), fx.Base(), QStringLiteral("../x"),
                 QStringLiteral("20160315") },
             QStringList { QStringLiteral("analyse"), fx.Base(), QStringLiteral("1234567"),
                 QStringLiteral("20160315"), QStringLiteral("--rate"), QStringLiteral("300") },
             QStringList { QStringLiteral("analyse"), fx.Base(), QStringLiteral("1234567"),
                 QStringLiteral("20160315"), QStringLiteral("--event") } })
        EXPECT_EQ(RunCli(sl).nRc, cli::kExitUsage) << sl.join(' ').toStdString();
}

// The sample drive's recordings show each result: a fan's tone, the
// impulses of bangs and barks, and traffic with neither.
TEST(CliAnalyse, SampleDriveSoundsShowEachResult)
{
    TTempHome home;
    const QString sData = home.Path() + "/data";
    ASSERT_EQ(RunCli({ QStringLiteral("sample-drive"), sData, QStringLiteral("--days"),
                         QStringLiteral("1"), QStringLiteral("--seed"), QStringLiteral("3"),
                         QStringLiteral("--as-data"), QStringLiteral("--serial"),
                         QStringLiteral("1234567") })
                  .nRc,
        cli::kExitOk);
    const QString sDay
        = QDir(sData + "/1234567").entryList(QDir::Dirs | QDir::NoDotAndDotDot).value(0);
    const TCliResult r
        = RunCli({ QStringLiteral("analyse"), sData, QStringLiteral("1234567"), sDay });
    ASSERT_EQ(r.nRc, cli::kExitOk) << r.sErr.toStdString();
    int nTonalOnly = 0, nImpulsiveOnly = 0, nNeither = 0;
    for (const QJsonValue &v : Json(r).value(QStringLiteral("events")).toArray()) {
        const QJsonObject e = v.toObject();
        ASSERT_FALSE(e.contains(QStringLiteral("error"))) << r.sOut.toStdString();
        const bool bTonal = !e.value(QStringLiteral("tones")).toArray().isEmpty();
        // The reference method: null, or an audible tone whose Kt follows
        // from its audibility.
        const QJsonValue ref = e.value(QStringLiteral("tonalReference"));
        EXPECT_TRUE(ref.isNull() || ref.isObject()) << r.sOut.toStdString();
        if (ref.isObject()) {
            const QJsonObject o = ref.toObject();
            const double flAudibility = o.value(QStringLiteral("audibility")).toDouble();
            EXPECT_GT(flAudibility, 0.0);
            EXPECT_NEAR(o.value(QStringLiteral("adjustment")).toDouble(),
                std::clamp(flAudibility - 4.0, 0.0, 6.0), 0.05);
        }
        const QJsonValue imp = e.value(QStringLiteral("impulse"));
        const bool bImpulsive
            = imp.isObject() && imp.toObject().value(QStringLiteral("adjustment")).toDouble() > 0;
        nTonalOnly += bTonal && !bImpulsive;
        nImpulsiveOnly += bImpulsive && !bTonal;
        nNeither += !bTonal && !bImpulsive;
    }
    EXPECT_GT(nTonalOnly, 0);
    EXPECT_GT(nImpulsiveOnly, 0);
    EXPECT_GT(nNeither, 0);
}
