// The sound analysis on generated recordings: bands, A-weighting, tones,
// impulses, scaling, and the reader behind it for every coding and for
// broken files.
#include "dlvsound.h"
#include "dlvsoundtest.h"
#include "dlvtesthome.h"
#include "dlvwav.h"

#include <QBuffer>
#include <QFile>
#include <QLocale>
#include <gtest/gtest.h>

using namespace dlv;
using namespace dlv::test;

namespace {

// The level of a sine of amplitude fl re full scale (a full-scale sine is 0 dB).
double SineLevel(double fl)
{
    return 20.0 * std::log10(fl);
}

TSoundAnalysis Analyse(const std::vector<float> &afl, int nRate, double flMeterLAeq = -1.0)
{
    TWavSound snd;
    snd.nSampleRate = nRate;
    snd.nChannels = 1;
    snd.aflSamples = afl;
    TSoundAnalysis a;
    EXPECT_EQ(AnalyseSound(snd, flMeterLAeq, a), QString());
    return a;
}

const TToneBand *ToneAt(const TSoundAnalysis &a, int nBand)
{
    for (const TToneBand &t : a.aTones)
        if (t.nBand == nBand)
            return &t;
    return nullptr;
}

} // namespace

TEST(SoundBands, CentresNominalsAndTheBandsEachRateCarries)
{
    const struct
    {
        int nBand;
        double flNominal;
        const char *pszLabel;
        double flCriterion;
    } cases[] = {
        { -16, 25, "25 Hz", 15 },
        { -15, 31.5, "31.5 Hz", 15 },
        { -9, 125, "125 Hz", 15 },
        { -8, 160, "160 Hz", 8 },
        { -4, 400, "400 Hz", 8 },
        { -3, 500, "500 Hz", 5 },
        { 0, 1000, "1 kHz", 5 },
        { 1, 1250, "1.25 kHz", 5 },
        { 5, 3150, "3.15 kHz", 5 },
        { 8, 6300, "6.3 kHz", 5 },
        { 10, 10000, "10 kHz", 5 },
    };
    for (const auto &c : cases) {
        EXPECT_DOUBLE_EQ(BandNominalHz(c.nBand), c.flNominal) << c.nBand;
        EXPECT_EQ(BandLabel(c.nBand), QLatin1String(c.pszLabel)) << c.nBand;
        EXPECT_EQ(ToneCriterionDb(c.nBand), c.flCriterion) << c.nBand;
        // The exact centre is within 3 % of the nominal one.
        EXPECT_NEAR(BandCentreHz(c.nBand) / c.flNominal, 1.0, 0.03) << c.nBand;
        EXPECT_NEAR(BandUpperHz(c.nBand) / BandLowerHz(c.nBand), std::pow(10.0, 0.1), 1e-12);
    }
    // A band counts when its upper edge lies at or below half the rate.
    const struct
    {
        int nRate, nBands;
    } rates[]
        = { { 8000, 22 }, { 16000, 25 }, { 44100, 27 }, { 48000, 27 }, { 100, 3 }, { 50, 0 } };
    for (const auto &r : rates)
        EXPECT_EQ(BandsAt(r.nRate), r.nBands) << r.nRate;
}

TEST(SoundBands, AWeightingFollowsTheStandardsTable)
{
    // The table's values hold at the exact base-ten frequencies.
    const struct
    {
        int nBand;
        double flDb;
    } cases[] = { { -15, -39.4 }, { -12, -26.2 }, { -10, -19.1 }, { -6, -8.6 }, { -3, -3.2 },
        { 0, 0.0 }, { 3, 1.2 }, { 6, 1.0 }, { 9, -1.1 }, { 10, -2.5 } };
    for (const auto &c : cases)
        EXPECT_NEAR(AWeightingDb(BandCentreHz(c.nBand)), c.flDb, 0.05) << c.nBand;
}

