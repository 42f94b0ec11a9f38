// What the reports say about reported events' sound: the result line of the
// event blocks (HTML and print) and sound.csv.
#include "../data/dlvdatafixture.h"
#include "../sound/dlvsoundtest.h"
#include "dlvexport_csv.h"
#include "dlvexport_pages.h"
#include "dlvprintlayout.h"
#include "dlvreportsound.h"
#include "dlvsound.h"
#include "dlvtesthome.h"

#include <gtest/gtest.h>

using namespace dlv;
using namespace dlv::test;

namespace {

// A voice note (item 0); a reported fan with a 1 kHz tone (1); a reported
// event without recording (2); an unreported fan (3); a reported event whose
// recording is no WAV file (4).
void WriteSoundDay(TDayFixture &fx)
{
    TTestRun run;
    run.tStart = QTime(8, 59, 30);
    run.nFrom = 8 * 3600 + 59 * 60;
    run.nTo = 9 * 3600 + 10 * 60;
    run.fnLevel = [](int) { return 60.0; };
    run.bVoiceNote = true;
    run.bRecordings = true;
    run.aEvents = { EvtAt(9 * 3600 + 10, 5, 1), EvtAt(9 * 3600 + 60, 3, 0),
        EvtAt(9 * 3600 + 120, 3, 2), EvtAt(9 * 3600 + 180, 3, 3) };
    WriteTestDay(fx.Day(), QStringLiteral("1234567"), QDate(2016, 3, 15), { run });
    std::vector<float> afl = PinkNoise(8000, 3.0, 0.02);
    AddTone(afl, 8000, 1000.0, 0.05);
    for (const char *psz : { "R001E001.WAV", "R001E002.WAV" }) {
        QFile::remove(fx.Path(QLatin1String(psz)));
        ASSERT_TRUE(
            WriteSound(fx.Path(QLatin1String(psz)), afl, 8000, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    }
    ASSERT_TRUE(WriteFile(fx.Path(QStringLiteral("R001E003.WAV")), "no sound"));
    ASSERT_TRUE(
        WriteFile(fx.Path(QStringLiteral("evtx.csv")), "Event,Notes,Report\r\n09:02:00,,0\r\n"));
}

} // namespace

TEST(ReportSound, ResultLineOfEachItem)
{
    TDayFixture fx;
    WriteSoundDay(fx);
    ASSERT_TRUE(fx.LoadDay());
    ASSERT_EQ(fx.fs->EventCount(), 5);
    const QString sFan = EventSoundLine(*fx.fs, 1);
    EXPECT_TRUE(sFan.startsWith(QStringLiteral("Tonal: 1 kHz band, +"))) << sFan.toStdString();
    EXPECT_TRUE(sFan.endsWith(QStringLiteral("scaled to the meter's LAeq")));
    EXPECT_EQ(EventSoundLine(*fx.fs, 0), QString()); // voice note
    EXPECT_EQ(EventSoundLine(*fx.fs, 2), QString()); // no recording
    EXPECT_EQ(EventSoundLine(*fx.fs, 99), QString());
    EXPECT_TRUE(EventSoundLine(*fx.fs, 4).startsWith(QStringLiteral("Recording not analysed: ")));

    // The HTML block carries it as a row of its own; without it the block
    // is as before.
    const TEvent &evt = fx.fs->aevt[1];
    const QStringList sl = EventTextLines(1, evt, QStringLiteral("d"), false, sFan);
    const QStringList slPlain = EventTextLines(1, evt, QStringLiteral("d"), false);
    EXPECT_EQ(sl.size(), slPlain.size() + 1);
    EXPECT_TRUE(sl.contains(QStringLiteral("<tr><td>Sound</td><td>") + sFan.toHtmlEscaped()
        + QStringLiteral("</td></tr>")));

    // The printed report: the line under the block's five lines, before notes.
    const TReportDay day = ReportDayOf(*fx.fs);
    ASSERT_EQ(day.aEvents.size(), 3u);
    EXPECT_EQ(day.aEvents[0].sSound, sFan);
    EXPECT_TRUE(day.aEvents[1].sSound.isEmpty());
    EXPECT_EQ(SoundPrintLines(QString::fromUtf8(
                  "Tonal: 1 kHz band, +9.2 dB; 2 kHz band, +5.1 dB · Impulsive: P 10.8, +10.5 dB · "
                  "scaled to the meter's LAeq")),
        QStringList({ "Sound: Tonal: 1 kHz band, +9.2 dB", "     2 kHz band, +5.1 dB",
            "     Impulsive: P 10.8, +10.5 dB", "     scaled to the meter's LAeq" }));
    TPrintMetrics m { 2000, 3000, 40, 30 };
    const TPrintLayout lay = LayoutReport(day, m);
    bool bFound = false;
    for (const auto &t : lay.aTexts)
        bFound = bFound || t.s.startsWith(QStringLiteral("Sound: Tonal: 1 kHz"));
    EXPECT_TRUE(bFound);
}

TEST(ReportSound, SoundCsvHasOneLinePerReportedRecording)
{
    TDayFixture fx;
    WriteSoundDay(fx);
    ASSERT_TRUE(fx.LoadDay());
    TCsvStyle style;
    int nCount = 0;
    const QByteArray ab = SoundCsv(*fx.fs, style, nCount);
    EXPECT_EQ(nCount, 2);
    const QList<QByteArray> aLines = ab.split('\n');
    ASSERT_EQ(aLines.size(), 4); // header, two lines, nothing after the last line end
    EXPECT_TRUE(aLines[0].startsWith("Start,WAV File,Scaling,LAeq dB,25 Hz dB,31.5 Hz dB,"));
    EXPECT_TRUE(aLines[0].endsWith(
        "10000 Hz dB,Tonal Bands,Reference Method Tone Hz,Reference Method Tonal Audibility "
        "dB,Reference Method Kt dB,Impulse Prominence,Impulse Adjustment dB,Error\r"));
    const QList<QByteArray> aFan = aLines[1].chopped(1).split(',');
    ASSERT_EQ(aFan.size(), 4 + kBandCount + 7);
    EXPECT_EQ(aFan[0], "09:00:10");
    EXPECT_EQ(aFan[1], "R001E001.WAV");
    EXPECT_EQ(aFan[2], "meter");
    EXPECT_EQ(aFan[3], "60.0");
    EXPECT_FALSE(aFan[4 + 16].isEmpty()); // 1 kHz band
    EXPECT_TRUE(aFan[4 + 22].isEmpty()); // 4 kHz: above an 8 kHz recording's bands
    EXPECT_TRUE(aFan[4 + kBandCount].startsWith("1000 Hz +"));
    // The reference method finds the same tone, far above its masking noise.
    EXPECT_EQ(aFan[4 + kBandCount + 1], "1000");
    EXPECT_GT(aFan[4 + kBandCount + 2].toDouble(), 10.0);
    EXPECT_EQ(aFan[4 + kBandCount + 3], "6.0");
    EXPECT_TRUE(aFan.last().isEmpty());
    EXPECT_TRUE(aLines[2].startsWith("09:03:00,R001E003.WAV,,,"));
    EXPECT_TRUE(aLines[2].contains("not a readable WAV file"));
    // A comma as decimal mark quotes the levels.
    style.sDecimal = ",";
    EXPECT_TRUE(SoundCsv(*fx.fs, style, nCount).contains(",\"60,0\","));
}
