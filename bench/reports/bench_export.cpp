// The export of one day, against plain writes of the same bytes, in one
// binary. Times are the export itself: from the moment the run has loaded the
// day (its first status line after the day label) to "Finished", index page
// included; the load is reported apart.
//
// - CsvBeyondLoad: the run with only "CSV File" ticked over the heavy day (a
//   one-second time history over the whole day, 1 001 events, all reported).
//   Target: under 20 ms beyond loading the day.
// - TimeHistoryCsv: time-history.csv built and written, against writing the
//   same bytes, in the same iterations; "ratio" is the first over the second.
//   Target: at most 1.5.
// - Html100: the run with only "HTML Report" ticked over a day with 100
//   reported events with recordings, against writing the same files' bytes
//   (pages, images, recordings); "ratio" with the split: chart rendering, BMP
//   encoding and writing, and the rest (pages, recordings, folders, index).
//   Target: ratio at most 3.
#include "dlvbenchheavyday.h"
#include "dlvexport_csv.h"
#include "dlvexport_run.h"
#include "dlvexportcharts.h"
#include "dlvfilesys630.h"
#include "dlvmeterfiles.h"
#include "dlvutils.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>

namespace {

using namespace dlv;
using TClock = std::chrono::steady_clock;

const QString kMeter = QStringLiteral("1234567");
const QString kDate = QStringLiteral("20160315");

double Ms(TClock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// A data folder with one day of one meter, and an export folder.
class TBenchData
{
public:
    TBenchData() { QDir().mkpath(DayDir()); }
    QString Base() const { return m_dir.path() + QLatin1Char('/'); }
    QString DayDir() const { return Base() + kMeter + QLatin1Char('/') + kDate + QLatin1Char('/'); }
    QString Out() const { return m_out.path(); }
    std::unique_ptr<TFileSys630> NewMeasurement() const
    {
        const QString sBase = Base();
        return std::make_unique<TFileSys630>([sBase] { return sBase; });
    }

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_out;
};

// The heavy day of the statistics benchmarks.
TBenchData &HeavyDay()
{
    static TBenchData data;
    static const bool bWritten = [] {
        QStringList sl;
        bench::WriteHeavyDay(data.DayDir(), kMeter, QDate(2016, 3, 15), 7, sl);
        return true;
    }();
    (void)bWritten;
    return data;
}

// A whole day of one-second levels and 100 events of 5 to 60 seconds, all
// reported, each with a recording of half a second.
TBenchData &Day100()
{
    static TBenchData data;
    static const bool bWritten = [] {
        const QString sDay = data.DayDir();
        TBinFile bin = MakeRunHeader(
            1, kMeter, QStringLiteral("632A"), QDateTime(QDate(2016, 3, 15), QTime(0, 0)));
        SetCalibration(bin, false, QDateTime(QDate(2016, 3, 15), QTime(0, 0)));
        WriteBinFile(sDay + QStringLiteral("R001.BIN"), bin);
        std::mt19937 rng(1);
        std::normal_distribution<double> gauss(0.0, 1.0);
        std::vector<TPrfRecord> aPrf;
        double flWander = 0.0;
        for (int s = 0; s < 86400; ++s) {
            flWander = 0.999 * flWander + 0.06 * gauss(rng);
            const double fl
                = 48.0 + 8.0 * std::sin(s * 6.2832 / 86400) + 4 * flWander + 1.5 * gauss(rng);
            aPrf.push_back(PrfAt(s, fl, fl + 3.0 + std::abs(gauss(rng))));
        }
        WritePrfFile(sDay + QStringLiteral("R001.PRF"), aPrf, false);
        std::vector<TEvtRecord> aEvt;
        for (int i = 0; i < 100; ++i) {
            aEvt.push_back(EvtAt(60 + (86400 - 200) * i / 100, 5 + i % 56, i + 1));
            WriteToneWav(sDay + RecordingFileName(1, i + 1), 0.5, 440.0);
        }
        WriteEvtFile(sDay + QStringLiteral("R001.EVT"), 0, aEvt);
        return true;
    }();
    (void)bWritten;
    return data;
}

// The status lines unseen; the moments the day was loaded and the run ended.
class TStampProgress : public IExportProgress
{
public:
    void Step(int, int, const QString &) override { tDay = TClock::now(); }
    void AddStat(const QString &s) override
    {
        if (s == QLatin1String("  Audio files"))
            tLoaded = TClock::now();
        else if (s == QLatin1String("Finished"))
            tEnd = TClock::now();
    }
    void SetStat(const QString &) override { }
    bool Cancelled() const override { return false; }
    TClock::time_point tDay, tLoaded, tEnd;
};

// The real images, timed: rendering, and BMP encoding with writing.
class TTimedCharts : public IExportCharts
{
public:
    void SaveDayChart(const TFileSys630 &day, int nRate, const QString &sPath) override
    {
        Save([&] { return TExportCharts::DayImage(day, nRate); }, sPath);
    }
    void SaveEventChart(const TFileSys630 &day, int iEvt, const QString &sPath) override
    {
        Save([&] { return TExportCharts::EventImage(day, iEvt); }, sPath);
    }
    TClock::duration dRender {}, dBmp {};

private:
    template <class TRender> void Save(const TRender &render, const QString &sPath)
    {
        const auto t0 = TClock::now();
        const QImage img = render();
        const auto t1 = TClock::now();
        SaveBmp(img, sPath);
        dRender += t1 - t0;
        dBmp += TClock::now() - t1;
    }
};

TExportOptions Options(const QString &sDir, bool bHtml, bool bCsv)
{
    TExportOptions opt;
    opt.sDir = sDir;
    opt.dtFrom = opt.dtTo = EncodeDateTime(2016, 3, 15);
    opt.bHtml = bHtml;
    opt.bCsv = bCsv;
    opt.nRate = 300;
    return opt;
}

// Writes every file of sFrom again under sTo, from memory: the same bytes in
// the same files and folders, written the way the export writes its files.
struct TSameBytes
{
    std::vector<std::pair<QString, QByteArray>> aFiles;
    QStringList slDirs;
    void Read(const QString &sFrom, const QString &sTo)
    {
        QDirIterator it(sFrom, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString s = it.next();
            QFile f(s);
            if (f.open(QIODevice::ReadOnly))
                aFiles.emplace_back(
                    sTo + QLatin1Char('/') + QDir(sFrom).relativeFilePath(s), f.readAll());
        }
        QDirIterator itDir(sFrom, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (itDir.hasNext())
            slDirs << sTo + QLatin1Char('/') + QDir(sFrom).relativeFilePath(itDir.next());
    }
    void Write() const
    {
        for (const QString &s : slDirs)
            QDir().mkpath(s);
        for (const auto &[sPath, ab] : aFiles)
            WriteExportFile(sPath, ab);
    }
    qint64 Bytes() const
    {
        qint64 n = 0;
        for (const auto &f : aFiles)
            n += f.second.size();
        return n;
    }
};

void BM_CsvBeyondLoad(benchmark::State &state)
{
    TBenchData &data = HeavyDay();
    auto pFs = data.NewMeasurement();
    TClock::duration dExport {}, dLoad {};
    TStampProgress stamps;
    // One run object, as over the days of a range: its buffers stay.
    TExportRun run(Options(data.Out(), false, true), *pFs, kMeter, { kDate }, nullptr, stamps);
    for (auto _ : state) {
        run.Run();
        dExport += stamps.tEnd - stamps.tLoaded;
        dLoad += stamps.tLoaded - stamps.tDay;
        state.SetIterationTime(std::chrono::duration<double>(stamps.tEnd - stamps.tLoaded).count());
    }
    const double n = double(state.iterations());
    state.counters["export_ms"] = Ms(dExport) / n;
    state.counters["load_ms"] = Ms(dLoad) / n;
    state.counters["events"] = double(pFs->EventCount());
}
BENCHMARK(BM_CsvBeyondLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->MinWarmUpTime(0.2);

void BM_TimeHistoryCsv(benchmark::State &state)
{
    TBenchData &data = HeavyDay();
    auto pFs = data.NewMeasurement();
    LoadDayMeasurement(*pFs, kMeter, kDate);
    const TCsvStyle style = TCsvStyle::System();
    const QByteArray abSame = TimeHistoryCsv(pFs->aflLeq, pFs->aflMax, style);
    const QString sSame = data.Out() + QStringLiteral("/same.csv");
    const QString sCsv = data.Out() + QStringLiteral("/time-history.csv");
    TClock::duration dExport {}, dSame {}, dBuild {};
    QByteArray ab; // kept, as the run keeps it over the days
    for (auto _ : state) {
        const auto t0 = TClock::now();
        WriteExportFile(sSame, abSame);
        const auto t1 = TClock::now();
        TimeHistoryCsv(pFs->aflLeq, pFs->aflMax, style, ab);
        dBuild += TClock::now() - t1;
        WriteExportFile(sCsv, ab);
        const auto t2 = TClock::now();
        dSame += t1 - t0;
        dExport += t2 - t1;
    }
    const double n = double(state.iterations());
    state.counters["export_ms"] = Ms(dExport) / n;
    state.counters["same_bytes_ms"] = Ms(dSame) / n;
    state.counters["ratio"] = Ms(dExport) / Ms(dSame);
    state.counters["build_ms"] = Ms(dBuild) / n;
    state.counters["MB"] = double(abSame.size()) / 1e6;
}
BENCHMARK(BM_TimeHistoryCsv)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);

void BM_Html100(benchmark::State &state)
{
    TBenchData &data = Day100();
    auto pFs = data.NewMeasurement();
    const QString sRun = data.Out() + QStringLiteral("/run");
    const QString sSame = data.Out() + QStringLiteral("/same");
    TTimedCharts charts;
    {
        TStampProgress stamps;
        TExportRun(Options(sRun, true, false), *pFs, kMeter, { kDate }, &charts, stamps).Run();
    }
    TSameBytes same;
    same.Read(sRun, sSame);
    charts.dRender = charts.dBmp = {};
    TClock::duration dExport {}, dSame {};
    for (auto _ : state) {
        const auto t0 = TClock::now();
        same.Write();
        const auto t1 = TClock::now();
        TStampProgress stamps;
        TExportRun(Options(sRun, true, false), *pFs, kMeter, { kDate }, &charts, stamps).Run();
        dSame += t1 - t0;
        dExport += stamps.tEnd - stamps.tLoaded;
        state.SetIterationTime(std::chrono::duration<double>(stamps.tEnd - stamps.tLoaded).count());
    }
    const double n = double(state.iterations());
    state.counters["export_ms"] = Ms(dExport) / n;
    state.counters["same_bytes_ms"] = Ms(dSame) / n;
    state.counters["ratio"] = Ms(dExport) / Ms(dSame);
    state.counters["render_ms"] = Ms(charts.dRender) / n;
    state.counters["bmp_write_ms"] = Ms(charts.dBmp) / n;
    state.counters["rest_ms"] = (Ms(dExport) - Ms(charts.dRender) - Ms(charts.dBmp)) / n;
    state.counters["files"] = double(same.aFiles.size());
    state.counters["MB"] = double(same.Bytes()) / 1e6;
}
BENCHMARK(BM_Html100)->Unit(benchmark::kMillisecond)->UseManualTime()->MinWarmUpTime(0.2);

} // namespace
