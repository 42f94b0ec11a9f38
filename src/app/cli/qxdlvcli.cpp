#include "dlvcli.h"

#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char *argv[])
{
    // print draws text and charts, which takes the GUI libraries but never a
    // display: unless a platform is chosen, it draws offscreen.
    const bool bPrint = argc > 1 && std::strcmp(argv[1], "print") == 0;
    if (bPrint && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> pApp;
    if (bPrint) {
        pApp = std::make_unique<QApplication>(argc, argv);
        dlv::cli::SetPrintCommand(&dlv::cli::CmdPrint);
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
