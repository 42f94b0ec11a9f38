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
TRunFn g_fnPrint = nullptr;
TExportChartsFn g_fnExportCharts = nullptr;
} // namespace

void SetPrintCommand(TRunFn fn)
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
    QString s = QStringLiteral("usage: dalvane-cli COMMAND ARGS\n");
    for (const TCommandDef &def : Commands())
        s += UsageLines(def);
    return s;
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
    const TCommandDef *pDef = FindCommand(sCmd);
    if (!pDef) {
        err << "dalvane-cli: unknown command '" << sCmd << "'\n" << UsageText();
        return kExitUsage;
    }
    if (slRest.contains(QStringLiteral("--help")) || slRest.contains(QStringLiteral("-h"))) {
        out << CommandHelp(*pDef);
        return kExitOk;
    }
    TArgs args;
    if (const QString sWhy = ReadArgs(*pDef, slRest, args); !sWhy.isEmpty())
        return UsageError(*pDef, err, sWhy);
    try {
        if (pDef->fnRun)
            return pDef->fnRun(args, out, err);
        if (g_fnPrint)
            return g_fnPrint(args, out, err);
        return RunDrawTool(slArgs, out, err);
    } catch (const EDlvError &e) {
        err << e.Message() << '\n';
        return kExitError;
    } catch (const std::exception &e) {
        err << QString::fromLocal8Bit(e.what()) << '\n';
        return kExitError;
    }
}

} // namespace dlv::cli