// A sine at a band's centre lands in that band with its own level, at every
// rate: the spectrum sums the power of each band without loss.
TEST(SoundBands, ASineReadsItsLevelInItsBand)
{
    const struct
    {
        int nRate, nBand;
    } cases[]
        = { { 8000, -16 }, { 8000, 0 }, { 8000, 5 }, { 48000, -13 }, { 48000, 10 }, { 44100, 3 } };
    for (const auto &c : cases) {
        std::vector<float> afl(static_cast<size_t>(c.nRate * 4), 0.0f);
        AddTone(afl, c.nRate, BandCentreHz(c.nBand), 0.25);
        const TSoundAnalysis a = Analyse(afl, c.nRate);
        EXPECT_NEAR(a.aflBands[static_cast<size_t>(c.nBand - kBandFirst)], SineLevel(0.25), 0.1)
            << c.nRate << " Hz, band " << c.nBand;
        EXPECT_NEAR(a.flLAeq, SineLevel(0.25) + AWeightingDb(BandCentreHz(c.nBand)), 0.1)
            << c.nRate << " Hz, band " << c.nBand;
        EXPECT_EQ(a.scale, TSoundScale::ssRelative);
    }
}

// Tones over pink noise: the tonal band's excess is the level difference
// generated, and the criterion depends on the band.
TEST(SoundTones, ToneOverPinkNoiseFoundWhenItMeetsItsBandsCriterion)
{
    const struct
    {
        int nRate, nBand;
        double flAbove; // dB the band is made to stand above the louder neighbour
        bool bTonal;
        const char *pszWhy;
    } cases[] = {
        { 8000, 0, 9.0, true, "1 kHz, 9 dB over a 5 dB criterion" },
        { 8000, 0, 3.0, false, "1 kHz, 2 dB under the criterion" },
        { 8000, -6, 11.0, true, "250 Hz, 11 dB over an 8 dB criterion" },
        { 8000, -6, 6.0, false, "250 Hz, 2 dB under the criterion" },
        { 8000, -13, 12.0, false, "50 Hz needs 15 dB: 12 is not enough" },
        { 8000, -13, 17.0, true, "50 Hz, 17 dB over 15" },
        { 48000, 6, 8.0, true, "4 kHz at 48 kHz" },
    };
    for (const auto &c : cases) {
        std::vector<float> afl = PinkNoise(c.nRate, 10.0, 0.05);
        const TSoundAnalysis noise = Analyse(afl, c.nRate);
        const size_t i = static_cast<size_t>(c.nBand - kBandFirst);
        const double flNeighbour = std::max(noise.aflBands[i - 1], noise.aflBands[i + 1]);
        // The tone's power is what the band needs beyond the noise's own.
        const double flTone = std::pow(10.0, (flNeighbour + c.flAbove) / 10.0)
            - std::pow(10.0, noise.aflBands[i] / 10.0);
        ASSERT_GT(flTone, 0.0) << c.pszWhy;
        AddTone(afl, c.nRate, BandCentreHz(c.nBand), std::pow(10.0, std::log10(flTone) / 2.0));
        const TSoundAnalysis a = Analyse(afl, c.nRate);
        const TToneBand *pTone = ToneAt(a, c.nBand);
        EXPECT_EQ(pTone != nullptr, c.bTonal) << c.pszWhy;
        EXPECT_EQ(a.aTones.size(), c.bTonal ? 1u : 0u) << c.pszWhy;
        if (pTone) {
            EXPECT_NEAR(pTone->flExcess, c.flAbove, 0.5) << c.pszWhy;
            EXPECT_EQ(pTone->flCriterion, ToneCriterionDb(c.nBand)) << c.pszWhy;
        }
    }
}

TEST(SoundTones, OnlyBandsWithTwoNeighboursCanBeTonal)
{
    const struct
    {
        std::vector<double> afl;
        std::vector<int> anTonal; // band numbers from band 0
        const char *pszWhy;
    } cases[] = {
        { { 40, 40, 50, 40, 40 }, { 2 }, "10 dB above both" },
        { { 40, 48, 50, 40, 40 }, {}, "2 dB above one neighbour only" },
        { { 60, 40, 40, 40, 60 }, {}, "the first and the last have one neighbour" },
        { { 40, 45, 40, 47, 40 }, { 1, 3 }, "exactly the criterion counts" },
        { {}, {}, "no bands" },
    };
    for (const auto &c : cases) {
        const std::vector<TToneBand> a = FindTones(c.afl, 0);
        std::vector<int> an;
        for (const TToneBand &t : a)
            an.push_back(t.nBand);
        EXPECT_EQ(an, c.anTonal) << c.pszWhy;
    }
}

