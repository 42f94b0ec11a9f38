#pragma once
// A survey: the days of one meter over a range of dates, read once into plain
// per-second arrays, and the period table over them (one row per clock-aligned
// interval T of 1, 5, 15 or 60 minutes). The background sound level and the
// rating level (dlvassess.h) are computed over the same arrays, so the table,
// the assessment, the window, the reports and dalvane-cli count the same
// seconds. Qt Core only; plain functions and values, any thread.
//
// Times of a survey are the meter's wall-clock times (the times of its day
// folders and events) counted in seconds on one line across days: a
// `TSurveyTime` is the Julian day number times 86 400 plus the second of the
// day, so no time zone or daylight-saving rule moves them.

#include "dlvstats.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace dlv {

class IProgress;
class TFileSys630;

using TSurveyTime = qint64;

// The time of second nSecond (0 .. 86399) of date d.
TSurveyTime SurveyTimeOf(const QDate &d, int nSecond = 0);
// The date and the second of the day of a time.
QDate SurveyDateOf(TSurveyTime t);
int SurveySecondOf(TSurveyTime t);
// "YYYY-MM-DDTHH:MM" (the assessment's times) and back; nothing for any other
// text (seconds are not written, 24:00 is no time).
QString SurveyTimeText(TSurveyTime t);
std::optional<TSurveyTime> ParseSurveyTime(QStringView sv);
// "YYYY-MM-DD HH:MM", the start of a period table row.
QString SurveyRowTimeText(TSurveyTime t);

// Which seconds of the day fs holds the survey leaves out, and why: the
// exclusion model's DayExclusions, the one place survey figures take them
// from, so every row, interval and level of this library counts the seconds
// the summary counts.
TDayExclusions SurveyExclusions(const TFileSys630 &fs, const TExclusionChoice &choice);

// An event of a survey day (never a voice note): its start as `day` gives it
// (seconds of the day), its recording (a file name in the day folder, empty
// without) and its LAeq from the meter (-1.0: none).
struct TSurveyEvent
{
    int nStart = 0;
    QString sWavFile;
    double flLAeq = -1.0;
};

// One date of a survey. aflLeq holds the LAeq of each counted second of the
// day (kStatsSeconds entries, NaN for a second without a level or left out),
// aflMax its LAFmax (NaN likewise). A date whose day folder is missing or
// cannot be read keeps empty arrays: none of its seconds counts.
struct TSurveyDay
{
    QDate date;
    bool bRead = false; // the day folder was read
    bool bMissing = false; // there is no day folder for the date
    QString sLeftOut; // why a day folder that is there could not be read
    std::vector<double> aflLeq;
    std::vector<double> aflMax;
    std::vector<TSurveyEvent> aEvents;

    // The LAeq of second s, NaN when it does not count.
    double Leq(int s) const;
};

// What a survey reads.
struct TSurveyOptions
{
    TExclusionChoice exclusion;
};

// The day fs holds (loaded by LoadDayMeasurement) as survey day d.
void SurveyDayOf(const TFileSys630 &fs, const QDate &d, const TSurveyOptions &opt, TSurveyDay &day);

// Reads date d of meter sMeter into day (through LoadDayMeasurement into fs,
// which the calling thread owns). Never throws: an error of the load leaves the
// day unread with its reason.
void ReadSurveyDay(TFileSys630 &fs, const QString &sMeter, const QDate &d,
    const TSurveyOptions &opt, TSurveyDay &day);

// Every date of a range of one meter.
struct TSurveyData
{
    QString sDataDir; // with a trailing separator
    QString sMeter;
    QDate dFrom, dTo;
    std::vector<TSurveyDay> aDays; // one per date, in date order
    bool bCancelled = false;

    // The day of date d; null outside the range.
    const TSurveyDay *DayOf(const QDate &d) const;
    // "YYYY-MM-DD: reason" of each day folder that could not be read.
    QStringList LeftOut() const;
};

