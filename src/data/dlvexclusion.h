#pragma once
// What a day's figures leave out, and why: the one exclusion model. Every
// figure the program gives (the statistics strip, the Summary window, the
// summary command, the workbook, the period tables and the assessment) takes
// the seconds it leaves out of a day from DayExclusions, so they all count
// the same seconds. Qt Core only; plain functions, any thread.
//
// Four kinds of seconds can be left out:
//   events   - the seconds of every event (never a voice note's); includes
//   reported - only the seconds of events whose report flag is on;
//   marked   - the periods the user marked with a reason (SERIAL/exclusions.csv
//              in the data folder, see the marked periods below);
//   weather  - the intervals of the meter's weather (SERIAL/weather.csv, see
//              dlvweather.h) whose wind is above or whose rain is above the
//              chosen thresholds.
//
// Times of marks and weather are the meter's wall-clock times, the times its
// day folders and events are in. They are held in a QDateTime whose time spec
// is UTC so that no daylight-saving rule moves them: 2026-03-29T01:30:00 is
// that clock reading, whatever the zone of the computer.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace dlv {

class TFileSys630;
struct TMarkedPeriod;
struct TWeatherInterval;

inline constexpr int kStatsSeconds = 86400; // seconds of a day

// The seconds an event's own LAeq is computed from (nFirst .. nLast, both
// included, as seconds of the day), its kind and report flag.
struct TEventSeconds
{
    int nFirst = 0;
    int nLast = -1;
    bool bEvent = true; // false: a voice note, never left out
    bool bReport = true;
};
// The events and voice notes of a loaded day measurement, in table order. An
// entry whose start cannot be read as a time is left out.
std::vector<TEventSeconds> EventSecondsOf(const TFileSys630 &fs);

// Why a second is left out; 0 is a counted second. When more than one kind
// covers a second, the lowest code is its reason: a mark the user made first,
// then events, then the weather.
enum class TExclusionReason : uint8_t {
    Counted = 0,
    Marked = 1,
    Event = 2,
    ReportedEvent = 3,
    Wind = 4,
    Rain = 5,
};
inline constexpr int kExclusionReasons = 6;

// "counted", "marked", "event", "reported event", "wind", "rain".
QString ExclusionReasonName(TExclusionReason reason);

// Which kinds of seconds are left out, with the weather's thresholds. An
// interval of weather is left out when its wind is above flWindAbove m/s or
// its rain above flRainAbove mm (the defaults: wind above 5 m/s, any rain).
struct TExclusionChoice
{
    bool bEvents = false;
    bool bReported = false; // has no effect beside bEvents, which includes it
    bool bMarked = false;
    bool bWeather = false;
    double flWindAbove = 5.0;
    double flRainAbove = 0.0;

    bool IsNone() const { return !bEvents && !bReported && !bMarked && !bWeather; }
    bool operator==(const TExclusionChoice &) const = default;
};

// The kinds as the --exclude list and the settings write them: "none", or the
// chosen kinds in the order events, reported, marked, weather, comma-separated
// ("reported" is not written beside "events", which includes it).
QString ExclusionListText(const TExclusionChoice &choice);
// Reads such a list: "none" alone, or one or more of events, reported, marked
// and weather separated by commas (spaces around a name are allowed, a name
// may repeat). The thresholds are taken from base. Nothing for any other text.
std::optional<TExclusionChoice> ParseExclusionList(
    QStringView sv, const TExclusionChoice &base = TExclusionChoice());
// The kinds in words for a window or a report: "all seconds", or "without
// events, marked periods and weather (wind above 5.0 m/s, rain above 0.0 mm)".
QString ExclusionChoiceText(const TExclusionChoice &choice);

// A run of seconds of one day left out for one reason: [nFrom, nTo) in
// seconds of the day (0 .. 86400), with the reason in words: "event",
// "reported event", the mark's own reason ("marked" when it has none),
// "wind 6.2 m/s", "rain 0.4 mm" or both for an interval with both.
struct TExcludedSpan
{
    int nFrom = 0;
    int nTo = 0;
    TExclusionReason reason = TExclusionReason::Counted;
    QString sReason;
    bool operator==(const TExcludedSpan &) const = default;
};

// What one day of one meter leaves out under a choice.
struct TDayExclusions
{
    // One reason per second of the day (kStatsSeconds entries, 0 counted):
    // the mask TLevelStats::AddDay takes.
    std::vector<uint8_t> abyReason;
    // Every run of seconds left out, in time order; neighbouring seconds of
    // the same reason and words make one span.
    std::vector<TExcludedSpan> aSpans;
    // Seconds of the day left out, per reason (index: the reason's code;
    // [0] holds the seconds counted, all 86 400 when nothing is left out).
    std::array<qint64, kExclusionReasons> anSeconds {};
    // Files of the meter that could not be read, or lines of them that were
    // skipped ("exclusions.csv line 4: ..."): what they would have left out
    // is counted.
    QStringList slProblems;

