#pragma once
// The printed report of a day, computed: its texts, the word wrap of the
// notes and the placement of every text and chart on the pages, in the
// printer's device pixels. Plain functions on plain inputs (Qt Core only);
// the printing code (dlvprinting) only draws what LayoutReport returns.

#include <QRect>
#include <QString>
#include <QStringList>
#include <vector>

namespace dlv {

class TFileSys630;

// One reported event (an event, not a voice note, with its report flag set).
struct TReportEvent
{
    int iEvt = -1; // index in the day's event table
    QString sStart;
    int nDuration = 0;
    double flLAeq = -1.0;
    double flLAFMax = -1.0;
    QString sNotes;
    QString sSound; // the sound result line (ReportDayOf), empty without recording
};

// What the report shows of a loaded day.
struct TReportDay
{
    QString sDayLabel; // "ddd mmm d, yyyy"
    QString sModel;
    QString sMeter; // serial number
    QStringList slCalibrations; // date-and-time labels
    std::vector<TReportEvent> aEvents; // in the order of the day's event table
};

// The report of the day loaded in fs. The day label is the loaded day's own
// (the day-list row may name another day or none). Throws EDlvError as
// TFileSys630::CalibrationLabels does.
TReportDay ReportDayOf(const TFileSys630 &fs);
// The reported events of fs, in table order.
std::vector<TReportEvent> ReportedEvents(const TFileSys630 &fs);

// "DLV <meter> <day label>": the print job's title and the PDF's title.
QString PrintJobTitle(const QString &sMeter, const QString &sDayLabel);
// "Dalvane Report - <day label>".
QString ReportHeading(const QString &sDayLabel);
// The five text lines of an event block: start date, start time, duration,
// LAeq and LAFmax. A level that is not known prints as no level.
QStringList EventBlockLines(const TReportEvent &evt, const QString &sDayLabel);

// The printed lines of an event's sound result line: "Sound: " and its first
// part, then each further part (and each further tonal band) indented.
QStringList SoundPrintLines(const QString &sSound);

// Word wrap of the notes. Space and full stop are the break characters. A
// line ends as soon as it has reached nWidth characters, directly after the
// last break character in it that is not its first character (that character
// stays at the end of the line); a line without one is a word longer than the
// line and ends after nWidth characters, inside the word. So no line is longer
// than nWidth, whatever quotes or apostrophes the text holds. A "~" ends a
// line and is not printed; so does a line break (CR, LF or CR LF). A line end
// at the very end of the text adds no empty line; an empty text has no lines.
QStringList WrapNotes(const QString &sText, int nWidth = 40);

// What the printer tells about its page and fonts, in device pixels.
struct TPrintMetrics
{
    int nPageWidth = 0; // printable page
    int nPageHeight = 0;
    int nHeadingHeight = 0; // height of "O" in the 18-point font
    int nTextHeight = 0; // height of "O" in the 12-point font
};

enum class TPrintFont { Heading, Text, Notes }; // 18, 12 and 10 point

// A text line: top-left corner at (x, y) of page nPage (0-based).
struct TPrintText
{
    int nPage = 0;
    int x = 0;
    int y = 0;
    TPrintFont font = TPrintFont::Text;
    QString s;
    bool operator==(const TPrintText &) const = default;
};

// A chart drawn into rc of page nPage: the day chart (iEvt -1) or the chart
// of event iEvt.
struct TPrintChart
{
    int nPage = 0;
    QRect rc;
    int iEvt = -1;
    bool operator==(const TPrintChart &) const = default;
};

// The computed report. Texts and charts are listed in drawing order.
struct TPrintLayout
{
    int L = 0; // left margin: page width x 0.1
    int T = 0; // top margin: page height x 0.07
    int W = 0; // print width
    int H = 0; // print height
    int G = 0; // gap: page height / 30
    int h18 = 0; // heading height
    int lh = 0; // line height: 12-point "O" x 1.2
    int B = 0; // event block height: H / 5
    int nPages = 1;
    std::vector<TPrintText> aTexts;
    std::vector<TPrintChart> aCharts;
};

// Lays the report out. The heading, the meter line, the calibrations and the
// day chart (full print width, a quarter of the print height) come first;
// then one block of height B per reported event, separated by G, its texts
// and notes on the left half and its chart on the right half. A page is
// begun only between blocks, and only when the next block would pass the
// bottom margin (also for the first block, so no block is ever cut), so the
// last page is never empty. Notes longer than their block push the next block
// down instead of running into it, and a text line that would pass the bottom
// margin goes on to the next page, as does a day chart that no longer fits
// below a long list of calibrations.
TPrintLayout LayoutReport(const TReportDay &day, const TPrintMetrics &metrics);

} // namespace dlv
