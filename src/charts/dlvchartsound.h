#pragma once

#include "dlvsound.h"

#include <QImage>
#include <QWidget>
#include <memory>

namespace dlv {

// The spectrogram as a picture: one pixel column per analysis column, one
// pixel row per band (the lowest band at the bottom), levels from flTop down
// flRange dB mapped from bright to dark. Empty for an analysis without
// columns. Pure; any thread.
QImage SpectrogramImage(const TSoundAnalysis &a, double flTop, double flRange);
// The colour of a level flFrac of the way from the bottom (0) to the top (1).
QRgb SpectrogramColour(double flFrac);
// The level range a display shows: the top at the loudest band rounded up to
// 10 dB, 60 dB deep. Pure.
void SoundDisplayRange(const TSoundAnalysis &a, double &flTop, double &flRange);

// The recording's spectrogram under the event chart, on its time axis: the
// owner gives the pixels where the recording starts and ends (SetSpan), which
// are those of the event chart's first and last point, and the playback
// position (SetCursor) draws a line across it. Owned by its parent; main
// thread.
class TSpectrogramView : public QWidget
{
    Q_OBJECT
public:
    explicit TSpectrogramView(QWidget *pParent = nullptr);

    void SetAnalysis(std::shared_ptr<const TSoundAnalysis> pAnalysis);
    // x of the recording's start and end in this widget; nX1 <= nX0: the
    // widget's own width less a margin for the band labels.
    void SetSpan(int nX0, int nX1);
    // Fraction of the recording played (0 ... 1), or < 0 for no cursor.
    void SetCursor(double flFraction);
    double Cursor() const { return m_flCursor; }
    // Where the recording runs in this widget now.
    QRect PlotRect() const;

protected:
    void paintEvent(QPaintEvent *pEvent) override;

private:
    std::shared_ptr<const TSoundAnalysis> m_pAnalysis;
    QImage m_img;
    int m_nX0 = 0, m_nX1 = 0;
    double m_flCursor = -1.0;
};

// Where a frequency lies on the band spectrum's axis: the index of its band
// among the bands from kBandFirst on, plus how far it lies into that band on
// a logarithmic scale (0 at the lower edge, 1 at the upper).
double BandAxisPosition(double flHz);

// The recording's one-third-octave spectrum as bars, tonal bands in red with
// their excess above them, and an orange triangle under the axis at the
// reference method's tone; during playback a mark on each bar shows the band
// levels at the cursor. Keyboard: Left and Right pick a band, whose level is
// written in the corner. Owned by its parent; main thread.
class TBandSpectrumView : public QWidget
{
    Q_OBJECT
public:
    explicit TBandSpectrumView(QWidget *pParent = nullptr);

    void SetAnalysis(std::shared_ptr<const TSoundAnalysis> pAnalysis);
    // The analysis column whose levels are marked, or -1.
    void SetColumn(int nColumn);
    int SelectedBand() const { return m_nSelected; } // index into aflBands, -1: none
    // The text of the corner: the picked band and its level.
    QString SelectionText() const;
    QSize sizeHint() const override { return QSize(260, 160); }

protected:
    void paintEvent(QPaintEvent *pEvent) override;
    void keyPressEvent(QKeyEvent *pEvent) override;

private:
    std::shared_ptr<const TSoundAnalysis> m_pAnalysis;
    int m_nColumn = -1;
    int m_nSelected = -1;
};

} // namespace dlv
