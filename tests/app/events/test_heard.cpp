// What the player really sends to the sound device: the null sink's monitor
// is recorded (parec) while the main window plays, and the recording is
// compared with the WAV. The test signal is a tone whose level steps every
// 100 ms through a fixed sequence, so a dropped, repeated or late piece shows
// as blocks out of place, and a gain as a level offset over all blocks.
// Needs the private sound server of scripts/with-pulse.sh; skips without it.
#include "dlvevtwindow.h"
#include "dlvmainprobe.h"

#include <QAudioDevice>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

using namespace dlv;
using namespace dlv::test;

namespace {

constexpr int kRate = 8000;
constexpr int kBlockMs = 100;
constexpr int kBlockFrames = kRate * kBlockMs / 1000;
constexpr int kWindow = kRate / 100; // 10 ms

// Peak level of block b in dBFS: quiet enough that +30 dB stays below the
// limiter's knee, varied enough that blocks out of place are seen.
double BlockDb(int b)
{
    static const double afl[] = { -50, -41, -47, -44, -41, -50, -44, -47 };
    return afl[(b * 5 + b / 8) % 8];
}

std::vector<int16_t> StepSignal(int nBlocks)
{
    std::vector<int16_t> a(size_t(nBlocks) * kBlockFrames);
    for (size_t i = 0; i < a.size(); ++i) {
        const double flAmp = 32768.0 * std::pow(10.0, BlockDb(int(i / kBlockFrames)) / 20.0);
        a[i] = int16_t(std::lround(flAmp * std::sin(2.0 * M_PI * 500.0 * double(i) / kRate)));
    }
    return a;
}

double Db(double fl)
{
    return 20.0 * std::log10(std::max(fl, 1e-9));
}

// The sink's monitor, recorded as 8 kHz mono from the moment Start returns.
// A second stream of silence keeps the sink running, so the recording runs
// on while nothing plays and its sample count is a clock.
class TSinkRecorder
{
public:
    bool Start()
    {
        const QString sParec = QStandardPaths::findExecutable(QStringLiteral("parec"));
        const QString sPacat = QStandardPaths::findExecutable(QStringLiteral("pacat"));
        if (sParec.isEmpty() || sPacat.isEmpty())
            return false;
        const QStringList slFmt = { QStringLiteral("--format=s16le"), QStringLiteral("--rate=8000"),
            QStringLiteral("--channels=1"), QStringLiteral("--raw") };
        m_keep.start(sPacat, slFmt + QStringList { QStringLiteral("/dev/zero") });
        m_rec.start(sParec,
            slFmt
                + QStringList { QStringLiteral("-d"), QStringLiteral("nullsink.monitor"),
                    QStringLiteral("--latency-msec=10") });
        if (!m_keep.waitForStarted(5000) || !m_rec.waitForStarted(5000))
            return false;
        // Recording for real once a quarter of a second has come in.
        return QTest::qWaitFor([this] { return Now() > kRate / 4; }, 10000);
    }
    ~TSinkRecorder()
    {
        for (QProcess *p : { &m_rec, &m_keep }) {
            p->kill();
            p->waitForFinished(3000);
        }
    }
    // Samples recorded so far: where "now" lies in the recording.
    qint64 Now()
    {
        m_ab += m_rec.readAllStandardOutput();
        return m_ab.size() / 2;
    }
    const int16_t *Samples() { return reinterpret_cast<const int16_t *>(m_ab.constData()); }

