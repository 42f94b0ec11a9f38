#include "dlvwav.h"

#include <QFile>
#include <QtEndian>
#include <cmath>
#include <cstring>

namespace dlv {

namespace {

constexpr quint16 kFormatPcm = 1;
constexpr quint16 kFormatFloat = 3;
constexpr quint16 kFormatExtensible = 0xFFFE;

// The format chunk's fields that decoding needs.
struct TWavFormat
{
    quint16 wTag = 0;
    quint16 wChannels = 0;
    quint32 dwRate = 0;
    quint32 dwByteRate = 0;
    quint16 wBlockAlign = 0;
    quint16 wBits = 0;
};

// Where the sound lies in the file and how it is coded.
struct TWavLayout
{
    bool bValid = false;
    TWavFormat fmt;
    qint64 nDataPos = 0;
    qint64 nDataSize = 0; // what the file really holds
};

// Walks the chunks; every size comes from the file, so each step is checked
// against what is really there.
TWavLayout ReadLayout(QFile &f)
{
    TWavLayout lay;
    const qint64 nSize = f.size();
    char hdr[12];
    if (f.read(hdr, 12) != 12 || memcmp(hdr, "RIFF", 4) != 0 || memcmp(hdr + 8, "WAVE", 4) != 0)
        return lay;
    bool bFmt = false;
    qint64 nPos = 12;
    while (nPos + 8 <= nSize) {
        char ch[8];
        if (!f.seek(nPos) || f.read(ch, 8) != 8)
            return lay;
        const qint64 nChunk = qFromLittleEndian<quint32>(ch + 4);
        const qint64 nBody = nPos + 8;
        if (memcmp(ch, "fmt ", 4) == 0) {
            char fmt[40] = {};
            if (nChunk < 16 || f.read(fmt, qMin<qint64>(nChunk, 40)) < 16)
                return lay;
            TWavFormat &w = lay.fmt;
            w.wTag = qFromLittleEndian<quint16>(fmt);
            w.wChannels = qFromLittleEndian<quint16>(fmt + 2);
            w.dwRate = qFromLittleEndian<quint32>(fmt + 4);
            w.dwByteRate = qFromLittleEndian<quint32>(fmt + 8);
            w.wBlockAlign = qFromLittleEndian<quint16>(fmt + 12);
            w.wBits = qFromLittleEndian<quint16>(fmt + 14);
            // The extensible format names the real coding in its sub-format
            // (its first two bytes are the plain format tag).
            if (w.wTag == kFormatExtensible && nChunk >= 40)
                w.wTag = qFromLittleEndian<quint16>(fmt + 24);
            if (w.wChannels == 0 || w.dwByteRate == 0)
                return lay;
            bFmt = true;
        } else if (memcmp(ch, "data", 4) == 0) {
            if (!bFmt)
                return lay;
            // A recording cut short plays what is there.
            lay.nDataPos = nBody;
            lay.nDataSize = qMax<qint64>(0, qMin(nChunk, nSize - nBody));
            lay.bValid = true;
            return lay;
        }
        nPos = nBody + nChunk + (nChunk & 1); // chunks are padded to even sizes
    }
    return lay;
}

int16_t ToInt16(double fl)
{
    return static_cast<int16_t>(std::lround(qBound(-32768.0, fl * 32768.0, 32767.0)));
}

} // namespace

TWavInfo ReadWavInfo(const QString &sPath)
{
    TWavInfo info;
    QFile f(sPath);
    if (!f.open(QIODevice::ReadOnly))
        return info;
    const TWavLayout lay = ReadLayout(f);
    if (!lay.bValid)
        return info;
    info.nLengthMs = lay.nDataSize * 1000 / lay.fmt.dwByteRate;
    info.bValid = true;
    return info;
}

TWavPcm DecodeWav(const QString &sPath, qint64 nMaxBytes)
{
    TWavPcm pcm;
    QFile f(sPath);
    if (!f.open(QIODevice::ReadOnly))
        return pcm;
    const TWavLayout lay = ReadLayout(f);
    const TWavFormat &w = lay.fmt;
    if (!lay.bValid || lay.nDataSize > nMaxBytes || w.wChannels > 8 || w.dwRate < 1000
        || w.dwRate > 384000)
        return pcm;
    const bool bFloat = w.wTag == kFormatFloat && w.wBits == 32;
    const bool bInt
        = w.wTag == kFormatPcm && (w.wBits == 8 || w.wBits == 16 || w.wBits == 24 || w.wBits == 32);
    if (!bFloat && !bInt)
        return pcm;
    const int nBytes = w.wBits / 8;
    const int nFrameBytes = nBytes * w.wChannels;
    if (w.wBlockAlign != 0 && w.wBlockAlign != nFrameBytes)
        return pcm;
    if (!f.seek(lay.nDataPos))
        return pcm;
    const QByteArray ab = f.read(lay.nDataSize);
    const qint64 nFrames = ab.size() / nFrameBytes;
    pcm.aSamples.resize(static_cast<size_t>(nFrames * w.wChannels));
    const char *p = ab.constData();
    for (size_t i = 0; i < pcm.aSamples.size(); ++i, p += nBytes) {
        int16_t &n = pcm.aSamples[i];
        if (bFloat) {
            const float fl = qFromLittleEndian<float>(p);
            n = std::isfinite(fl) ? ToInt16(fl) : 0;
        } else if (nBytes == 1) {
            n = static_cast<int16_t>((static_cast<int>(static_cast<quint8>(*p)) - 128) * 256);
        } else {
            // The two most significant bytes of a little-endian sample.
            n = qFromLittleEndian<qint16>(p + nBytes - 2);
        }
    }
    pcm.nSampleRate = static_cast<int>(w.dwRate);
    pcm.nChannels = w.wChannels;
    pcm.bValid = true;
    return pcm;
}

int SafeListeningGain(int nDb)
{
    for (int n : kListeningGains)
        if (n == nDb)
            return n;
    return 0;
}

double GainFactor(int nDb)
{
    return std::pow(10.0, nDb / 20.0);
}

int16_t GainSample(int16_t n, double flFactor)
{
    constexpr double kKnee = 0.5;
    const double fl = n / 32768.0 * flFactor;
    const double flAbs = std::fabs(fl);
    if (flAbs <= kKnee)
        return ToInt16(fl);
    // Above the knee the curve keeps its slope of one at the knee and
    // approaches full scale without reaching it.
    const double flBent = kKnee + (1.0 - kKnee) * std::tanh((flAbs - kKnee) / (1.0 - kKnee));
    return ToInt16(std::copysign(qMin(flBent, 32767.0 / 32768.0), fl));
}

void ApplyListeningGain(int16_t *p, qint64 nCount, int nDb)
{
    if (nDb == 0)
        return;
    const double flFactor = GainFactor(nDb);
    for (qint64 i = 0; i < nCount; ++i)
        p[i] = GainSample(p[i], flFactor);
}

} // namespace dlv
