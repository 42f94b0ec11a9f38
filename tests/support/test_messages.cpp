// The error message box: the normal cursor over it during a long operation,
// and no box at all once the program is closing.
#include "dlvmessages.h"
#include "dlvtestmessages.h"

#include <QApplication>
#include <QCursor>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

using namespace dlv;

TEST(ErrorMessage, NormalCursorOverTheBoxAndTheHourglassAfterwards)
{
    std::optional<Qt::CursorShape> shape;
    SetMessageHook([&](const QString &) {
        shape = QApplication::overrideCursor() ? QApplication::overrideCursor()->shape()
                                               : Qt::ArrowCursor;
    });
    {
        TWaitCursor wait;
        ShowError(QStringLiteral("x"));
        ASSERT_TRUE(shape.has_value());
        EXPECT_NE(*shape, Qt::WaitCursor);
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    test::FailOnMessages();
}

TEST(ErrorMessage, ClosingProgramWritesInsteadOfWaiting)
{
    int nShown = 0;
    SetMessageHook([&](const QString &) { ++nShown; });
    static QStringList slLogged;
    slLogged.clear();
    const QtMessageHandler prev = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &s) { slLogged << s; });
    SetClosing(true);
    ShowError(QStringLiteral("Failed to save settings: /x"));
    SetClosing(false);
    qInstallMessageHandler(prev);
    EXPECT_EQ(nShown, 0);
    ASSERT_EQ(slLogged.size(), 1);
    EXPECT_TRUE(slLogged[0].contains("Failed to save settings: /x"));
    test::FailOnMessages();
}

TEST(ErrorMessage, TheBoxIsTitledError)
{
    SetMessageHook({}); // the real box
    QString sTitle;
    QTimer::singleShot(0, [&] {
        if (auto *pBox = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            sTitle = pBox->windowTitle();
            pBox->accept();
        }
    });
    ShowError(QStringLiteral("Failed to create folder: /x"));
    EXPECT_EQ(sTitle, QStringLiteral("Error"));
    test::FailOnMessages();
}
