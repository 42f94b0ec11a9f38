#pragma once

#include "dlvcliargs.h"

#include <QDate>
#include <QHash>
#include <QStringList>
#include <QTextStream>
#include <memory>

namespace dlv {
class IExportCharts;
class TFolderLock;
} // namespace dlv

namespace dlv::cli {

// Exit codes of dalvane-cli.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFalse = 1; // the command ran; its answer is "no"
inline constexpr int kExitUsage = 2; // bad arguments: message on stderr
inline constexpr int kExitError = 3; // an error was raised: its text on stderr

// Runs one command line (without the program name). Output goes to out, errors
// to err. Commands live in the dlvcli_*.cpp files of their subsystems.
int Run(const QStringList &slArgs, QTextStream &out, QTextStream &err);

// The end of a program's run: flushes out (the process's standard output)
// and checks that everything written reached it, the close included. Returns
// nRc, or kExitError with the reason on err when the output could not be
// written (a full disk, a closed pipe) and the command had not failed already.
int FinishOutput(QTextStream &out, QTextStream &err, int nRc);

// A program's whole run (dalvane-cli, dalvane-draw): the application's
// arguments through Run on standard output and error, then FinishOutput.
// Returns the exit code.
int RunProgram();

// The commands, run over their read command line (dlvcliargs.h); their
// arguments and options are declared in Commands() (dlvcli_commands.cpp).
int CmdMeters(const TArgs &args, QTextStream &out, QTextStream &err); // dlvcli_data.cpp
int CmdDays(const TArgs &args, QTextStream &out, QTextStream &err); // dlvcli_data.cpp
int CmdDay(const TArgs &args, QTextStream &out, QTextStream &err); // dlvcli_data.cpp
int CmdSampleDrive(const TArgs &args, QTextStream &out, QTextStream &err); // dlvcli_data.cpp
int CmdLevels(const TArgs &args, QTextStream &out, QTextStream &err); // dlvcli_levels.cpp
int CmdSummary(const TArgs &args, QTextStream &out, QTextStream &err); // dlvcli_summary.cpp
int CmdDownload(const TArgs &args, QTextStream &out, QTextStream &err); // dlvcli_download.cpp
int CmdVerify(const TArgs &args, QTextStream &out, QTextStream &err); // dlvcli_verify.cpp
int CmdAnalyse(const TArgs &args, QTextStream &out, QTextStream &err); // dlvcli_analyse.cpp
int CmdPeriods(const TArgs &args, QTextStream &out, QTextStream &err); // dlvcli_periods.cpp
int CmdAssess(const TArgs &args, QTextStream &out, QTextStream &err); // dlvcli_assess.cpp
// dlvcli_print.cpp (library dlv_cli_draw, in dalvane-draw: widgets, needs a
// QApplication).
int CmdPrint(const TArgs &args, QTextStream &out, QTextStream &err);
// dlvcli_export.cpp: the export run; with HTML pages it needs the chart
// images of dalvane-draw, without (--no-html) it runs here.
int CmdExport(const TArgs &args, QTextStream &out, QTextStream &err);

// dalvane-draw, which links the drawing libraries, gives Run its print command
// and the export's chart images; without them (dalvane-cli on Qt Core) Run hands
// those commands to dalvane-draw with the same arguments and returns its exit
// code, so the two programs behave as one.
void SetPrintCommand(TRunFn fn);
using TExportChartsFn = std::unique_ptr<IExportCharts> (*)();
void SetExportCharts(TExportChartsFn fn);
TExportChartsFn ExportCharts();

// Before a command reads a meter's data (export, summary, verify, ...): waits
// while a download into sDataDir runs, saying so on err once ("CMD: waiting
// for the download into DATA_DIR (process N ...) to end..."), and holds the
// data folder against downloads until the result goes (HoldDataFolder). With
// bNoWait a download under way ends the command instead: the result is null
// and err names the download's process; the command then exits kExitError.
std::unique_ptr<TFolderLock> HoldDataForReading(
    const QString &sCmd, const QString &sDataDir, bool bNoWait, QTextStream &err);

// Runs slArgs (a command line without the program name) in dalvane-draw, its
// output and errors going straight to this process's own; returns its exit
// code, or kExitError with the reason on err when it cannot be run.
int RunDrawTool(const QStringList &slArgs, QTextStream &out, QTextStream &err);

// The dates of --from and --to: a calendar date written YYYY-MM-DD (four, two
// and two ASCII digits); an invalid date for anything else. The commands say
// "'TEXT' is not a date YYYY-MM-DD" for it.
QDate ReadIsoDate(const QString &s);

// Usage text: the command table's usage lines under "usage: dalvane-cli COMMAND
// ARGS".
QString UsageText();

} // namespace dlv::cli
