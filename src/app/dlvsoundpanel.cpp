#include "dlvsoundpanel.h"

#include "dlvchartsound.h"
#include "dlvsound.h"
#include "dlvwav.h"

#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

namespace dlv {

namespace {

// What a background analysis hands back: the analysis, or why there is none.
struct TSoundResult
{
    std::shared_ptr<const TSoundAnalysis> pAnalysis;
    QString sError;
};

} // namespace

} // namespace dlv

Q_DECLARE_METATYPE(dlv::TSoundResult)

namespace dlv {

TSoundPanel::TSoundPanel(QWidget *pParent)
    : QWidget(pParent)
    , m_pJob(new TJob(this))
{
    auto *pLeft = new QVBoxLayout(this);
    pLeft->setContentsMargins(0, 0, 0, 0);
    pLeft->setSpacing(2);
    m_pSpectrogram = new TSpectrogramView(this);
    m_pSpectrogram->setObjectName(QStringLiteral("viewSpectrogram"));
    m_pLine = new QLabel(this);
    m_pLine->setObjectName(QStringLiteral("lblSoundResult"));
    m_pLine->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_pLine->setFocusPolicy(Qt::StrongFocus);
    m_pLine->setContentsMargins(8, 0, 0, 2);
    // A long result wraps; it never widens the window.
    m_pLine->setWordWrap(true);
    m_pLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    pLeft->addWidget(m_pSpectrogram, 1);
    pLeft->addWidget(m_pLine);
    m_pSpectrum = new TBandSpectrumView(pParent);
    m_pSpectrum->setObjectName(QStringLiteral("viewBandSpectrum"));
    connect(m_pJob, &TJob::Finished, this, &TSoundPanel::jobFinished);
    hide();
    m_pSpectrum->hide();
}

TSoundPanel::~TSoundPanel() = default; // the job cancels and waits

void TSoundPanel::ShowRecording(const QString &sPath, double flLAeq)
{
    m_pJob->Cancel();
    m_pAnalysis.reset();
    m_pSpectrogram->SetAnalysis(nullptr);
    m_pSpectrum->SetAnalysis(nullptr);
    if (sPath.isEmpty()) {
        m_pLine->clear();
        hide();
        m_pSpectrum->hide();
        return;
    }
    m_pLine->setText(QStringLiteral("Analysing the recording\u2026"));
    show();
    m_pSpectrum->show();
    m_pJob->Start([sPath, flLAeq](TJobRun &run) {
        const std::stop_token st = run.Token();
        TSoundResult r;
        TWavSound snd;
        r.sError = ReadWavSound(sPath, snd);
        if (r.sError.isEmpty() && !st.stop_requested()) {
            auto p = std::make_shared<TSoundAnalysis>();
            r.sError = AnalyseSound(snd, flLAeq, *p, st);
            if (r.sError.isEmpty())
                r.pAnalysis = std::move(p);
        }
        return QVariant::fromValue(r);
    });
}

void TSoundPanel::jobFinished(const QVariant &result)
{
    const TSoundResult r = result.value<TSoundResult>();
    m_pAnalysis = r.pAnalysis;
    m_pSpectrogram->SetAnalysis(m_pAnalysis);
    m_pSpectrum->SetAnalysis(m_pAnalysis);
    m_pLine->setText(m_pAnalysis ? SoundSummaryLine(*m_pAnalysis)
                                 : QStringLiteral("The recording cannot be analysed: ") + r.sError);
    emit Analysed();
}

void TSoundPanel::SetPlayback(qint64 nPos, qint64 nLength)
{
    if (nPos < 0 || nLength <= 0 || !m_pAnalysis) {
        m_pSpectrogram->SetCursor(-1.0);
        m_pSpectrum->SetColumn(-1);
        return;
    }
    const double flFrac = std::clamp(double(nPos) / double(nLength), 0.0, 1.0);
    m_pSpectrogram->SetCursor(flFrac);
    // The column nearest the cursor's time in the recording.
    const TSoundAnalysis &a = *m_pAnalysis;
    const double t = flFrac * a.flSeconds;
    const int nCol = static_cast<int>(std::lround((t - a.flFirst) / a.flStep));
    m_pSpectrum->SetColumn(a.Columns() > 0 ? std::clamp(nCol, 0, a.Columns() - 1) : -1);
}

void TSoundPanel::SetTimeSpan(int nX0, int nX1)
{
    m_pSpectrogram->SetSpan(nX0, nX1);
}

} // namespace dlv
