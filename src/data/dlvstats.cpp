#include "dlvstats.h"

#include "dlvenergy.h"
#include "dlverror.h"
#include "dlvfilesys630.h"
#include "dlvprofile.h"
#include "dlvutils.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace dlv {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kSteps = 65536; // levels 0 .. 65535 / 320 dB
constexpr double kStepsPerDb = 320.0;

double StepLevel(int w)
{
    return double(w) / kStepsPerDb;
}

} // namespace

// One period's counted seconds: a histogram of the levels on the 1/320 dB
// grid (the bins nLo .. nHi may be non-zero) and, kept exactly, any level off
// it (never from the meter's files, but the inputs are plain arrays).
struct TLevelStats::TPeriod
{
    std::vector<uint32_t> anHist = std::vector<uint32_t>(kSteps, 0);
    int nLo = kSteps;
    int nHi = -1;
    qint64 nCount = 0;
    std::vector<double> aflOther;

    void Clear()
    {
        if (nLo <= nHi)
            std::memset(anHist.data() + nLo, 0, sizeof(uint32_t) * size_t(nHi - nLo + 1));
        nLo = kSteps;
        nHi = -1;
        nCount = 0;
        aflOther.clear();
    }
    void AddTo(TEnergyMean &mean) const
    {
        for (int w = nLo; w <= nHi; ++w) {
            if (anHist[size_t(w)] != 0)
                mean.Add(StepLevel(w), int(anHist[size_t(w)]));
        }
        for (const double fl : aflOther)
            mean.Add(fl);
    }
};

QString NightModeName(TNightMode night)
{
    return night == TNightMode::Following ? QStringLiteral("following") : QStringLiteral("same");
}

std::optional<TNightMode> ParseNightMode(QStringView sv)
{
    for (const TNightMode night : { TNightMode::SameDate, TNightMode::Following }) {
        if (sv == NightModeName(night))
            return night;
    }
    return std::nullopt;
}

std::optional<TStatsPeriods> ParsePeriods(QStringView sv)
{
    const auto parts = sv.split(QLatin1Char(','));
    if (parts.size() != 3)
        return std::nullopt;
    int an[3];
    for (int i = 0; i < 3; ++i) {
        const QStringView svPart = parts[i];
        if (svPart.isEmpty() || svPart.size() > 2)
            return std::nullopt;
        int n = 0;
        for (const QChar c : svPart) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
            n = n * 10 + (c.unicode() - '0');
        }
        an[i] = n;
    }
    const TStatsPeriods periods { an[0], an[1], an[2] };
    if (!periods.IsValid())
        return std::nullopt;
    return periods;
}

QString PeriodsText(const TStatsPeriods &periods)
{
    return QStringLiteral("%1,%2,%3").arg(periods.nDay).arg(periods.nEvening).arg(periods.nNight);
}

TSecondRange ChartSeconds(double flMin, double flMax, int nRate)
{
    nRate = SafePrfRate(nRate);
    const double flLast = double(PrfPointCount(nRate) - 1);
    if (std::isnan(flMin) || std::isnan(flMax))
        return {};
    const int nB = int(std::nearbyint(std::clamp(flMin, 0.0, flLast)));
    const int nC = int(std::nearbyint(std::clamp(flMax, 0.0, flLast)));
    if (nC < nB)
        return { nB * nRate, nB * nRate + nRate - 1 };
    return { nB * nRate, nC * nRate + nRate - 1 };
}

TStatsFigures::TStatsFigures()
    : flLAeq(kNaN)
    , flLday(kNaN)
    , flLevening(kNaN)
    , flLnight(kNaN)
    , flLden(kNaN)
    , flLAFmax(kNaN)
    , flL10(kNaN)
    , flL50(kNaN)
    , flL90(kNaN)
{
}

TLevelStats::TLevelStats(const TStatsPeriods &periods)
    : m_aPeriod(3)
    , m_periods(periods.IsValid() ? periods : TStatsPeriods())
    , m_flLAFmax(-std::numeric_limits<double>::infinity())
{
}

TLevelStats::~TLevelStats() = default;

TLevelStats::TPeriod &TLevelStats::Period(int n)
{
    return m_aPeriod[size_t(n)];
}

void TLevelStats::Clear()
{
    for (TPeriod &p : m_aPeriod)
        p.Clear();
    m_flLAFmax = -std::numeric_limits<double>::infinity();
    m_nSpan = 0;
}

void TLevelStats::Reset(const TStatsPeriods &periods)
{
    Clear();
    m_periods = periods.IsValid() ? periods : TStatsPeriods();
}

