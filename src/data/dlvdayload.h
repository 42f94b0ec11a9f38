#pragma once
// Loading one day of one meter into a day measurement: the one sequence the
// main window, the command line, the reports, the tests and the benchmarks
// all use.

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

namespace dlv {

class IProgress;
class TFileSys630;

enum class TDayLoadStatus {
    dlOk, // headers read; levels, events and annotations loaded
    dlNoHeaders, // no readable run header: the measurement keeps the day it held
    dlError // a loading step raised an error: sError holds its text
};

struct TDayLoadResult
{
    TDayLoadStatus status = TDayLoadStatus::dlNoHeaders;
    bool bHasProfile = false; // the day has a one-second time history
    // The measurement no longer holds the day it held before: always after
    // dlOk, and after dlError once the levels or events began to be replaced.
    bool bReplaced = false;
    // dlError: the error's text, to be shown by the caller; dlNoHeaders: a short
    // reason for lists of days left out (the window shows nothing then).
    QString sError;
    // dlNoHeaders: why no run header could be read, in full (no such folder,
    // no .BIN file, headers cut short, with the folder's path), for the window.
    QString sReason;
    bool Ok() const { return status == TDayLoadStatus::dlOk; }
};

// The day folder names of slDays dated from dFrom to dTo, both included, in
// date order (names of the same date keep their order). Only names of the
// data folder's day form (YYYYMMDD) that give a calendar date count; dFrom
// after dTo, or a date that is not valid, selects nothing. The summary and the
// export both take their days from this.
QStringList DaysInRange(const QStringList &slDays, const QDate &dFrom, const QDate &dTo);

// Loads day sDate of meter sMeter into fs: the run headers, the one-second
// levels, the events and voice notes with their levels, then the saved notes
// and report flags. A day whose run headers cannot all be read (none there, a
// short one, a meter or day name that is not a folder name of the data
// folder) is not loaded, and fs still holds the day it held: its names, its
// headers, levels and events, so an edit saved afterwards goes to that day's
// files. (A measurement that held no day keeps what the failed header read
// left: the names asked for and the headers that were whole.) An error raised
// while the levels or events are read ends the load with dlError; fs then
// holds a part of the new day and must not be shown as either day.
//
// Never throws and shows nothing. Thread rule: a TFileSys630 is used by one
// thread at a time; the function keeps no state of its own, so any thread may
// load days into its own instance (a summary over many days off the main
// thread, say) while the main window loads into its own.
TDayLoadResult LoadDayMeasurement(TFileSys630 &fs, const QString &sMeter, const QString &sDate);

using TDayFn = std::function<void(
    const QString &sDate, const TFileSys630 &fs, const TDayLoadResult &result)>;

// Loads the days slDates of sMeter one after another into fs and hands each
// to fnDay, failed ones too (the result says). pProgress (may be null) gets a
// Step before each day is loaded (the days done, their count, the day's folder
// name); once it says Cancelled no further day is loaded. Returns the number
// of days handed to fnDay. Same thread rule as LoadDayMeasurement.
int ForEachDay(TFileSys630 &fs, const QString &sMeter, const QStringList &slDates,
    IProgress *pProgress, const TDayFn &fnDay);

} // namespace dlv
