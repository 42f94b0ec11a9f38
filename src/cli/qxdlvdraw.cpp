// dalvane-draw: the commands of dalvane-cli that draw (print, export with its
// chart images), run by dalvane-cli with the same arguments. It takes the GUI
// libraries but never a display: unless a platform is chosen, it draws
// offscreen.
#include "dlvcli.h"

#include <QApplication>

namespace dlv::cli {
std::unique_ptr<IExportCharts> MakeExportCharts(); // dlvcli_draw.cpp
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("dalvane-cli"));
    dlv::cli::SetPrintCommand(&dlv::cli::CmdPrint);
    dlv::cli::SetExportCharts(&dlv::cli::MakeExportCharts);
    return dlv::cli::RunProgram();
}
