// The export's Excel workbook and PNG chart images, against what they replace.
//
// - Workbook30: the workbook of 30 heavy days (a one-second time history over
//   each whole day, 1 001 events) against their 30 time-history.csv files,
//   both from the loaded days (loading is not timed), in the same iterations;
//   "ratio" is the workbook's time over the CSV files'. Target: at most 3.
//   "cpu_ratio" is the same over this thread's CPU time (the machines are
//   shared: waits for the disk and for a core weigh less there).
//   "peak_rss_mb" is the process's peak resident memory once the workbook is
//   written, loaded days and all. Target: under 200.
// - HtmlPngBytes: the HTML export of the heavy day with PNG chart images
//   against the same export with BMP images; "ratio" is the PNG export's
//   bytes over the BMP export's. Target: at most 0.1.
#include "dlvbenchheavyday.h"
#include "dlvexport_csv.h"
#include "dlvexport_run.h"
#include "dlvexport_xlsx.h"
#include "dlvexportcharts.h"
#include "dlvfilesys630.h"
#include "dlvutils.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <memory>

namespace {

using namespace dlv;
using TClock = std::chrono::steady_clock;

const QString kMeter = QStringLiteral("1234567");

double Ms(TClock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// This thread's CPU time in ms.
double CpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// A data folder with nDays heavy days of one meter from 2016-03-01.
class THeavyDays
{
public:
    explicit THeavyDays(int nDays)
    {
        for (int i = 0; i < nDays; ++i) {
            const QDate d = QDate(2016, 3, 1).addDays(i);
            const QString sDate = d.toString(QStringLiteral("yyyyMMdd"));
            const QString sDay = Base() + kMeter + QLatin1Char('/') + sDate + QLatin1Char('/');
            QDir().mkpath(sDay);
            QStringList sl;
            bench::WriteHeavyDay(sDay, kMeter, d, 7 + unsigned(i), sl);
            slDays << sDate;
        }
    }
    QString Base() const { return m_dir.path() + QLatin1Char('/'); }
    QString Out() const { return m_out.path(); }
    std::unique_ptr<TFileSys630> NewMeasurement() const
    {
        const QString sBase = Base();
        return std::make_unique<TFileSys630>([sBase] { return sBase; });
    }
    QStringList slDays;

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_out;
};

// Peak resident memory of the process in MB (VmHWM).
double PeakRssMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1.0;
    for (const QByteArray &ab : f.readAll().split('\n')) {
        if (ab.startsWith("VmHWM:"))
            return ab.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1.0;
}

class TQuietProgress : public IExportProgress
{
public:
    void AddStat(const QString &) override { }
    void SetStat(const QString &) override { }
    bool Cancelled() const override { return false; }
};

void BM_Workbook30(benchmark::State &state)
{
    static THeavyDays data(30);
    auto pFs = data.NewMeasurement();
    const TCsvStyle style = TCsvStyle::System();
    const QString sBook = data.Out() + QStringLiteral("/book.xlsx");
    TClock::duration dCsv {}, dBook {};
    double flCsvCpu = 0.0, flBookCpu = 0.0;
    QByteArray ab; // kept over the days, as the run keeps it
    for (auto _ : state) {
        // The 30 time-history.csv files.
        for (const QString &sDate : data.slDays) {
            LoadDayMeasurement(*pFs, kMeter, sDate);
            const auto t0 = TClock::now();
            const double flCpu0 = CpuMs();
            TimeHistoryCsv(pFs->aflLeq, pFs->aflMax, style, ab);
            WriteExportFile(data.Out() + QStringLiteral("/time-history.csv"), ab);
            dCsv += TClock::now() - t0;
            flCsvCpu += CpuMs() - flCpu0;
        }
        // The workbook of the same days.
        auto t0 = TClock::now();
        double flCpu0 = CpuMs();
        TExportWorkbook book(sBook, TSummaryOptions());
        dBook += TClock::now() - t0;
        flBookCpu += CpuMs() - flCpu0;
        for (const QString &sDate : data.slDays) {
            LoadDayMeasurement(*pFs, kMeter, sDate);
            t0 = TClock::now();
            flCpu0 = CpuMs();
            book.AddDay(*pFs);
            dBook += TClock::now() - t0;
            flBookCpu += CpuMs() - flCpu0;
        }
        t0 = TClock::now();
        flCpu0 = CpuMs();
        book.Finish();
        dBook += TClock::now() - t0;
        flBookCpu += CpuMs() - flCpu0;
    }
    const double n = double(state.iterations());
    state.counters["book_ms"] = Ms(dBook) / n;
    state.counters["csv_ms"] = Ms(dCsv) / n;
    state.counters["ratio"] = Ms(dBook) / Ms(dCsv);
    state.counters["book_cpu_ms"] = flBookCpu / n;
    state.counters["csv_cpu_ms"] = flCsvCpu / n;
    state.counters["cpu_ratio"] = flBookCpu / flCsvCpu;
    state.counters["book_MB"] = double(QFileInfo(sBook).size()) / 1e6;
    state.counters["peak_rss_mb"] = PeakRssMb();
}
BENCHMARK(BM_Workbook30)->Unit(benchmark::kMillisecond)->Iterations(2);

qint64 Bytes(const QString &sDir)
{
    qint64 n = 0;
    QDirIterator it(sDir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        n += QFileInfo(it.next()).size();
    return n;
}

void BM_HtmlPngBytes(benchmark::State &state)
{
    static THeavyDays data(1);
    auto pFs = data.NewMeasurement();
    TExportCharts charts;
    qint64 nBmp = 0, nPng = 0;
    TClock::duration dBmp {}, dPng {};
    for (auto _ : state) {
        for (TChartImages images : { TChartImages::Bmp, TChartImages::Png }) {
            const QString sDir = data.Out() + QLatin1Char('/') + ChartImagesName(images);
            TExportOptions opt;
            opt.sDir = sDir;
            opt.dtFrom = opt.dtTo = EncodeDateTime(2016, 3, 1);
            opt.bCsv = false;
            opt.nRate = 300;
            opt.images = images;
            TQuietProgress progress;
            const auto t0 = TClock::now();
            TExportRun(opt, *pFs, kMeter, data.slDays, &charts, progress).Run();
            (images == TChartImages::Png ? dPng : dBmp) += TClock::now() - t0;
            (images == TChartImages::Png ? nPng : nBmp) = Bytes(sDir);
        }
    }
    const double n = double(state.iterations());
    state.counters["bmp_MB"] = double(nBmp) / 1e6;
    state.counters["png_MB"] = double(nPng) / 1e6;
    state.counters["ratio"] = double(nPng) / double(nBmp);
    state.counters["bmp_ms"] = Ms(dBmp) / n;
    state.counters["png_ms"] = Ms(dPng) / n;
    state.counters["events"] = double(pFs->EventCount());
}
BENCHMARK(BM_HtmlPngBytes)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
