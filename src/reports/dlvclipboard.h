#pragma once
// The texts that the copy commands put on the clipboard: tab-separated
// fields, every line (the header and the last line too) ended by CR LF, which
// every spreadsheet and editor pastes as rows; fields never quoted. Plain
// functions (Qt Core only); the window puts the text on the clipboard.

#include <QString>
#include <span>

namespace dlv {

class TFileSys630;

// The level series of a chart as its table reads it: the value of each point
// number (NaN or -1.0 for a point without level, a gap) and the time the
// points stand for: point k starts at second nStartSec + k x nStep of the day.
struct TLevelPoints
{
    std::span<const double> afl;
    int nStartSec = 0;
    int nStep = 1;
};

// "Date\tTime\tLeq dB(A)\r\n", then one line per point number k from the time
// axis minimum cut to a whole number (toward zero) up to the axis maximum so
// cut, minus 1: date, the point's start "hh:nn:ss" and its level ("%.1f").
// Only points that exist are listed. A gap keeps its line with its time and
// "n/a" for its level (LevelText), so the lines stay one per period; a
// series without any level gives the header line only.
QString LevelTableText(
    const QString &sDate, const TLevelPoints &points, double flAxisMin, double flAxisMax);

// "Date\tTime\tDuration\tNotes\r\n", then one line per reported event of
// the day, in table order: date, start, duration in seconds, notes. Tabs and
// line breaks inside a note become spaces, so a note stays one field of one
// line, and a note a spreadsheet would take for a formula is written as text
// (SpreadsheetText).
QString EventListText(const QString &sDate, const TFileSys630 &fs);

// A user's text as a spreadsheet cell that reads as text: a text starting
// with "=", "+", "-" or "@" gets a leading apostrophe, so a pasted note never
// runs as a formula; any other text is unchanged.
QString SpreadsheetText(const QString &s);

// The date column of the tables: the loaded day as "YYYY-MM-DD".
QString ClipboardDate(const TFileSys630 &fs);

} // namespace dlv
