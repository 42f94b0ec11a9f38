#pragma once

#include "dlvwav.h"

#include <QElapsedTimer>
#include <QString>
#include <QWidget>
#include <memory>

class QAudioSink;
class QComboBox;
class QTimer;
class QToolButton;

namespace dlv {

class TPcmSource;

// The strip's buttons, in the order they are shown.
enum class TMPBtnType { btPlay, btPause, btStop };

// What the player is doing. mpNotReady: no recording open (or the sound
// device refused it).
enum class TMPModes { mpNotReady, mpStopped, mpPlaying, mpPaused };

// The player strip (mplayer): Play, Pause and Stop for one WAV recording and
// the listening gain. The recording is decoded whole when it is opened (the
// meter's recordings are short PCM files) and fed to a QAudioSink, so a
// playback starts and seeks at once and its position is the sound the device
// has consumed. Positions and length in milliseconds. The gain only changes
// what is heard, never a file. Owned by the main window; main thread only.
class TMediaPlayer : public QWidget
{
    Q_OBJECT
public:
    explicit TMediaPlayer(QWidget *pParent = nullptr);
    ~TMediaPlayer() override;

    // Closes what is open, then opens sFile. False (and nothing open) when the
    // file is missing or not a WAV this player can decode.
    bool Open(const QString &sFile);
    void Close();
    bool IsOpen() const { return m_bOpen; }
    const QString &FileName() const { return m_sFile; }

    void Play();
    void Pause();
    void Stop();
    void Rewind() { SetPosition(0); }
    qint64 Position() const;
    void SetPosition(qint64 nMs);
    qint64 Length() const { return m_bOpen ? m_nLength : 0; }
    TMPModes Mode() const;

    // Listening gain in dB, one of kListeningGains; applies from the next
    // sound handed to the device.
    int Gain() const { return m_nGain; }
    void SetGain(int nDb);

    // Without the backend, Open only checks the file and the modes are kept
    // here; for benchmarks and tests that must not depend on a sound device.
    void SetBackendEnabled(bool b);
    bool BackendEnabled() const { return m_bBackend; }
    // True once a recording is open and ready to play.
    bool Loaded() const { return m_bOpen; }

    QToolButton *btnPlay = nullptr;
    QToolButton *btnPause = nullptr;
    QToolButton *btnStop = nullptr;
    QComboBox *comboGain = nullptr;

signals:
    // A button was pressed; emitted before the button's own action.
    void Click(dlv::TMPBtnType btn);
    // The sound device could not play the recording that Open accepted.
    void OpenFailed();
    // The user chose another listening gain.
    void GainChanged(int nDb);

private:
    void ButtonClick(TMPBtnType btn);
    void StartSink(qint64 nFromMs);
    void StopSink();
    void SinkState();
    void DrainTick();
    // Playing, and the device has played the whole recording (by the frames
    // it played, or the recording handed over longer ago than its buffer).
    bool PlayedOut() const;
    void EndPlayback();
    qint64 SinkPosition() const;

    std::unique_ptr<QAudioSink> m_pSink;
    std::unique_ptr<TPcmSource> m_pSource;
    TWavPcm m_pcm;
    QString m_sFile;
    bool m_bOpen = false;
    bool m_bBackend = true;
    qint64 m_nLength = 0;
    int m_nGain = 0;
    QTimer *m_pDrain = nullptr; // watches the device play, to note the end
    QElapsedTimer m_tDrain; // since the whole recording was with the device
    TMPModes m_eMode = TMPModes::mpStopped;
    qint64 m_nPos = 0; // while stopped or paused; the start of the sink's run while playing
};

} // namespace dlv
