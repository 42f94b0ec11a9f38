// What the selected event sounded like, in the window: the sound panel under
// the event chart, analysed in the background, following the selection and
// the playback cursor.
#include "dlvchartsound.h"
#include "dlvevtwindow.h"
#include "dlvsound.h"
#include "dlvsoundpanel.h"
#include "dlvwav.h"

#include <QLabel>
#include <cmath>
#include <random>

using namespace dlv;
using namespace dlv::test;

namespace {

// A fan: noise with a 1 kHz tone, nSeconds long, at 8 kHz, 16-bit.
void WriteFan(const QString &sPath, double flSeconds)
{
    std::mt19937 rng(4);
    std::normal_distribution<double> gauss(0.0, 0.02);
    std::vector<int16_t> a(static_cast<size_t>(flSeconds * 8000));
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = static_cast<int16_t>(
            32767 * (gauss(rng) + 0.1 * std::sin(2 * M_PI * 1000.0 * double(i) / 8000)));
    ASSERT_TRUE(WriteWavFile(sPath, a, 8000));
}

bool WaitForAnalysis(TSoundPanel *p)
{
    return QTest::qWaitFor([p] { return !p->IsAnalysing(); }, TEvtWindow::kWaitMs);
}

} // namespace

TEST(EventSound, SelectedEventsRecordingAnalysedInTheBackground)
{
    TEvtWindow w;
    WriteFan(w.Day() + "R001E001.WAV", 6.0);
    ASSERT_TRUE(w.Load());
    TSoundPanel *p = Probe(w.form).panelSound;
    // The voice note (selected first) has no analysis.
    EXPECT_TRUE(p->isHidden());
    w.Click(0, 2); // 09:00:08, the fan
    EXPECT_TRUE(p->isVisibleTo(w.form.get()));
    EXPECT_TRUE(p->Spectrum()->isVisibleTo(w.form.get()));
    ASSERT_TRUE(WaitForAnalysis(p));
    ASSERT_TRUE(p->Analysis());
    const TSoundAnalysis &a = *p->Analysis();
    EXPECT_NEAR(a.flSeconds, 6.0, 1e-9);
    ASSERT_EQ(a.aTones.size(), 1u);
    EXPECT_EQ(a.aTones[0].nBand, 0);
    // Scaled to the event's LAeq from the time history.
    EXPECT_EQ(a.scale, TSoundScale::ssMeter);
    EXPECT_NEAR(a.flLAeq, w.Fs().aevt[1].flLAeq, 0.1);
    EXPECT_EQ(p->ResultLine()->text(), SoundSummaryLine(a));

    // The spectrogram spans the chart's points: from the first one's left
    // edge to the last one's right edge.
    TChartEvt *pChart = Probe(w.form).chartEvt;
    QCoreApplication::processEvents();
    const QRect rc = p->Spectrogram()->PlotRect();
    auto chartX = [&](double flKey) {
        return p->Spectrogram()
            ->mapFromGlobal(
                pChart->mapToGlobal(QPoint(qRound(pChart->xAxis->coordToPixel(flKey)), 0)))
            .x();
    };
    EXPECT_NEAR(rc.left(), chartX(-0.5), 1);
    EXPECT_NEAR(rc.right(), chartX(pChart->PointCount() - 0.5), 1);

    // An event without recording, then the voice note: nothing to show.
    w.Click(0, 4);
    EXPECT_TRUE(p->isHidden());
    EXPECT_FALSE(p->Analysis());
    w.Click(0, 1);
    EXPECT_TRUE(p->isHidden());
    EXPECT_TRUE(p->Spectrum()->isHidden());
}