    qint64 ExcludedSeconds() const;
};

// The seconds of the day `date` of meter sSerial (the folder name under the
// data folder sBaseDir) that the choice leaves out. fs holds that day loaded
// (its events give the events' seconds; a measurement that holds no day, or
// another day, gives no events). Marks and weather are read from the meter's
// files (read once and kept while they do not change, so a summary of many
// days reads each file once). Any thread; fs is only read.
TDayExclusions DayExclusions(const TFileSys630 &fs, const QString &sBaseDir, const QString &sSerial,
    const QDate &date, const TExclusionChoice &choice);
// The same for the day fs holds (its data folder, meter and date).
TDayExclusions DayExclusions(const TFileSys630 &fs, const TExclusionChoice &choice);
// What DayExclusions computes once it has read the day's events, the meter's
// marks and weather intervals (each list in any order; the parts outside the
// day are ignored): the one place that says which second is left out and why.
TDayExclusions DayExclusionsOf(std::span<const TEventSeconds> aevt,
    std::span<const TMarkedPeriod> amark, std::span<const TWeatherInterval> aweather,
    const QDate &date, const TExclusionChoice &choice);

// Seconds per reason added up (over days): anTotal[i] += an[i].
void AddExcludedSeconds(std::array<qint64, kExclusionReasons> &anTotal,
    const std::array<qint64, kExclusionReasons> &an);
// "excluded: event 120 s, marked 3600 s" (reasons with seconds only), or
// "excluded: none".
QString ExcludedSecondsText(const std::array<qint64, kExclusionReasons> &an);

// ------------------------------------------------------------ wall clock

// "YYYY-MM-DDTHH:MM:SS" or "YYYY-MM-DDTHH:MM" (also with a space for the T)
// as a wall-clock time (time spec UTC, see above); invalid for anything else.
QDateTime ReadWallTime(QStringView sv);
// "YYYY-MM-DDTHH:MM:SS".
QString WallTimeText(const QDateTime &dt);

// ------------------------------------------------------------ marked periods

// A period the user marked as not to be counted: [dtFrom, dtTo), wall-clock
// times (may cross midnight), with the reason in the user's words.
struct TMarkedPeriod
{
    QDateTime dtFrom;
    QDateTime dtTo;
    QString sReason;
    bool operator==(const TMarkedPeriod &) const = default;
};

// The short list of reasons offered when marking: "rain", "wind",
// "traffic", "works", "meter disturbed", "other source".
QStringList MarkReasons();

// The meter's marks: sBaseDir + sSerial + "/exclusions.csv", a UTF-8 file
// with the header "from,to,reason" and one mark per line (ISO wall-clock
// times). Read in file order; a line that cannot be read (bad time, to not
// after from) is skipped and named in *pslProblems ("line N: reason", N
// counting the file's lines from 1, header included). No file: no marks.
QString MarkedPeriodsPath(const QString &sBaseDir, const QString &sSerial);
std::vector<TMarkedPeriod> ReadMarkedPeriods(
    const QString &sBaseDir, const QString &sSerial, QStringList *pslProblems = nullptr);

// Changes to the meter's marks, each made as the event notes are saved:
// under a lock (exclusions.csv.lock) the file is read again, the change is
// made to what it holds now (so marks another window or program saved
// meanwhile stay), and the whole file is written anew through QSaveFile (a
// save that fails or is cut off leaves the previous file whole). False, with
// the reason in *psError, when the mark is not valid (to not after from) or
// the file cannot be locked or written; the meter's folder must exist.
bool AddMarkedPeriod(const QString &sBaseDir, const QString &sSerial, const TMarkedPeriod &mark,
    QString *psError = nullptr);
// Removes every mark from dtFrom to dtTo (whatever its reason); *pnRemoved
// (when given) gets how many there were.
bool RemoveMarkedPeriod(const QString &sBaseDir, const QString &sSerial, const QDateTime &dtFrom,
    const QDateTime &dtTo, int *pnRemoved = nullptr, QString *psError = nullptr);
// Replaces the first mark equal to old by now (an edit); false when there is
// no such mark any more (someone removed it) or on the errors above.
bool ReplaceMarkedPeriod(const QString &sBaseDir, const QString &sSerial, const TMarkedPeriod &old,
    const TMarkedPeriod &now, QString *psError = nullptr);

} // namespace dlv
