// The commands of dalvane-cli, their arguments and options: the one table the
// command line is read by and the usage text and man page are written from.
// A new command: an entry here (ArgDataDir, OptRate, ... for what it shares
// with the others) and its run function in dlvcli_SUBSYSTEM.cpp.
#include "dlvcli.h"

#include "dlvassess.h"
#include "dlvexport_run.h"
#include "dlvstats.h"
#include "dlvsurvey.h"

#include <cmath>

namespace dlv::cli {

namespace {

bool ReadNumber(const QString &s, qint64 nMin, qint64 nMax)
{
    bool bOk = false;
    const qint64 n = s.toLongLong(&bOk, 10);
    return bOk && n >= nMin && n <= nMax;
}

QString CheckDays(const QString &s)
{
    return ReadNumber(s, 1, 366) ? QString()
                                 : QStringLiteral("--days wants a number of days from 1 to 366");
}

QString CheckSeed(const QString &s)
{
    return ReadNumber(s, 0, 4294967295LL)
        ? QString()
        : QStringLiteral("--seed wants a whole number from 0 to 4294967295");
}

// A serial number as the meter writes it: seven ASCII digits.
QString CheckSevenDigits(const QString &s)
{
    const bool bOk = s.size() == 7 && std::all_of(s.cbegin(), s.cend(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
    return bOk ? QString() : QStringLiteral("--serial wants seven digits");
}

QString CheckSerialDigits(const QString &s)
{
    const bool bOk = s.size() <= 7 && std::all_of(s.cbegin(), s.cend(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
    return bOk ? QString() : QStringLiteral("a serial number is 1 to 7 digits: %1").arg(s);
}

QString CheckEventIndex(const QString &s)
{
    return ReadNumber(s, 0, 0x7fffffff) ? QString() : QStringLiteral("bad event index '%1'").arg(s);
}

QString CheckImages(const QString &s)
{
    return ParseChartImages(s) ? QString() : QStringLiteral("bad --images '%1': bmp or png").arg(s);
}

QString CheckNight(const QString &s)
{
    return ParseNightMode(s) ? QString()
                             : QStringLiteral("bad --night '%1': same or following").arg(s);
}

QString CheckInterval(const QString &s)
{
    bool bOk = false;
    const int n = s.toInt(&bOk);
    return bOk && IsPeriodMinutes(n)
        ? QString()
        : QStringLiteral("bad --interval '%1': 1, 5, 15 or 60 minutes").arg(s);
}

// A list of periods FROM/TO[,FROM/TO...] of the option sOption.
QString CheckSpans(const QString &sOption, const QString &s)
{
    QString sWhy;
    return ParseSpanList(s, &sWhy) ? QString() : QStringLiteral("bad %1: %2").arg(sOption, sWhy);
}
QString CheckSpecific(const QString &s)
{
    return CheckSpans(QStringLiteral("--specific"), s);
}
QString CheckResidual(const QString &s)
{
    return CheckSpans(QStringLiteral("--residual"), s);
}
QString CheckBackground(const QString &s)
{
    return CheckSpans(QStringLiteral("--background"), s);
}

// A number from 0 to flMax (0 or flMax only with bSteps), or "auto" with bAuto.
bool IsCorrection(const QString &s, double flMax, bool bSteps, bool bAuto)
{
    if (bAuto && s == QLatin1String("auto"))
        return true;
    bool bOk = false;
    const double fl = s.toDouble(&bOk);
    return bOk && std::isfinite(fl)
        && (bSteps ? (fl == 0.0 || fl == flMax) : (fl >= 0.0 && fl <= flMax));
}
QString CheckTonal(const QString &s)
{
    return IsCorrection(s, 6.0, false, true)
        ? QString()
        : QStringLiteral("bad --tonal '%1': 0 to 6 dB or auto").arg(s);
}
QString CheckImpulsive(const QString &s)
{
    return IsCorrection(s, 9.0, false, true)
        ? QString()
        : QStringLiteral("bad --impulsive '%1': 0 to 9 dB or auto").arg(s);
}
QString CheckIntermittency(const QString &s)
{
    return IsCorrection(s, 3.0, true, false)
        ? QString()
        : QStringLiteral("bad --intermittency '%1': 0 or 3").arg(s);
}
QString CheckOther(const QString &s)
{
    return IsCorrection(s, 3.0, true, false) ? QString()
                                             : QStringLiteral("bad --other '%1': 0 or 3").arg(s);
}
QString CheckBackgroundLevel(const QString &s)
{
    return IsCorrection(s, 200.0, false, false)
        ? QString()
        : QStringLiteral("bad --background-level '%1': 0 to 200 dB").arg(s);
}
QString CheckMinCoverage(const QString &s)
{
    return IsCorrection(s, 100.0, false, false)
        ? QString()
        : QStringLiteral("bad --min-coverage '%1': 0 to 100").arg(s);
}

std::vector<TCommandDef> MakeCommands()
{
    const QString sXlsx = QStringLiteral("--xlsx");
    return {
        { QStringLiteral("meters"), { ArgDataDir() }, {},
            { QStringLiteral("meter folders, one a line") }, &CmdMeters },
        { QStringLiteral("days"), { ArgDataDir(), ArgSerial() }, {},
            { QStringLiteral("day folders of a meter") }, &CmdDays },
        { QStringLiteral("day"), { ArgDataDir(), ArgSerial(), ArgDay() }, {},
            { QStringLiteral("the loaded day as JSON") }, &CmdDay },
        { QStringLiteral("levels"), { ArgDataDir(), ArgSerial(), ArgDay() }, { OptRate() },
            { QStringLiteral("the chart's period levels as CSV") }, &CmdLevels },
        { QStringLiteral("print"), { ArgDataDir(), ArgSerial(), ArgDay() },
            {
                { QStringLiteral("--pdf"), QStringLiteral("FILE"),
                    QStringLiteral("the PDF file to write"), nullptr, true },
                OptRate(),
            },
            { QStringLiteral("the day's printed report as a PDF") }, nullptr },
        { QStringLiteral("export"), { ArgDataDir(), ArgSerial() },
            {
                OptDate(QStringLiteral("--from")),
                OptDate(QStringLiteral("--to")),
                { QStringLiteral("--out"), QStringLiteral("DIR"),
                    QStringLiteral("the export folder (a relative one is in the current folder)"),
                    nullptr, true },
                { QStringLiteral("--no-html"), {},
                    QStringLiteral("no HTML reports and chart images") },
                { QStringLiteral("--no-csv"), {}, QStringLiteral("no CSV files") },
                OptRate(),
                { QStringLiteral("--images"), QStringLiteral("bmp|png"),
                    QStringLiteral("the chart images' format (default bmp)"), &CheckImages },
                { QStringLiteral("--replace"), {},
                    QStringLiteral("replace day folders that hold another meter's reports") },
                { sXlsx, {},
                    QStringLiteral("also the Excel workbook dalvane-SERIAL-FROM-TO.xlsx in DIR") },
                OptPeriods(sXlsx),
                OptExclude(sXlsx),
                { QStringLiteral("--assess"), QStringLiteral("FILE.dlvassess"),
                    QStringLiteral("also the assessment's page assessment.html in DIR (and its "
                                   "sheet)") },
                { QStringLiteral("--no-wait"), {},
                    QStringLiteral("exit 3, naming the holder, rather than wait for a download "
                                   "into DATA_DIR or another export into DIR") },
            },
            { QStringLiteral("the days' HTML reports, chart images"),
                QStringLiteral("(BMP or PNG), recordings, CSV files"),
                QStringLiteral("and an Excel workbook of the range;"),
                QStringLiteral("--replace: over another meter's reports") },
            &CmdExport },
        { QStringLiteral("summary"), { ArgDataDir(), ArgSerial() },
            {
                OptDate(QStringLiteral("--from")),
                OptDate(QStringLiteral("--to")),
                OptPeriods(),
                OptExclude(),
                { QStringLiteral("--night"), QStringLiteral("same|following"),
                    QStringLiteral("the night counted with a date: its own (default) or the one "
                                   "that follows it"),
                    &CheckNight },
                { QStringLiteral("--no-wait"), {},
                    QStringLiteral("exit 3, naming the holder, rather than wait for a download "
                                   "into DATA_DIR") },
            },
            { QStringLiteral("noise statistics of the days as CSV;"),
                QStringLiteral("LIST: any of events,reported,marked,"),
                QStringLiteral("weather, comma-separated") },
            &CmdSummary },
        { QStringLiteral("periods"), { ArgDataDir(), ArgSerial() },
            {
                OptDate(QStringLiteral("--from")),
                OptDate(QStringLiteral("--to")),
                { QStringLiteral("--interval"), QStringLiteral("1|5|15|60"),
                    QStringLiteral("the interval T in minutes (default 15)"), &CheckInterval },
                OptExclude(),
            },
            { QStringLiteral("period table (LAeq,T, LAFmax,T,"),
                QStringLiteral("LA10/50/90,T) of every interval T as CSV") },
            &CmdPeriods },
        { QStringLiteral("assess"), { ArgDataDir(), ArgSerial() },
            {
                { QStringLiteral("--specific"), QStringLiteral("FROM/TO[,...]"),
                    QStringLiteral("when the source runs, YYYY-MM-DDTHH:MM/YYYY-MM-DDTHH:MM"),
                    &CheckSpecific },
                { QStringLiteral("--residual"), QStringLiteral("FROM/TO[,...]"),
                    QStringLiteral("when the source is off"), &CheckResidual },
                { QStringLiteral("--background"), QStringLiteral("FROM/TO[,...]"),
                    QStringLiteral("the background periods"), &CheckBackground },
                { QStringLiteral("--tonal"), QStringLiteral("N|auto"),
                    QStringLiteral("tonal correction 0-6 dB, or from the analysis"), &CheckTonal },
                { QStringLiteral("--impulsive"), QStringLiteral("N|auto"),
                    QStringLiteral("impulsive correction 0-9 dB, or from the analysis"),
                    &CheckImpulsive },
                { QStringLiteral("--intermittency"), QStringLiteral("0|3"),
                    QStringLiteral("intermittency correction"), &CheckIntermittency },
                { QStringLiteral("--other"), QStringLiteral("0|3"),
                    QStringLiteral("correction for other characteristics"), &CheckOther },
                { QStringLiteral("--background-level"), QStringLiteral("N"),
                    QStringLiteral("a background level of your choice instead of the mode"),
                    &CheckBackgroundLevel },
                { QStringLiteral("--min-coverage"), QStringLiteral("PERCENT"),
                    QStringLiteral("the coverage an interval needs (default 50)"),
                    &CheckMinCoverage },
                { QStringLiteral("--save"), QStringLiteral("FILE.dlvassess"),
                    QStringLiteral("write the inputs and the files' checksums") },
                { QStringLiteral("--open"), QStringLiteral("FILE.dlvassess"),
                    QStringLiteral("take the inputs from an assessment file; say what changed") },
            },
            { QStringLiteral("BS 4142:2014+A1:2019 rating level,"),
                QStringLiteral("background and excess as JSON") },
            &CmdAssess },
        { QStringLiteral("sample-drive"), { { QStringLiteral("DIR") } },
            {
                { QStringLiteral("--days"), QStringLiteral("N"),
                    QStringLiteral("the number of days, 1 to 366 (default 3)"), &CheckDays },
                { QStringLiteral("--serial"), QStringLiteral("NNNNNNN"),
                    QStringLiteral("the meter's serial number, seven digits"), &CheckSevenDigits },
                { QStringLiteral("--seed"), QStringLiteral("N"),
                    QStringLiteral("the seed of the made-up levels (default 1)"), &CheckSeed },
                { QStringLiteral("--as-data"), {},
                    QStringLiteral("lay the days out as a data folder, not as a meter drive") },
            },
            { QStringLiteral("write a synthetic meter drive") }, &CmdSampleDrive },
        { QStringLiteral("download"), { { QStringLiteral("DRIVE_ROOT") }, ArgDataDir() },
            { OptArchiveDir() }, { QStringLiteral("copy new recordings off a drive") },
            &CmdDownload },
        { QStringLiteral("verify"), { ArgDataDir() },
            {
                OptArchiveDir(),
                { QStringLiteral("--serial"), QStringLiteral("SERIAL"),
                    QStringLiteral("only this meter's recordings"), &CheckSerialDigits },
                { QStringLiteral("--seal"), {},
                    QStringLiteral(
                        "first list the unlisted archive copies equal to their data file") },
                { QStringLiteral("--no-wait"), {},
                    QStringLiteral("exit 3, naming the holder, rather than wait for a download "
                                   "into DATA_DIR") },
            },
            { QStringLiteral("check the recordings against their"),
                QStringLiteral("archived originals") },
            &CmdVerify },
        { QStringLiteral("analyse"), { ArgDataDir(), ArgSerial(), ArgDay() },
            {
                { QStringLiteral("--event"), QStringLiteral("INDEX"),
                    QStringLiteral("only the event at this index of the day's list"),
                    &CheckEventIndex },
            },
            { QStringLiteral("what the events' recordings sounded"),
                QStringLiteral("like: bands, tones, impulses as JSON") },
            &CmdAnalyse },
    };
}

} // namespace

const std::vector<TCommandDef> &Commands()
{
    static const std::vector<TCommandDef> aCommands = MakeCommands();
    return aCommands;
}

} // namespace dlv::cli
