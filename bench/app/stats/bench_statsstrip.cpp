// The statistics strip of the day view on the heavy day: how long it takes to
// follow a zoom (target: within 5 ms) and a change of what is left out.
#include "dlvbenchheavyday.h"
#include "dlvfilesys630.h"
#include "dlvstatsstrip.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

using namespace dlv;

const QString kMeter = QStringLiteral("1234567");
const QString kDate = QStringLiteral("20160315");

struct THeavy
{
    QTemporaryDir dir { QDir::tempPath() + QStringLiteral("/dlv-bench-strip-XXXXXX") };
    QString sBase = dir.path() + QLatin1Char('/');
    std::unique_ptr<TFileSys630> pDay;
    THeavy()
    {
        const QString sDay = sBase + kMeter + QLatin1Char('/') + kDate + QLatin1Char('/');
        QDir().mkpath(sDay);
        QStringList slFiles;
        bench::WriteHeavyDay(sDay, kMeter, QDate(2016, 3, 15), 1, slFiles);
        pDay = std::make_unique<TFileSys630>([this] { return sBase; });
        bench::LoadHeavyDay(*pDay, kMeter, kDate);
    }
};

THeavy &Heavy()
{
    static THeavy heavy;
    return heavy;
}

// A zoom and its undo, in turn: the zoomed range (08:00 to 16:00) and the
// whole day, with every event's seconds left out.
void BM_StripFollowsZoom(benchmark::State &state)
{
    TStatsStrip strip;
    strip.SetExclusion(*ParseExclusionList(u"events"));
    strip.SetDay(Heavy().pDay.get());
    bool bZoomed = false;
    for (auto _ : state) {
        bZoomed = !bZoomed;
        if (bZoomed)
            strip.SetRange(8 * 3600, 16 * 3600 - 1);
        else
            strip.SetWholeDay();
        benchmark::DoNotOptimize(strip.RangeFigures().flLAeq);
    }
}
BENCHMARK(BM_StripFollowsZoom)->Unit(benchmark::kMillisecond);

// A report flag edit or another exclusion: the day's figures and the range's.
void BM_StripFollowsFlags(benchmark::State &state)
{
    TStatsStrip strip;
    strip.SetExclusion(*ParseExclusionList(u"reported"));
    strip.SetDay(Heavy().pDay.get());
    for (auto _ : state) {
        strip.EventsChanged();
        benchmark::DoNotOptimize(strip.DayFigures().flLden);
    }
}
BENCHMARK(BM_StripFollowsFlags)->Unit(benchmark::kMillisecond);

} // namespace
