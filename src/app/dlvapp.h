#pragma once

#include <memory>

class QApplication;

namespace dlv {

class TformAbout;
class TformDataFolders;
class TformDownload;
class TformExport;
class TformHelp;
class TformMain;
class TThreadWeb;

// The program's windows, created in their fixed order at start and kept until
// exit. The main window comes first; its creation loads the settings.
struct TAppWindows
{
    TAppWindows();
    ~TAppWindows();
    // Declared before the main window so that it is destroyed after it: the
    // main window stops the download, which the download window follows.
    std::unique_ptr<TformDownload> formDownload;
    std::unique_ptr<TformMain> formMain;
    // Created once the settings are loaded, with its own copy of the server
    // values; stopped first at exit, abandoning a request under way.
    std::unique_ptr<TThreadWeb> thWeb;
    TformAbout *formAbout = nullptr; // owned by the main window
    TformHelp *formHelp = nullptr; // owned by the main window (its Qt parent)
    TformDataFolders *formDataFolders = nullptr; // owned by the main window
    TformExport *formExport = nullptr; // owned by the main window
};

// Sets the application's names and font; call once after QApplication exists.
void InitApplication(QApplication &app);

// Program entry: creates the windows, shows the main window and runs the event
// loop until it closes.
int RunDalvane(QApplication &app);

} // namespace dlv
