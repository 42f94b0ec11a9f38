#pragma once
// The lines of the export's HTML pages: the day report ("report.html") and the
// index of the export folder ("Noise Reports.html"). Plain functions on plain
// inputs; the export run puts them together and writes them. Every value that
// comes from the data or the user is escaped here, so a note such as
// "<script>" or "a < b" shows as typed and a file name cannot break out of
// the page's markup or script. Any thread.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace dlv {

struct TEvent;

// The product web site's base address (scheme and host, no trailing "/").
inline constexpr const char *kSiteAddress = "https://www.quorvex.com";
// The program version named in the report footer.
QString ReportVersion();

// & < > " as entities; everything else unchanged.
QString HtmlEscape(const QString &s);
// A file or folder name as a relative link target: percent-encoded where a
// browser would read it as part of a URL ("#", "?", "%", spaces and the like)
// and then HTML-escaped. Plain names (R001E002.WAV, 2016-03-15) stay as they are.
QString HtmlLinkName(const QString &s);
// A level as the pages show it: "%.1f" through FormatLevel, "n/a" for a level
// that could not be measured (NaN or -1.0).
QString HtmlLevel(double fl);

// Lines 1 to 39 of the day report: head with style and script, title with the
// day label, the site badge and the meter line.
QStringList ReportHeadLines(const QString &sDayLabel, const QString &sModel, const QString &sMeter);
// The calibration paragraph; no line at all without a calibration.
QStringList CalibrationLines(const QStringList &slLabels);
// The line with the day chart image (charts/th.bmp, or th.png with sExt "png").
QString DayChartLine(const QString &sExt = QStringLiteral("bmp"));
// The block of the reported event at index iEvt up to and including the
// closing "</div>" of its text part. bWav: its recording lies in the day
// folder's "wav" folder, so the page offers a player for it.
// sSound, when not empty, is the event's sound result line (EventSoundLine),
// a row of its own under the levels.
QStringList EventTextLines(int iEvt, const TEvent &evt, const QString &sDayLabel, bool bWav,
    const QString &sSound = QString());
// The rest of the event's block: its chart image (charts/evt<iEvt>.bmp, or
// .png with sExt "png").
QStringList EventChartLines(int iEvt, const QString &sExt = QStringLiteral("bmp"));
// The footer with the date the page is written (a day label).
QStringList ReportFootLines(const QString &sToday);
// The whole index page for the day folders in slFolders (in that order).
QStringList IndexLines(const QStringList &slFolders);

// The page's bytes: UTF-8 without a byte-order mark, CR LF after every line.
QByteArray PageBytes(const QStringList &slLines);

} // namespace dlv
