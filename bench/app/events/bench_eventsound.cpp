// Selecting an event with a 60-second recording: the time until the sound
// panel shows its spectrum (the background analysis and its delivery to the
// window's thread). Target: under 100 ms for the meter's 8 kHz recordings;
// 48 kHz is measured beside it.
#include "dlvchartsound.h"
#include "dlvmeterfiles.h"
#include "dlvsoundpanel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <random>

namespace {

using namespace dlv;

QString Recording(const QTemporaryDir &dir, int nRate)
{
    const QString sPath = dir.path() + QStringLiteral("/rec%1.wav").arg(nRate);
    if (QFileInfo::exists(sPath))
        return sPath;
    std::mt19937 rng(1);
    std::normal_distribution<double> gauss(0.0, 2000.0);
    std::vector<int16_t> a(static_cast<size_t>(60 * nRate));
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = static_cast<int16_t>(
            std::clamp(gauss(rng) + 4000 * std::sin(2 * M_PI * 1000.0 * double(i) / nRate),
                -32767.0, 32767.0));
    WriteWavFile(sPath, a, nRate);
    return sPath;
}

void BM_SelectEventShowsSpectrum(benchmark::State &state)
{
    static QTemporaryDir dir;
    const QString sPath = Recording(dir, static_cast<int>(state.range(0)));
    TSoundPanel panel;
    bool bDone = false;
    QObject::connect(&panel, &TSoundPanel::Analysed, &panel, [&] { bDone = true; });
    for (auto _ : state) {
        bDone = false;
        panel.ShowRecording(sPath, 65.0);
        while (!bDone)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (!panel.Analysis()) {
            state.SkipWithError("no analysis");
            break;
        }
    }
}
BENCHMARK(BM_SelectEventShowsSpectrum)
    ->Arg(8000)
    ->Arg(48000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
