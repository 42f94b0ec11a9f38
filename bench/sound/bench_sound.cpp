// Analysing an event's recording: reading a 60-second WAV file and computing
// its bands, A-weighted level, tones, impulses and spectrogram, on one core.
// Targets: at least 500x faster than real time at 8 kHz and 100x at 48 kHz
// (counter "xRealTime"). The file is 16-bit PCM of pink noise with a tone and
// a burst, written once per rate.
#include "dlvsound.h"
#include "dlvsoundtest.h"
#include "dlvtonalref.h"
#include "dlvwav.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

namespace {

using namespace dlv;

constexpr double kSeconds = 60.0;

// The recording of each rate, written on first use.
QString Recording(int nRate)
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/dlv-bench-sound-XXXXXX"));
    static std::map<int, QString> map;
    auto it = map.find(nRate);
    if (it != map.end())
        return it->second;
    std::vector<float> afl = test::PinkNoise(nRate, kSeconds, 0.05);
    test::AddTone(afl, nRate, 1000.0, 0.02);
    test::ApplyRise(afl, nRate, 30.0, 0.01, 0.0, 20.0);
    const QString sPath = dir.path() + QStringLiteral("/rec%1.wav").arg(nRate);
    test::WriteSound(sPath, afl, nRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    map[nRate] = sPath;
    return sPath;
}

void BM_AnalyseRecording(benchmark::State &state)
{
    const int nRate = static_cast<int>(state.range(0));
    const QString sPath = Recording(nRate);
    for (auto _ : state) {
        TWavSound snd;
        TSoundAnalysis a;
        if (!ReadWavSound(sPath, snd).isEmpty() || !AnalyseSound(snd, 65.0, a).isEmpty()) {
            state.SkipWithError("the recording could not be analysed");
            break;
        }
        benchmark::DoNotOptimize(a.aflBands.data());
    }
    // Seconds of sound per second of work.
    state.counters["xRealTime"]
        = benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AnalyseRecording)->Arg(8000)->Arg(48000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference tonal method's share of the analysis: its narrowband spectrum
// fed block by block and the tone search, over 60 s in memory.
void BM_TonalReference(benchmark::State &state)
{
    const int nRate = static_cast<int>(state.range(0));
    std::vector<float> afl = test::PinkNoise(nRate, kSeconds, 0.05);
    test::AddTone(afl, nRate, 1000.0, 0.02);
    constexpr size_t kBlock = 4096;
    for (auto _ : state) {
        TTonalRefSpectrum s(nRate);
        for (size_t i = 0; i < afl.size(); i += kBlock)
            s.Add(afl.data() + i, std::min(kBlock, afl.size() - i));
        s.Finish();
        auto r = FindTonalReference(s.Lines(), s.SpacingHz(), nRate);
        benchmark::DoNotOptimize(r);
    }
    state.counters["xRealTime"]
        = benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TonalReference)->Arg(8000)->Arg(48000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
