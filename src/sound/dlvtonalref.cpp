#include "dlvtonalref.h"

#include "dlvfft.h"
#include "dlvsound.h"

#include <algorithm>
#include <cmath>

namespace dlv {

namespace {

// A full-scale sine has a mean square of 1/2 and reads 0 dB.
const double kFullScaleDb = 10.0 * std::log10(2.0);
// A line is part of a tone, and no masking noise, this far above the mean
// line level of the masking noise (dB, as a power ratio).
const double kAboveNoise = std::pow(10.0, 0.6);
// The masking noise's mean has settled when it moves less than this (dB).
constexpr double kSettledDb = 0.005;
// Lines that must remain either side of the line sought.
constexpr int kMinSideLines = 5;

double Db(double flPower)
{
    return 10.0 * std::log10(std::max(flPower, 1e-30));
}

// The mean line power of the masking noise in lines nLo ... nHi around the
// line nAt (which never counts); 0 when there are no such lines.
double MaskingMean(const std::vector<double> &afl, int nLo, int nHi, int nAt)
{
    double flSum = 0.0;
    int nCount = 0;
    for (int k = nLo; k <= nHi; ++k)
        if (k != nAt) {
            flSum += afl[static_cast<size_t>(k)];
            ++nCount;
        }
    if (nCount == 0 || flSum <= 0.0)
        return 0.0;
    double flMean = flSum / nCount;
    for (int nRound = 0; nRound < 100; ++nRound) {
        const double flLimit = flMean * kAboveNoise;
        flSum = 0.0;
        nCount = 0;
        int nLeft = 0, nRight = 0;
        for (int k = nLo; k <= nHi; ++k) {
            const double fl = afl[static_cast<size_t>(k)];
            if (k == nAt || fl > flLimit)
                continue;
            flSum += fl;
            ++nCount;
            (k < nAt ? nLeft : nRight)++;
        }
        if (nLeft < kMinSideLines || nRight < kMinSideLines || flSum <= 0.0)
            break;
        const double flNext = flSum / nCount;
        const bool bSettled = std::abs(Db(flNext) - Db(flMean)) <= kSettledDb;
        flMean = flNext;
        if (bSettled)
            break;
    }
    return flMean;
}

// A peak that passed as a tone, with its critical band's masking noise.
struct TCandidate
{
    int nPeak; // its highest line
    double flEnergy; // its lines' power together
    double flHz; // its power-weighted frequency
    double flMasking; // mean line power of the masking noise
    int nLo, nHi; // its critical band's lines
    double flLowHz, flHighHz, flWidthHz;
};

} // namespace

double CriticalBandwidthHz(double flHz)
{
    const double x = flHz / 1000.0;
    return 25.0 + 75.0 * std::pow(1.0 + 1.4 * x * x, 0.69);
}

void CriticalBandEdges(double flHz, double &flLow, double &flHigh)
{
    const double df = CriticalBandwidthHz(flHz);
    flLow = -df / 2.0 + std::sqrt(df * df + 4.0 * flHz * flHz) / 2.0;
    flHigh = flLow + df;
}

double MaskingIndexDb(double flHz)
{
    return -2.0 - std::log10(1.0 + std::pow(flHz / 502.0, 2.5));
}

double TonalAdjustmentDb(double flAudibility)
{
    if (flAudibility < 4.0)
        return 0.0;
    if (flAudibility > 10.0)
        return 6.0;
    return flAudibility - 4.0;
}

TTonalRefSpectrum::TTonalRefSpectrum(int nSampleRate)
    : m_nRate(std::max(nSampleRate, 1))
{
    m_nSize = 64;
    while (m_nRate / double(m_nSize) > kTonalRefMaxSpacing)
        m_nSize *= 2;
    m_pFft = std::make_unique<TFft>(m_nSize);
    m_flWinSquares = Hann(m_aflWin, m_nSize);
    m_aflRing.assign(static_cast<size_t>(m_nSize), 0.0f);
}

TTonalRefSpectrum::~TTonalRefSpectrum() = default;

double TTonalRefSpectrum::SpacingHz() const
{
    return double(m_nRate) / m_nSize;
}

void TTonalRefSpectrum::Add(const float *pSamples, size_t nCount)
{
    const size_t nSize = static_cast<size_t>(m_nSize), nHop = nSize / 2;
    while (nCount > 0 && !m_bFinished) {
        // The first transform takes a whole ring; the next ones half a ring more.
        const size_t nNeed = m_nFrames == 0 ? nSize - m_nTotal : nHop - m_nSinceFrame;
        const size_t n = std::min(nCount, nNeed);
        for (size_t i = 0; i < n; ++i) {
            m_aflRing[m_nAt] = pSamples[i];
            if (++m_nAt == nSize)
                m_nAt = 0;
        }
        pSamples += n;
        nCount -= n;
        m_nTotal += n;
        m_nSinceFrame += n;
        if (n == nNeed) {
            Transform(m_nSize);
            m_nSinceFrame = 0;
        }
    }
}

void TTonalRefSpectrum::Transform(int nLen)
{
    const size_t nSize = static_cast<size_t>(m_nSize);
    std::vector<double> aflShort;
    const std::vector<double> *pWin = &m_aflWin;
    double flSquares = m_flWinSquares;
    if (nLen < m_nSize) {
        flSquares = Hann(aflShort, nLen);
        pWin = &aflShort;
    }
    // The last nLen samples, oldest first.
    double *pIn = m_pFft->In();
    size_t nFrom = (m_nAt + nSize - static_cast<size_t>(nLen)) % nSize;
    for (int i = 0; i < nLen; ++i) {
        pIn[i] = m_aflRing[nFrom] * (*pWin)[static_cast<size_t>(i)];
        if (++nFrom == nSize)
            nFrom = 0;
    }
    std::fill(pIn + nLen, pIn + m_nSize, 0.0);
    m_pFft->AddPower(m_aflLines, 1.0 / m_nSize);
    m_flSquares += flSquares;
    ++m_nFrames;
}

void TTonalRefSpectrum::Finish()
{
    if (m_bFinished)
        return;
    if (m_nFrames == 0 && m_nTotal > 1)
        Transform(static_cast<int>(m_nTotal));
    else if (m_nFrames > 0 && m_nSinceFrame > 0)
        Transform(m_nSize);
    m_bFinished = true;
    if (m_flSquares > 0.0)
        for (double &fl : m_aflLines)
            fl /= m_flSquares;
    m_aflRing = std::vector<float>();
}

std::optional<TTonalReference> FindTonalReference(
    const std::vector<double> &aflLines, double flSpacing, int nSampleRate)
{
    const int nLines = static_cast<int>(aflLines.size());
    if (nLines < 16 || flSpacing <= 0.0)
        return std::nullopt;
    // The A-weighted spectrum.
    std::vector<double> afl(aflLines.size(), 0.0);
    for (int k = 1; k < nLines; ++k)
        afl[static_cast<size_t>(k)]
            = aflLines[static_cast<size_t>(k)] * std::pow(10.0, AWeightingDb(k * flSpacing) / 10.0);
    const double flTop = 0.45 * nSampleRate;

    std::vector<TCandidate> aTones;
    const int kFirst = std::max(1, static_cast<int>(std::ceil(kTonalRefLowestHz / flSpacing)));
    for (int k = kFirst; k + 1 < nLines; ++k) {
        const double flPeak = afl[static_cast<size_t>(k)];
        if (!(flPeak > afl[static_cast<size_t>(k - 1)]
                && flPeak >= afl[static_cast<size_t>(k + 1)]))
            continue;
        const double flHz = k * flSpacing;
        if (flHz > kTonalRefHighestHz)
            break;
        double flLow, flHigh;
        CriticalBandEdges(flHz, flLow, flHigh);
        if (flHigh > flTop)
            break;
        const int nLo = std::max(1, static_cast<int>(std::ceil(flLow / flSpacing)));
        const int nHi = std::min(nLines - 1, static_cast<int>(std::floor(flHigh / flSpacing)));
        const double flMasking = MaskingMean(afl, nLo, nHi, k);
        if (flMasking <= 0.0 || flPeak <= flMasking * kAboveNoise)
            continue;
        // Its -3 dB width: a tone is narrow against its critical band.
        const double flWidthHz = CriticalBandwidthHz(flHz);
        int nHalf = 1;
        for (int j = k - 1; j >= nLo && afl[static_cast<size_t>(j)] >= flPeak / 2.0; --j)
            ++nHalf;
        for (int j = k + 1; j <= nHi && afl[static_cast<size_t>(j)] >= flPeak / 2.0; ++j)
            ++nHalf;
        if (nHalf * flSpacing > 0.1 * flWidthHz)
            continue;
        // Its lines: the peak and the falling lines either side above the noise.
        const double flLimit = flMasking * kAboveNoise;
        int nFrom = k, nTo = k;
        while (nFrom - 1 >= nLo
            && afl[static_cast<size_t>(nFrom - 1)] <= afl[static_cast<size_t>(nFrom)]
            && afl[static_cast<size_t>(nFrom - 1)] > flLimit)
            --nFrom;
        while (nTo + 1 <= nHi && afl[static_cast<size_t>(nTo + 1)] <= afl[static_cast<size_t>(nTo)]
            && afl[static_cast<size_t>(nTo + 1)] > flLimit)
            ++nTo;
        double flEnergy = 0.0, flMoment = 0.0;
        for (int j = nFrom; j <= nTo; ++j) {
            flEnergy += afl[static_cast<size_t>(j)];
            flMoment += afl[static_cast<size_t>(j)] * j * flSpacing;
        }
        const double flToneHz = flMoment / flEnergy;
        double flToneLow, flToneHigh;
        CriticalBandEdges(flToneHz, flToneLow, flToneHigh);
        aTones.push_back({ k, flEnergy, flToneHz, flMasking, nLo, nHi, flToneLow, flToneHigh,
            CriticalBandwidthHz(flToneHz) });
    }

    std::optional<TTonalReference> best;
    for (const TCandidate &t : aTones) {
        // The tones of its critical band sound together; the band is centred
        // on the strongest of them, so a weak peak beside a strong tone does
        // not take the strong tone's audibility as its own.
        double flTones = 0.0;
        int nTones = 0;
        bool bStrongest = true;
        for (const TCandidate &o : aTones)
            if (o.nPeak >= t.nLo && o.nPeak <= t.nHi) {
                flTones += o.flEnergy;
                ++nTones;
                bStrongest = bStrongest && o.flEnergy <= t.flEnergy;
            }
        if (!bStrongest)
            continue;
        const double flNoise = t.flMasking * t.flWidthHz / flSpacing;
        TTonalReference r;
        r.flHz = t.flHz;
        r.flToneLevel = Db(flTones) + kFullScaleDb;
        r.flMaskingLevel = Db(flNoise) + kFullScaleDb;
        r.flMaskingIndex = MaskingIndexDb(t.flHz);
        r.flAudibility = r.flToneLevel - r.flMaskingLevel - r.flMaskingIndex;
        // From the audibility as it is shown (one decimal), so a reader can redo it.
        r.flAdjustment = TonalAdjustmentDb(std::round(r.flAudibility * 10.0) / 10.0);
        r.flBandLowHz = t.flLowHz;
        r.flBandHighHz = t.flHighHz;
        r.nTones = nTones;
        r.flSpacingHz = flSpacing;
        // A tone below its masking threshold is not heard.
        if (r.flAudibility > 0.0 && (!best || r.flAudibility > best->flAudibility))
            best = r;
    }
    return best;
}

std::optional<TTonalReference> AnalyseTonalReference(
    const float *pSamples, size_t nCount, int nSampleRate)
{
    TTonalRefSpectrum spectrum(nSampleRate);
    spectrum.Add(pSamples, nCount);
    spectrum.Finish();
    return FindTonalReference(spectrum.Lines(), spectrum.SpacingHz(), nSampleRate);
}

} // namespace dlv
