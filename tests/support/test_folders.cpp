#include "dlvcfg.h"
#include "dlvfolders.h"
#include "dlvhelp.h"
#include "dlvtesthome.h"
#include "dlvtestmessages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <memory>

using dlv::TCfg;
using dlv::TformDataFolders;
using dlv::test::TExpectMessages;
using dlv::test::TTempHome;
using dlv::test::WriteFile;

namespace {

const QString kSep = QDir::separator();

// The dialog over a private application folder holding the data folders
// "data" (in use) and "Site A", a hidden folder, a dot folder, a plain file
// and a link to a folder.
class DataFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cfg = std::make_unique<TCfg>();
        ASSERT_TRUE(cfg->Load());
        dlv::Cfg = cfg.get();
        sDLVDir = cfg->DLVDir();
    }
    void TearDown() override { dlv::Cfg = nullptr; }

    void MakeTree()
    {
        for (const char *psz : { "data", "Site A", ".hidden", ".git/objects" })
            ASSERT_TRUE(QDir().mkpath(sDLVDir + psz));
        ASSERT_TRUE(WriteFile(sDLVDir + "notes.txt", "x"));
        ASSERT_TRUE(QFile::link(sDLVDir + "Site A", sDLVDir + "Linked"));
    }

    void Show()
    {
        form = std::make_unique<TformDataFolders>();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    QListWidget *List() const { return form->findChild<QListWidget *>("listboxDirs"); }
    QStringList Items() const
    {
        QStringList sl;
        for (int i = 0; i < List()->count(); ++i)
            sl << List()->item(i)->text();
        return sl;
    }
    void CreateNew(const QString &sAnswer)
    {
        form->SetInputBox([sAnswer] { return sAnswer; });
        form->findChild<QPushButton *>("btnNew")->click();
    }

    TTempHome home;
    std::unique_ptr<TCfg> cfg;
    QString sDLVDir;
    std::unique_ptr<TformDataFolders> form;
};

TEST_F(DataFolders, ListsPlainFoldersAndSelectsTheOneInUse)
{
    MakeTree();
    Show();
    EXPECT_EQ(Items(), QStringList({ "data", "Site A" }));
    EXPECT_EQ(form->SelectedDir(), "data");
}

TEST_F(DataFolders, NothingSelectedWhenTheDataFolderLiesElsewhereOrIsMissing)
{
    MakeTree();
    cfg->SetBaseDir(home.Path() + kSep + "elsewhere" + kSep);
    Show();
    EXPECT_EQ(Items(), QStringList({ "data", "Site A" }));
    EXPECT_EQ(form->SelectedDir(), "");

    // A fresh installation: not even the application folder exists yet.
    QDir(sDLVDir).removeRecursively();
    form->ListFolders();
    EXPECT_TRUE(Items().isEmpty());
    EXPECT_EQ(form->SelectedDir(), "");
}

TEST_F(DataFolders, CreateNew)
{
    struct Case
    {
        const char *pszName;
        QStringList slItems; // listed afterwards
        const char *pszSelected;
        const char *pszMessage; // nullptr: none
    };
    const QStringList slTree = { "data", "Site A" };
    const Case aCases[] = {
        // Cancelled or empty: nothing changes, the folder in use stays selected.
        { "", slTree, "data", nullptr },
        { "Site B", { "data", "Site A", "Site B" }, "Site B", nullptr },
        // An existing name is selected without a message, letter case ignored.
        { "Site A", slTree, "Site A", nullptr },
        // Nested folders: only the first level is listed; the typed name is
        // in no item, so the selection is the refilled list's.
        { "Project/North", { "data", "Project", "Site A" }, "data", nullptr },
        // A plain file of that name: the folder cannot be created.
        { "notes.txt", slTree, "data", "Failed to create folder: notes.txt" },
        // Names leading out of the application folder are refused.
        { "../outside", slTree, "data", "Failed to create folder: ../outside" },
        { "Site A/../../outside", slTree, "data", "Failed to create folder: Site A/../../outside" },
    };
    for (const Case &c : aCases) {
        SCOPED_TRACE(c.pszName);
        QDir(sDLVDir).removeRecursively();
        MakeTree();
        Show();
        TExpectMessages messages;
        CreateNew(QString::fromUtf8(c.pszName));
        EXPECT_EQ(Items(), c.slItems);
        EXPECT_EQ(form->SelectedDir(), c.pszSelected);
        if (c.pszMessage)
            EXPECT_EQ(messages.slMessages, QStringList({ c.pszMessage }));
        else
            EXPECT_TRUE(messages.slMessages.isEmpty())
                << messages.slMessages.join('|').toStdString();
        EXPECT_FALSE(QFileInfo::exists(home.Documents() + "Quorvex" + kSep + "outside"));
        EXPECT_FALSE(QFileInfo::exists(home.Documents() + "outside"));
    }
}

