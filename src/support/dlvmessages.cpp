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

void ShowError(const QString &sMessage, QWidget *pParent)
{
    if (g_bClosing) {
        qWarning().noquote() << "Dalvane:" << sMessage;
        return;
    }
    const TNormalCursor cursor;
    if (MessageHook()) {
        MessageHook()(sMessage);
        return;
    }
    if (!pParent)
        pParent = QApplication::activeWindow();
    QMessageBox::critical(pParent, QStringLiteral("Dalvane"), sMessage, QMessageBox::Ok);
}

void ShowInfo(const QString &sMessage, QWidget *pParent)
{
    if (g_bClosing) {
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
    QMessageBox::information(pParent, QStringLiteral("Information"), sMessage, QMessageBox::Ok);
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