    // RMS of the samples [i, i + n) of the recording.
    double Rms(qint64 i, qint64 n)
    {
        Now();
        if (i < 0 || i + n > m_ab.size() / 2 || n <= 0)
            return 0.0;
        double fl = 0.0;
        for (qint64 k = i; k < i + n; ++k)
            fl += double(Samples()[k]) * Samples()[k];
        return std::sqrt(fl / double(n));
    }
    // First 10 ms window from i on whose RMS passes flThreshold; -1 for none.
    qint64 Onset(qint64 i, double flThreshold)
    {
        for (qint64 k = i; k + kWindow <= Now(); k += kWindow / 2)
            if (Rms(k, kWindow) > flThreshold)
                return k;
        return -1;
    }

private:
    QProcess m_keep;
    QProcess m_rec;
    QByteArray m_ab;
};

// How what was heard from onset on compares with blocks nFirst.. of the
// signal raised by nGain dB.
struct THeard
{
    int nBlocks = 0; // blocks compared
    int nOff = 0; // of them more than 1.5 dB from their level
    double flMeanDiff = 0.0; // mean level difference, dB
    QString sFirstOff;
};

THeard Compare(TSinkRecorder &rec, qint64 nOnset, int nFirst, int nBlocks, int nGain)
{
    THeard h;
    // The recording reaches past the end of the sound first.
    const qint64 nEnd = nOnset + qint64(nBlocks - nFirst + 2) * kBlockFrames;
    (void)QTest::qWaitFor([&] { return rec.Now() >= nEnd; }, 10000);
    double flSum = 0.0;
    for (int b = nFirst; b < nBlocks; ++b) {
        // The middle of the block: its edges are smeared by the sound
        // server's resampling.
        const qint64 i = nOnset + qint64(b - nFirst) * kBlockFrames + kBlockFrames / 5;
        const double flHeard = Db(rec.Rms(i, kBlockFrames * 3 / 5) / 32768.0);
        const double flWant = BlockDb(b) - 3.01 + nGain; // RMS of a sine
        const double flDiff = flHeard - flWant;
        flSum += flDiff;
        ++h.nBlocks;
        if (std::fabs(flDiff) > 1.5) {
            if (h.nOff == 0)
                h.sFirstOff = QStringLiteral("block %1: heard %2 dB, want %3 dB")
                                  .arg(b)
                                  .arg(flHeard, 0, 'f', 1)
                                  .arg(flWant, 0, 'f', 1);
            ++h.nOff;
        }
    }
    h.flMeanDiff = h.nBlocks ? flSum / h.nBlocks : 0.0;
    return h;
}

class Heard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QMediaDevices::audioOutputs().isEmpty())
            GTEST_SKIP() << "no audio output device (run the tests through scripts/with-pulse.sh)";
        // Timing on a loaded shared machine says nothing about the player:
        // these run when asked for (DLV_AUDIO_CHECK=1) on a quiet one.
        if (qEnvironmentVariableIntValue("DLV_AUDIO_CHECK") != 1)
            GTEST_SKIP() << "set DLV_AUDIO_CHECK=1 to measure what the sink hears";
        w = std::make_unique<TEvtWindow>();
        pl = Probe(w->form).mplayer;
        pl->SetBackendEnabled(true);
        ASSERT_TRUE(w->Load());
        w->Click(0, 3); // 09:01:00, five points
        ASSERT_TRUE(pl->IsOpen());
        ASSERT_TRUE(rec.Start()) << "cannot record the null sink's monitor";
    }
    void TearDown() override
    {
        if (w)
            Probe(w->form).mplayer->Close();
        w.reset();
    }
    // Replaces the selected event's recording by the step signal.
    void UseSignal(int nBlocks)
    {
        m_sWav = pl->FileName();
        ASSERT_TRUE(WriteWavFile(m_sWav, StepSignal(nBlocks), kRate));
        ASSERT_TRUE(pl->Open(m_sWav));
        ASSERT_EQ(pl->Length(), nBlocks * kBlockMs);
    }
    bool WaitStopped()
    {
        return QTest::qWaitFor([&] { return pl->Mode() == TMPModes::mpStopped; }, 30000);
    }
    // The onset of the sound after "now" (the moment of the user's action)
    // and how late it came.
    qint64 OnsetAfter(qint64 nAction, qint64 *pnLateMs)
    {
        const qint64 nOnset = rec.Onset(nAction, 20.0);
        *pnLateMs = nOnset < 0 ? -1 : (nOnset - nAction) * 1000 / kRate;
        return nOnset;
    }

    TSinkRecorder rec;
    std::unique_ptr<TEvtWindow> w;
    TMediaPlayer *pl = nullptr;
    QString m_sWav;
};

} // namespace

