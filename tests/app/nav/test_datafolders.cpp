// File > Data Folders in the real main window: the dialog's answer changes the
// data folder and refills the meter and day lists.
#include "dlvfolders.h"
#include "dlvmainprobe.h"
#include "dlvnavwindow.h"

#include <QTimer>

using namespace dlv;
using namespace dlv::test;

namespace {

const QString kD1 = QStringLiteral("20160301");
const QString kD2 = QStringLiteral("20160315");

// Opens File > Data Folders and answers the modal dialog with fnAnswer.
void RunDataFolders(
    TNavWindow &w, TformDataFolders &dlg, const std::function<void(TformDataFolders &)> &fnAnswer)
{
    bool bAnswered = false;
    QTimer::singleShot(0, &dlg, [&] {
        EXPECT_TRUE(dlg.isVisible());
        fnAnswer(dlg);
        bAnswered = true;
    });
    Probe(w.form).menuDataFolders->trigger();
    EXPECT_TRUE(bAnswered);
    EXPECT_FALSE(dlg.isVisible());
    QCoreApplication::processEvents();
}

void Select(TformDataFolders &dlg, const QString &sName)
{
    auto *pList = dlg.findChild<QListWidget *>("listboxDirs");
    const auto aItems = pList->findItems(sName, Qt::MatchExactly);
    ASSERT_EQ(aItems.size(), 1) << sName.toStdString();
    pList->setCurrentItem(aItems.first());
}

} // namespace

TEST(DataFoldersMenu, CancelOkWithoutChoiceAndOkWithAFolder)
{
    TNavWindow w;
    w.WriteDay(kMeterA, kD1, { TNavRun {} });
    w.Open();
    TformDataFolders dlg(nullptr, w.form.get());
    w.form->SetDataFoldersForm(&dlg);
    const QString sDLVDir = Cfg->DLVDir();
    const QString sOldBase = Cfg->BaseDir();
    ASSERT_FALSE(sOldBase.startsWith(sDLVDir)) << "the test's data folder lies elsewhere";
    // A second data folder with another meter.
    ASSERT_TRUE(QDir().mkpath(sDLVDir + "Site B/" + kMeterB + "/" + kD2));
    ASSERT_EQ(w.Days()->count(), 1);

    // A day written meanwhile appears only when the lists are refilled.
    w.WriteEmptyDay(kMeterA, kD2);

    RunDataFolders(w, dlg, [](TformDataFolders &d) { d.reject(); });
    EXPECT_EQ(Cfg->BaseDir(), sOldBase);
    EXPECT_EQ(w.Days()->count(), 1) << "Cancel changes nothing";

    // OK with no folder selected (the one in use is not under DLVDir): the
    // setting stays and the lists are refilled from it.
    RunDataFolders(w, dlg, [](TformDataFolders &d) {
        EXPECT_EQ(d.SelectedDir(), "");
        d.accept();
    });
    EXPECT_EQ(Cfg->BaseDir(), sOldBase);
    EXPECT_EQ(w.Days()->count(), 2);
    EXPECT_EQ(SettingsStore().value("basedir").toString(), sOldBase);

    RunDataFolders(w, dlg, [](TformDataFolders &d) {
        Select(d, "Site B");
        d.accept();
    });
    const QString sNewBase = sDLVDir + "Site B" + QDir::separator();
    EXPECT_EQ(Cfg->BaseDir(), sNewBase);
    EXPECT_EQ(SettingsStore().value("basedir").toString(), sNewBase) << "stored at once";
    EXPECT_EQ(Probe(w.form).comboMeters->count(), 1);
    EXPECT_EQ(Probe(w.form).comboMeters->currentText(), kMeterB);
    EXPECT_EQ(w.Days()->count(), 1);
    EXPECT_FALSE(w.DayShown());

    // Next time the folder in use is the one selected.
    RunDataFolders(w, dlg, [](TformDataFolders &d) {
        EXPECT_EQ(d.SelectedDir(), "Site B");
        d.reject();
    });
}
