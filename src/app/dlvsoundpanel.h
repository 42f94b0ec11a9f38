#pragma once

#include "dlvjob.h"

#include <QWidget>
#include <memory>

class QLabel;

namespace dlv {

class TBandSpectrumView;
class TSpectrogramView;
struct TSoundAnalysis;

// What the selected event sounded like, under and beside its chart: the
// spectrogram on the event chart's time axis with one line of result under it
// (this widget, placed under the chart), and the band spectrum as bars
// (Spectrum(), a widget of its own that the window places beside them; the
// panel shows and hides it with itself). The recording is analysed in the background by a
// job of the panel's own; showing another event (or nothing) cancels the one
// under way. Created and owned by the main window; main thread.
class TSoundPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TSoundPanel(QWidget *pParent = nullptr);
    ~TSoundPanel() override;

    // Analyses the recording at sPath, scaled to flLAeq (> 0) when there is
    // one; an empty path shows nothing and hides the panel.
    void ShowRecording(const QString &sPath, double flLAeq);
    // The playback position (ms) of a recording nLength ms long; -1: stopped.
    void SetPlayback(qint64 nPos, qint64 nLength);
    // x of the event chart's first and last point edge in this panel's
    // coordinates (nX1 <= nX0: no chart to follow).
    void SetTimeSpan(int nX0, int nX1);

    TSpectrogramView *Spectrogram() const { return m_pSpectrogram; }
    TBandSpectrumView *Spectrum() const { return m_pSpectrum; }
    QLabel *ResultLine() const { return m_pLine; }
    // The analysis on show, or null (none yet, or it failed).
    std::shared_ptr<const TSoundAnalysis> Analysis() const { return m_pAnalysis; }
    bool IsAnalysing() const { return m_pJob->IsRunning(); }

signals:
    // An analysis arrived and is on show (or failed: Analysis() is null).
    void Analysed();

private:
    void jobFinished(const QVariant &result);

    TJob *m_pJob = nullptr;
    TSpectrogramView *m_pSpectrogram = nullptr;
    TBandSpectrumView *m_pSpectrum = nullptr;
    QLabel *m_pLine = nullptr;
    std::shared_ptr<const TSoundAnalysis> m_pAnalysis;
};

} // namespace dlv
