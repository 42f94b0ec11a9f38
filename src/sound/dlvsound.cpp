#include "dlvsound.h"

#include "dlvfft.h"
#include "dlvutils.h"
#include "dlvwav.h"

#include <QStringList>
#include <algorithm>
#include <climits>
#include <cmath>

namespace dlv {

namespace {

// A full-scale sine has a mean square of 1/2 and reads 0 dB.
const double kFullScaleDb = 10.0 * std::log10(2.0);
// Powers below this (about -297 dB) are taken as silence.
constexpr double kTinyPower = 1e-30;
// The time constant of the Fast time weighting (s).
constexpr double kFastTau = 0.125;
// The Fast level is sampled every 10 ms.
constexpr double kStep = 0.01;

double LevelOf(double flPower)
{
    return 10.0 * std::log10(std::max(flPower, kTinyPower)) + kFullScaleDb;
}

int PowerOfTwoAtLeast(double fl)
{
    int n = 64;
    while (n < fl)
        n *= 2;
    return n;
}

// Which bins make up each band: each bin covers df around its frequency and
// counts with the part of that width inside the band's edges, so the bands
// sum the spectrum without gaps or overlap, as a filter bank of the bands'
// exact bandwidths would.
struct TBandMap
{
    struct TPart
    {
        int nBin;
        double flWeight;
    };
    std::vector<std::vector<TPart>> aBands;
    std::vector<double> aflAWeight; // power factor of each bin

    TBandMap(int nFft, int nSampleRate, int nBands)
    {
        const double df = double(nSampleRate) / nFft;
        const int nBins = nFft / 2 + 1;
        aBands.resize(static_cast<size_t>(nBands));
        for (int b = 0; b < nBands; ++b) {
            const double f1 = BandLowerHz(kBandFirst + b), f2 = BandUpperHz(kBandFirst + b);
            const int k1 = std::max(0, static_cast<int>(std::floor(f1 / df - 0.5)));
            const int k2 = std::min(nBins - 1, static_cast<int>(std::ceil(f2 / df + 0.5)));
            for (int k = k1; k <= k2; ++k) {
                const double lo = std::max(f1, (k - 0.5) * df), hi = std::min(f2, (k + 0.5) * df);
                if (hi > lo)
                    aBands[static_cast<size_t>(b)].push_back({ k, (hi - lo) / df });
            }
        }
        aflAWeight.resize(static_cast<size_t>(nBins));
        aflAWeight[0] = 0.0;
        for (int k = 1; k < nBins; ++k)
            aflAWeight[static_cast<size_t>(k)] = std::pow(10.0, AWeightingDb(k * df) / 10.0);
    }