TEST_F(Heard, PlayIsHeardAtOnceWholeAndInOrder)
{
    constexpr int kBlocks = 40;
    UseSignal(kBlocks);
    const qint64 nAction = rec.Now();
    QTest::mouseClick(pl->btnPlay, Qt::LeftButton);
    ASSERT_TRUE(WaitStopped());
    QTest::qWait(300);
    qint64 nLate = 0;
    const qint64 nOnset = OnsetAfter(nAction, &nLate);
    ASSERT_GE(nOnset, 0) << "nothing was heard";
    EXPECT_LE(nLate, 150) << "sound started late";
    const THeard h = Compare(rec, nOnset, 0, kBlocks, 0);
    EXPECT_EQ(h.nOff, 0) << h.sFirstOff.toStdString();
    EXPECT_NEAR(h.flMeanDiff, 0.0, 0.5);
    // Nothing after the end: the recording is silent again.
    EXPECT_LT(rec.Rms(nOnset + qint64(kBlocks) * kBlockFrames + kRate / 20, kRate / 10), 10.0);
}

TEST_F(Heard, ChartClickAfterThePlaybackEndedPlaysFromTheClickedPoint)
{
    constexpr int kBlocks = 20;
    UseSignal(kBlocks);
    QTest::mouseClick(pl->btnPlay, Qt::LeftButton);
    ASSERT_TRUE(WaitStopped());
    QTest::qWait(300);

    // Point 3 of 5: from three fifths of the recording, block 12 on.
    TChartEvt *p = Probe(w->form).chartEvt;
    const QRect rc = p->axisRect()->rect();
    const QPoint pt(int(p->xAxis->coordToPixel(3.0)), rc.center().y());
    for (int nRound = 0; nRound < 2; ++nRound) {
        const qint64 nAction = rec.Now();
        QTest::mouseClick(p, Qt::LeftButton, {}, pt);
        EXPECT_EQ(pl->Mode(), TMPModes::mpPlaying);
        ASSERT_TRUE(WaitStopped());
        QTest::qWait(300);
        qint64 nLate = 0;
        const qint64 nOnset = OnsetAfter(nAction, &nLate);
        ASSERT_GE(nOnset, 0) << "round " << nRound << ": nothing was heard";
        EXPECT_LE(nLate, 150) << "round " << nRound;
        const THeard h = Compare(rec, nOnset, 12, kBlocks, 0);
        EXPECT_EQ(h.nOff, 0) << "round " << nRound << ": " << h.sFirstOff.toStdString();
    }
}

TEST_F(Heard, ListeningGainRaisesTheLevelHeardAndNeverTheFile)
{
    constexpr int kBlocks = 12;
    UseSignal(kBlocks);
    const QByteArray abFile = ReadFile(m_sWav);
    for (int nGain : kListeningGains) {
        pl->SetGain(nGain);
        const qint64 nAction = rec.Now();
        QTest::mouseClick(pl->btnPlay, Qt::LeftButton);
        ASSERT_TRUE(WaitStopped());
        QTest::qWait(300);
        qint64 nLate = 0;
        const qint64 nOnset = OnsetAfter(nAction, &nLate);
        ASSERT_GE(nOnset, 0) << nGain << " dB: nothing was heard";
        const THeard h = Compare(rec, nOnset, 0, kBlocks, nGain);
        EXPECT_NEAR(h.flMeanDiff, 0.0, 0.5) << "gain " << nGain << " dB";
        EXPECT_EQ(h.nOff, 0) << "gain " << nGain << " dB: " << h.sFirstOff.toStdString();
    }
    EXPECT_EQ(ReadFile(m_sWav), abFile) << "the recording was changed";
}
