#pragma once

#include <QString>
#include <Qt>
#include <functional>

class QWidget;

namespace dlv {

// The frame of the program's dialogs: a title and a close button, never a
// minimise or maximise button.
inline constexpr Qt::WindowFlags kDialogFrame = Qt::CustomizeWindowHint | Qt::WindowTitleHint
    | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// Error message box (title "Error") with an OK button, the program's one way of telling the
// user about a failure. The hourglass of a long operation gives way to the
// normal cursor while the box is up. Main thread only.
void ShowError(const QString &sMessage, QWidget *pParent = nullptr);
// Information message box (title "Information", information icon, OK button),
// for a notice that is no failure. Tests' message hook sees it as ShowError's.
void ShowInfo(const QString &sMessage, QWidget *pParent = nullptr);

// Once the program is closing (its event loop has ended, for instance on
// SIGTERM), a message box would hold the exit up with nobody to answer it:
// from then on ShowError writes the message to the error output instead.
void SetClosing(bool bClosing);

// Routes the settings store's failures to ShowError.
void InstallGuiErrorReporter();

// Tests replace the message box by a hook that records the text (and fails the
// test when the message was not expected). Empty hook: real message boxes.
using TMessageHook = std::function<void(const QString &)>;
void SetMessageHook(TMessageHook fn);

// Shows the hourglass over the whole application while it lives (a day being
// read, a chart being rebuilt) and puts the previous cursor back when it goes.
// Main thread only.
class TWaitCursor
{
public:
    TWaitCursor();
    ~TWaitCursor();
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;
};

} // namespace dlv