TEST(SoundImpulses, ProminenceOfAnOnsetFromTheLevelSeries)
{
    // 30 dB in three 10 ms steps: 1000 dB/s; P = 3 lg 1000 + 2 lg 30.
    const std::optional<TImpulse> imp = FindImpulse({ 50, 50, 60, 70, 80, 80, 79 }, 0.01);
    ASSERT_TRUE(imp);
    EXPECT_NEAR(imp->flRate, 1000.0, 1e-6);
    EXPECT_NEAR(imp->flLevelDiff, 30.0, 1e-6);
    EXPECT_NEAR(imp->flProminence, 9.0 + 2.0 * std::log10(30.0), 1e-9);
    EXPECT_NEAR(imp->flAdjustment, 1.8 * (imp->flProminence - 5.0), 1e-9);
    EXPECT_NEAR(imp->flStart, 0.01, 1e-12);
    // The larger of two onsets counts.
    EXPECT_NEAR(FindImpulse({ 50, 55, 50, 50, 80 }, 0.01)->flLevelDiff, 30.0, 1e-6);
    // Too slow (5 dB/s), or too small a rise: no onset.
    EXPECT_FALSE(FindImpulse({ 50, 50.05f, 50.1f, 50.15f, 50.2f }, 0.01));
    EXPECT_FALSE(FindImpulse({ 50, 52, 50, 52, 50 }, 0.01));
    EXPECT_FALSE(FindImpulse({}, 0.01));
    EXPECT_EQ(ImpulseAdjustment(5.0), 0.0);
    EXPECT_EQ(ImpulseAdjustment(4.0), 0.0);
}

TEST(SoundImpulses, FromGeneratedRecordings)
{
    const struct
    {
        int nRate;
        double flRise; // seconds the 30 or 10 dB rise takes
        double flDb;
        bool bImpulsive;
        const char *pszWhy;
    } cases[] = {
        { 8000, 0.01, 30.0, true, "a burst rising 30 dB in 10 ms" },
        { 48000, 0.01, 30.0, true, "the same at 48 kHz" },
        { 8000, 2.0, 10.0, false, "10 dB over two seconds (5 dB/s)" },
        { 48000, 2.0, 10.0, false, "the same at 48 kHz" },
        { 8000, 0.0, 0.0, false, "steady noise" },
    };
    for (const auto &c : cases) {
        std::vector<float> afl = PinkNoise(c.nRate, 6.0, 0.01);
        ApplyRise(afl, c.nRate, 2.0, std::max(c.flRise, 1e-6), 0.0, c.flDb);
        const TSoundAnalysis a = Analyse(afl, c.nRate);
        if (c.bImpulsive) {
            ASSERT_TRUE(a.impulse) << c.pszWhy;
            EXPECT_GT(a.impulse->flProminence, 5.0) << c.pszWhy;
            EXPECT_GT(a.impulse->flAdjustment, 0.0) << c.pszWhy;
            EXPECT_NEAR(a.impulse->flStart, 2.0, 0.1) << c.pszWhy;
        } else {
            EXPECT_FALSE(a.impulse) << c.pszWhy << ": P " << a.impulse->flProminence;
        }
        EXPECT_TRUE(a.aTones.empty()) << c.pszWhy;
        // A Fast level every 10 ms and a spectrogram column beside each.
        EXPECT_NEAR(a.Columns() * a.flStep, 6.0, 0.1) << c.pszWhy;
        EXPECT_EQ(a.aflSpectrogram.size(), a.aflFast.size() * a.aflBands.size()) << c.pszWhy;
    }
}

