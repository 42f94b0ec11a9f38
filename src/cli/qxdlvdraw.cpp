// dalvane-draw: the commands of dalvane-cli that draw (print, export with its
// chart images), run by dalvane-cli with the same arguments. It takes the GUI
// libraries but never a display: unless a platform is chosen, it draws
// offscreen.
#include "dlvcli.h"

#include <QApplication>

namespace dlv::cli {
std::unique_ptr<IExportCharts> MakeExportCharts(); // dlvcli_draw.cpp
}

namespace {

QtMessageHandler g_fnPreviousHandler = nullptr;

// Qt's note that the session has no runtime folder (a cron job, a shell over
// ssh) is about a folder the drawing never uses: it stays off the error
// stream, which says only what the command itself has to say. Every other
// message goes on as before.
void DrawMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &sMsg)
{
    if (sMsg.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))
        || sMsg.startsWith(QLatin1String("QStandardPaths: runtime directory")))
        return;
    if (g_fnPreviousHandler)
        g_fnPreviousHandler(type, context, sMsg);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    g_fnPreviousHandler = qInstallMessageHandler(DrawMessageHandler);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("dalvane-cli"));
    dlv::cli::SetPrintCommand(&dlv::cli::CmdPrint);
    dlv::cli::SetExportCharts(&dlv::cli::MakeExportCharts);
    return dlv::cli::RunProgram();
}
