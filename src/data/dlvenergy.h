#pragma once
// The energy average of sound levels, the one way every view, command and
// statistic averages levels in dB.

#include <cmath>
#include <limits>

namespace dlv {

// Accumulates levels in dB and gives their energy average,
// 10 log10(sum(10^(L/10)) / n). Two rules hold whatever the rounding of the
// sums: levels that are all the same give exactly that level (so a period of
// 60.25 dB seconds prints as the seconds do), and a mean never leaves the
// range of the levels added. The same levels added in the same order give the
// same double everywhere: a chart period and an event over the same seconds
// print the same level.
//
// Levels the meter stores (whole steps of 1/320 dB) are turned into energies
// by two small tables that stay in the first-level cache; any other level
// through std::pow. A plain value: copy it, merge it, any thread.
class TEnergyMean
{
public:
    TEnergyMean();

    // NaN and -1.0 (no value) are left out.
    inline void Add(double flLevel);
    // flLevel nTimes over (a histogram's bin), as nTimes calls of Add.
    void Add(double flLevel, int nTimes);
    // As if every level added to other had been added here.
    void Merge(const TEnergyMean &other);
    void Clear();

    int Count() const { return m_nCount; }
    // The energy average; NaN when no level was added.
    double Mean() const;
    // The smallest and largest level added; NaN when none was.
    double Min() const { return m_nCount > 0 ? m_flMin : kNaN; }
    double Max() const { return m_nCount > 0 ? m_flMax : kNaN; }
    // The sum of the energies 10^(L/10) of the levels added.
    double EnergySum() const { return m_flSum; }

    struct TTable;

private:
    static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    static double SlowEnergy(double flLevel);
    // 10^(L/10) of a level that is not "no value".
    inline double Energy(double flLevel) const;

    const TTable *m_pTable;
    double m_flSum = 0.0;
    double m_flMin = std::numeric_limits<double>::infinity();
    double m_flMax = -std::numeric_limits<double>::infinity();
    int m_nCount = 0;
};

// 10^(w/3200) of a stored level word w is 10^((w & ~63)/3200) * 10^((w & 63)/3200).
struct TEnergyMean::TTable
{
    double aflHigh[1024];
    double aflLow[64];
};

inline double TEnergyMean::Energy(double flLevel) const
{
    const double flW = flLevel * 320.0;
    if (flW > -0.5 && flW < 65535.5 && std::fabs(flW - static_cast<int>(flW + 0.5)) < 1e-7) {
        const int w = static_cast<int>(flW + 0.5);
        return m_pTable->aflHigh[w >> 6] * m_pTable->aflLow[w & 63];
    }
    return SlowEnergy(flLevel);
}

inline void TEnergyMean::Add(double flLevel)
{
    if (flLevel != flLevel || flLevel == -1.0)
        return;
    m_flSum += Energy(flLevel);
    m_flMin = flLevel < m_flMin ? flLevel : m_flMin;
    m_flMax = flLevel > m_flMax ? flLevel : m_flMax;
    ++m_nCount;
}

} // namespace dlv