void TLevelStats::AddDay(std::span<const double> aflLeq, std::span<const double> aflMax,
    std::span<const uint8_t> abyExcluded, int nFrom, int nTo)
{
    nFrom = std::max(nFrom, 0);
    nTo = std::min(nTo, kStatsSeconds - 1);
    if (nFrom > nTo)
        return;
    m_nSpan += nTo - nFrom + 1;
    const TStatsPeriods &periods = m_periods;
    // The periods as ranges of seconds: night before the day, day, evening,
    // night to midnight (index into m_aPeriod: 0 day, 1 evening, 2 night).
    const int nD = periods.nDay * 3600, nE = periods.nEvening * 3600, nN = periods.nNight * 3600;
    const struct
    {
        int nBegin, nEnd, nPeriod;
    } aSeg[4] = { { 0, nD, 2 }, { nD, nE, 0 }, { nE, nN, 1 }, { nN, kStatsSeconds, 2 } };

    const int nLeqEnd = int(std::min<size_t>(aflLeq.size(), kStatsSeconds));
    const int nMaxEnd = int(std::min<size_t>(aflMax.size(), kStatsSeconds));
    const int nExEnd = int(std::min<size_t>(abyExcluded.size(), kStatsSeconds));
    const double *pLeq = aflLeq.data();
    const double *pMax = aflMax.data();
    const uint8_t *pEx = abyExcluded.data();
    double flLAFmax = m_flLAFmax;
    for (const auto &seg : aSeg) {
        const int nBegin = std::max(seg.nBegin, nFrom);
        const int nEnd = std::min({ seg.nEnd, nTo + 1, nLeqEnd });
        if (nBegin >= nEnd)
            continue;
        TPeriod &p = Period(seg.nPeriod);
        uint32_t *pHist = p.anHist.data();
        int nLo = p.nLo, nHi = p.nHi;
        qint64 nCount = 0;
        const bool bAllMax = nEnd <= nMaxEnd;
        const bool bAllEx = nEnd <= nExEnd;
        for (int s = nBegin; s < nEnd; ++s) {
            if ((bAllEx || s < nExEnd) && pEx[s] != 0)
                continue;
            const double fl = pLeq[s];
            const double flW = fl * kStepsPerDb;
            bool bStep = false;
            if (flW > -0.5 && flW < kSteps - 0.5) { // false for NaN
                // A level within a rounding error of a 1/320 dB step is that
                // step; every level the meter's files give is one.
                const int w = int(flW + 0.5);
                if (std::fabs(flW - w) < 1e-3) {
                    ++pHist[w];
                    nLo = std::min(nLo, w);
                    nHi = std::max(nHi, w);
                    bStep = true;
                }
            }
            if (!bStep) {
                if (IsNoLevel(fl))
                    continue;
                p.aflOther.push_back(fl);
            }
            ++nCount;
            if (bAllMax || s < nMaxEnd) {
                // NaN never compares greater; -1.0 is no value either.
                const double flMx = pMax[s];
                if (flMx > flLAFmax && flMx != -1.0)
                    flLAFmax = flMx;
            }
        }
        p.nLo = nLo;
        p.nHi = nHi;
        p.nCount += nCount;
    }
    m_flLAFmax = flLAFmax;
}

void TLevelStats::AddUncovered(qint64 nSeconds)
{
    m_nSpan += std::max<qint64>(nSeconds, 0);
}

void TLevelStats::Merge(const TLevelStats &other)
{
    for (size_t i = 0; i < m_aPeriod.size(); ++i) {
        TPeriod &p = m_aPeriod[i];
        const TPeriod &o = other.m_aPeriod[i];
        for (int w = o.nLo; w <= o.nHi; ++w)
            p.anHist[size_t(w)] += o.anHist[size_t(w)];
        if (o.nLo <= o.nHi) {
            p.nLo = std::min(p.nLo, o.nLo);
            p.nHi = std::max(p.nHi, o.nHi);
        }
        p.nCount += o.nCount;
        p.aflOther.insert(p.aflOther.end(), o.aflOther.begin(), o.aflOther.end());
    }
    m_flLAFmax = std::max(m_flLAFmax, other.m_flLAFmax);
    m_nSpan += other.m_nSpan;
}

qint64 LnRank(int nPercent, qint64 nCount)
{
    if (nCount <= 0)
        return 0;
    // ceil((100 - n) N / 100) in whole numbers; at least the first value.
    const qint64 nRank = ((100 - qint64(nPercent)) * nCount + 99) / 100;
    return std::clamp<qint64>(nRank, 1, nCount);
}

double LdenOf(double flLday, double flLevening, double flLnight, const TStatsPeriods &periods)
{
    if (IsNoLevel(flLday) || IsNoLevel(flLevening) || IsNoLevel(flLnight))
        return kNaN;
    const double flHd = periods.nEvening - periods.nDay;
    const double flHe = periods.nNight - periods.nEvening;
    const double flHn = 24 - periods.nNight + periods.nDay;
    return 10.0
        * std::log10(
            (flHd * std::pow(10.0, flLday / 10.0) + flHe * std::pow(10.0, (flLevening + 5.0) / 10.0)
                + flHn * std::pow(10.0, (flLnight + 10.0) / 10.0))
            / 24.0);
}

