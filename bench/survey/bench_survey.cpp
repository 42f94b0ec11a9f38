// The survey over heavy days (three overlapping one-second runs covering the
// whole day, 1 001 events): thirty days written once per process.
// Targets, measured in the same binary and iterations:
// - Periods30VsSummary30: the period table at T = 15 min over the 30 days at
//   most 1.5x the summary of the same days ("ratio");
// - AssessWeekRecompute: an assessment over a week of days read once,
//   worked out again after an input changed, under 100 ms ("ms").
#include "dlvassess.h"
#include "dlvbenchheavyday.h"
#include "dlvfilesys630.h"
#include "dlvstats.h"
#include "dlvsurvey.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

namespace {

using namespace dlv;

const QString kMeter = QStringLiteral("1234567");
const QDate kFirst(2016, 1, 1);
constexpr int kDays = 30;

class THeavyDays
{
public:
    THeavyDays()
    {
        m_sBase = m_dir.path() + QLatin1Char('/');
        for (int i = 0; i < kDays; ++i) {
            const QDate d = kFirst.addDays(i);
            const QString sName = d.toString(QStringLiteral("yyyyMMdd"));
            const QString sDay = m_sBase + kMeter + QLatin1Char('/') + sName + QLatin1Char('/');
            QDir().mkpath(sDay);
            QStringList slFiles;
            bench::WriteHeavyDay(sDay, kMeter, d, unsigned(i + 1), slFiles);
            m_slDays << sName;
        }
    }
    QString Base() const { return m_sBase; }
    const QStringList &Days() const { return m_slDays; }

private:
    QTemporaryDir m_dir;
    QString m_sBase;
    QStringList m_slDays;
};

THeavyDays &Days()
{
    static THeavyDays days;
    return days;
}

using TClock = std::chrono::steady_clock;

double Seconds(TClock::time_point t0, TClock::time_point t1)
{
    return std::chrono::duration<double>(t1 - t0).count();
}

void BM_Periods30VsSummary30(benchmark::State &state)
{
    THeavyDays &days = Days();
    const QString sBase = days.Base();
    auto fs = std::make_unique<TFileSys630>([sBase] { return sBase; });
    double flPeriods = 0, flSummary = 0;
    int n = 0;
    for (auto _ : state) {
        const auto t0 = TClock::now();
        const TPeriodTable table = MakePeriodTable(
            sBase, kMeter, kFirst, kFirst.addDays(kDays - 1), 15, TSurveyOptions());
        const auto t1 = TClock::now();
        const TSummary summary = SummariseDays(*fs, kMeter, days.Days(), TSummaryOptions());
        const auto t2 = TClock::now();
        benchmark::DoNotOptimize(table.aRows.data());
        benchmark::DoNotOptimize(summary.aDays.data());
        flPeriods += Seconds(t0, t1);
        flSummary += Seconds(t1, t2);
        ++n;
    }
    state.counters["periods_ms"] = flPeriods * 1e3 / n;
    state.counters["summary_ms"] = flSummary * 1e3 / n;
    state.counters["ratio"] = flPeriods / flSummary;
}
BENCHMARK(BM_Periods30VsSummary30)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_AssessWeekRecompute(benchmark::State &state)
{
    const TSurveyData data
        = ReadSurvey(Days().Base(), kMeter, kFirst, kFirst.addDays(6), TSurveyOptions());
    // Specific: the daytime of every weekday; residual: two evenings;
    // background: the whole week.
    TAssessInput in;
    for (int d = 0; d < 5; ++d)
        in.aSpecific.push_back({ SurveyTimeOf(kFirst.addDays(d), 8 * 3600),
            SurveyTimeOf(kFirst.addDays(d), 18 * 3600) });
    for (int d = 5; d < 7; ++d)
        in.aResidual.push_back({ SurveyTimeOf(kFirst.addDays(d), 8 * 3600),
            SurveyTimeOf(kFirst.addDays(d), 18 * 3600) });
    in.aBackground = { { SurveyTimeOf(kFirst), SurveyTimeOf(kFirst.addDays(7)) } };
    in.tonal = { TCorrectionInput::Mode::Chosen, 2.0 };
    int n = 0;
    for (auto _ : state) {
        // A changed input: the minimum coverage moves.
        in.flMinCoverage = 50.0 + (n % 2);
        const TAssessment a = Assess(data, in);
        benchmark::DoNotOptimize(a.flRating);
        ++n;
    }
}
BENCHMARK(BM_AssessWeekRecompute)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Days();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
