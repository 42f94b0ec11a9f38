#include "dlvapp.h"

#include "dlvabout.h"
#include "dlvcfg.h"
#include "dlvdownloadwindow.h"
#include "dlvexport.h"
#include "dlvfolders.h"
#include "dlvhelp.h"
#include "dlvmain.h"
#include "dlvmessages.h"
#include "dlvversion.h"
#include "dlvweb.h"

#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QIcon>
#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace dlv {

TAppWindows::TAppWindows()
{
    formMain = std::make_unique<TformMain>();
    formDownload = std::make_unique<TformDownload>(formMain.get());
    formMain->SetDownloadForm(formDownload.get());
    thWeb = std::make_unique<TThreadWeb>(Cfg->User(), Cfg->Pwd(), Cfg->WebServer());
    formAbout = new TformAbout(thWeb.get(), QString(), formMain.get());
    formMain->SetAboutForm(formAbout);
    formHelp = new TformHelp(Cfg->ProgDir(), formMain.get());
    formMain->SetHelpForm(formHelp);
    formDataFolders = new TformDataFolders(formHelp, formMain.get());
    formMain->SetDataFoldersForm(formDataFolders);
    formExport = new TformExport(
        *formMain, [] { return Cfg ? Cfg->BaseDir() : QString(); }, formMain.get());
    formExport->SetHelpForm(formHelp);
    formMain->SetExportForm(formExport);
}

// The main window goes before the download window: it cancels the download
// the download window follows and waits for it.
TAppWindows::~TAppWindows()
{
    thWeb.reset();
    formMain.reset();
}

void InitApplication(QApplication &app)
{
    // No display name of its own: the window system would add it to every
    // caption that does not end with it ("Dalvane Help - Dalvane").
    app.setApplicationName(QStringLiteral("Dalvane"));
    app.setOrganizationName(QStringLiteral("Quorvex"));
    app.setApplicationVersion(ProgramVersion());
    // The name of the installed menu entry, which the desktop uses to match
    // the window with its entry and icon.
    app.setDesktopFileName(QStringLiteral("dalvane"));
    QIcon icon;
    for (const int n : { 16, 24, 32, 48, 64, 128, 256 })
        icon.addFile(QStringLiteral(":/icons/dalvane-%1.png").arg(n), QSize(n, n));
    app.setWindowIcon(icon);
    InstallGuiErrorReporter();
    // The windows are designed for Tahoma 8 pt. Where it is missing, prefer a
    // face of similar width so the fixed column widths still hold their texts.
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
        { QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
            QStringLiteral("DejaVu Sans") });
}

namespace {
bool g_bQuitRequested = false;

// Ends the program as File > Exit does, whatever it is doing. Open dialogs and
// message boxes are closed first, innermost first, so the code that opened
// them goes on and no box waits for an answer any more (an export is asked to
// stop after the day it writes, and its dialog closes when it has); then the
// main window closes (once its background work has stopped) and every event
// loop ends. The windows are destroyed
// after the main loop, as after Exit: the notes are saved and the meter
// thread and background jobs are cancelled and waited for.
void QuitAsExit()
{
    g_bQuitRequested = true;
    SetClosing(true);
    QWidget *pLast = nullptr;
    while (QWidget *p = QApplication::activeModalWidget()) {
        // One that stays open ends by itself (an export finishing its day).
        if (p == pLast)
            break;
        pLast = p;
        if (auto *pDialog = qobject_cast<QDialog *>(p))
            pDialog->reject();
        p->close();
    }
    for (QWidget *p : QApplication::topLevelWidgets()) {
        auto *pMain = qobject_cast<TformMain *>(p);
        if (!pMain || !pMain->isVisible())
            continue;
        pMain->close();
        if (pMain->Stopping()) {
            // It waits for its background work to stop, drawing meanwhile;
            // the program ends when it has closed.
            QObject::connect(pMain, &TformMain::Closed, pMain, [] { QCoreApplication::exit(0); });
            return;
        }
    }
    QCoreApplication::exit(0);
}

#ifdef Q_OS_UNIX
int g_aSignalFds[2] = { -1, -1 };
QSocketNotifier *g_pSignalNotifier = nullptr;

void OnQuitSignal(int)
{
    const int nSavedErrno = errno;
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_aSignalFds[0], &c, 1);
    errno = nSavedErrno;
}

// SIGTERM, SIGINT and SIGHUP (logout, Ctrl+C in a terminal, the terminal
// closed) end the program as the Exit command does, in every state. The
// handler only writes a byte; the main thread reads it in its event loop,
// whichever loop runs (a message box's too).
void InstallQuitSignals(QApplication &app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_aSignalFds) != 0)
        return;
    ::fcntl(g_aSignalFds[0], F_SETFL, ::fcntl(g_aSignalFds[0], F_GETFL) | O_NONBLOCK);
    g_pSignalNotifier = new QSocketNotifier(g_aSignalFds[1], QSocketNotifier::Read, &app);
    QObject::connect(g_pSignalNotifier, &QSocketNotifier::activated, &app, [] {
        char ac[16];
        [[maybe_unused]] const auto n = ::read(g_aSignalFds[1], ac, sizeof ac);
        QuitAsExit();
    });
    struct sigaction sa = {};
    sa.sa_handler = OnQuitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (const int nSignal : { SIGTERM, SIGINT, SIGHUP })
        sigaction(nSignal, &sa, nullptr);
}
#endif
} // namespace

int RunDalvane(QApplication &app)
{
    InitApplication(app);
#ifdef Q_OS_UNIX
    InstallQuitSignals(app);
#endif
    TAppWindows windows;
    // A signal while the windows were made (a start-up message box open):
    // the program ends without showing the main window.
    int nRc = 0;
    if (!g_bQuitRequested) {
        windows.formMain->show();
        nRc = app.exec();
    }
#ifdef Q_OS_UNIX
    // The windows are taken down next; a further signal changes nothing.
    if (g_pSignalNotifier)
        g_pSignalNotifier->setEnabled(false);
#endif
    // Shutting down saves the settings; nothing may wait for the user now.
    SetClosing(true);
    return nRc;
}

} // namespace dlv
