// The reference tonal method on generated recordings whose answer is known:
// tones set by hand at a chosen audibility above the masking threshold of the
// noise in their critical band, noise without tones, and the spectrum fed in
// blocks of any size.
#include "dlvsound.h"
#include "dlvsoundtest.h"
#include "dlvtonalref.h"
#include "dlvutils.h"
#include "dlvwav.h"

#include <gtest/gtest.h>

using namespace dlv;
using namespace dlv::test;

namespace {

std::vector<float> WhiteNoise(int nRate, double flSeconds, double flRms, unsigned nSeed = 7)
{
    std::mt19937 rng(nSeed);
    std::normal_distribution<double> gauss(0.0, flRms);
    std::vector<float> afl(static_cast<size_t>(flSeconds * nRate));
    for (float &fl : afl)
        fl = static_cast<float>(gauss(rng));
    return afl;
}

// The hand computation of the methods' figures, straight from their formulas:
// the critical band around f, and the A-weighted mean square that white
// noise of flRms puts into it (its power density is flRms^2 / (fs/2) per Hz).
struct THandBand
{
    double flLow, flHigh, flWidth;
};
THandBand HandBand(double f)
{
    const double dfc = 25.0 + 75.0 * std::pow(1.0 + 1.4 * (f / 1000.0) * (f / 1000.0), 0.69);
    const double f1 = -dfc / 2.0 + std::sqrt(dfc * dfc + 4.0 * f * f) / 2.0;
    return { f1, f1 + dfc, dfc };
}
double WhiteNoiseInBand(const THandBand &b, int nRate, double flRms)
{
    const int nSteps = 2000;
    double flSum = 0.0;
    for (int i = 0; i < nSteps; ++i) {
        const double f = b.flLow + (i + 0.5) * (b.flHigh - b.flLow) / nSteps;
        flSum += std::pow(10.0, AWeightingDb(f) / 10.0);
    }
    return flRms * flRms / (nRate / 2.0) * flSum * (b.flHigh - b.flLow) / nSteps;
}
double Db(double fl)
{
    return 10.0 * std::log10(fl);
}
// The amplitude of a tone at f that stands flAudibility dB above the masking
// threshold LpN + av of white noise of flRms.
double ToneAmplitude(double f, double flAudibility, int nRate, double flRms)
{
    const double flNoise = Db(WhiteNoiseInBand(HandBand(f), nRate, flRms));
    const double av = -2.0 - std::log10(1.0 + std::pow(f / 502.0, 2.5));
    const double flToneA = flNoise + av + flAudibility; // A-weighted mean square, dB
    const double flTone = flToneA - AWeightingDb(f);
    return std::sqrt(2.0 * std::pow(10.0, flTone / 10.0));
}

} // namespace

TEST(TonalReference, AdjustmentIsGraduatedFromFourToTenDb)
{
    const struct
    {
        double flAudibility, flKt;
    } cases[] = { { -3.0, 0.0 }, { 0.0, 0.0 }, { 3.99, 0.0 }, { 4.0, 0.0 }, { 4.5, 0.5 },
        { 7.0, 3.0 }, { 9.9, 5.9 }, { 10.0, 6.0 }, { 12.0, 6.0 }, { 40.0, 6.0 } };
    for (const auto &c : cases)
        EXPECT_NEAR(TonalAdjustmentDb(c.flAudibility), c.flKt, 1e-9) << c.flAudibility;
}

TEST(TonalReference, CriticalBandAndMaskingIndexFromTheirFormulas)
{
    // dfc = 25 + 75 (1 + 1.4 f^2)^0.69 (f in kHz), worked by hand; the band's
    // edges have the tone as their geometric mean; av = -2 - lg(1 + (f/502)^2.5).
    const struct
    {
        double flHz, flWidth, flIndex;
    } cases[]
        = { { 50, 100.181, -2.0014 }, { 1000, 162.217, -2.8196 }, { 4000, 685.420, -4.2558 } };
    for (const auto &c : cases) {
        EXPECT_NEAR(CriticalBandwidthHz(c.flHz), c.flWidth, 0.01) << c.flHz;
        EXPECT_NEAR(MaskingIndexDb(c.flHz), c.flIndex, 1e-3) << c.flHz;
        double flLow, flHigh;
        CriticalBandEdges(c.flHz, flLow, flHigh);
        EXPECT_NEAR(flHigh - flLow, c.flWidth, 0.01) << c.flHz;
        EXPECT_NEAR(std::sqrt(flLow * flHigh), c.flHz, 1e-6) << c.flHz;
    }
}

