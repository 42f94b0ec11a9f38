#pragma once

#include <QDate>
#include <QString>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace dlv {

// Date-time values count days from 30 December 1899; the fraction is the time
// of day (one second is 1/86400). NoDate stands for "no date".
using TDateTime = double;
inline constexpr TDateTime NoDate = -1.0;

// "YYYY-MM-DD", for example 2016-03-15.
QString IsoDateStr(TDateTime dt);
// "YYYYMMDD" or "YYYY-MM-DD" to a date at midnight; NoDate for anything else
// (including names that are not calendar dates). Never throws.
TDateTime DirNameToDate(const QString &s);
// "ddd mmm d, yyyy" with the day and month names of the user's locale.
QString DayLabel(TDateTime dt);
// "ddd mmm d, yyyy hh:nn:ss".
QString DayTimeLabel(TDateTime dt);
// Packed-BCD year (2000 + yy), month, day, hour, minute, second and, with 7
// bytes, milliseconds. Any count but 6 or 7 gives NoDate. Throws EDlvError on a
// nibble above 9 or an impossible date or time; the message names sFile when
// given (the file the bytes were read from).
TDateTime BcdToDateTime(const uint8_t *aby, int nCount, const QString &sFile = QString());
// The time separator that a locale's short time format implies for
// "hh:nn:ss" labels: the single mark between hours and minutes (":" or "."),
// and ":" where the format has none (a space, a word, quoted text).
QString TimeSeparatorOf(const QString &sTimeFormat);
// Number of plain files (not folders) matching "folder/wildcard"; 0 when the
// folder does not exist.
int CountFiles(const QString &sPattern);
// sDir ready for a name to be appended: '/' is added unless it ends with '/'
// or the platform's separator already. An empty path stays empty: it must not
// become the root folder.
QString WithTrailingSep(const QString &sDir);
// A meter or day name that would lead out of the data folder (holds a
// separator, or is "." or "..").
bool IsPathLike(const QString &s);
// sDir without trailing separators, in '/' form ("/" stays "/"): a folder to
// compare or to name in a message.
QString WithoutTrailingSep(const QString &sDir);

// Conversions between TDateTime and the calendar, shared by the date helpers.
TDateTime EncodeDateTime(int nYear, int nMonth, int nDay, int nHour = 0, int nMin = 0, int nSec = 0,
    int nMSec = 0); // NoDate when invalid
// The calendar day of dt; an invalid date for NoDate or a value out of range.
QDate DateOf(TDateTime dt);

// One packed-BCD byte as a number 0..99; -1 when a half is above 9.
constexpr int BcdByte(uint8_t by)
{
    const int hi = by >> 4, lo = by & 0x0F;
    return (hi > 9 || lo > 9) ? -1 : hi * 10 + lo;
}

// The single formatter for levels shown or written with one decimal ("%.1f"):
// the decimal separator of the user's locale; exact binary ties (x.25, x.75,
// common with 1/320 dB steps) round half away from zero everywhere, so a value
// never prints two ways. NaN and -1.0 are formatted as numbers too; LevelText
// is the one that knows a missing level.
QString FormatLevel(double fl);
// The same text with a decimal point whatever the user's locale, for output
// that programs read (dalvane-cli).
QString FormatLevelPoint(double fl);
// FormatLevel's digits with "." as the decimal point, written to ac (at least
// kLevelChars bytes, any of which it may overwrite; not terminated); returns
// their count. For writers that put many levels into one buffer (the
// time-history CSV): they replace the "." themselves, so the rounding rule
// stays the one above.
inline constexpr int kLevelChars = 32;
int FormatLevelAscii(double fl, char *ac);

// Where the decimal point of a level's text comes from: the user's locale for
// what people read (grid, reports, clipboard), always "." for output that
// programs read (the command-line tool).
enum class TDecimalPoint { dpLocale, dpDot };

// What every list, copy and report that people read shows for a level that
// was not measured.
inline constexpr const char *kNoLevelText = "n/a";
// The text of a level in every list, copy and report that people read:
// FormatLevel, or "n/a" when there is no level (NaN, -1.0 or infinite), so a
// level outside the measured part of the day never shows as "-1.0" and reads
// the same everywhere. Files that programs read (CSV) leave the field empty
// instead.
QString LevelText(double fl, TDecimalPoint dp = TDecimalPoint::dpLocale);
// LevelText with its unit, "63.3 dB(A)"; "n/a" alone when there is no level.
QString LevelTextDbA(double fl);

// The level of an event that lists and reports show, its LAeq or its LAFmax:
// NaN (no level) for both when no second of the event was measured, which the
// day load marks with an LAeq of -1.0 (its LAFmax is then 0.0).
double EventLevel(double flLAeq, double flLAFMax, bool bLAFMax);

// A level that readers treat as "no value": NaN or exactly -1.0.
inline bool IsNoLevel(double fl)
{
    return fl != fl || fl == -1.0;
}

} // namespace dlv
