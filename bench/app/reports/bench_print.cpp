// The printed report written as a PDF file: a day of one-second levels over
// 24 hours with N reported events (100 and 900) of 5 to 60 seconds, each with
// a note. Targets: the PDF of 100 events is written in under 1 s and is under
// 5 MB; time and size grow linearly with the events (compare the per-event
// counters of the two sizes, and the CPU time, which a busy shared machine
// inflates less than the real time). The charts are drawn as vectors.
#include "dlvfilesys630.h"
#include "dlvmeterfiles.h"
#include "dlvplot.h"
#include "dlvprinting.h"
#include "dlvreportcharts.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <map>
#include <memory>
#include <random>

namespace {

using namespace dlv;

const QString kMeter = QStringLiteral("1234567");
const QString kDate = QStringLiteral("20160315");

// A whole day of levels with nEvents events, loaded.
class TPrintDay
{
public:
    explicit TPrintDay(int nEvents)
    {
        m_sBase = m_dir.path() + QLatin1Char('/');
        const QString sDay = m_sBase + kMeter + QLatin1Char('/') + kDate + QLatin1Char('/');
        QDir().mkpath(sDay);
        TBinFile bin = MakeRunHeader(
            1, kMeter, QStringLiteral("632A"), QDateTime(QDate(2016, 3, 15), QTime(0, 0)));
        SetCalibration(bin, false, QDateTime(QDate(2016, 3, 15), QTime(0, 0)));
        SetCalibration(bin, true, QDateTime(QDate(2016, 3, 15), QTime(23, 59, 59)));
        WriteBinFile(sDay + QStringLiteral("R001.BIN"), bin);
        std::mt19937 rng(1);
        std::normal_distribution<double> gauss(0.0, 1.0);
        std::vector<TPrfRecord> aPrf;
        double flWander = 0.0;
        for (int s = 0; s < 86400; ++s) {
            flWander = 0.999 * flWander + 0.06 * gauss(rng);
            const double fl
                = 52.0 - 10.0 * std::cos(2 * M_PI * s / 86400.0) + flWander + 1.5 * gauss(rng);
            aPrf.push_back(PrfAt(s, fl, fl + 3.0));
        }
        WritePrfFile(sDay + QStringLiteral("R001.PRF"), aPrf, false);
        std::vector<TEvtRecord> aEvt;
        for (int i = 0; i < nEvents; ++i)
            aEvt.push_back(EvtAt(60 + i * (86000 / nEvents), 5 + i % 56, 0));
        WriteEvtFile(sDay + QStringLiteral("R001.EVT"), 0, aEvt);
        fs = std::make_unique<TFileSys630>([this] { return m_sBase; });
        fs->LoadBin(kMeter, kDate);
        fs->LoadProfiles();
        fs->LoadEvents();
        for (int i = 0; i < fs->EventCount(); ++i)
            fs->aevt[size_t(i)].sNotes
                = QStringLiteral("Passing lorry, engine braking on the hill. Complaint %1.").arg(i);
    }
    QString Base() const { return m_sBase; }
    std::unique_ptr<TFileSys630> fs;

private:
    QTemporaryDir m_dir;
    QString m_sBase;
};

TPrintDay &Day(int nEvents)
{
    static std::map<int, std::unique_ptr<TPrintDay>> days;
    auto &p = days[nEvents];
    if (!p)
        p = std::make_unique<TPrintDay>(nEvents);
    return *p;
}

void BM_ReportPdf(benchmark::State &state)
{
    const int nEvents = static_cast<int>(state.range(0));
    TPrintDay &day = Day(nEvents);
    const TReportDay report = ReportDayOf(*day.fs);
    const QString sPdf = day.Base() + QStringLiteral("report.pdf");
    qint64 nBytes = 0;
    for (auto _ : state) {
        TDayReportCharts charts(BuildDayPlot(*day.fs, 1, -1), *day.fs);
        QString sError;
        if (!WriteReportPdf(sPdf, report, charts, QStringLiteral("DLV bench"), sError)) {
            state.SkipWithError(sError.toStdString().c_str());
            return;
        }
        nBytes = QFileInfo(sPdf).size();
    }
    state.counters["events"] = double(report.aEvents.size());
    state.counters["MB"] = double(nBytes) / 1e6;
    state.counters["KB_per_event"]
        = double(nBytes) / 1e3 / std::max<size_t>(report.aEvents.size(), 1);
}
BENCHMARK(BM_ReportPdf)->Arg(100)->Arg(900)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
