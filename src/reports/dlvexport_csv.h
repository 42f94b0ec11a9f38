#pragma once
// The export's two CSV files of a day: "time-history.csv" (one line for each
// second of the day) and "events.csv" (the reported events). Plain functions
// that return the files' bytes; the export run writes them. Any thread.
//
// Every line ends with CR LF, the last one too. Levels are written with one
// decimal in the user's regional style, times as hh:nn:ss with the regional
// time separator; a level that was not measured (NaN or -1.0) is an empty
// field. A field that holds the field separator or a double quote (a level
// under a decimal comma, say) is enclosed in double quotes, inner quotes
// doubled, so every line keeps the header's number of fields.

#include <QByteArray>
#include <QString>
#include <span>

namespace dlv {

struct TEvent;

// The regional pieces of the CSV text, already in the file's encoding (the
// system's 8-bit character set).
struct TCsvStyle
{
    QByteArray sDecimal = ".";
    QByteArray sTimeSep = ":";
    // The user's regional settings.
    static TCsvStyle System();
};

// Seconds per day written to time-history.csv.
inline constexpr int kCsvSeconds = 86400;

// "time-history.csv": the header and one line per second 0 .. 86399; aflLeq
// and aflMax need at least kCsvSeconds entries (further ones are not written).
QByteArray TimeHistoryCsv(
    std::span<const double> aflLeq, std::span<const double> aflMax, const TCsvStyle &style);
// The same into ab, whose memory is reused from one call to the next (a run
// over many days keeps one buffer: fresh memory is slow to touch).
void TimeHistoryCsv(std::span<const double> aflLeq, std::span<const double> aflMax,
    const TCsvStyle &style, QByteArray &ab);

// "events.csv": the header and one line per reported event of aEvents (an
// event, not a voice note, with its report flag set), in order. nCount
// receives the number of event lines.
QByteArray EventsCsv(std::span<const TEvent> aEvents, const TCsvStyle &style, int &nCount);

// True for an entry that the reports show: an event (not a voice note) with
// its report flag set.
bool IsReportedEvent(const TEvent &evt);

} // namespace dlv
