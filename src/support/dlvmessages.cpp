#include "dlvmessages.h"

#include "dlvcfg.h"

#include <QApplication>
#include <QDebug>
#include <QMessageBox>

namespace dlv {

namespace {
TMessageHook &MessageHook()
{
    static TMessageHook fn;
    return fn;
}

bool g_bClosing = false;

// The normal cursor over a message box even while a TWaitCursor lives; the
// hourglass comes back when the box has gone.
class TNormalCursor
{
public:
    TNormalCursor()
        : m_bOverride(QApplication::overrideCursor() != nullptr)
    {
        if (m_bOverride)
            QApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~TNormalCursor()
    {
        if (m_bOverride)
            QApplication::restoreOverrideCursor();
    }
    TNormalCursor(const TNormalCursor &) = delete;
    TNormalCursor &operator=(const TNormalCursor &) = delete;

private:
    bool m_bOverride;
};
} // namespace

void SetMessageHook(TMessageHook fn)
{
    MessageHook() = std::move(fn);
}

void SetClosing(bool bClosing)
{
    g_bClosing = bClosing;
}

namespace {

// A message box over pParent (or the active window), with the normal cursor
// while it is up; a line on the log instead while the program closes, and
// the test hook instead of the box when one is set.
void ShowMessage(
    const QString &sMessage, QWidget *pParent, QMessageBox::Icon icon, const QString &sTitle)
{
    if (g_bClosing) {
        if (icon == QMessageBox::Critical)
            qWarning().noquote() << "Dalvane:" << sMessage;
        else
            qInfo().noquote() << "Dalvane:" << sMessage;
        return;
    }
    const TNormalCursor cursor;
    if (MessageHook()) {
        MessageHook()(sMessage);
        return;
    }
    if (!pParent)
        pParent = QApplication::activeWindow();
    QMessageBox box(icon, sTitle, sMessage, QMessageBox::Ok, pParent);
    box.exec();
}

} // namespace

void ShowError(const QString &sMessage, QWidget *pParent)
{
    ShowMessage(sMessage, pParent, QMessageBox::Critical, QStringLiteral("Error"));
}

void ShowInfo(const QString &sMessage, QWidget *pParent)
{
    ShowMessage(sMessage, pParent, QMessageBox::Information, QStringLiteral("Information"));
}

TWaitCursor::TWaitCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

TWaitCursor::~TWaitCursor()
{
    QApplication::restoreOverrideCursor();
}

void InstallGuiErrorReporter()
{
    TCfg::SetErrorReporter([](const QString &s) { ShowError(s); });
}

} // namespace dlv
