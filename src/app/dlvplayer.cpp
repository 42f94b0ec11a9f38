#include "dlvplayer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <cstring>

namespace dlv {

Q_LOGGING_CATEGORY(lcPlayer, "dlv.player", QtWarningMsg)

namespace {
// What the device may hold ahead of what it plays.
constexpr qint64 kSinkBufferMs = 250;
} // namespace

// The decoded recording as the sound device reads it, from a frame on, with
// the listening gain applied to each piece handed over. Lives on the main
// thread with its sink; the gain may be changed while the sink reads.
class TPcmSource : public QIODevice
{
public:
    explicit TPcmSource(const TWavPcm &pcm)
        : m_pcm(pcm)
    {
    }
    void Start(qint64 nFrame)
    {
        m_nSample = qBound<qint64>(0, nFrame, m_pcm.Frames()) * m_pcm.nChannels;
        if (!isOpen())
            open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    void SetGain(int nDb) { m_nGain = nDb; }
    bool AtEnd() const { return m_nSample >= qint64(m_pcm.aSamples.size()); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override
    {
        return (qint64(m_pcm.aSamples.size()) - m_nSample) * 2 + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char *pData, qint64 nMax) override
    {
        // Whole frames only, so the channels never swap.
        const qint64 nFrameBytes = 2LL * m_pcm.nChannels;
        const qint64 nSamples
            = qMin(nMax / nFrameBytes * m_pcm.nChannels, qint64(m_pcm.aSamples.size()) - m_nSample);
        if (nSamples <= 0)
            return 0;
        std::memcpy(pData, m_pcm.aSamples.data() + m_nSample, size_t(nSamples) * 2);
        ApplyListeningGain(reinterpret_cast<int16_t *>(pData), nSamples, m_nGain.load());
        m_nSample += nSamples;
        return nSamples * 2;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const TWavPcm &m_pcm;
    qint64 m_nSample = 0;
    std::atomic<int> m_nGain { 0 };
};

namespace {

// The recording in a form the device takes: its own rate and channels when
// the device accepts them, otherwise the device's preferred rate and channel
// count (linear interpolation; mono spread over the channels, or the channels
// mixed down to mono).
TWavPcm ForDevice(TWavPcm pcm, const QAudioDevice &dev)
{
    QAudioFormat fmt;
    fmt.setSampleRate(pcm.nSampleRate);
    fmt.setChannelCount(pcm.nChannels);
    fmt.setSampleFormat(QAudioFormat::Int16);
    if (dev.isNull() || dev.isFormatSupported(fmt))
        return pcm;
    const QAudioFormat pref = dev.preferredFormat();
    const int nRate = pref.sampleRate() > 0 ? pref.sampleRate() : 48000;
    const int nCh = pref.channelCount() >= 2 ? 2 : 1;
    const qint64 nFrames = pcm.Frames();
    const qint64 nOut = nFrames * nRate / pcm.nSampleRate;
    TWavPcm out;
    out.bValid = true;
    out.nSampleRate = nRate;
    out.nChannels = nCh;
    out.aSamples.resize(size_t(nOut * nCh));
    auto mono = [&](qint64 f) {
        int nSum = 0;
        for (int c = 0; c < pcm.nChannels; ++c)
            nSum += pcm.aSamples[size_t(f * pcm.nChannels + c)];
        return double(nSum) / pcm.nChannels;
    };
    auto chan = [&](qint64 f, int c) {
        if (nCh == 1 || pcm.nChannels == 1)
            return mono(f);
        return double(pcm.aSamples[size_t(f * pcm.nChannels + qMin(c, pcm.nChannels - 1))]);
    };
    for (qint64 i = 0; i < nOut; ++i) {
        const double flSrc = double(i) * pcm.nSampleRate / nRate;
        const qint64 f0 = qMin<qint64>(qint64(flSrc), nFrames - 1);
        const qint64 f1 = qMin<qint64>(f0 + 1, nFrames - 1);
        const double t = flSrc - f0;
        for (int c = 0; c < nCh; ++c)
            out.aSamples[size_t(i * nCh + c)]
                = int16_t(qRound(chan(f0, c) * (1.0 - t) + chan(f1, c) * t));
    }
    return out;
}

} // namespace

TMediaPlayer::TMediaPlayer(QWidget *pParent)
    : QWidget(pParent)
{
    auto *pLayout = new QHBoxLayout(this);
    pLayout->setContentsMargins(4, 4, 4, 4);
    pLayout->setSpacing(1);
    auto button = [this, pLayout](QStyle::StandardPixmap icon, const QString &sTip,
                      const char *pszName, TMPBtnType btn) {
        auto *p = new QToolButton(this);
        p->setObjectName(QLatin1String(pszName));
        p->setIcon(style()->standardIcon(icon));
        p->setToolTip(sTip);
        p->setFixedSize(29, 27);
        pLayout->addWidget(p);
        connect(p, &QToolButton::clicked, this, [this, btn] { ButtonClick(btn); });
        return p;
    };
    btnPlay = button(QStyle::SP_MediaPlay, QStringLiteral("Play"), "btnPlay", TMPBtnType::btPlay);
    btnPause
        = button(QStyle::SP_MediaPause, QStringLiteral("Pause"), "btnPause", TMPBtnType::btPause);
    btnStop = button(QStyle::SP_MediaStop, QStringLiteral("Stop"), "btnStop", TMPBtnType::btStop);
    pLayout->addStretch(1);
    comboGain = new QComboBox(this);
    comboGain->setObjectName(QStringLiteral("comboGain"));
    comboGain->setToolTip(QStringLiteral("Listening gain: louder playback of quiet recordings. "
                                         "The recordings themselves are never changed."));
    for (int n : kListeningGains)
        comboGain->addItem(n == 0 ? QStringLiteral("0 dB") : QStringLiteral("+%1 dB").arg(n), n);
    pLayout->addWidget(comboGain);
    m_pDrain = new QTimer(this);
    m_pDrain->setInterval(20);
    connect(m_pDrain, &QTimer::timeout, this, &TMediaPlayer::DrainTick);
    connect(comboGain, &QComboBox::activated, this, [this](int i) {
        SetGain(comboGain->itemData(i).toInt());
        emit GainChanged(m_nGain);
    });
}

TMediaPlayer::~TMediaPlayer()
{
    // The owner is being torn down: nothing may reach it from here on.
    blockSignals(true);
    StopSink();
}

void TMediaPlayer::ButtonClick(TMPBtnType btn)
{
    // The owner's reaction (the cursor) runs first, then the button acts.
    emit Click(btn);
    switch (btn) {
    case TMPBtnType::btPlay:
        Play();
        break;
    case TMPBtnType::btPause:
        Pause();
        break;
    case TMPBtnType::btStop:
        Stop();
        break;
    }
}

void TMediaPlayer::SetGain(int nDb)
{
    m_nGain = SafeListeningGain(nDb);
    if (m_pSource)
        m_pSource->SetGain(m_nGain);
    const int i = comboGain->findData(m_nGain);
    if (i >= 0 && comboGain->currentIndex() != i)
        comboGain->setCurrentIndex(i);
}

void TMediaPlayer::SetBackendEnabled(bool b)
{
    if (b == m_bBackend)
        return;
    Close();
    m_bBackend = b;
}

bool TMediaPlayer::Open(const QString &sFile)
{
    Close();
    if (m_bBackend) {
        TWavPcm pcm = DecodeWav(sFile);
        if (!pcm.bValid || pcm.Frames() == 0) {
            qCDebug(lcPlayer) << "not a playable WAV:" << sFile;
            return false;
        }
        m_pcm = ForDevice(std::move(pcm), QMediaDevices::defaultAudioOutput());
        m_nLength = m_pcm.LengthMs();
    } else {
        const TWavInfo info = ReadWavInfo(sFile);
        if (!info.bValid) {
            qCDebug(lcPlayer) << "not a playable WAV:" << sFile;
            return false;
        }
        m_nLength = info.nLengthMs;
    }
    m_sFile = sFile;
    m_bOpen = true;
    m_eMode = TMPModes::mpStopped;
    m_nPos = 0;
    return true;
}

void TMediaPlayer::Close()
{
    StopSink();
    m_pSink.reset();
    m_pSource.reset();
    m_pcm = TWavPcm();
    m_bOpen = false;
    m_sFile.clear();
    m_nLength = 0;
    m_eMode = TMPModes::mpStopped;
    m_nPos = 0;
}

void TMediaPlayer::StartSink(qint64 nFromMs)
{
    StopSink();
    m_nPos = qBound<qint64>(0, nFromMs, m_nLength);
    // A sink that has been stopped is never started again: the sound server
    // hands a restarted stream a smaller buffer each time, until a stream
    // too small to start stays silent while it counts as playing. Each start
    // gets a sink and a source of its own.
    m_pSink.reset();
    m_pSource.reset();
    QAudioFormat fmt;
    fmt.setSampleRate(m_pcm.nSampleRate);
    fmt.setChannelCount(m_pcm.nChannels);
    fmt.setSampleFormat(QAudioFormat::Int16);
    m_pSink = std::make_unique<QAudioSink>(QMediaDevices::defaultAudioOutput(), fmt);
    // Room for a quarter of a second: a busy machine that serves the device
    // late does not break the sound up. The position is the sound the device
    // has played, so the cursor does not lag by the buffer.
    m_pSink->setBufferSize(qMax<qsizetype>(
        4096, qsizetype(m_pcm.nSampleRate) * m_pcm.nChannels * 2 * kSinkBufferMs / 1000));
    connect(m_pSink.get(), &QAudioSink::stateChanged, this, &TMediaPlayer::SinkState);
    m_pSource = std::make_unique<TPcmSource>(m_pcm);
    m_pSource->SetGain(m_nGain);
    m_pSource->Start(m_nPos * m_pcm.nSampleRate / 1000);
    qCDebug(lcPlayer) << "start at" << m_nPos << "ms, buffer" << m_pSink->bufferSize();
    m_pSink->start(m_pSource.get());
    if (m_pSink->error() == QAudio::OpenError) {
        qCDebug(lcPlayer) << "the sound device refused" << m_sFile;
        Close();
        emit OpenFailed();
        return;
    }
    // The end is watched from the frames played as well: the device does not
    // always report idle with the recording at its end.
    m_tDrain.invalidate();
    m_pDrain->start();
}

void TMediaPlayer::StopSink()
{
    if (m_pDrain)
        m_pDrain->stop();
    if (!m_pSink)
        return;
    // stop() reports the stopped state; it is not an end of the recording.
    const QSignalBlocker block(m_pSink.get());
    m_pSink->stop();
}

qint64 TMediaPlayer::SinkPosition() const
{
    if (!m_pSink)
        return m_nPos;
    return qMin(m_nLength, m_nPos + m_pSink->processedUSecs() / 1000);
}

void TMediaPlayer::SinkState()
{
    if (!m_pSink || m_eMode != TMPModes::mpPlaying)
        return;
    if (m_pSink->error() != QAudio::NoError && m_pSink->error() != QAudio::UnderrunError) {
        qCDebug(lcPlayer) << "sound device error" << m_pSink->error();
        EndPlayback();
        return;
    }
    // Idle with the whole recording handed over: what the device still holds
    // plays out (DrainTick) before the playback counts as ended.
    if (m_pSink->state() == QAudio::IdleState && m_pSource->AtEnd() && !m_tDrain.isValid())
        m_tDrain.start();
}

bool TMediaPlayer::PlayedOut() const
{
    if (!m_pSink || !m_pSource || m_eMode != TMPModes::mpPlaying)
        return false;
    // Every frame played, or the whole recording handed to the device for
    // longer than its buffer holds: ended, whatever state the device reports.
    if (SinkPosition() >= m_nLength)
        return true;
    const qint64 nBufferMs = m_pSink->bufferSize() * 1000
        / qMax<qint64>(1, qint64(m_pcm.nSampleRate) * m_pcm.nChannels * 2);
    return m_tDrain.isValid() && m_tDrain.elapsed() > nBufferMs + 500;
}

void TMediaPlayer::DrainTick()
{
    if (!m_pSink || m_eMode != TMPModes::mpPlaying) {
        m_pDrain->stop();
        return;
    }
    if (m_pSource->AtEnd() && !m_tDrain.isValid())
        m_tDrain.start(); // the last of it is with the device
    if (PlayedOut())
        EndPlayback();
}

void TMediaPlayer::EndPlayback()
{
    qCDebug(lcPlayer) << "ended at" << SinkPosition();
    m_pDrain->stop();
    StopSink();
    m_eMode = TMPModes::mpStopped;
    m_nPos = 0;
}

void TMediaPlayer::Play()
{
    // A playback that has played out but whose end has not been noted yet
    // (its watch had no turn) ends now: Play starts again.
    if (PlayedOut())
        EndPlayback();
    if (!m_bOpen || m_eMode == TMPModes::mpPlaying)
        return;
    if (m_nPos >= m_nLength)
        m_nPos = 0;
    m_eMode = TMPModes::mpPlaying;
    if (m_bBackend)
        StartSink(m_nPos);
}

void TMediaPlayer::Pause()
{
    if (!m_bOpen)
        return;
    if (m_eMode == TMPModes::mpPlaying && m_bBackend) {
        const qint64 nPos = SinkPosition();
        StopSink();
        m_nPos = nPos;
    }
    m_eMode = TMPModes::mpPaused;
}

void TMediaPlayer::Stop()
{
    if (!m_bOpen)
        return;
    StopSink();
    m_eMode = TMPModes::mpStopped;
    m_nPos = 0;
}

qint64 TMediaPlayer::Position() const
{
    if (!m_bOpen)
        return 0;
    if (m_eMode == TMPModes::mpPlaying && m_bBackend)
        return SinkPosition();
    return m_nPos;
}

void TMediaPlayer::SetPosition(qint64 nMs)
{
    if (!m_bOpen)
        return;
    nMs = qBound<qint64>(0, nMs, m_nLength);
    if (m_eMode == TMPModes::mpPlaying && m_bBackend)
        StartSink(nMs);
    else
        m_nPos = nMs;
}

TMPModes TMediaPlayer::Mode() const
{
    if (!m_bOpen)
        return TMPModes::mpNotReady;
    // Played out is stopped, even before the watch has noted it.
    if (PlayedOut())
        return TMPModes::mpStopped;
    return m_eMode;
}

} // namespace dlv
