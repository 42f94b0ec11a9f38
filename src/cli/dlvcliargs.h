#pragma once

// The command table of dalvane-cli: every command, its arguments and its
// options, declared once. The command line is read from it, the usage text
// (and from that the man page) is written from it, and each option that
// several commands share (--rate, --from, --periods, ...) has one definition
// and one reader here. A new command is one entry in Commands()
// (dlvcli_commands.cpp) and its run function.
#include "dlvexclusion.h"
#include "dlvstats.h"

#include <QDate>
#include <QHash>
#include <QStringList>
#include <QTextStream>
#include <vector>

namespace dlv::cli {

struct TArgs;

// The reason a value is bad (the command's first usage line, after
// "COMMAND: "), or an empty string for a good one.
using TCheckFn = QString (*)(const QString &sValue);
// A command's run over its read command line.
using TRunFn = int (*)(const TArgs &args, QTextStream &out, QTextStream &err);

// An argument given by position (DATA_DIR, SERIAL, YYYYMMDD). It is never
// empty.
struct TArgDef
{
    QString sName {}; // as the usage shows it
    TCheckFn fnCheck = nullptr;
};

// An option. The last of repeated options counts.
struct TOptionDef
{
    QString sName {}; // "--rate"
    QString sValue {}; // what the usage calls its value ("SECONDS"); empty for a switch
    QString sHelp {}; // one line for COMMAND --help and the man page
    TCheckFn fnCheck = nullptr; // a value given empty is always refused
    bool bRequired = false;
    QString sWithin {}; // shown inside the brackets of that option ("--xlsx")
};

struct TCommandDef
{
    QString sName {};
    std::vector<TArgDef> aArgs {};
    std::vector<TOptionDef> aOptions {};
    QStringList slAbout {}; // the usage's description, one entry a line
    TRunFn fnRun = nullptr; // nullptr: a drawing command (SetPrintCommand)
};

// The command line of one command, read by ReadArgs.
struct TArgs
{
    const TCommandDef *pCommand = nullptr;
    QStringList slRaw; // the command's arguments as given (without its name)
    QStringList slArgs; // the arguments by position, as many as aArgs
    QHash<QString, QString> mapOptions; // option given -> its value (empty for a switch)

    bool Has(const QString &sOption) const { return mapOptions.contains(sOption); }
    QString Value(const QString &sOption) const { return mapOptions.value(sOption); }
};

// Every command, in the order the usage lists them.
const std::vector<TCommandDef> &Commands();
const TCommandDef *FindCommand(const QString &sName);

// Reads slRaw by def: positional arguments and options in any order, each
// checked; the required options present. Returns the reason of a usage
// error, empty when the command line is good.
QString ReadArgs(const TCommandDef &def, const QStringList &slRaw, TArgs &args);

// "  NAME ARGS [OPTIONS]   description" lines of the usage text.
QString UsageLines(const TCommandDef &def);
// "usage: dalvane-cli NAME ARGS [OPTIONS]" and its continuation lines.
QString CommandUsage(const TCommandDef &def);
// COMMAND --help: the command's usage, what it does and its options.
QString CommandHelp(const TCommandDef &def);
// A usage error: "NAME: WHY" and the command's usage on err; kExitUsage.
int UsageError(const TCommandDef &def, QTextStream &err, const QString &sWhy);

// The arguments and options several commands share, each defined once, and
// their readers (defaults when the option is not given).
TArgDef ArgDataDir();
TArgDef ArgSerial(); // a meter folder's name
TArgDef ArgDay(); // a day folder's name YYYYMMDD
TOptionDef OptRate(); // --rate SECONDS
TOptionDef OptDate(const QString &sName); // --from / --to YYYY-MM-DD, required
TOptionDef OptPeriods(const QString &sWithin = QString()); // --periods D,E,N
TOptionDef OptExclude(const QString &sWithin = QString()); // --exclude none|LIST
TOptionDef OptArchiveDir(); // --archive-dir DIR

// The data folder with a trailing separator.
QString DataDirOf(const TArgs &args);
int RateOf(const TArgs &args);
QDate DateOf(const TArgs &args, const QString &sOption);
TStatsPeriods PeriodsOf(const TArgs &args);
TExclusionChoice ExclusionOf(const TArgs &args);
// The archive home of --archive-dir, or the user's own.
QString ArchiveHomeOfArgs(const TArgs &args);

} // namespace dlv::cli
