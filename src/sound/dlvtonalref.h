#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace dlv {

class TFft;

// The reference method for tones: the Joint Nordic method of BS 4142:2014+A1:2019
// Annex D, with the masking noise found as ISO/PAS 20065 finds it. A narrowband
// spectrum averaged over the whole recording is searched for tones; each tone is
// set against the masking noise in the critical band around it, which gives its
// tonal audibility dLta and the graduated adjustment Kt (0 to 6 dB).
//
// Where the program departs on purpose:
// - The spectrum is one linear average over the whole recording (the standards
//   average over the time the tone is heard), so an event's recording gives one
//   figure, as the one-third-octave method does.
// - Lines are scaled as power per line (a line holds the mean square of the
//   noise in it, and the lines of a tone sum to the tone's mean square), so
//   neither the tone nor the noise needs the Hann window's 1.76 dB correction.

// The frequency resolution sought: the shortest power-of-two transform whose
// line spacing is at most this (Hz). The Hann window's effective bandwidth,
// 1.5 lines, then stays within 5 % of the narrowest critical band (100 Hz).
inline constexpr double kTonalRefMaxSpacing = 3.2;
// Tones are sought from this frequency (Hz; the methods are not validated
// below it) ...
inline constexpr double kTonalRefLowestHz = 50.0;
// ... up to this one (Hz), and only while their critical band lies below
// 0.45 of the sample rate, under a recorder's anti-aliasing filter.
inline constexpr double kTonalRefHighestHz = 10000.0;

// The width of the critical band around a frequency (Hz):
// dfc = 25 + 75 (1 + 1.4 (f / 1 kHz)^2)^0.69.
double CriticalBandwidthHz(double flHz);
// The edges of the critical band whose geometric centre is flHz:
// f1 = -dfc/2 + sqrt(dfc^2 + 4 f^2)/2, f2 = f1 + dfc.
void CriticalBandEdges(double flHz, double &flLow, double &flHigh);
// The masking index at a frequency (dB): av = -2 - lg(1 + (f / 502 Hz)^2.5).
double MaskingIndexDb(double flHz);
// The graduated adjustment for a tonal audibility (dB): 0 below 4 dB, dLta - 4
// from 4 to 10 dB, 6 above.
double TonalAdjustmentDb(double flAudibility);

// The narrowband spectrum of a recording, fed block by block: Hann-windowed
// transforms that overlap by half, their powers averaged; the last transform
// ends with the recording, so its end counts; a recording shorter than one
// transform is taken whole with a Hann window of its own length. Memory is
// one transform whatever the length. Owned by one analysis; one thread.
class TTonalRefSpectrum
{
public:
    explicit TTonalRefSpectrum(int nSampleRate);
    ~TTonalRefSpectrum();
    TTonalRefSpectrum(const TTonalRefSpectrum &) = delete;
    TTonalRefSpectrum &operator=(const TTonalRefSpectrum &) = delete;

    // The next samples of the recording (re full scale).
    void Add(const float *pSamples, size_t nCount);
    // Ends the recording: takes the last transform and averages.
    void Finish();

    int SampleRate() const { return m_nRate; }
    double SpacingHz() const;
    // The transforms averaged.
    int Frames() const { return m_nFrames; }
    // After Finish(): the mean square in each line 0 ... n/2, line k at k
    // times SpacingHz(); they sum to the recording's mean square.
    const std::vector<double> &Lines() const { return m_aflLines; }

private:
    void Transform(int nLen);

    int m_nRate;
    int m_nSize; // points of a transform
    std::unique_ptr<TFft> m_pFft;
    std::vector<double> m_aflWin; // Hann window of m_nSize points
    double m_flWinSquares = 0.0;
    std::vector<float> m_aflRing; // the last m_nSize samples
    size_t m_nAt = 0; // next write position in m_aflRing
    size_t m_nTotal = 0; // samples added
    size_t m_nSinceFrame = 0; // samples added since the last transform
    int m_nFrames = 0;
    double m_flSquares = 0.0; // window squares of all transforms
    std::vector<double> m_aflLines;
    bool m_bFinished = false;
};

// The most audible tone by the reference method. Levels are A-weighted, in dB
// re full scale (a full-scale sine reads 0 dB) before any scaling offset.
struct TTonalReference
{
    double flHz = 0.0; // the tone's frequency
    double flAudibility = 0.0; // dLta = LpT - LpN - av (dB)
    double flAdjustment = 0.0; // Kt (dB), from flAudibility to one decimal
    double flToneLevel = 0.0; // LpT: the tones of its critical band together
    double flMaskingLevel = 0.0; // LpN: the masking noise in its critical band
    double flMaskingIndex = 0.0; // av (dB)
    double flBandLowHz = 0.0; // its critical band
    double flBandHighHz = 0.0;
    int nTones = 1; // tones in its critical band
    double flSpacingHz = 0.0; // the spectrum's line spacing
};

// Finds tones in a spectrum of power per line (line k at k flSpacing Hz;
// Lines() of TTonalRefSpectrum). A local maximum is a tone when it stands more
// than 6 dB above the mean line level of the masking noise around it and its
// -3 dB width is within a tenth of its critical band; its lines are the peak
// and the falling lines either side that stay more than 6 dB above that mean.
// The masking noise of a critical band is the energy mean of its lines except
// the line sought, taken again without the lines more than 6 dB above the last
// mean until it settles within 0.005 dB (or fewer than 5 lines remain on a
// side), times the band's width in lines. A critical band is centred on a
// tone that is the strongest inside it; the tones inside it are added.
// Returns the tone with the greatest audibility, or nothing when no tone
// stands above its masking threshold.
std::optional<TTonalReference> FindTonalReference(
    const std::vector<double> &aflLines, double flSpacing, int nSampleRate);

// The spectrum of samples and FindTonalReference() over it, in one call.
std::optional<TTonalReference> AnalyseTonalReference(
    const float *pSamples, size_t nCount, int nSampleRate);

} // namespace dlv
