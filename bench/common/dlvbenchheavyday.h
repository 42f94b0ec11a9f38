#pragma once
// A heavy day for the statistics benchmarks: three one-second runs that
// together cover the whole day and overlap, and 1 001 events of 5 to 60
// seconds, with levels as a meter logs them.

#include "dlvfilesys630.h"
#include "dlvmeterfiles.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cmath>
#include <random>
#include <vector>

namespace dlv::bench {

// Writes one heavy day into sDay (which exists).
// sMeter is the serial written into the run headers; slFiles receives the
// paths written.
inline void WriteHeavyDay(const QString &sDay, const QString &sMeter, const QDate &date,
    unsigned nSeed, QStringList &slFiles)
{
    struct TRun
    {
        int nFrom, nTo;
        bool bLong;
    } aRuns[3] = { { 0, 10 * 3600, false }, { 9 * 3600 + 1800, 18 * 3600, true },
        { 17 * 3600 + 1800, 86400, false } };
    std::mt19937 rng(nSeed);
    std::uniform_real_distribution<double> uni(0.0, 1.0);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<TEvtRecord> aEvt[3];
    for (int i = 0; i < 1001; ++i) {
        const int nRun = i % 3;
        const int nAt
            = aRuns[nRun].nFrom + 10 + (aRuns[nRun].nTo - aRuns[nRun].nFrom - 100) * (i / 3) / 334;
        const int nLen = 5 + static_cast<int>(uni(rng) * 55);
        aEvt[nRun].push_back(
            { nAt / 3600, nAt / 60 % 60, nAt % 60, 0, nLen / 60, nLen % 60, i / 3 + 1 });
    }
    for (int r = 0; r < 3; ++r) {
        const QString sRun = sDay + QString::asprintf("R%03d", r + 1);
        const TBinFile bin = MakeRunHeader(r + 1, sMeter, QStringLiteral("632A"),
            QDateTime(date, QTime(0, 0).addSecs(aRuns[r].nFrom % 86400)), 1, aRuns[r].bLong);
        WriteBinFile(sRun + QStringLiteral(".BIN"), bin);
        // A slow daily swing, a wander and second-to-second scatter.
        std::vector<TPrfRecord> aPrf;
        double flWander = 0.0;
        for (int s = aRuns[r].nFrom; s <= aRuns[r].nTo; ++s) {
            flWander = 0.999 * flWander + 0.06 * gauss(rng);
            const double fl
                = 52.0 - 10.0 * std::cos(2 * M_PI * s / 86400.0) + flWander + 1.5 * gauss(rng);
            aPrf.push_back({ s / 3600, s / 60 % 60, s % 60, fl, fl + 1.0 + 3.0 * uni(rng) });
        }
        WritePrfFile(sRun + QStringLiteral(".PRF"), aPrf, aRuns[r].bLong);
        WriteEvtFile(sRun + QStringLiteral(".EVT"), 3, aEvt[r]);
        slFiles << sRun + QStringLiteral(".BIN") << sRun + QStringLiteral(".PRF")
                << sRun + QStringLiteral(".EVT");
    }
}

// The day loader's sequence on a heavy day.
inline void LoadHeavyDay(TFileSys630 &fs, const QString &sMeter, const QString &sDate)
{
    if (fs.LoadBin(sMeter, sDate)) {
        fs.LoadProfiles();
        fs.LoadEvents();
    }
}

} // namespace dlv::bench
