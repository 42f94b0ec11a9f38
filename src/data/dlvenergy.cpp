#include "dlvenergy.h"

#include <algorithm>

namespace dlv {

namespace {

struct TEnergyTables : TEnergyMean::TTable
{
    TEnergyTables()
    {
        for (int i = 0; i < 1024; ++i)
            aflHigh[i] = std::pow(10.0, i * 64 / 3200.0);
        for (int i = 0; i < 64; ++i)
            aflLow[i] = std::pow(10.0, i / 3200.0);
    }
};

const TEnergyMean::TTable &EnergyTables()
{
    static const TEnergyTables tables;
    return tables;
}

} // namespace

TEnergyMean::TEnergyMean()
    : m_pTable(&EnergyTables())
{
}

double TEnergyMean::SlowEnergy(double flLevel)
{
    return std::pow(10.0, flLevel / 10.0);
}

void TEnergyMean::Add(double flLevel, int nTimes)
{
    if (nTimes <= 0 || flLevel != flLevel || flLevel == -1.0)
        return;
    m_flSum += Energy(flLevel) * nTimes;
    m_flMin = std::min(m_flMin, flLevel);
    m_flMax = std::max(m_flMax, flLevel);
    m_nCount += nTimes;
}

void TEnergyMean::Merge(const TEnergyMean &other)
{
    if (other.m_nCount == 0)
        return;
    m_flSum += other.m_flSum;
    m_flMin = std::min(m_flMin, other.m_flMin);
    m_flMax = std::max(m_flMax, other.m_flMax);
    m_nCount += other.m_nCount;
}

void TEnergyMean::Clear()
{
    *this = TEnergyMean();
}

double TEnergyMean::Mean() const
{
    if (m_nCount == 0)
        return kNaN;
    if (m_flMin == m_flMax)
        return m_flMin;
    return std::clamp(10.0 * std::log10(m_flSum / m_nCount), m_flMin, m_flMax);
}

} // namespace dlv
