// Summarising many heavy days (the noise statistics of dalvane-cli summary and
// the Summary window).
//
// A heavy day: three one-second runs that together cover the whole day and
// overlap, and 1 001 events of 5 to 60 seconds. Thirty different days are
// written once per process; a year of 365 days reuses their files through
// hard links (same bytes, same work per day). Targets, measured in the same
// binary and the same iterations:
// - Summary30VsRead: summarising the 30 days (events left out) under 30 ms
//   and at most 8x a plain read of the same files ("ratio");
// - Summary365Vs30: 365 days at most 12.5x the time of 30 ("ratio").
// StatsOfLoadedDay shows the statistics' own share of one day.
#include "dlvbenchheavyday.h"
#include "dlvfilesys630.h"
#include "dlvmeterfiles.h"
#include "dlvstats.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <random>

namespace {

using namespace dlv;

const QString kMeter = QStringLiteral("1234567");
constexpr int kDistinctDays = 30;

// A data folder with nDays heavy days of one meter from 1 January 2016 on:
// the first 30 written, the others hard links to their files. sBase empty: a
// temporary folder, removed at the end.
class THeavyYear
{
public:
    explicit THeavyYear(const QString &sBase = QString(), int nDays = 365)
        : m_dir(QDir::tempPath() + QStringLiteral("/dlv-bench-stats-XXXXXX"))
    {
        m_sBase = (sBase.isEmpty() ? m_dir.path() : sBase) + QLatin1Char('/');
        if (!sBase.isEmpty())
            m_dir.remove();
        const QDate dFirst(2016, 1, 1);
        std::vector<QStringList> aslDayFiles(kDistinctDays);
        for (int i = 0; i < nDays; ++i) {
            const QDate d = dFirst.addDays(i);
            const QString sName = d.toString(QStringLiteral("yyyyMMdd"));
            const QString sDay = m_sBase + kMeter + QLatin1Char('/') + sName + QLatin1Char('/');
            QDir().mkpath(sDay);
            m_slDays << sName;
            QStringList slFiles;
            if (i < kDistinctDays) {
                bench::WriteHeavyDay(sDay, kMeter, d, unsigned(i + 1), slFiles);
                aslDayFiles[size_t(i)] = slFiles;
                m_slFiles30 << slFiles;
                continue;
            }
            for (const QString &s : aslDayFiles[size_t(i % kDistinctDays)]) {
                const QString sLink = sDay + QFileInfo(s).fileName();
                std::error_code ec;
                std::filesystem::create_hard_link(s.toStdString(), sLink.toStdString(), ec);
                if (ec)
                    QFile::copy(s, sLink);
            }
        }
    }
    QString Base() const { return m_sBase; }
    QStringList Days(int nCount) const { return m_slDays.mid(0, nCount); }
    const QStringList &Files30() const { return m_slFiles30; }

private:
    QTemporaryDir m_dir;
    QString m_sBase;
    QStringList m_slDays;
    QStringList m_slFiles30;
};

THeavyYear &Year()
{
    static THeavyYear year;
    return year;
}

// The baseline: every byte of the files into memory, nothing else.
qint64 ReadAllBytes(const QStringList &slFiles, std::vector<char> &abBuf)
{
    qint64 nTotal = 0;
    for (const QString &s : slFiles) {
        QFile f(s);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            continue;
        const qint64 nSize = f.size();
        if (static_cast<qint64>(abBuf.size()) < nSize)
            abBuf.resize(static_cast<size_t>(nSize));
        nTotal += f.read(abBuf.data(), nSize);
    }
    return nTotal;
}

using TClock = std::chrono::steady_clock;

double Seconds(TClock::time_point t0, TClock::time_point t1)
{
    return std::chrono::duration<double>(t1 - t0).count();
}

TSummary Summarise(TFileSys630 &fs, int nDays)
{
    TSummaryOptions opt;
    opt.exclusion.bEvents = true;
    return SummariseDays(fs, kMeter, Year().Days(nDays), opt);
}

double Median(std::vector<double> a)
{
    if (a.empty())
        return 0.0;
    std::sort(a.begin(), a.end());
    return a[a.size() / 2];
}

void BM_Summary30VsRead(benchmark::State &state)
{
    THeavyYear &year = Year();
    auto fs = std::make_unique<TFileSys630>([&year] { return year.Base(); });
    std::vector<char> abBuf;
    ReadAllBytes(year.Files30(), abBuf);
    Summarise(*fs, kDistinctDays);
    std::vector<double> aRatio;
    double flRead = 0, flSum = 0;
    for (auto _ : state) {
        const auto t0 = TClock::now();
        ReadAllBytes(year.Files30(), abBuf);
        const auto t1 = TClock::now();
        const TSummary s = Summarise(*fs, kDistinctDays);
        const auto t2 = TClock::now();
        benchmark::DoNotOptimize(s.figAll.flLAeq);
        flRead += Seconds(t0, t1);
        flSum += Seconds(t1, t2);
        aRatio.push_back(Seconds(t1, t2) / Seconds(t0, t1));
    }
    const double n = double(state.iterations());
    state.counters["ratio"] = Median(aRatio);
    state.counters["read_ms"] = flRead * 1e3 / n;
    state.counters["summary_ms"] = flSum * 1e3 / n;
}
BENCHMARK(BM_Summary30VsRead)->Unit(benchmark::kMillisecond);

void BM_Summary365Vs30(benchmark::State &state)
{
    THeavyYear &year = Year();
    auto fs = std::make_unique<TFileSys630>([&year] { return year.Base(); });
    Summarise(*fs, 365);
    std::vector<double> aRatio;
    double fl30 = 0, fl365 = 0;
    for (auto _ : state) {
        const auto t0 = TClock::now();
        benchmark::DoNotOptimize(Summarise(*fs, kDistinctDays).figAll.flLAeq);
        const auto t1 = TClock::now();
        benchmark::DoNotOptimize(Summarise(*fs, 365).figAll.flLAeq);
        const auto t2 = TClock::now();
        fl30 += Seconds(t0, t1);
        fl365 += Seconds(t1, t2);
        aRatio.push_back(Seconds(t1, t2) / Seconds(t0, t1));
    }
    const double n = double(state.iterations());
    state.counters["ratio"] = Median(aRatio);
    state.counters["days30_ms"] = fl30 * 1e3 / n;
    state.counters["days365_ms"] = fl365 * 1e3 / n;
}
BENCHMARK(BM_Summary365Vs30)->Unit(benchmark::kMillisecond);

// The statistics of one loaded heavy day alone (events left out), as each day
// of a summary computes them, and the loader beside it.
void BM_StatsOfLoadedDay(benchmark::State &state)
{
    THeavyYear &year = Year();
    auto fs = std::make_unique<TFileSys630>([&year] { return year.Base(); });
    bench::LoadHeavyDay(*fs, kMeter, year.Days(1).front());
    TLevelStats all, day;
    for (auto _ : state) {
        if (state.range(0) == 0) {
            bench::LoadHeavyDay(*fs, kMeter, year.Days(1).front());
            benchmark::DoNotOptimize(fs->aflLeq.data());
            continue;
        }
        day.Clear();
        TExclusionChoice choice;
        choice.bEvents = true;
        const TDayExclusions excl = DayExclusions(*fs, choice);
        day.AddDay(fs->aflLeq, fs->aflMax, excl.abyReason);
        benchmark::DoNotOptimize(day.Figures().flLAeq);
        all.Merge(day);
    }
    state.SetLabel(state.range(0) == 0 ? "load" : "statistics");
}
BENCHMARK(BM_StatsOfLoadedDay)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // --write-days DIR: only write the 30 heavy days as the data folder DIR
    // (meter 1234567), for the process-level comparison in bench/.
    const QStringList slArgs = app.arguments();
    const qsizetype nWrite = slArgs.indexOf(QStringLiteral("--write-days"));
    if (nWrite > 0 && nWrite + 1 < slArgs.size()) {
        THeavyYear days(slArgs[nWrite + 1], kDistinctDays);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    Year();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