// Reads every date from dFrom to dTo (both included; none when dFrom is after
// dTo) of meter sMeter of data folder sDataDir. pProgress (may be null) gets a
// Step before each date; once it says Cancelled no further date is read and
// bCancelled is set. Any thread; shares no state.
TSurveyData ReadSurvey(const QString &sDataDir, const QString &sMeter, const QDate &dFrom,
    const QDate &dTo, const TSurveyOptions &opt, IProgress *pProgress = nullptr);

// ------------------------------------------------------------ period tables

// The lengths a period table's interval T may have, in minutes.
bool IsPeriodMinutes(int nMinutes);

// One row of a period table: the interval [tStart, tStart + nSeconds). Levels
// in dB, NaN when no second counts; L10, L50, L90 by nearest rank
// (LnRank) over the counted seconds' one-second LAeq, as the summary takes
// them. Events: those (not voice notes) whose start is in the interval.
struct TPeriodRow
{
    TSurveyTime tStart = 0;
    int nSeconds = 0;
    double flCoverage = 0.0; // counted seconds / T, percent
    double flLAeq, flLAFmax, flL10, flL50, flL90;
    int nEvents = 0;
    TPeriodRow();
    // Below the minimum coverage: shown marked, never used for the
    // background sound level.
    bool MeetsCoverage(double flMinCoverage) const { return flCoverage >= flMinCoverage; }
};

// The figures of the seconds [nFrom, nTo) of one survey day (nFrom < nTo
// within the day), as a period row starting at tStart.
TPeriodRow PeriodRowOf(const TSurveyDay &day, int nFrom, int nTo);

// The rows of one day: 86 400 / (60 nMinutes) clock-aligned intervals from
// 00:00, appended to aRows.
void AppendDayRows(const TSurveyDay &day, int nMinutes, std::vector<TPeriodRow> &aRows);

// A period table over a range of dates: every interval of every date, in time
// order, with the dates left out.
struct TPeriodTable
{
    int nMinutes = 15;
    std::vector<TPeriodRow> aRows;
    QStringList slLeftOut; // "YYYY-MM-DD: reason"
    bool bCancelled = false;
};

// The period table of meter sMeter from dFrom to dTo: reads each date (as
// ReadSurvey) and keeps only its rows, two dates at a time on two threads
// (the calling one and one of its own, ended before it returns). pProgress
// (may be null) as for ReadSurvey.
TPeriodTable MakePeriodTable(const QString &sDataDir, const QString &sMeter, const QDate &dFrom,
    const QDate &dTo, int nMinutes, const TSurveyOptions &opt, IProgress *pProgress = nullptr);
// The same table over days read already.
TPeriodTable PeriodTableOf(const TSurveyData &data, int nMinutes);

// "start,coverage,laeq,lafmax,l10,l50,l90,events", then one line per row:
// start "YYYY-MM-DD HH:MM", "%.1f" numbers with a decimal point, an empty field
// where there is no level; lines end with "\n".
QString PeriodHeaderLine();
QString PeriodLine(const TPeriodRow &row);
QString PeriodCsv(const TPeriodTable &table);
// The headings of the columns as people read them, in PeriodLine's order.
QStringList PeriodColumnHeadings();

// What the Periods view's chart draws: LAeq,T and LA90,T of each row at the
// middle of its interval, in hours from 00:00 of the first date (days side by
// side on one axis; NaN where a row has no level, which breaks the line), and
// the nights (23:00 to 07:00, BS 4142's night) as ranges of that axis,
// clipped to the range's hours [0, flHours].
struct TPeriodChart
{
    std::vector<double> aflX, aflLAeq, aflL90;
    std::vector<std::pair<double, double>> aNights;
    double flHours = 0.0;
};
TPeriodChart PeriodChartOf(const TPeriodTable &table, const QDate &dFrom, int nDays);

} // namespace dlv