TEST_F(DataFolders, CreateNewMakesTheFolderButDoesNotChooseIt)
{
    Show(); // no application folder yet
    CreateNew("Site B");
    EXPECT_EQ(Items(), QStringList({ "Site B" }));
    EXPECT_TRUE(QFileInfo(sDLVDir + "Site B").isDir());
    EXPECT_EQ(form->SelectedDir(), "Site B");
    EXPECT_EQ(cfg->BaseDir(), sDLVDir + "data" + kSep);

    CreateNew("Project/North");
    EXPECT_TRUE(QFileInfo(sDLVDir + "Project/North").isDir());
    // The typed name is in no item; the refilled list selects only the
    // folder in use, which does not exist here.
    EXPECT_EQ(form->SelectedDir(), "");
}

TEST_F(DataFolders, DoubleClickConfirmsWithTheSelectionAnywhereInTheList)
{
    MakeTree();
    {
        Show();
        // On an item: that item is chosen.
        const QRect rc = List()->visualItemRect(List()->item(1));
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, rc.center());
        QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, rc.center());
        EXPECT_EQ(form->result(), QDialog::Accepted);
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(form->SelectedDir(), "Site A");
    }
    {
        Show();
        // Below the last item: the dialog closes with OK and the selection kept.
        const QPoint pt(20, List()->viewport()->height() - 5);
        ASSERT_EQ(List()->itemAt(pt), nullptr);
        QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, pt);
        EXPECT_EQ(form->result(), QDialog::Accepted);
        EXPECT_EQ(form->SelectedDir(), "data");
    }
    {
        Show();
        // As the mouse really sends it (a click, then the double click): the
        // first click on the empty area must not clear the selection either.
        const QRect rc = List()->visualItemRect(List()->item(1));
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, rc.center());
        ASSERT_EQ(form->SelectedDir(), "Site A");
        const QPoint pt(20, List()->viewport()->height() - 5);
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, pt);
        EXPECT_EQ(form->SelectedDir(), "Site A");
        QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, pt);
        EXPECT_EQ(form->result(), QDialog::Accepted);
        EXPECT_EQ(form->SelectedDir(), "Site A");
    }
}

TEST_F(DataFolders, HelpOpensTheFileManagementPageAndTheDialogStays)
{
    QTemporaryDir dirProg;
    ASSERT_TRUE(WriteFile(dirProg.path() + "/help/contents.html", "<p>CONTENTS</p>"));
    ASSERT_TRUE(WriteFile(dirProg.path() + "/help/fileman.html", "<p>FILEMAN</p>"));
    dlv::TformHelp help(dirProg.path());
    form = std::make_unique<TformDataFolders>(&help);
    form->show();
    form->findChild<QPushButton *>("btnHelp")->click();
    EXPECT_TRUE(help.isVisible());
    EXPECT_TRUE(form->isVisible());
    auto *pTopic = help.findChild<QTextBrowser *>("browser");
    ASSERT_NE(pTopic, nullptr);
    EXPECT_TRUE(pTopic->source().path().endsWith("/help/fileman.html"));
    EXPECT_TRUE(pTopic->toPlainText().contains("FILEMAN"));
}

} // namespace