TEST(EventSound, SwitchingEventsCancelsTheAnalysisUnderWay)
{
    TEvtWindow w;
    WriteFan(w.Day() + "R001E001.WAV", 60.0);
    ASSERT_TRUE(w.Load());
    TSoundPanel *p = Probe(w.form).panelSound;
    w.Click(0, 2); // a minute of fan
    w.Click(0, 3); // straight on to the one-second recording
    ASSERT_TRUE(WaitForAnalysis(p));
    ASSERT_TRUE(p->Analysis());
    EXPECT_NEAR(p->Analysis()->flSeconds, 1.0, 1e-9);
    // Nothing of the first analysis arrives afterwards.
    QTest::qWait(50);
    EXPECT_NEAR(p->Analysis()->flSeconds, 1.0, 1e-9);
}

TEST(EventSound, CursorCrossesSpectrogramAndSpectrum)
{
    TEvtWindow w;
    WriteFan(w.Day() + "R001E002.WAV", 1.0);
    ASSERT_TRUE(w.Load());
    TSoundPanel *p = Probe(w.form).panelSound;
    TMediaPlayer *pl = Probe(w.form).mplayer;
    w.Click(0, 3);
    ASSERT_TRUE(WaitForAnalysis(p));
    ASSERT_TRUE(p->Analysis());
    QTest::mouseClick(pl->btnPlay, Qt::LeftButton);
    pl->SetPosition(500);
    QTRY_COMPARE(p->Spectrogram()->Cursor(), 0.5);
    // Stopping removes the cursor from both.
    QTest::mouseClick(pl->btnStop, Qt::LeftButton);
    QTRY_COMPARE(p->Spectrogram()->Cursor(), -1.0);

    // The spectrum is reached by the keyboard and names the picked band.
    TBandSpectrumView *pSpec = p->Spectrum();
    ASSERT_TRUE(w.FocusTo(pSpec));
    QTest::keyClick(pSpec, Qt::Key_Right);
    EXPECT_EQ(pSpec->SelectedBand(), 0);
    EXPECT_TRUE(pSpec->SelectionText().startsWith(QStringLiteral("25 Hz: ")));
    QTest::keyClick(pSpec, Qt::Key_Left);
    EXPECT_EQ(pSpec->SelectedBand(), 0);
}

// Not a check: with DLV_SOUND_SHOT=FILE.png, a picture of the window while a
// recording plays (run under a virtual display to look at the real thing).
TEST(EventSound, Screenshot)
{
    const QString sShot = qEnvironmentVariable("DLV_SOUND_SHOT");
    if (sShot.isEmpty())
        GTEST_SKIP() << "DLV_SOUND_SHOT not set";
    TEvtWindow w;
    w.form->resize(1280, 800);
    std::vector<int16_t> a;
    {
        // Traffic rising, a 1 kHz tone, and a bang at 3 s.
        std::mt19937 rng(4);
        std::normal_distribution<double> gauss(0.0, 1.0);
        a.resize(6 * 8000);
        double flLow = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            const double t = double(i) / 8000;
            flLow += 0.05 * (gauss(rng) - flLow);
            const double flBang = t > 3.0 ? std::exp(-(t - 3.0) / 0.08) * gauss(rng) : 0.0;
            a[i] = static_cast<int16_t>(std::clamp(
                3000 * (0.3 + t / 6) * flLow + 2000 * std::sin(2 * M_PI * 1000 * t) + 9000 * flBang,
                -32767.0, 32767.0));
        }
    }
    ASSERT_TRUE(WriteWavFile(w.Day() + "R001E001.WAV", a, 8000));
    ASSERT_TRUE(w.Load());
    TSoundPanel *p = Probe(w.form).panelSound;
    w.Click(0, 2);
    ASSERT_TRUE(WaitForAnalysis(p));
    TMediaPlayer *pl = Probe(w.form).mplayer;
    QTest::mouseClick(pl->btnPlay, Qt::LeftButton);
    pl->SetPosition(3100);
    QTest::qWait(400);
    EXPECT_TRUE(w.form->grab().save(sShot));
    // The window still fits a screen 1280 pixels wide.
    EXPECT_LE(w.form->minimumSizeHint().width(), 1280);
}
