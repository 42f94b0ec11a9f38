// What the player really sends to the sound device: the null sink's monitor
// is recorded (parec) while the main window plays, and the recording is
// compared with the WAV. The test signal is a tone whose level steps every
// 100 ms through a fixed sequence, so a dropped, repeated or late piece shows
// as blocks out of place, and a gain as a level offset over all blocks.
// Runs wherever the private sound server of scripts/with-pulse.sh is up (make
// test starts it) and skips without it.
#include "dlvevtwindow.h"
#include "dlvmainprobe.h"

#include <QAudioDevice>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <functional>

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

// The sound server's null sink is the default output and can be recorded.
bool NullSinkIsUp()
{
    if (QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("pacat")).isEmpty())
        return false;
    return QMediaDevices::defaultAudioOutput().id() == QByteArrayLiteral("nullsink");
}

class Heard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // These run wherever the private sound server of
        // scripts/with-pulse.sh is up (make test starts it); asked for with
        // DLV_AUDIO_CHECK=1, a missing null sink is a failure, not a skip.
        if (!NullSinkIsUp()) {
            if (qEnvironmentVariableIntValue("DLV_AUDIO_CHECK") == 1)
                FAIL() << "DLV_AUDIO_CHECK=1 but no null sink (run through scripts/with-pulse.sh)";
            GTEST_SKIP() << "no null sink to record (run the tests through scripts/with-pulse.sh)";
        }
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

    // One action of the user that starts a playback (a Play click, a chart
    // click) and what the sink heard from it: blocks nFirst.. of the signal
    // raised by nGain dB, at once, whole, in order and nothing after. Empty
    // when so, otherwise what was wrong. A playback that never ends fails the
    // test at once (*pbStalled).
    QString HeardOnce(
        const std::function<void()> &fnAct, int nFirst, int nBlocks, int nGain, bool *pbStalled)
    {
        const qint64 nAction = rec.Now();
        fnAct();
        *pbStalled = !WaitStopped();
        if (*pbStalled)
            return QStringLiteral("the playback never ended");
        QTest::qWait(300);
        qint64 nLate = 0;
        const qint64 nOnset = OnsetAfter(nAction, &nLate);
        if (nOnset < 0)
            return QStringLiteral("nothing was heard");
        if (nLate > 150)
            return QStringLiteral("the sound started %1 ms late").arg(nLate);
        const THeard h = Compare(rec, nOnset, nFirst, nBlocks, nGain);
        if (h.nOff != 0)
            return QStringLiteral("%1 of %2 blocks off, first %3")
                .arg(h.nOff)
                .arg(h.nBlocks)
                .arg(h.sFirstOff);
        if (std::fabs(h.flMeanDiff) > 0.5)
            return QStringLiteral("level off by %1 dB").arg(h.flMeanDiff, 0, 'f', 1);
        const qint64 nEnd = nOnset + qint64(nBlocks - nFirst) * kBlockFrames;
        if (rec.Rms(nEnd + kRate / 20, kRate / 10) >= 10.0)
            return QStringLiteral("sound after the end");
        return QString();
    }
    // A machine busy with other work may serve the sound server or the
    // recorder late now and then; a fault of the player shows on every try.
    // So an action that was not heard right is tried again, up to three
    // times, and fails with what each try heard.
    void ExpectHeard(const std::function<void()> &fnAct, int nFirst, int nBlocks, int nGain = 0)
    {
        QStringList sl;
        for (int nTry = 0; nTry < 3; ++nTry) {
            bool bStalled = false;
            const QString s = HeardOnce(fnAct, nFirst, nBlocks, nGain, &bStalled);
            if (s.isEmpty())
                return;
            sl << s;
            if (bStalled)
                break;
        }
        ADD_FAILURE() << sl.join(QStringLiteral("; ")).toStdString();
    }
    void ClickPlay() { QTest::mouseClick(pl->btnPlay, Qt::LeftButton); }
    // A left click on point nPoint of the event chart.
    void ClickPoint(int nPoint)
    {
        TChartEvt *p = Probe(w->form).chartEvt;
        const QPoint pt(int(p->xAxis->coordToPixel(nPoint)), p->axisRect()->rect().center().y());
        QTest::mouseClick(p, Qt::LeftButton, {}, pt);
        EXPECT_EQ(pl->Mode(), TMPModes::mpPlaying) << "a chart click plays";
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
    ExpectHeard([this] { ClickPlay(); }, 0, kBlocks);
}

