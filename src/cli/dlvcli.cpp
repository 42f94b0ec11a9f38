#include "dlvcli.h"

#include "dlverror.h"
#include "dlvfiles.h"
#include "dlvprofile.h"
#include "dlvutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDevice>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <cstdio>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace dlv::cli {

namespace {
TCommandFn g_fnPrint = nullptr;
TExportChartsFn g_fnExportCharts = nullptr;
} // namespace

void SetPrintCommand(TCommandFn fn)
{
    g_fnPrint = fn;
}

void SetExportCharts(TExportChartsFn fn)
{
    g_fnExportCharts = fn;
}

TExportChartsFn ExportCharts()
{
    return g_fnExportCharts;
}

int RunDrawTool(const QStringList &slArgs, QTextStream &out, QTextStream &err)
{
    // Beside dalvane-cli in the build folder, under libexec/dalvane/ installed.
    const QString sBin = QCoreApplication::applicationDirPath();
    QString sTool;
    for (const QString &sDir : { sBin, sBin + QStringLiteral("/" DLV_INSTALLED_DRAW_DIR) }) {
        const QString s = QDir(sDir).absoluteFilePath(QStringLiteral("dalvane-draw"));
        if (QFileInfo(s).isExecutable() || QFileInfo(s + QStringLiteral(".exe")).isExecutable()) {
            sTool = s;
            break;
        }
    }
    if (sTool.isEmpty()) {
        err << slArgs.value(0) << ": dalvane-draw, which draws the charts, is not installed beside "
            << QDir::toNativeSeparators(sBin) << '\n';
        return kExitError;
    }
    out.flush();
    err.flush();
    QProcess proc;
    proc.setProcessChannelMode(QProcess::ForwardedChannels);
    proc.setInputChannelMode(QProcess::ForwardedInputChannel);
    proc.start(sTool, slArgs);
    if (!proc.waitForStarted(-1)) {
        err << slArgs.value(0) << ": cannot run " << QDir::toNativeSeparators(sTool) << ": "
            << proc.errorString() << '\n';
        return kExitError;
    }
    proc.waitForFinished(-1);
    if (proc.exitStatus() != QProcess::NormalExit) {
        err << slArgs.value(0) << ": dalvane-draw ended abnormally\n";
        return kExitError;
    }
    return proc.exitCode();
}

QString UsageText()
{
    return QStringLiteral(
        "usage: dalvane-cli COMMAND ARGS\n"
        "  meters DATA_DIR                          meter folders, one a line\n"
        "  days DATA_DIR SERIAL                     day folders of a meter\n"
        "  day DATA_DIR SERIAL YYYYMMDD             the loaded day as JSON\n"
        "  levels DATA_DIR SERIAL YYYYMMDD [--rate SECONDS]\n"
        "                                           the chart's period levels as CSV\n"
        "  print DATA_DIR SERIAL YYYYMMDD --pdf FILE [--rate SECONDS]\n"
        "                                           the day's printed report as a PDF\n"
        "  export DATA_DIR SERIAL --from YYYY-MM-DD --to YYYY-MM-DD --out DIR\n"
        "         [--no-html] [--no-csv] [--rate SECONDS] [--images bmp|png] [--replace]\n"
        "         [--xlsx [--periods D,E,N] [--exclude none|LIST]]\n"
        "                                           the days' HTML reports, chart images\n"
        "                                           (BMP or PNG), recordings, CSV files\n"
        "                                           and an Excel workbook of the range;\n"
        "                                           --replace: over another meter's reports\n"
        "  summary DATA_DIR SERIAL --from YYYY-MM-DD --to YYYY-MM-DD [--periods D,E,N]\n"
        "          [--exclude none|LIST] [--night same|following]\n"
        "                                           noise statistics of the days as CSV;\n"
        "                                           LIST: any of events,reported,marked,\n"
        "                                           weather, comma-separated\n"
        "  sample-drive DIR [--days N] [--serial NNNNNNN] [--seed N] [--as-data]\n"
        "                                           write a synthetic meter drive\n"
        "  download DRIVE_ROOT DATA_DIR [--archive-dir DIR]\n"
        "                                           copy new recordings off a drive\n"
        "  verify DATA_DIR [--archive-dir DIR] [--serial SERIAL] [--seal]\n"
        "                                           check the recordings against their\n"
        "                                           archived originals\n"
        "  analyse DATA_DIR SERIAL YYYYMMDD [--event INDEX]\n"
        "                                           what the events' recordings sounded\n"
        "                                           like: bands, tones, impulses as JSON\n");
}

