#pragma once

#include <QString>
#include <cstdint>

class QIODevice;
#include <vector>

namespace dlv {

// Facts about a WAV file read from its header: whether it is a RIFF/WAVE file
// with a format and a data chunk, and how long it plays. Pure; any thread.
struct TWavInfo
{
    bool bValid = false;
    qint64 nLengthMs = 0;
};
TWavInfo ReadWavInfo(const QString &sPath);

// A recording decoded for playback: interleaved 16-bit samples at the file's
// own rate and channel count. Pure data; any thread.
struct TWavPcm
{
    bool bValid = false;
    int nSampleRate = 0;
    int nChannels = 0;
    std::vector<int16_t> aSamples; // interleaved frames
    qint64 Frames() const { return nChannels > 0 ? qint64(aSamples.size()) / nChannels : 0; }
    qint64 LengthMs() const { return nSampleRate > 0 ? Frames() * 1000 / nSampleRate : 0; }
};

// Reads and decodes a WAV file: integer PCM of 8, 16, 24 or 32 bits and
// 32-bit float, plain or in the extensible format, any channel count up to 8.
// A data chunk cut short gives what is there. Anything else (compressed
// formats, damaged headers, files over nMaxBytes of sound) gives bValid false.
// Decoded by the same reader as ReadWavSound.
TWavPcm DecodeWav(const QString &sPath, qint64 nMaxBytes = 256LL * 1024 * 1024);

// A recording read for analysis: the channels averaged into one, as floats
// where full scale is 1.0 (integer PCM) or as the file stores them (float;
// anything not finite becomes 0). Pure data; any thread.
struct TWavSound
{
    int nSampleRate = 0;
    int nChannels = 0; // of the file
    std::vector<float> aflSamples; // mono
    double Seconds() const
    {
        return nSampleRate > 0 ? double(aflSamples.size()) / nSampleRate : 0.0;
    }
};

// The one WAV reader of the program (libsndfile): RIFF/WAVE files with
// integer PCM of 8, 16, 24 or 32 bits or 32/64-bit float, plain or in the
// extensible format, 1 to 8 channels, 1 to 384 kHz, at most nMaxBytes of
// sound as stored. A data chunk cut short gives what is there; a file cut
// inside its header, empty, of another kind or coding gives an error. Returns
// an empty string on success, else the reason (snd is then empty). Any
// thread; the device is read from its start.
QString ReadWavSound(QIODevice &dev, TWavSound &snd, qint64 nMaxBytes = 256LL * 1024 * 1024);
QString ReadWavSound(const QString &sPath, TWavSound &snd, qint64 nMaxBytes = 256LL * 1024 * 1024);

// The listening gains offered by the player strip, in dB.
inline constexpr int kListeningGains[] = { 0, 10, 20, 30 };
// A stored gain made one of kListeningGains (anything else gives 0).
int SafeListeningGain(int nDb);

// One sample raised by nDb decibels for listening, then soft-limited: levels
// up to half of full scale pass unchanged (so the gain holds exactly for
// ordinary recordings), louder ones bend smoothly towards full scale and never
// reach it, so nothing wraps round or clips hard.
int16_t GainSample(int16_t n, double flFactor);
double GainFactor(int nDb);
void ApplyListeningGain(int16_t *p, qint64 nCount, int nDb);

} // namespace dlv
