#pragma once

#include <vector>

namespace dlv {

// A real-to-complex transform of n points with its own buffers (FFTW).
// Owned by one analysis; build it on any thread (the planner is shared and
// guarded here, so every transform of the program is planned through this
// class) and run it on the thread that owns it.
class TFft
{
public:
    explicit TFft(int n);
    ~TFft();
    TFft(const TFft &) = delete;
    TFft &operator=(const TFft &) = delete;

    double *In() { return m_pIn; }
    int Size() const { return m_n; }
    // Transforms In() and writes the one-sided power of each bin 0 ... n/2
    // to aflPower, scaled by flScale (doubled between DC and Nyquist, so the
    // bins sum to the mean square).
    void Power(std::vector<double> &aflPower, double flScale);
    // Transforms In() and adds the one-sided power of each bin, as Power()
    // gives it, to aflSum (resized to n/2 + 1 when it is empty).
    void AddPower(std::vector<double> &aflSum, double flScale);

private:
    void Run();

    int m_n;
    double *m_pIn = nullptr;
    void *m_pOut = nullptr; // fftw_complex[n/2 + 1]
    void *m_plan = nullptr; // fftw_plan
};

// A periodic Hann window of nLen points into afl; returns the sum of squares.
double Hann(std::vector<double> &afl, int nLen);

} // namespace dlv
