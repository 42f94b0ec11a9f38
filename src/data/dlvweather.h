#pragma once
// The weather of a meter: what a weather station logged beside it, stored
// normalised per meter in the data folder (SERIAL/weather.csv, the header
// "time,wind_ms,rain_mm", one row per station reading, wall-clock times as
// dlvexclusion.h keeps them, wind in m/s, rain in mm, an empty field where the
// station gave none), and the import of a station's own CSV export into it.
// Qt Core only; plain functions, any thread.
//
// A row's values cover the interval that ends at its time (stations stamp a
// reading at the end of what it sums); its length is the spacing to the row
// before, the first row's the spacing to the next. The station's spacing is
// the median spacing of the file; where two rows are more than three such
// spacings apart, the time between them has no weather (not bad weather), and
// the row after the gap covers one spacing (the next one, or the median).

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace dlv {

// One reading: wall-clock end of its interval, wind speed (m/s) and rain (mm);
// NaN where there is none.
struct TWeatherRow
{
    QDateTime dtTime;
    double flWindMs = std::numeric_limits<double>::quiet_NaN();
    double flRainMm = std::numeric_limits<double>::quiet_NaN();
};

// The interval a reading covers: [dtFrom, dtTo), its values.
struct TWeatherInterval
{
    QDateTime dtFrom;
    QDateTime dtTo;
    double flWindMs = std::numeric_limits<double>::quiet_NaN();
    double flRainMm = std::numeric_limits<double>::quiet_NaN();
};

// The intervals of rows sorted by time (see the rule above); one row alone
// has no spacing and covers nothing.
std::vector<TWeatherInterval> WeatherIntervals(std::span<const TWeatherRow> arow);

// sBaseDir + sSerial + "/weather.csv".
QString WeatherPath(const QString &sBaseDir, const QString &sSerial);
// The meter's stored weather, sorted by time; lines that cannot be read are
// skipped and named in *pslProblems ("line N: reason"). No file: no rows.
std::vector<TWeatherRow> ReadWeather(
    const QString &sBaseDir, const QString &sSerial, QStringList *pslProblems = nullptr);
// The same from a file's path.
std::vector<TWeatherRow> ReadWeatherFile(const QString &sPath, QStringList *pslProblems = nullptr);

// ------------------------------------------------------------ import

enum class TWindUnit { MetresPerSecond, KilometresPerHour, MilesPerHour, Knots };
// "m/s", "km/h", "mph", "knots" and back; nothing for any other text.
QString WindUnitName(TWindUnit unit);
std::optional<TWindUnit> ParseWindUnit(QStringView sv);
// A speed in the unit as m/s.
double WindToMs(double flValue, TWindUnit unit);

// How a station's file is read. Columns are named by their header (letter
// case and spaces around ignored); an empty wind or rain name reads no such
// value. nOffsetSecs is added to each time read to give the meter's
// wall-clock time (a station logging UTC beside a meter on UTC+01:00: +3600).
// bStampStart: the station stamps the start of each interval (each row is
// then moved to the end of its interval, the spacing to the next row).
struct TWeatherImport
{
    QString sTimeColumn = QStringLiteral("time");
    QString sWindColumn = QStringLiteral("wind");
    QString sRainColumn = QStringLiteral("rain");
    TWindUnit windUnit = TWindUnit::MetresPerSecond;
    int nOffsetSecs = 0;
    bool bStampStart = false;
};

// "+HH:MM" / "-HH:MM" (also "HH:MM") as seconds; nothing for any other text.
std::optional<int> ParseUtcOffset(QStringView sv);
// A station's time: "YYYY-MM-DD HH:MM[:SS]", "YYYY-MM-DDTHH:MM[:SS]" or
// "DD/MM/YYYY HH:MM[:SS]"; invalid for anything else.
QDateTime ReadStationTime(QStringView sv);

// A station's file, read: its header's column names (for a preview to offer),
// the good rows (meter wall-clock times, sorted, m/s and mm) and the lines
// that could not be read, each "line N: reason" (N counts the file's lines
// from 1, header included). sError: why nothing at all could be read (no such
// column, no file, empty file).
struct TWeatherParse
{
    QStringList slColumns;
    std::vector<TWeatherRow> arow;
    QStringList slBadLines;
    QString sError;
};
// The file's header only (the columns a preview offers); empty when it
// cannot be read.
QStringList WeatherFileColumns(const QString &sPath);
// Reads the station's file (UTF-8, a byte-order mark allowed, separated by
// commas, or by semicolons or tabs when the header has those and no comma).
TWeatherParse ParseWeatherFile(const QString &sPath, const TWeatherImport &imp);
TWeatherParse ParseWeatherText(const QByteArray &abText, const TWeatherImport &imp);

// Merges rows into the meter's weather.csv by time (a time already there
// takes the new values) and writes it anew under a lock, atomically, as the
// marks are written. False with *psError when it cannot be written; the
// meter's folder must exist.
bool MergeWeather(const QString &sBaseDir, const QString &sSerial,
    std::span<const TWeatherRow> arow, QString *psError = nullptr);

} // namespace dlv
