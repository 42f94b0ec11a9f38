#pragma once
// What the reports say about the sound of reported events: the one result
// line of the HTML and printed event blocks, and the export's sound.csv.
// Plain functions over a loaded day; they read and analyse the recordings
// (any thread, with its own loaded day).

#include <QByteArray>
#include <QString>

namespace dlv {

class TFileSys630;
struct TSoundAnalysis;
struct TCsvStyle;

// The result line of item iEvt of fs: the analysis's summary line for an
// event with a recording, "Recording not analysed: <reason>" when it cannot
// be read or analysed, empty for a voice note or an event without recording.
QString EventSoundLine(const TFileSys630 &fs, int iEvt);

// Reads and analyses item iEvt's recording into a: empty when it was
// analysed, else why not ("no recording" for a voice note or an event
// without one).
QString AnalyseEventSound(const TFileSys630 &fs, int iEvt, TSoundAnalysis &a);
// The tonal bands of a, "1000 Hz +9.2 dB" each, separated by "; ", the excess
// with sDecimal as its decimal separator.
QString TonalBandsText(const TSoundAnalysis &a, const QString &sDecimal = QStringLiteral("."));

// "sound.csv": the header and one line per reported event with a recording:
// start, recording, scaling ("meter" or "relative"), A-weighted level, one
// column per one-third-octave band 25 Hz ... 10 kHz (empty above the
// recording's bands), the tonal bands by the one-third-octave method ("1000 Hz
// +9.2 dB", separated by "; "), the reference method's tone (Hz), its tonal
// audibility and its adjustment Kt (no tone: empty, empty, 0.0), the
// impulse's prominence and adjustment (empty without an onset), and why a
// recording could not be analysed. nCount receives the number of lines.
QByteArray SoundCsv(const TFileSys630 &fs, const TCsvStyle &style, int &nCount);

} // namespace dlv