TEST(TonalReference, ToneAtAKnownAudibilityGivesItsAdjustment)
{
    // Tones set by hand at dLta 4, 7 and 12 dB above the masking threshold of
    // white noise give Kt 0, 3 and 6 dB; the tone's frequency is found within
    // one line; off-line frequencies and the rates of real recorders.
    const struct
    {
        int nRate;
        double flHz, flAudibility, flKt;
    } cases[] = {
        { 8000, 803.0, 4.0, 0.0 },
        { 8000, 803.0, 7.0, 3.0 },
        { 8000, 803.0, 12.0, 6.0 },
        { 8000, 2517.3, 7.0, 3.0 },
        { 48000, 1000.0, 4.0, 0.0 },
        { 48000, 1000.0, 7.0, 3.0 },
        { 48000, 1000.0, 12.0, 6.0 },
        { 48000, 131.4, 7.0, 3.0 },
        { 44100, 6301.0, 8.5, 4.5 },
    };
    const double flRms = 0.05;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
            << c.nRate << " Hz, tone at " << c.flHz << " Hz, dLta " << c.flAudibility);
        std::vector<float> afl = WhiteNoise(c.nRate, 20.0, flRms);
        AddTone(afl, c.nRate, c.flHz, ToneAmplitude(c.flHz, c.flAudibility, c.nRate, flRms));
        const auto r = AnalyseTonalReference(afl.data(), afl.size(), c.nRate);
        ASSERT_TRUE(r.has_value());
        EXPECT_NEAR(r->flAudibility, c.flAudibility, 0.5);
        EXPECT_NEAR(r->flAdjustment, c.flKt, 0.5);
        EXPECT_NEAR(r->flHz, c.flHz, r->flSpacingHz);
        EXPECT_LE(r->flSpacingHz, 3.2);
        EXPECT_EQ(r->nTones, 1);
        const THandBand b = HandBand(c.flHz);
        EXPECT_NEAR(r->flMaskingLevel - 10.0 * std::log10(2.0),
            Db(WhiteNoiseInBand(b, c.nRate, flRms)), 0.5);
        EXPECT_NEAR(r->flBandLowHz, b.flLow, 2.0);
        EXPECT_NEAR(r->flBandHighHz, b.flHigh, 2.0);
    }
}

TEST(TonalReference, TonesOfOneCriticalBandSoundTogether)
{
    // Two tones 30 Hz apart, each 4 dB above the threshold: together 3 dB more.
    const int nRate = 8000;
    const double flRms = 0.05;
    std::vector<float> afl = WhiteNoise(nRate, 20.0, flRms);
    AddTone(afl, nRate, 1000.0, ToneAmplitude(1000.0, 4.0, nRate, flRms));
    AddTone(afl, nRate, 1030.0, ToneAmplitude(1000.0, 4.0, nRate, flRms));
    const auto r = AnalyseTonalReference(afl.data(), afl.size(), nRate);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->nTones, 2);
    EXPECT_NEAR(r->flAudibility, 7.0, 0.5);
    EXPECT_NEAR(r->flAdjustment, 3.0, 0.5);
}

TEST(TonalReference, NoToneInNoiseNorOutsideTheRangeSearched)
{
    const struct
    {
        const char *pszWhat;
        int nRate;
        bool bPink;
        double flToneHz; // 0: none
    } cases[] = {
        { "white noise", 8000, false, 0 },
        { "pink noise", 8000, true, 0 },
        { "white noise", 48000, false, 0 },
        { "pink noise", 48000, true, 0 },
        { "a tone below 50 Hz", 48000, true, 40.0 },
        { "a tone above 10 kHz", 48000, false, 12000.0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.pszWhat << " at " << c.nRate << " Hz");
        std::vector<float> afl
            = c.bPink ? PinkNoise(c.nRate, 10.0, 0.05, 3) : WhiteNoise(c.nRate, 10.0, 0.05, 3);
        if (c.flToneHz > 0.0)
            AddTone(afl, c.nRate, c.flToneHz, 0.1);
        EXPECT_FALSE(AnalyseTonalReference(afl.data(), afl.size(), c.nRate).has_value());
    }
}