TEST(SoundScaling, AWeightedLevelMadeTheMetersLAeq)
{
    const std::vector<float> afl = PinkNoise(8000, 5.0, 0.1);
    const TSoundAnalysis rel = Analyse(afl, 8000);
    for (double flMeter : { 61.6, 35.2, 94.0 }) {
        const TSoundAnalysis a = Analyse(afl, 8000, flMeter);
        EXPECT_EQ(a.scale, TSoundScale::ssMeter);
        EXPECT_NEAR(a.flLAeq, flMeter, 0.1);
        // Every level moves by the same offset; differences stay.
        ASSERT_EQ(a.aflBands.size(), rel.aflBands.size());
        for (size_t i = 0; i < a.aflBands.size(); ++i)
            EXPECT_NEAR(a.aflBands[i] - rel.aflBands[i], a.flOffset, 1e-9);
        EXPECT_NEAR(a.aflFast[100] - rel.aflFast[100], a.flOffset, 1e-3);
    }
    // Without a level from the meter (-1: none was computed) the levels stay
    // re full scale; a silent recording cannot be scaled.
    EXPECT_EQ(Analyse(afl, 8000, -1.0).scale, TSoundScale::ssRelative);
    EXPECT_EQ(Analyse(std::vector<float>(8000, 0.0f), 8000, 60.0).scale, TSoundScale::ssRelative);
}

