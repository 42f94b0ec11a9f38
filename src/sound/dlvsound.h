#pragma once

#include "dlvtonalref.h"

#include <QString>
#include <optional>
#include <stop_token>
#include <vector>

namespace dlv {

struct TWavSound;

// What an event's recording sounded like: its one-third-octave spectrum, its
// A-weighted level, tones by the one-third-octave method, impulses from the
// A-weighted Fast level, and a spectrogram for display. Plain functions over
// plain data; any thread. Levels are in dB re full scale (a full-scale sine
// reads 0 dB) plus the scaling offset.

// The one-third-octave bands n = kBandFirst ... kBandLast: exact base-ten
// centre frequencies fm = 1000 * 10^(n/10) Hz, edges fm * 10^(+-1/20).
inline constexpr int kBandFirst = -16; // 25 Hz nominal
inline constexpr int kBandLast = 10; // 10 kHz nominal
inline constexpr int kBandCount = kBandLast - kBandFirst + 1;
double BandCentreHz(int nBand);
double BandLowerHz(int nBand);
double BandUpperHz(int nBand);
// The nominal frequency of a band (25, 31.5, 40, ... 10000).
double BandNominalHz(int nBand);
// "31.5 Hz", "1 kHz", "1.25 kHz".
QString BandLabel(int nBand);
// The bands analysed at a sample rate: those whose upper edge lies at or
// below half of it, from kBandFirst on; the count (0 when none).
int BandsAt(int nSampleRate);
// How far a band must stand above both neighbours to be tonal (dB): 15 from
// 25 to 125 Hz, 8 from 160 to 400 Hz, 5 from 500 Hz on.
double ToneCriterionDb(int nBand);

// The A-weighting of IEC 61672-1 at a frequency (dB; 0 at 1 kHz).
double AWeightingDb(double flHz);

// A tonal band: its band number, how far it stands above the louder of its
// two neighbours (dB) and the criterion it met.
struct TToneBand
{
    int nBand = 0;
    double flExcess = 0.0;
    double flCriterion = 0.0;
};
// The tonal bands of consecutive band levels starting at band nFirstBand.
// The first and the last have one neighbour only and are never tonal.
std::vector<TToneBand> FindTones(const std::vector<double> &aflBands, int nFirstBand);

// The most prominent onset of a level series: prominence P, its rating
// adjustment (dB), and the onset's rate (dB/s), level difference (dB) and
// start (seconds from the first level).
struct TImpulse
{
    double flProminence = 0.0;
    double flAdjustment = 0.0;
    double flRate = 0.0;
    double flLevelDiff = 0.0;
    double flStart = 0.0;
};
// An onset rises faster than this at every step (dB/s) ...
inline constexpr double kOnsetSlope = 10.0;
// ... and by at least this much in all (dB): the wobble of a steady sound's
// Fast level is no onset.
inline constexpr double kOnsetMinRise = 3.0;
// Onsets of levels sampled every flStep seconds; P = 3 lg(rate) + 2 lg(level
// difference), adjustment 1.8 (P - 5) when P > 5, else 0. None without an
// onset.
std::optional<TImpulse> FindImpulse(const std::vector<float> &aflLevels, double flStep);
double ImpulseAdjustment(double flProminence);

// How the levels of an analysis are referred.
enum class TSoundScale {
    ssRelative, // dB re full scale: the meter gave no level for the event
    ssMeter, // shifted so the A-weighted level equals the meter's LAeq
};

// The analysis of one recording. Levels include flOffset.
struct TSoundAnalysis
{
    int nSampleRate = 0;
    double flSeconds = 0.0;
    TSoundScale scale = TSoundScale::ssRelative;
    double flOffset = 0.0; // dB added to the levels re full scale
    double flLAeq = 0.0; // A-weighted level over the recording
    std::vector<double> aflBands; // Z-weighted, bands kBandFirst ... on
    std::vector<TToneBand> aTones;
    std::optional<TImpulse> impulse;
    // The most audible tone by the reference method (its levels include
    // flOffset); none when no tone stands above its masking threshold.
    std::optional<TTonalReference> tonalReference;
    // A-weighted Fast level every flStep seconds from flFirst on.
    double flStep = 0.01;
    double flFirst = 0.0;
    std::vector<float> aflFast;
    // The spectrogram: one column of aflBands.size() band levels per Fast
    // level (same times), column after column.
    std::vector<float> aflSpectrogram;
    int Columns() const { return static_cast<int>(aflFast.size()); }
    float Cell(int nColumn, int nBandIndex) const
    {
        return aflSpectrogram[static_cast<size_t>(nColumn) * aflBands.size()
            + static_cast<size_t>(nBandIndex)];
    }
};

// Analyses a recording. flMeterLAeq > 0 is the event's LAeq from the meter,
// which the A-weighted level is scaled to; anything else leaves the levels
// re full scale. Returns the reason of a failure (a recording without sound,
// a sample rate too low for any band) or an empty string; stops early with
// "cancelled" when st asks it to.
QString AnalyseSound(
    const TWavSound &snd, double flMeterLAeq, TSoundAnalysis &out, std::stop_token st = {});

// The one line of text that states the result: "Tonal: 1 kHz band, +9.2 dB ·
// Tonal audibility (reference method): ΔLta 8.2 dB at 803 Hz → Kt +4.2 dB ·
// Impulsive: P 7.1, +3.8 dB · scaled to the meter's LAeq".
QString SoundSummaryLine(const TSoundAnalysis &a);
// The reference method's result as a consultant writes it: "Tonal audibility
// (reference method): ΔLta 8.2 dB at 803 Hz → Kt +4.2 dB", or that no tone
// stands above its masking threshold.
QString TonalReferenceText(const TSoundAnalysis &a);

} // namespace dlv
