#include "dlvfft.h"

#include <cmath>

#include <fftw3.h>
#include <mutex>

namespace dlv {

namespace {

// FFTW's planner is not thread-safe; plans run on any thread.
std::mutex g_mtxPlanner;

} // namespace

TFft::TFft(int n)
    : m_n(n)
{
    m_pIn = fftw_alloc_real(static_cast<size_t>(n));
    fftw_complex *pOut = fftw_alloc_complex(static_cast<size_t>(n / 2 + 1));
    m_pOut = pOut;
    const std::lock_guard lock(g_mtxPlanner);
    m_plan = fftw_plan_dft_r2c_1d(n, m_pIn, pOut, FFTW_ESTIMATE);
}

TFft::~TFft()
{
    {
        const std::lock_guard lock(g_mtxPlanner);
        fftw_destroy_plan(static_cast<fftw_plan>(m_plan));
    }
    fftw_free(m_pIn);
    fftw_free(m_pOut);
}

void TFft::Run()
{
    fftw_execute(static_cast<fftw_plan>(m_plan));
}

void TFft::Power(std::vector<double> &aflPower, double flScale)
{
    Run();
    const fftw_complex *pOut = static_cast<const fftw_complex *>(m_pOut);
    const int nBins = m_n / 2 + 1;
    aflPower.resize(static_cast<size_t>(nBins));
    for (int k = 0; k < nBins; ++k) {
        const double re = pOut[k][0], im = pOut[k][1];
        const double fl = (re * re + im * im) * flScale;
        aflPower[static_cast<size_t>(k)] = (k == 0 || k == m_n / 2) ? fl : 2.0 * fl;
    }
}

void TFft::AddPower(std::vector<double> &aflSum, double flScale)
{
    Run();
    const fftw_complex *pOut = static_cast<const fftw_complex *>(m_pOut);
    const int nBins = m_n / 2 + 1;
    if (aflSum.empty())
        aflSum.assign(static_cast<size_t>(nBins), 0.0);
    for (int k = 0; k < nBins; ++k) {
        const double re = pOut[k][0], im = pOut[k][1];
        const double fl = (re * re + im * im) * flScale;
        aflSum[static_cast<size_t>(k)] += (k == 0 || k == m_n / 2) ? fl : 2.0 * fl;
    }
}

// A periodic Hann window of nLen points into afl; returns the sum of squares.
double Hann(std::vector<double> &afl, int nLen)
{
    afl.resize(static_cast<size_t>(nLen));
    double flSum = 0.0;
    for (int i = 0; i < nLen; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / nLen);
        afl[static_cast<size_t>(i)] = w;
        flSum += w * w;
    }
    return flSum;
}

} // namespace dlv
