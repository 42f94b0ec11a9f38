#include "dlvcli.h"

#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char *argv[])
{
    // print and export draw text and charts, which takes the GUI libraries
    // but never a display: unless a platform is chosen, they draw offscreen.
    const bool bGraphics = argc > 1 && dlv::cli::NeedsGraphics(QString::fromLocal8Bit(argv[1]));
    if (bGraphics && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> pApp;
    if (bGraphics) {
        pApp = std::make_unique<QApplication>(argc, argv);
        dlv::cli::SetPrintCommand(&dlv::cli::CmdPrint);
        dlv::cli::SetExportCommand(&dlv::cli::CmdExport);
    } else {
        pApp = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("dalvane-cli"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int nRc = dlv::cli::Run(QCoreApplication::arguments().mid(1), out, err);
    out.flush();
    err.flush();
    return nRc;
}