TStatsFigures TLevelStats::Figures() const
{
    TStatsFigures fig;
    fig.nSpan = m_nSpan;
    TEnergyMean all;
    double *aflPeriod[3] = { &fig.flLday, &fig.flLevening, &fig.flLnight };
    for (size_t i = 0; i < 3; ++i) {
        const TPeriod &p = m_aPeriod[i];
        fig.nCounted += p.nCount;
        TEnergyMean mean;
        p.AddTo(mean);
        p.AddTo(all);
        *aflPeriod[i] = mean.Mean();
    }
    fig.flCoverage = m_nSpan > 0 ? 100.0 * double(fig.nCounted) / double(m_nSpan) : 0.0;
    if (fig.nCounted == 0)
        return fig;
    fig.flLAeq = all.Mean();
    fig.flLden = LdenOf(fig.flLday, fig.flLevening, fig.flLnight, m_periods);
    fig.flLAFmax = std::isfinite(m_flLAFmax) ? m_flLAFmax : kNaN;

    // L90, L50, L10: the ranks ascend in that order, so one pass over the
    // three histograms (added bin by bin) and the sorted off-grid levels finds
    // all three.
    std::vector<double> aflOther;
    for (const TPeriod &p : m_aPeriod)
        aflOther.insert(aflOther.end(), p.aflOther.begin(), p.aflOther.end());
    std::sort(aflOther.begin(), aflOther.end());
    const std::array<int, 3> anPercent = { 90, 50, 10 };
    std::array<double *, 3> apOut = { &fig.flL90, &fig.flL50, &fig.flL10 };
    std::array<qint64, 3> anRank {};
    for (size_t i = 0; i < 3; ++i)
        anRank[i] = LnRank(anPercent[i], fig.nCounted);
    int nLo = kSteps, nHi = -1;
    for (const TPeriod &p : m_aPeriod) {
        nLo = std::min(nLo, p.nLo);
        nHi = std::max(nHi, p.nHi);
    }
    size_t nNext = 0; // the next rank to find
    qint64 nSeen = 0; // values below the current position
    size_t nOther = 0;
    auto settle = [&](double flValue, qint64 nTimes) {
        nSeen += nTimes;
        while (nNext < anRank.size() && anRank[nNext] <= nSeen)
            *apOut[nNext++] = flValue;
    };
    for (int w = nLo; w <= nHi && nNext < anRank.size(); ++w) {
        const qint64 nTimes = qint64(m_aPeriod[0].anHist[size_t(w)])
            + m_aPeriod[1].anHist[size_t(w)] + m_aPeriod[2].anHist[size_t(w)];
        if (nTimes == 0)
            continue;
        const double flStep = StepLevel(w);
        while (nOther < aflOther.size() && aflOther[nOther] < flStep)
            settle(aflOther[nOther++], 1);
        settle(flStep, nTimes);
    }
    while (nOther < aflOther.size() && nNext < anRank.size())
        settle(aflOther[nOther++], 1);
    return fig;
}

QStringList SummaryColumnHeadings()
{
    const QString sDb = QStringLiteral(" dB(A)");
    QStringList sl { QStringLiteral("Date"), QStringLiteral("Coverage %") };
    for (const char *p :
        { "LAeq", "Lday", "Levening", "Lnight", "Lden", "LAFmax", "L10", "L50", "L90" })
        sl << QLatin1String(p) + sDb;
    return sl;
}

TLevelAxis BarLevelAxis(std::span<const double> afl)
{
    double flLow = std::numeric_limits<double>::infinity();
    double flHigh = -flLow;
    for (const double fl : afl) {
        if (IsNoLevel(fl) || !std::isfinite(fl))
            continue;
        flLow = std::min(flLow, fl);
        flHigh = std::max(flHigh, fl);
    }
    if (flLow > flHigh)
        return {};
    TLevelAxis axis;
    axis.flLower = std::max(0.0, std::floor((flLow - 5.0) / 5.0) * 5.0);
    axis.flUpper = std::max(axis.flLower + 5.0, std::ceil((flHigh + 3.0) / 5.0) * 5.0);
    return axis;
}

QString SummaryHeaderLine()
{
    return QStringLiteral("date,coverage,laeq,lday,levening,lnight,lden,lafmax,l10,l50,l90");
}

QString SummaryLine(const QString &sLabel, const TStatsFigures &fig)
{
    QString s = sLabel;
    s += QLatin1Char(',');
    s += FormatLevelPoint(fig.flCoverage);
    for (const double fl : { fig.flLAeq, fig.flLday, fig.flLevening, fig.flLnight, fig.flLden,
             fig.flLAFmax, fig.flL10, fig.flL50, fig.flL90 }) {
        s += QLatin1Char(',');
        if (!IsNoLevel(fl))
            s += FormatLevelPoint(fl);
    }
    return s;
}

} // namespace dlv