TEST_F(Heard, EveryReplayIsHeardWhole)
{
    // Each replay starts the sound device afresh; a stream restarted on a
    // reused device once went silent by the fifth time.
    constexpr int kBlocks = 10;
    UseSignal(kBlocks);
    for (int nPlay = 1; nPlay <= 10; ++nPlay) {
        SCOPED_TRACE(QStringLiteral("play %1").arg(nPlay).toStdString());
        ExpectHeard([this] { ClickPlay(); }, 0, kBlocks);
        if (HasFailure())
            return;
    }
}

TEST_F(Heard, PlayPressedTwentyTimesAtAFixedPaceIsHeardTwenty)
{
    // As a user replays a recording: Play pressed again a little after each
    // playback must have ended, whatever the player noted meanwhile; every
    // press starts it again and is heard whole.
    constexpr int kBlocks = 10;
    constexpr int kPaceMs = kBlocks * kBlockMs + 500;
    UseSignal(kBlocks);
    int nHeard = 0;
    QStringList slWrong;
    for (int nPlay = 1; nPlay <= 20; ++nPlay) {
        const qint64 nAction = rec.Now();
        ClickPlay();
        QTest::qWait(kPaceMs);
        qint64 nLate = 0;
        const qint64 nOnset = OnsetAfter(nAction, &nLate);
        const THeard h = nOnset < 0 ? THeard {} : Compare(rec, nOnset, 0, kBlocks, 0);
        if (nOnset >= 0 && nLate <= 250 && h.nBlocks == kBlocks && h.nOff == 0)
            ++nHeard;
        else
            slWrong << QStringLiteral("play %1: %2")
                           .arg(nPlay)
                           .arg(nOnset < 0 ? QStringLiteral("silent")
                                           : QStringLiteral("%1 ms late, %2 blocks off")
                                                 .arg(nLate)
                                                 .arg(h.nOff));
    }
    EXPECT_EQ(nHeard, 20) << slWrong.join(QStringLiteral("; ")).toStdString();
}

TEST_F(Heard, ChartClicksAfterThePlaybackEndedPlayFromTheClickedPoint)
{
    // Five points over twenty blocks: point a starts at block 4 a. After a
    // Play, a run of clicks, each once the previous playback has ended.
    constexpr int kBlocks = 20;
    UseSignal(kBlocks);
    ExpectHeard([this] { ClickPlay(); }, 0, kBlocks);
    for (int nPoint : { 3, 3, 1, 0, 4, 2, 3, 1 }) {
        SCOPED_TRACE(QStringLiteral("point %1").arg(nPoint).toStdString());
        ExpectHeard([this, nPoint] { ClickPoint(nPoint); }, nPoint * 4, kBlocks);
        if (HasFailure())
            return;
    }
}

TEST_F(Heard, ListeningGainRaisesTheLevelHeardAndNeverTheFile)
{
    constexpr int kBlocks = 12;
    UseSignal(kBlocks);
    const QByteArray abFile = ReadFile(m_sWav);
    for (int nGain : kListeningGains) {
        SCOPED_TRACE(QStringLiteral("gain %1 dB").arg(nGain).toStdString());
        pl->SetGain(nGain);
        ExpectHeard([this] { ClickPlay(); }, 0, kBlocks, nGain);
    }
    EXPECT_EQ(ReadFile(m_sWav), abFile) << "the recording was changed";
}
