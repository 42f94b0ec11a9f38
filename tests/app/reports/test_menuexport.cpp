// File > Export on the real main window: no dialog without recorded days,
// and a run through the dialog that leaves the window on the day it showed,
// read again, with the export folder kept in the settings.
#include "../events/dlvevtwindow.h"
#include "dlvdayview.h"
#include "dlvexport.h"
#include "dlvmainprobe.h"
#include "dlvtestmessages.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

using namespace dlv;
using namespace dlv::test;

TEST(MenuExport, WithoutRecordedDaysTellsSoAndOpensNoDialog)
{
    TEvtWindow w(std::vector<std::pair<QString, TRunFiles>> {}); // no day at all
    auto *pForm = new TformExport(
        *w.form, [] { return Cfg->BaseDir(); }, w.form.get());
    w.form->SetExportForm(pForm);
    TExpectMessages messages;
    Probe(w.form).menuExport->trigger();
    EXPECT_EQ(messages.slMessages, QStringList({ "No measurements available to export" }));
    EXPECT_FALSE(pForm->isVisible());
}

TEST(MenuExport, RunFromTheMenuLeavesTheWindowOnItsDay)
{
    TEvtWindow w({ { QStringLiteral("20160315"), StandardRun() },
        { QStringLiteral("20160316"), StandardRun() } });
    auto *pForm = new TformExport(
        *w.form, [] { return Cfg->BaseDir(); }, w.form.get());
    w.form->SetExportForm(pForm);
    ASSERT_TRUE(w.Load(1));
    QTemporaryDir out;
    bool bRan = false;
    QTimer::singleShot(0, pForm, [&] {
        EXPECT_TRUE(pForm->isVisible());
        EXPECT_EQ(pForm->dtpickFrom->date(), QDate(2016, 3, 16));
        EXPECT_EQ(pForm->dtpickTo->date(), QDate(2016, 3, 16));
        pForm->dtpickFrom->setDate(QDate(2016, 3, 15));
        pForm->editDir->setText(out.path());
        pForm->btnExport->click();
        bRan = true;
        EXPECT_TRUE(w.form->isVisible());
        EXPECT_EQ(pForm->listStat->item(pForm->listStat->count() - 1)->text(), "Finished");
        pForm->btnCancel->click(); // "Close"
    });
    Probe(w.form).menuExport->trigger();
    ASSERT_TRUE(bRan);
    EXPECT_FALSE(pForm->isVisible());
    EXPECT_EQ(w.form->SelectedDayRow(), 1);
    EXPECT_EQ(w.form->DayView().Day().Date(), "20160316");
    EXPECT_EQ(Cfg->ExportDir(), QDir::toNativeSeparators(out.path()));
    for (const char *p : { "2016-03-15/report.html", "2016-03-16/report.html",
             "2016-03-16/events.csv", "2016-03-16/charts/th.bmp", "Noise Reports.html" })
        EXPECT_TRUE(QFileInfo::exists(out.path() + '/' + p)) << p;
}