TEST(TonalReference, SpectrumHoldsTheRecordingsPowerFedInAnyBlocks)
{
    // The lines sum to the mean square, whatever the length (a whole number of
    // transforms or not, shorter than one) and however the samples are fed.
    const int nRate = 8000;
    for (double flSeconds : { 0.3, 3.0, 7.77 }) {
        std::vector<float> afl = WhiteNoise(nRate, flSeconds, 0.1, 11);
        AddTone(afl, nRate, 440.0, 0.3);
        double flSquares = 0.0;
        for (float fl : afl)
            flSquares += double(fl) * fl;
        std::vector<double> aflWhole;
        for (size_t nBlock : { afl.size(), size_t(1), size_t(17), size_t(4096), size_t(5000) }) {
            SCOPED_TRACE(testing::Message() << flSeconds << " s in blocks of " << nBlock);
            TTonalRefSpectrum s(nRate);
            for (size_t i = 0; i < afl.size(); i += nBlock)
                s.Add(afl.data() + i, std::min(nBlock, afl.size() - i));
            s.Finish();
            double flSum = 0.0;
            for (double fl : s.Lines())
                flSum += fl;
            EXPECT_NEAR(Db(flSum), Db(flSquares / double(afl.size())), 0.3);
            if (aflWhole.empty()) {
                aflWhole = s.Lines();
                continue;
            }
            ASSERT_EQ(s.Lines().size(), aflWhole.size());
            for (size_t k = 0; k < aflWhole.size(); ++k)
                ASSERT_NEAR(s.Lines()[k], aflWhole[k], 1e-12 + 1e-9 * aflWhole[k]) << k;
        }
        // A strong tone reads its own level: 0.3 re full scale.
        const auto r = FindTonalReference(aflWhole, nRate / 4096.0, nRate);
        ASSERT_TRUE(r.has_value());
        EXPECT_NEAR(r->flToneLevel, 20.0 * std::log10(0.3) + AWeightingDb(440.0), 0.3);
        EXPECT_NEAR(r->flHz, 440.0, 2.0);
        EXPECT_DOUBLE_EQ(r->flAdjustment, 6.0);
    }
}

TEST(TonalReference, EmptyOrSilentRecordingHasNoTone)
{
    TTonalRefSpectrum s(8000);
    s.Finish();
    EXPECT_FALSE(FindTonalReference(s.Lines(), s.SpacingHz(), 8000).has_value());
    const std::vector<float> aflZero(80000, 0.0f);
    EXPECT_FALSE(AnalyseTonalReference(aflZero.data(), aflZero.size(), 8000).has_value());
}

TEST(TonalReference, AnalysisStatesItsResultBesideTheOneThirdOctaveMethod)
{
    // The result line says which method gave which figure; the adjustment is
    // redone from the audibility as shown; the levels follow the scaling.
    const int nRate = 8000;
    const double flRms = 0.05;
    std::vector<float> afl = WhiteNoise(nRate, 20.0, flRms);
    TWavSound snd;
    snd.nSampleRate = nRate;
    snd.nChannels = 1;
    snd.aflSamples = afl;
    TSoundAnalysis a;
    ASSERT_EQ(AnalyseSound(snd, 60.0, a), QString());
    EXPECT_FALSE(a.tonalReference.has_value());
    EXPECT_TRUE(SoundSummaryLine(a).contains(QStringLiteral(
        "Tonal audibility (reference method): no tone above its masking threshold, Kt 0 dB")))
        << SoundSummaryLine(a).toStdString();

    AddTone(snd.aflSamples, nRate, 803.0, ToneAmplitude(803.0, 8.2, nRate, flRms));
    TSoundAnalysis b;
    ASSERT_EQ(AnalyseSound(snd, -1.0, b), QString());
    ASSERT_TRUE(b.tonalReference.has_value());
    const TTonalReference &t = *b.tonalReference;
    const QString sLine = SoundSummaryLine(b);
    EXPECT_TRUE(
        sLine.contains(QStringLiteral("Tonal audibility (reference method): \u0394Lta %1 dB "
                                      "at 803 Hz \u2192 Kt +%2 dB")
                           .arg(FormatLevel(t.flAudibility), FormatLevel(t.flAudibility - 4.0))))
        << sLine.toStdString();
    EXPECT_NEAR(t.flAudibility, 8.2, 0.5);

    TSoundAnalysis c;
    ASSERT_EQ(AnalyseSound(snd, 70.0, c), QString());
    ASSERT_TRUE(c.tonalReference.has_value());
    EXPECT_NEAR(c.tonalReference->flToneLevel - t.flToneLevel, c.flOffset, 1e-9);
    EXPECT_NEAR(c.tonalReference->flMaskingLevel - t.flMaskingLevel, c.flOffset, 1e-9);
    EXPECT_DOUBLE_EQ(c.tonalReference->flAudibility, t.flAudibility);
}
