#include "dlvwav.h"

#include "dlvfileopen.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <memory>
#include <sndfile.h>

namespace dlv {

namespace {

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

namespace {

// libsndfile reads through these from any QIODevice (a file, or bytes in
// memory for the fuzzer): one code path for every caller.
sf_count_t VioLength(void *p)
{
    return static_cast<QIODevice *>(p)->size();
}

sf_count_t VioSeek(sf_count_t nOffset, int nWhence, void *p)
{
    QIODevice *pDev = static_cast<QIODevice *>(p);
    qint64 nPos = nOffset;
    if (nWhence == SEEK_CUR)
        nPos += pDev->pos();
    else if (nWhence == SEEK_END)
        nPos += pDev->size();
    // Never past the end: a chunk size from the file may point anywhere.
    if (nPos < 0 || nPos > pDev->size() || !pDev->seek(nPos))
        return -1;
    return pDev->pos();
}

sf_count_t VioRead(void *pBuf, sf_count_t nCount, void *p)
{
    const qint64 n = static_cast<QIODevice *>(p)->read(static_cast<char *>(pBuf), nCount);
    return n < 0 ? 0 : n;
}

sf_count_t VioWrite(const void *, sf_count_t, void *)
{
    return 0;
}

sf_count_t VioTell(void *p)
{
    return static_cast<QIODevice *>(p)->pos();
}

// Bytes one sample takes in the file, 0 for a coding the program does not read.
int SampleBytes(int nFormat)
{
    switch (nFormat & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_S8:
        return 1;
    case SF_FORMAT_PCM_16:
        return 2;
    case SF_FORMAT_PCM_24:
        return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 4;
    case SF_FORMAT_DOUBLE:
        return 8;
    default:
        return 0;
    }
}

// Opens dev with libsndfile, checks that it is a WAV file the program reads
// and hands the interleaved frames, as floats, to fnChunk in blocks. Returns
// the reason of a failure, empty on success.
template <typename TFn>
QString ReadFrames(QIODevice &dev, qint64 nMaxBytes, SF_INFO &info, TFn fnChunk)
{
    if (!dev.isOpen() && !dev.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot be opened: %1").arg(dev.errorString());
    if (dev.size() == 0)
        return QStringLiteral("the file is empty");
    if (!dev.seek(0))
        return QStringLiteral("cannot be read");
    SF_VIRTUAL_IO vio { VioLength, VioSeek, VioRead, VioWrite, VioTell };
    info = SF_INFO {};
    SNDFILE *pSnd = sf_open_virtual(&vio, SFM_READ, &info, &dev);
    if (!pSnd)
        return QStringLiteral("not a readable WAV file (%1)")
            .arg(QString::fromLocal8Bit(sf_strerror(nullptr)));
    const std::unique_ptr<SNDFILE, int (*)(SNDFILE *)> closer(pSnd, sf_close);
    const int nType = info.format & SF_FORMAT_TYPEMASK;
    if (nType != SF_FORMAT_WAV && nType != SF_FORMAT_WAVEX)
        return QStringLiteral("not a WAV file");
    const int nBytes = SampleBytes(info.format);
    if (nBytes == 0)
        return QStringLiteral("a WAV coding the program does not read");
    if (info.channels < 1 || info.channels > 8)
        return QStringLiteral("%1 channels (1 to 8 are read)").arg(info.channels);
    if (info.samplerate < 1000 || info.samplerate > 384000)
        return QStringLiteral("a sample rate of %1 Hz (1 to 384 kHz are read)")
            .arg(info.samplerate);
    if (info.frames < 0 || info.frames > nMaxBytes / (nBytes * info.channels))
        return QStringLiteral("too long to read");
    constexpr sf_count_t kBlock = 4096;
    std::vector<float> afl(static_cast<size_t>(kBlock * info.channels));
    for (;;) {
        const sf_count_t n = sf_readf_float(pSnd, afl.data(), kBlock);
        if (n <= 0)
            break;
        for (sf_count_t i = 0; i < n * info.channels; ++i) {
            if (!std::isfinite(afl[static_cast<size_t>(i)]))
                afl[static_cast<size_t>(i)] = 0.0f;
        }
        fnChunk(afl.data(), n);
    }
    return QString();
}

} // namespace

TWavPcm DecodeWav(const QString &sPath, qint64 nMaxBytes)
{
    TWavPcm pcm;
    QFile f(sPath);
    SF_INFO info {};
    std::vector<int16_t> a;
    const QString sError = ReadFrames(f, nMaxBytes, info, [&](const float *p, sf_count_t n) {
        if (a.empty())
            a.reserve(static_cast<size_t>(info.frames * info.channels));
        for (sf_count_t i = 0; i < n * info.channels; ++i)
            a.push_back(ToInt16(p[i]));
    });
    if (!sError.isEmpty())
        return pcm;
    pcm.aSamples = std::move(a);
    pcm.nSampleRate = info.samplerate;
    pcm.nChannels = info.channels;
    pcm.bValid = true;
    return pcm;
}

QString ReadWavSound(QIODevice &dev, TWavSound &snd, qint64 nMaxBytes)
{
    snd = TWavSound();
    SF_INFO info {};
    std::vector<float> afl;
    const QString sError = ReadFrames(dev, nMaxBytes, info, [&](const float *p, sf_count_t n) {
        const int nCh = info.channels;
        if (afl.empty())
            afl.reserve(static_cast<size_t>(info.frames));
        if (nCh == 1) {
            afl.insert(afl.end(), p, p + n);
            return;
        }
        for (sf_count_t i = 0; i < n; ++i) {
            float fl = 0.0f;
            for (int c = 0; c < nCh; ++c)
                fl += p[i * nCh + c];
            afl.push_back(fl / static_cast<float>(nCh));
        }
    });
    if (!sError.isEmpty())
        return sError;
    snd.nSampleRate = info.samplerate;
    snd.nChannels = info.channels;
    snd.aflSamples = std::move(afl);
    return QString();
}

QString ReadWavSound(const QString &sPath, TWavSound &snd, qint64 nMaxBytes)
{
    // Regular files only: a FIFO or a device in the day folder would block
    // the open or never end.
    QFile f;
    QString sWhy;
    if (!OpenRegularFile(f, sPath, TFollowLinks::Yes, &sWhy)) {
        snd = TWavSound();
        return QFileInfo::exists(sPath) ? QStringLiteral("cannot be opened: %1").arg(sWhy)
                                        : QStringLiteral("the file is missing");
    }
    return ReadWavSound(f, snd, nMaxBytes);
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