// The same sound in every coding the reader takes gives the same bands.
TEST(SoundReader, EveryCodingGivesTheSameBands)
{
    TTempHome home;
    std::vector<float> afl = PinkNoise(8000, 4.0, 0.1);
    AddTone(afl, 8000, 1000.0, 0.05);
    const QString sRef = home.Path() + "/float.wav";
    ASSERT_TRUE(WriteSound(sRef, afl, 8000, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    TWavSound ref;
    ASSERT_EQ(ReadWavSound(sRef, ref), QString());
    const TSoundAnalysis aRef = Analyse(ref.aflSamples, ref.nSampleRate);
    const struct
    {
        int nFormat, nChannels;
        const char *pszWhy;
    } cases[] = {
        { SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, "8-bit" },
        { SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, "16-bit" },
        { SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, "24-bit" },
        { SF_FORMAT_WAV | SF_FORMAT_PCM_32, 1, "32-bit" },
        { SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 1, "64-bit float" },
        { SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 1, "extensible 16-bit" },
        { SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 2, "extensible float, stereo" },
        { SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, "24-bit stereo" },
    };
    for (const auto &c : cases) {
        const QString sPath = home.Path() + "/t.wav";
        QFile::remove(sPath);
        ASSERT_TRUE(WriteSound(sPath, afl, 8000, c.nFormat, c.nChannels)) << c.pszWhy;
        TWavSound snd;
        ASSERT_EQ(ReadWavSound(sPath, snd), QString()) << c.pszWhy;
        EXPECT_EQ(snd.nChannels, c.nChannels) << c.pszWhy;
        ASSERT_EQ(snd.aflSamples.size(), afl.size()) << c.pszWhy;
        const TSoundAnalysis a = Analyse(snd.aflSamples, snd.nSampleRate);
        ASSERT_EQ(a.aflBands.size(), aRef.aflBands.size()) << c.pszWhy;
        for (size_t i = 0; i < a.aflBands.size(); ++i)
            EXPECT_NEAR(a.aflBands[i], aRef.aflBands[i], 0.1) << c.pszWhy << ", band " << i;
        // The player decodes the same file through the same reader.
        const TWavPcm pcm = DecodeWav(sPath);
        ASSERT_TRUE(pcm.bValid) << c.pszWhy;
        EXPECT_EQ(pcm.Frames(), qint64(afl.size())) << c.pszWhy;
        EXPECT_NEAR(pcm.aSamples[1000 * size_t(c.nChannels)] / 32768.0, afl[1000], 0.01)
            << c.pszWhy;
    }
}

TEST(SoundReader, BrokenFilesGiveAnErrorNeverACrash)
{
    TTempHome home;
    const std::vector<float> afl = PinkNoise(8000, 1.0, 0.1);
    const QString sGood = home.Path() + "/good.wav";
    ASSERT_TRUE(WriteSound(sGood, afl, 8000, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    const QByteArray abGood = ReadFile(sGood);
    const QString sAiff = home.Path() + "/sound.aiff";
    ASSERT_TRUE(WriteSound(sAiff, afl, 8000, SF_FORMAT_AIFF | SF_FORMAT_PCM_16));
    const QString sFlac = home.Path() + "/sound.flac";
    ASSERT_TRUE(WriteSound(sFlac, afl, 8000, SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM));
    const struct
    {
        QByteArray ab;
        const char *pszWhy;
    } cases[] = {
        { QByteArray(), "empty" },
        { abGood.left(30), "cut inside the format chunk" },
        { abGood.left(12), "nothing after RIFF/WAVE" },
        { QByteArray("RIFF\x10\0\0\0WAVEjunk", 16) + QByteArray(100, 'x'), "no format chunk" },
        { QByteArray("not a sound at all, just some text\n").repeated(20), "text" },
        { ReadFile(sAiff), "AIFF" },
        { ReadFile(sFlac), "compressed coding" },
        { abGood.left(40) + QByteArray::fromHex("00000000") + abGood.mid(44), "no data" },
    };
    for (const auto &c : cases) {
        const QString sPath = home.Path() + "/bad.wav";
        ASSERT_TRUE(WriteFile(sPath, c.ab));
        TWavSound snd;
        const QString sError = ReadWavSound(sPath, snd);
        TSoundAnalysis a;
        // Whatever the reader lets through, the analysis refuses cleanly.
        EXPECT_TRUE(!sError.isEmpty() || !AnalyseSound(snd, 60.0, a).isEmpty()) << c.pszWhy;
        EXPECT_FALSE(DecodeWav(sPath).bValid && DecodeWav(sPath).Frames() > 0) << c.pszWhy;
        // The same bytes in memory (as the fuzzer gives them).
        QByteArray ab = c.ab;
        QBuffer buf(&ab);
        EXPECT_TRUE(!ReadWavSound(buf, snd).isEmpty() || snd.aflSamples.empty()) << c.pszWhy;
    }
    TWavSound snd;
    EXPECT_EQ(
        ReadWavSound(home.Path() + "/missing.wav", snd), QStringLiteral("the file is missing"));
    // Sound cut short: what is there.
    ASSERT_TRUE(WriteFile(home.Path() + "/cut.wav", abGood.left(44 + 8000)));
    ASSERT_EQ(ReadWavSound(home.Path() + "/cut.wav", snd), QString());
    EXPECT_EQ(snd.aflSamples.size(), 4000u);
}

TEST(SoundSummary, OneLineStatesTheResult)
{
    const QString sDec = QLocale::system().decimalPoint();
    auto dec = [&](QString s) { return s.replace(QLatin1Char('.'), sDec); };
    TSoundAnalysis a;
    a.scale = TSoundScale::ssMeter;
    a.aTones = { { 0, 9.2, 5.0 } };
    a.impulse = TImpulse { 7.1, ImpulseAdjustment(7.1), 100.0, 20.0, 1.0 };
    EXPECT_EQ(SoundSummaryLine(a),
        dec(QString::fromUtf8(
            "Tonal: 1 kHz band, +9.2 dB · Tonal audibility (reference method): no "
            "tone above its masking threshold, Kt 0 dB · Impulsive: P 7.1, +3.8 "
            "dB · scaled to the meter's LAeq")));
    a.scale = TSoundScale::ssRelative;
    a.aTones.push_back({ -15, 16.0, 15.0 });
    a.impulse->flAdjustment = 0.0;
    a.impulse->flProminence = 4.2;
    a.tonalReference = TTonalReference { 803.4, 8.2, 4.2 };
    EXPECT_EQ(SoundSummaryLine(a),
        dec(QString::fromUtf8("Tonal: 1 kHz band, +9.2 dB; 31.5 Hz band, +16.0 dB · Tonal "
                              "audibility (reference method): ΔLta 8.2 dB at 803 Hz → Kt +4.2 dB · "
                              "Not impulsive: P 4.2 · levels re full scale")));
    a.tonalReference = TTonalReference { 1999.6, 3.1, 0.0 };
    EXPECT_TRUE(SoundSummaryLine(a).contains(dec(QString::fromUtf8(
        "Tonal audibility (reference method): ΔLta 3.1 dB at 2000 Hz → Kt 0.0 dB"))));
    a.tonalReference.reset();
    a.aTones.clear();
    a.impulse.reset();
    EXPECT_EQ(SoundSummaryLine(a),
        QString::fromUtf8(
            "No tone · Tonal audibility (reference method): no tone above its masking "
            "threshold, Kt 0 dB · No impulse · levels re full scale"));
}
