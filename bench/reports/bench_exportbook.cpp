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
//   "floor_ms" is libxlsxwriter alone writing a workbook of the same shape
//   (30 sheets of 86 400 rows of a time and two levels, the same formats and
//   options, no days loaded, no summary or events): what the library itself
//   costs. "book_vs_floor" is our workbook's time over it, "floor_vs_csv" its
//   time over the CSV files'; both also over CPU time ("_cpu").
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
#include <stdexcept>
#include <xlsxwriter.h>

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

// libxlsxwriter alone: nDays sheets of 86 400 rows (time, LAeq, LAFmax) with
// the number formats and the options our workbook uses.
void WriteFloorWorkbook(const QString &sPath, int nDays)
{
    const QByteArray abPath = QFile::encodeName(sPath);
    QByteArray abDir = QFile::encodeName(QFileInfo(sPath).absolutePath());
    lxw_workbook_options options {};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = abDir.data();
    lxw_workbook *pBook = workbook_new_opt(abPath.constData(), &options);
    if (!pBook)
        throw std::runtime_error("cannot start the floor workbook");
    lxw_format *pHead = workbook_add_format(pBook);
    format_set_bold(pHead);
    lxw_format *pLevel = workbook_add_format(pBook);
    format_set_num_format(pLevel, "0.0");
    lxw_format *pTime = workbook_add_format(pBook);
    format_set_num_format(pTime, "hh:mm:ss");
    unsigned nLevel = 12345;
    for (int d = 0; d < nDays; ++d) {
        const QByteArray abName = QDate(2016, 3, 1).addDays(d).toString(Qt::ISODate).toLatin1();
        lxw_worksheet *p = workbook_add_worksheet(pBook, abName.constData());
        worksheet_set_column(p, 0, 0, 10, nullptr);
        worksheet_set_column(p, 1, 1, 11, nullptr);
        worksheet_set_column(p, 2, 2, 13, nullptr);
        worksheet_write_string(p, 0, 0, "Time", pHead);
        worksheet_write_string(p, 0, 1, "LAeq dB(A)", pHead);
        worksheet_write_string(p, 0, 2, "LAFmax dB(A)", pHead);
        worksheet_freeze_panes(p, 1, 0);
        for (int s = 0; s < 86400; ++s) {
            // Levels of 30.0 .. 89.9 dB in tenths, as the workbook stores them.
            nLevel = nLevel * 1103515245u + 12345u;
            const double flLeq = 30.0 + double((nLevel >> 16) % 600) / 10.0;
            const lxw_row_t nRow = lxw_row_t(s + 1);
            worksheet_write_number(p, nRow, 0, s / 86400.0, pTime);
            worksheet_write_number(p, nRow, 1, flLeq, pLevel);
            worksheet_write_number(p, nRow, 2, flLeq + 4.0, pLevel);
        }
    }
    if (workbook_close(pBook) != LXW_NO_ERROR)
        throw std::runtime_error("cannot write the floor workbook");
}

void BM_Workbook30(benchmark::State &state)
{
    static THeavyDays data(30);
    auto pFs = data.NewMeasurement();
    const TCsvStyle style = TCsvStyle::System();
    const QString sBook = data.Out() + QStringLiteral("/book.xlsx");
    const QString sFloor = data.Out() + QStringLiteral("/floor.xlsx");
    TClock::duration dCsv {}, dBook {}, dFloor {};
    double flCsvCpu = 0.0, flBookCpu = 0.0, flFloorCpu = 0.0;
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
        // The library alone.
        t0 = TClock::now();
        flCpu0 = CpuMs();
        WriteFloorWorkbook(sFloor, int(data.slDays.size()));
        dFloor += TClock::now() - t0;
        flFloorCpu += CpuMs() - flCpu0;
    }
    const double n = double(state.iterations());
    state.counters["book_ms"] = Ms(dBook) / n;
    state.counters["csv_ms"] = Ms(dCsv) / n;
    state.counters["ratio"] = Ms(dBook) / Ms(dCsv);
    state.counters["book_cpu_ms"] = flBookCpu / n;
    state.counters["csv_cpu_ms"] = flCsvCpu / n;
    state.counters["cpu_ratio"] = flBookCpu / flCsvCpu;
    state.counters["book_MB"] = double(QFileInfo(sBook).size()) / 1e6;
    state.counters["floor_ms"] = Ms(dFloor) / n;
    state.counters["floor_cpu_ms"] = flFloorCpu / n;
    state.counters["book_vs_floor"] = Ms(dBook) / Ms(dFloor);
    state.counters["book_vs_floor_cpu"] = flBookCpu / flFloorCpu;
    state.counters["floor_vs_csv"] = Ms(dFloor) / Ms(dCsv);
    state.counters["floor_vs_csv_cpu"] = flFloorCpu / flCsvCpu;
    state.counters["floor_MB"] = double(QFileInfo(sFloor).size()) / 1e6;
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
