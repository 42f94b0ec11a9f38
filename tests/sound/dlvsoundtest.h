#pragma once

// Generated recordings for the sound analysis tests and benchmarks: noise,
// tones and envelopes as floats re full scale, written with libsndfile in
// any WAV coding.
#include <QString>
#include <cmath>
#include <random>
#include <sndfile.h>
#include <vector>

namespace dlv::test {

// Pink noise (equal power per band) of about flRms, from white noise through
// a sum of first-order low-passes (Kellet's filter).
inline std::vector<float> PinkNoise(int nRate, double flSeconds, double flRms, unsigned nSeed = 1)
{
    std::mt19937 rng(nSeed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    const size_t n = static_cast<size_t>(flSeconds * nRate);
    std::vector<double> a(n);
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    double flSum = 0;
    for (size_t i = 0; i < n; ++i) {
        const double w = gauss(rng);
        b0 = 0.99886 * b0 + w * 0.0555179;
        b1 = 0.99332 * b1 + w * 0.0750759;
        b2 = 0.96900 * b2 + w * 0.1538520;
        b3 = 0.86650 * b3 + w * 0.3104856;
        b4 = 0.55000 * b4 + w * 0.5329522;
        b5 = -0.7616 * b5 - w * 0.0168980;
        a[i] = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
        b6 = w * 0.115926;
        flSum += a[i] * a[i];
    }
    const double flGain = flRms / std::sqrt(flSum / double(std::max<size_t>(n, 1)));
    std::vector<float> afl(n);
    for (size_t i = 0; i < n; ++i)
        afl[i] = static_cast<float>(a[i] * flGain);
    return afl;
}

// Adds a sine of amplitude flAmp at flHz.
inline void AddTone(std::vector<float> &afl, int nRate, double flHz, double flAmp)
{
    for (size_t i = 0; i < afl.size(); ++i)
        afl[i] += static_cast<float>(flAmp * std::sin(2.0 * M_PI * flHz * double(i) / nRate));
}

// Multiplies by a gain that is flFromDb until flAt, then rises linearly in dB
// to flToDb over flRise seconds.
inline void ApplyRise(
    std::vector<float> &afl, int nRate, double flAt, double flRise, double flFromDb, double flToDb)
{
    for (size_t i = 0; i < afl.size(); ++i) {
        const double t = double(i) / nRate;
        const double x = std::clamp((t - flAt) / flRise, 0.0, 1.0);
        afl[i] *= static_cast<float>(std::pow(10.0, (flFromDb + (flToDb - flFromDb) * x) / 20.0));
    }
}

// Writes afl to every one of nChannels channels in the given libsndfile
// format (SF_FORMAT_WAV | SF_FORMAT_PCM_16, ...).
inline bool WriteSound(
    const QString &sPath, const std::vector<float> &afl, int nRate, int nFormat, int nChannels = 1)
{
    SF_INFO info {};
    info.samplerate = nRate;
    info.channels = nChannels;
    info.format = nFormat;
    SNDFILE *p = sf_open(sPath.toLocal8Bit().constData(), SFM_WRITE, &info);
    if (!p)
        return false;
    std::vector<float> aflOut;
    aflOut.reserve(afl.size() * static_cast<size_t>(nChannels));
    for (float fl : afl)
        for (int c = 0; c < nChannels; ++c)
            aflOut.push_back(fl);
    const sf_count_t n = sf_writef_float(p, aflOut.data(), static_cast<sf_count_t>(afl.size()));
    sf_close(p);
    return n == static_cast<sf_count_t>(afl.size());
}

} // namespace dlv::test
