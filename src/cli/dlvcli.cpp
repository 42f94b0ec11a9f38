#include "dlvcli.h"

#include "dlverror.h"
#include "dlvfiles.h"
#include "dlvfolderlock.h"
#include "dlvprofile.h"
#include "dlvutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDevice>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#ifdef Q_OS_UNIX
#include <signal.h>
#include <unistd.h>
#endif

namespace dlv::cli {

namespace {
TRunFn g_fnPrint = nullptr;
TExportChartsFn g_fnExportCharts = nullptr;

// How often the wait for the drawing helper looks for a signal.
constexpr int kSignalPollMs = 50;
// How long the helper has to end on SIGTERM before it is killed.
constexpr int kChildEndMs = 5000;

volatile std::sig_atomic_t g_nSignal = 0;

extern "C" void NoteEndSignal(int nSignal)
{
    g_nSignal = nSignal;
}

// SIGTERM, SIGINT and SIGHUP, noted rather than acted on while the drawing
// helper runs; the handlers as they were come back when it goes.
class TEndSignals
{
public:
    TEndSignals()
    {
#ifdef Q_OS_UNIX
        g_nSignal = 0;
        struct sigaction sa = {};
        sa.sa_handler = NoteEndSignal;
        sigemptyset(&sa.sa_mask);
        for (size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &sa, &m_aOld[i]);
#endif
    }
    ~TEndSignals()
    {
        Restore();
    }
    TEndSignals(const TEndSignals &) = delete;
    TEndSignals &operator=(const TEndSignals &) = delete;

    int Received() const
    {
        return int(g_nSignal);
    }
    // Ends this process with the signal, as its default action would.
    [[noreturn]] void Raise(int nSignal) const
    {
#ifdef Q_OS_UNIX
        std::fflush(stdout);
        std::fflush(stderr);
        struct sigaction sa = {};
        sa.sa_handler = SIG_DFL;
        sigemptyset(&sa.sa_mask);
        ::sigaction(nSignal, &sa, nullptr);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, nSignal);
        ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
        ::raise(nSignal);
#endif
        std::_Exit(128 + nSignal);
    }

private:
    void Restore() const
    {
#ifdef Q_OS_UNIX
        for (size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &m_aOld[i], nullptr);
#endif
    }
#ifdef Q_OS_UNIX
    static constexpr int kSignals[] = { SIGTERM, SIGINT, SIGHUP };
    struct sigaction m_aOld[std::size(kSignals)] = {};
#endif
};

// Ends the helper: SIGTERM (SIGINT passes on as itself), then a kill when it
// does not end in time; returns once it has ended.
void EndChild(QProcess &proc, int nSignal)
{
#ifdef Q_OS_UNIX
    const qint64 nPid = proc.processId();
    if (nPid > 0)
        ::kill(pid_t(nPid), nSignal == SIGINT ? SIGINT : SIGTERM);
#else
    Q_UNUSED(nSignal);
    proc.terminate();
#endif
    if (!proc.waitForFinished(kChildEndMs)) {
        proc.kill();
        proc.waitForFinished(-1);
    }
}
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
    // The helper is this command's own work: a signal that ends the command
    // (Ctrl+C, a kill, a closed terminal) ends the helper first, and the
    // command waits for it, so nothing goes on writing once the command is
    // gone. What it left part-way stays in its staging folders, which the
    // next export removes.
    const TEndSignals endSignals;
    QProcess proc;
    proc.setProcessChannelMode(QProcess::ForwardedChannels);
    proc.setInputChannelMode(QProcess::ForwardedInputChannel);
    proc.start(sTool, slArgs);
    if (!proc.waitForStarted(-1)) {
        err << slArgs.value(0) << ": cannot run " << QDir::toNativeSeparators(sTool) << ": "
            << proc.errorString() << '\n';
        return kExitError;
    }
    while (!proc.waitForFinished(kSignalPollMs)) {
        if (proc.state() == QProcess::NotRunning)
            break;
        if (const int nSignal = endSignals.Received()) {
            EndChild(proc, nSignal);
            endSignals.Raise(nSignal); // ends this process as the signal would have
        }
    }
    if (const int nSignal = endSignals.Received())
        endSignals.Raise(nSignal);
    if (proc.exitStatus() != QProcess::NormalExit) {
        err << slArgs.value(0) << ": dalvane-draw ended abnormally\n";
        return kExitError;
    }
    return proc.exitCode();
}

std::unique_ptr<TFolderLock> HoldDataForReading(
    const QString &sCmd, const QString &sDataDir, bool bNoWait, QTextStream &err)
{
    const QString sNative = QDir::toNativeSeparators(QDir::cleanPath(sDataDir));
    QString sHolder;
    std::unique_ptr<TFolderLock> pLock = HoldDataFolder(
        sDataDir, bNoWait ? TDataWait::NoWait : TDataWait::Wait,
        [&](const QString &sWho) {
            err << sCmd << ": waiting for the download into " << sNative << " (" << sWho
                << ") to end...\n";
            err.flush();
        },
        &sHolder);
    if (!pLock) {
        err << sCmd << ": a download into " << sNative << " is under way (" << sHolder
            << "); nothing was read (--no-wait)\n";
    }
    return pLock;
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