QString ParseDayArgs(const QStringList &slArgs, const QStringList &slValueOptions, TDayArgs &args)
{
    QStringList slPos;
    for (int i = 0; i < slArgs.size(); ++i) {
        const QString &s = slArgs[i];
        if (s == QLatin1String("--rate")) {
            if (i + 1 >= slArgs.size())
                return QStringLiteral("--rate needs a value");
            bool bOk = false;
            args.nRate = slArgs[++i].toInt(&bOk);
            if (!bOk || !IsPrfRate(args.nRate))
                return QStringLiteral("bad rate '%1'").arg(slArgs[i]);
        } else if (slValueOptions.contains(s)) {
            if (i + 1 >= slArgs.size() || slArgs[i + 1].isEmpty())
                return QStringLiteral("%1 needs a value").arg(s);
            args.mapOptions.insert(s, slArgs[++i]);
        } else if (s.startsWith(QLatin1String("--"))) {
            return QStringLiteral("unknown option '%1'").arg(s);
        } else {
            slPos << s;
        }
    }
    if (slPos.size() != 3)
        return QStringLiteral("expected DATA_DIR SERIAL YYYYMMDD");
    args.sDataDir = WithTrailingSep(slPos[0]);
    args.sSerial = slPos[1];
    args.sDate = slPos[2];
    if (!TDLVFileSys::IsSerNumDir(args.sSerial))
        return QStringLiteral("'%1' is not a meter folder name").arg(args.sSerial);
    if (!TDLVFileSys::IsDateDir(args.sDate))
        return QStringLiteral("'%1' is not a day folder name").arg(args.sDate);
    return QString();
}

int RunProgram()
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int nRc = FinishOutput(out, err, Run(QCoreApplication::arguments().mid(1), out, err));
    err.flush();
    return nRc;
}

QDate ReadIsoDate(const QString &s)
{
    if (s.size() != 10 || s[4] != QLatin1Char('-') || s[7] != QLatin1Char('-'))
        return QDate();
    for (int i : { 0, 1, 2, 3, 5, 6, 8, 9 }) {
        if (s[i] < QLatin1Char('0') || s[i] > QLatin1Char('9'))
            return QDate();
    }
    return QDate(s.left(4).toInt(), s.mid(5, 2).toInt(), s.mid(8, 2).toInt());
}

int FinishOutput(QTextStream &out, QTextStream &err, int nRc)
{
    out.flush();
    QString sWhy;
    auto *pFile = qobject_cast<QFileDevice *>(out.device());
    if (pFile && pFile->error() != QFileDevice::NoError)
        sWhy = pFile->errorString();
    else if (out.status() == QTextStream::WriteFailed)
        sWhy = QStringLiteral("write failed");
    // What stdio still holds, an error it met on the way, and the close: a
    // file system may tell a failed write only then (a full disk over NFS).
    errno = 0;
    if (std::fflush(stdout) != 0 && sWhy.isEmpty())
        sWhy = qt_error_string(errno);
    if (std::ferror(stdout) && sWhy.isEmpty())
        sWhy = errno != 0 ? qt_error_string(errno) : QStringLiteral("write failed");
#ifdef Q_OS_UNIX
    const int fd = ::dup(STDOUT_FILENO);
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR && sWhy.isEmpty())
        sWhy = qt_error_string(errno);
#endif
    // A command that failed has told its error already (a failed write among
    // them).
    if (sWhy.isEmpty() || nRc == kExitError)
        return nRc;
    err << QCoreApplication::applicationName() << ": cannot write the output: " << sWhy << '\n';
    err.flush();
    return kExitError;
}

int Run(const QStringList &slArgs, QTextStream &out, QTextStream &err)
{
    if (slArgs.isEmpty() || slArgs.first() == QLatin1String("--help")
        || slArgs.first() == QLatin1String("-h")) {
        (slArgs.isEmpty() ? err : out) << UsageText();
        return slArgs.isEmpty() ? kExitUsage : kExitOk;
    }
    const QString sCmd = slArgs.first();
    const QStringList slRest = slArgs.mid(1);
    try {
        if (sCmd == QLatin1String("meters"))
            return CmdMeters(slRest, out, err);
        if (sCmd == QLatin1String("days"))
            return CmdDays(slRest, out, err);
        if (sCmd == QLatin1String("day"))
            return CmdDay(slRest, out, err);
        if (sCmd == QLatin1String("sample-drive"))
            return CmdSampleDrive(slRest, out, err);
        if (sCmd == QLatin1String("levels"))
            return CmdLevels(slRest, out, err);
        if (sCmd == QLatin1String("summary"))
            return CmdSummary(slRest, out, err);
        if (sCmd == QLatin1String("download"))
            return CmdDownload(slRest, out, err);
        if (sCmd == QLatin1String("print")) {
            if (g_fnPrint)
                return g_fnPrint(slRest, out, err);
            return RunDrawTool(slArgs, out, err);
        }
        if (sCmd == QLatin1String("export"))
            return CmdExport(slRest, out, err);
        if (sCmd == QLatin1String("verify"))
            return CmdVerify(slRest, out, err);
        if (sCmd == QLatin1String("analyse"))
            return CmdAnalyse(slRest, out, err);
    } catch (const EDlvError &e) {
        err << e.Message() << '\n';
        return kExitError;
    } catch (const std::exception &e) {
        err << QString::fromLocal8Bit(e.what()) << '\n';
        return kExitError;
    }
    err << "dalvane-cli: unknown command '" << sCmd << "'\n" << UsageText();
    return kExitUsage;
}

} // namespace dlv::cli