    double Band(const std::vector<double> &aflPower, int b) const
    {
        double fl = 0.0;
        for (const TPart &p : aBands[static_cast<size_t>(b)])
            fl += aflPower[static_cast<size_t>(p.nBin)] * p.flWeight;
        return fl;
    }
    double AWeighted(const std::vector<double> &aflPower) const
    {
        double fl = 0.0;
        for (size_t k = 0; k < aflPower.size(); ++k)
            fl += aflPower[k] * aflAWeight[k];
        return fl;
    }
};

// Loads nLen windowed samples from p into the transform (zero-padded).
void LoadFrame(TFft &fft, const float *p, const std::vector<double> &aflWin)
{
    double *pIn = fft.In();
    const size_t nLen = aflWin.size();
    for (size_t i = 0; i < nLen; ++i)
        pIn[i] = p[i] * aflWin[i];
    std::fill(pIn + nLen, pIn + fft.Size(), 0.0);
}

} // namespace

double BandCentreHz(int nBand)
{
    return 1000.0 * std::pow(10.0, nBand / 10.0);
}

double BandLowerHz(int nBand)
{
    return BandCentreHz(nBand) * std::pow(10.0, -1.0 / 20.0);
}

double BandUpperHz(int nBand)
{
    return BandCentreHz(nBand) * std::pow(10.0, 1.0 / 20.0);
}

double BandNominalHz(int nBand)
{
    // The preferred numbers of one decade, repeated decade after decade.
    static const double kDecade[10] = { 100, 125, 160, 200, 250, 315, 400, 500, 630, 800 };
    const int n = nBand + 20; // band -20 is 10 Hz
    const int nDecade = n >= 0 ? n / 10 : (n - 9) / 10;
    return kDecade[n - nDecade * 10] * std::pow(10.0, nDecade) / 10.0;
}

QString BandLabel(int nBand)
{
    const double fl = BandNominalHz(nBand);
    if (fl >= 1000.0)
        return QString::number(fl / 1000.0, 'g', 4) + QStringLiteral(" kHz");
    return QString::number(fl, 'g', 4) + QStringLiteral(" Hz");
}

int BandsAt(int nSampleRate)
{
    int n = 0;
    while (kBandFirst + n <= kBandLast && BandUpperHz(kBandFirst + n) <= nSampleRate / 2.0)
        ++n;
    return n;
}

double ToneCriterionDb(int nBand)
{
    const double fl = BandNominalHz(nBand);
    if (fl <= 125.0)
        return 15.0;
    if (fl <= 400.0)
        return 8.0;
    return 5.0;
}

double AWeightingDb(double flHz)
{
    if (flHz <= 0.0)
        return -HUGE_VAL;
    const double f2 = flHz * flHz;
    const double c1 = 20.598997 * 20.598997, c2 = 107.65265 * 107.65265;
    const double c3 = 737.86223 * 737.86223, c4 = 12194.217 * 12194.217;
    const double ra = c4 * f2 * f2 / ((f2 + c1) * std::sqrt((f2 + c2) * (f2 + c3)) * (f2 + c4));
    return 20.0 * std::log10(ra) + 2.0;
}

std::vector<TToneBand> FindTones(const std::vector<double> &aflBands, int nFirstBand)
{
    std::vector<TToneBand> a;
    for (size_t i = 1; i + 1 < aflBands.size(); ++i) {
        const double flExcess
            = std::min(aflBands[i] - aflBands[i - 1], aflBands[i] - aflBands[i + 1]);
        const int nBand = nFirstBand + static_cast<int>(i);
        const double flCriterion = ToneCriterionDb(nBand);
        if (flExcess >= flCriterion)
            a.push_back({ nBand, flExcess, flCriterion });
    }
    return a;
}

double ImpulseAdjustment(double flProminence)
{
    return flProminence > 5.0 ? 1.8 * (flProminence - 5.0) : 0.0;
}

std::optional<TImpulse> FindImpulse(const std::vector<float> &aflLevels, double flStep)
{
    std::optional<TImpulse> best;
    const size_t n = aflLevels.size();
    size_t i = 1;
    while (i < n) {
        if ((aflLevels[i] - aflLevels[i - 1]) / flStep <= kOnsetSlope) {
            ++i;
            continue;
        }
        // The onset runs from the level before the first steep step to the
        // last steep step.
        const size_t nFrom = i - 1;
        while (i < n && (aflLevels[i] - aflLevels[i - 1]) / flStep > kOnsetSlope)
            ++i;
        const size_t nTo = i - 1;
        const double flDiff = double(aflLevels[nTo]) - aflLevels[nFrom];
        if (flDiff < kOnsetMinRise)
            continue;
        const double flRate = flDiff / (double(nTo - nFrom) * flStep);
        const double flP = 3.0 * std::log10(flRate) + 2.0 * std::log10(flDiff);
        if (!best || flP > best->flProminence)
            best = TImpulse { flP, ImpulseAdjustment(flP), flRate, flDiff, double(nFrom) * flStep };
    }
    return best;
}

QString AnalyseSound(
    const TWavSound &snd, double flMeterLAeq, TSoundAnalysis &out, std::stop_token st)
{
    out = TSoundAnalysis();
    const int nRate = snd.nSampleRate;
    const int nLen = static_cast<int>(std::min<size_t>(snd.aflSamples.size(), INT_MAX / 2));
    const int nBands = BandsAt(nRate);
    if (nBands < 3)
        return QStringLiteral("the sample rate of %1 Hz is too low for the bands").arg(nRate);
    if (nLen < 64)
        return QStringLiteral("the recording holds no sound");
    const float *pSamples = snd.aflSamples.data();
    out.nSampleRate = nRate;
    out.flSeconds = snd.Seconds();

    // The spectrum over the whole recording: Hann-windowed frames of at least
    // one second (bins of 1 Hz or finer, several in the lowest band), half
    // overlapping, their powers averaged.
    std::vector<double> aflWin, aflPower, aflSum;
    {
        TFft fft(PowerOfTwoAtLeast(nRate));
        const int nWin = std::min(fft.Size(), nLen);
        const double flScale = 1.0 / (double(fft.Size()) * Hann(aflWin, nWin));
        const int nHop = std::max(1, nWin / 2);
        int nFrames = 0;
        for (int nAt = 0; nAt + nWin <= nLen; nAt += nHop) {
            if (st.stop_requested())
                return QStringLiteral("cancelled");
            LoadFrame(fft, pSamples + nAt, aflWin);
            fft.Power(aflPower, flScale);
            if (aflSum.empty())
                aflSum.assign(aflPower.size(), 0.0);
            for (size_t k = 0; k < aflPower.size(); ++k)
                aflSum[k] += aflPower[k];
            ++nFrames;
        }
        for (double &fl : aflSum)
            fl /= nFrames;
        const TBandMap map(fft.Size(), nRate, nBands);
        const double flA = map.AWeighted(aflSum);
        if (flMeterLAeq > 0.0 && flA > kTinyPower) {
            out.scale = TSoundScale::ssMeter;
            out.flOffset = flMeterLAeq - LevelOf(flA);
        }
        out.flLAeq = LevelOf(flA) + out.flOffset;
        for (int b = 0; b < nBands; ++b)
            out.aflBands.push_back(LevelOf(map.Band(aflSum, b)) + out.flOffset);
    }
    out.aTones = FindTones(out.aflBands, kBandFirst);

    // Short frames every 10 ms: the spectrogram's columns and the A-weighted
    // power that the Fast time weighting (125 ms) integrates.
    {
        TFft fft(PowerOfTwoAtLeast(0.04 * nRate));
        const int nWin = std::min(fft.Size(), nLen);
        const double flScale = 1.0 / (double(fft.Size()) * Hann(aflWin, nWin));
        const int nHop = std::max(1, static_cast<int>(std::lround(kStep * nRate)));
        const TBandMap map(fft.Size(), nRate, nBands);
        const double flDecay = std::exp(-double(nHop) / nRate / kFastTau);
        const int nColumns = (nLen - nWin) / nHop + 1;
        out.flStep = double(nHop) / nRate;
        out.flFirst = nWin / 2.0 / nRate;
        out.aflFast.reserve(static_cast<size_t>(nColumns));
        out.aflSpectrogram.reserve(static_cast<size_t>(nColumns) * static_cast<size_t>(nBands));
        double flFast = -1.0;
        for (int c = 0; c < nColumns; ++c) {
            if ((c & 63) == 0 && st.stop_requested())
                return QStringLiteral("cancelled");
            LoadFrame(fft, pSamples + static_cast<size_t>(c) * nHop, aflWin);
            fft.Power(aflPower, flScale);
            const double flA = map.AWeighted(aflPower);
            // The first frame starts the integration where the sound is, so
            // the recording's start is no onset.
            flFast = flFast < 0.0 ? flA : flDecay * flFast + (1.0 - flDecay) * flA;
            out.aflFast.push_back(static_cast<float>(LevelOf(flFast) + out.flOffset));
            for (int b = 0; b < nBands; ++b)
                out.aflSpectrogram.push_back(
                    static_cast<float>(LevelOf(map.Band(aflPower, b)) + out.flOffset));
        }
    }
    out.impulse = FindImpulse(out.aflFast, out.flStep);

    // The reference method's own narrowband spectrum over the whole recording.
    out.tonalReference = AnalyseTonalReference(pSamples, static_cast<size_t>(nLen), nRate);
    if (out.tonalReference) {
        out.tonalReference->flToneLevel += out.flOffset;
        out.tonalReference->flMaskingLevel += out.flOffset;
    }
    return QString();
}

QString SoundSummaryLine(const TSoundAnalysis &a)
{
    QStringList sl;
    if (a.aTones.empty()) {
        sl << QStringLiteral("No tone");
    } else {
        QStringList slTones;
        for (const TToneBand &t : a.aTones)
            slTones << QStringLiteral("%1 band, +%2 dB")
                           .arg(BandLabel(t.nBand), FormatLevel(t.flExcess));
        sl << QStringLiteral("Tonal: ") + slTones.join(QStringLiteral("; "));
    }
    sl << TonalReferenceText(a);
    if (!a.impulse)
        sl << QStringLiteral("No impulse");
    else if (a.impulse->flAdjustment > 0.0)
        sl << QStringLiteral("Impulsive: P %1, +%2 dB")
                  .arg(FormatLevel(a.impulse->flProminence), FormatLevel(a.impulse->flAdjustment));
    else
        sl << QStringLiteral("Not impulsive: P %1").arg(FormatLevel(a.impulse->flProminence));
    sl << (a.scale == TSoundScale::ssMeter ? QStringLiteral("scaled to the meter's LAeq")
                                           : QStringLiteral("levels re full scale"));
    return sl.join(QStringLiteral(" \u00b7 "));
}

QString TonalReferenceText(const TSoundAnalysis &a)
{
    const QString sMethod = QStringLiteral("Tonal audibility (reference method): ");
    if (!a.tonalReference)
        return sMethod + QStringLiteral("no tone above its masking threshold, Kt 0 dB");
    const TTonalReference &t = *a.tonalReference;
    const QString sKt = t.flAdjustment > 0.0 ? QStringLiteral("+") + FormatLevel(t.flAdjustment)
                                             : FormatLevel(t.flAdjustment);
    return sMethod
        + QStringLiteral("\u0394Lta %1 dB at %2 Hz \u2192 Kt %3 dB")
              .arg(FormatLevel(t.flAudibility))
              .arg(qRound(t.flHz))
              .arg(sKt);
}

} // namespace dlv
