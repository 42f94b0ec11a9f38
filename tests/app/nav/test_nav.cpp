// Meter and day navigation and the meter details panel, driven through the
// real main window over a temporary data folder.
#include "dlvcsv.h"
#include "dlvgridevents.h"
#include "dlvmainprobe.h"
#include "dlvmeter.h"
#include "dlvnavwindow.h"
#include "dlvprovenance.h"
#include "dlvutils.h"
#include "dlvverify.h"

#include <QGuiApplication>
#include <QStandardPaths>
#include <QTreeWidget>

using namespace dlv;
using namespace dlv::test;

namespace {

const QString kD1 = QStringLiteral("20160301");
const QString kD2 = QStringLiteral("20160315");
const QString kD3 = QStringLiteral("20160316");

QString Label(const QString &sFolder)
{
    return DayLabel(DirNameToDate(sFolder));
}

// A day with one event at 12:00:00 lasting 10 s.
TNavRun RunWithEvent()
{
    TNavRun run;
    run.aEvents = { { 12, 0, 0, 0, 0, 10, 0 } };
    return run;
}

void ExpectNoHourglass()
{
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the normal cursor must be back";
}

// Print, Export as PDF and Copy act on the day on show: enabled exactly
// while one is shown.
void ExpectDayCommands(TNavWindow &w, bool bEnabled)
{
    EXPECT_EQ(Probe(w.form).menuitemPrint->isEnabled(), bEnabled);
    EXPECT_EQ(Probe(w.form).menuExportPdf->isEnabled(), bEnabled);
    EXPECT_EQ(Probe(w.form).menuCopyToClip->menuAction()->isEnabled(), bEnabled);
    if (!bEnabled)
        EXPECT_FALSE(Probe(w.form).menuCopyEvt->menuAction()->isEnabled());
}

} // namespace

TEST(NavMeters, OneMeterHidesTheListAndItsLabelAndListsItsDays)
{
    TNavWindow w;
    w.WriteDay(kMeterA, kD2, { TNavRun {} });
    w.WriteDay(kMeterA, kD1, { TNavRun {} });
    w.WriteDay(kMeterA, QStringLiteral("20160230"), { TNavRun {} }); // not a calendar date
    w.Open();
    EXPECT_TRUE(Probe(w.form).comboMeters->isHidden());
    EXPECT_TRUE(Probe(w.form).lblTxtMeter->isHidden());
    EXPECT_EQ(Probe(w.form).comboMeters->currentText(), kMeterA)
        << "the single meter is still shown";
    EXPECT_EQ(Cfg->LastMeter(), kMeterA);
    // In folder-name order; the impossible date shows its folder name.
    EXPECT_EQ(w.DayTexts(), QStringList({ QStringLiteral("20160230"), Label(kD1), Label(kD2) }));
    EXPECT_EQ(*Probe(w.form).slMonths, QStringList({ QStringLiteral("20160230"), kD1, kD2 }));
    EXPECT_EQ(w.SelectedDay(), -1);
    EXPECT_FALSE(w.DayShown());

    ASSERT_TRUE(w.Load(0));
    EXPECT_EQ(Probe(w.form).panelPrfHead->text(), QStringLiteral("Time History - 20160230"));
}

TEST(NavMeters, TwoMetersStartOnTheLastMeterOrTheFirst)
{
    const struct
    {
        const char *why;
        QString sLast, sShown;
    } cases[] = {
        { "stored meter", kMeterB, kMeterB },
        { "nothing stored", QString(), kMeterA },
        { "stored meter folder gone", QStringLiteral("5555555"), kMeterA },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        TNavWindow w;
        w.WriteDay(kMeterA, kD1, { TNavRun {} });
        w.WriteDay(kMeterA, kD2, { TNavRun {} });
        w.WriteDay(kMeterB, kD3, { TNavRun {} });
        w.Open(c.sLast);
        EXPECT_FALSE(Probe(w.form).comboMeters->isHidden());
        EXPECT_FALSE(Probe(w.form).lblTxtMeter->isHidden());
        EXPECT_EQ(Probe(w.form).comboMeters->count(), 2);
        EXPECT_EQ(Probe(w.form).comboMeters->currentText(), c.sShown);
        EXPECT_EQ(Cfg->LastMeter(), c.sShown);
        EXPECT_EQ(w.DayTexts(),
            c.sShown == kMeterA ? QStringList({ Label(kD1), Label(kD2) })
                                : QStringList({ Label(kD3) }));
    }
}

TEST(NavMeters, EmptyDataFolder)
{
    TNavWindow w;
    w.Open(kMeterA);
    EXPECT_EQ(Probe(w.form).comboMeters->count(), 0);
    EXPECT_TRUE(Probe(w.form).comboMeters->isHidden());
    EXPECT_TRUE(Probe(w.form).lblTxtMeter->isHidden());
    EXPECT_EQ(Cfg->LastMeter(), QString());
    EXPECT_EQ(w.Days()->count(), 0);
    EXPECT_FALSE(w.Load(0)) << "no day to load";
    EXPECT_FALSE(w.DayShown());
}

TEST(NavMeters, PickingAnotherMeterHidesTheDayUntilOneIsChosen)
{
    TNavWindow w;
    w.WriteDay(kMeterA, kD1, { RunWithEvent() });
    w.WriteDay(kMeterA, kD2, { TNavRun {} });
    w.WriteDay(kMeterB, kD3, { TNavRun {} });
    w.Open(kMeterA);
    w.ClickDay(1);
    ASSERT_TRUE(w.DayShown());

    // Picking the meter that is already shown changes nothing.
    emit Probe(w.form).comboMeters->activated(Probe(w.form).comboMeters->currentIndex());
    EXPECT_TRUE(w.DayShown());
    EXPECT_EQ(w.SelectedDay(), 1);

    Probe(w.form).comboMeters->setFocus();
    QTest::keyClick(Probe(w.form).comboMeters, Qt::Key_Down);
    QCoreApplication::processEvents();
    EXPECT_EQ(Probe(w.form).comboMeters->currentText(), kMeterB);
    EXPECT_EQ(Cfg->LastMeter(), kMeterB);
    EXPECT_EQ(w.DayTexts(), QStringList({ Label(kD3) }));
    EXPECT_EQ(w.SelectedDay(), -1);
    EXPECT_FALSE(w.DayShown());
    // The measurement keeps the day that was loaded, but nothing acts on it
    // while the other meter's list shows no day.
    EXPECT_EQ(w.Fs().Meter(), kMeterA);
    EXPECT_EQ(w.Fs().Date(), kD2);
    ExpectDayCommands(w, false);

    w.ClickDay(0);
    EXPECT_TRUE(w.DayShown());
    ExpectDayCommands(w, true);
    EXPECT_EQ(w.Fs().Meter(), kMeterB);
    EXPECT_EQ(w.Fs().Date(), kD3);
}

TEST(NavDays, MouseAndKeyboardSelectionLoadTheDay)
{
    TNavWindow w;
    for (const QString &s : { kD1, kD2, kD3 })
        w.WriteDay(kMeterA, s, { TNavRun {} });
    w.Open();
    EXPECT_FALSE(Probe(w.form).menuitemPrint->isEnabled());

    w.ClickDay(1);
    EXPECT_TRUE(w.DayShown());
    EXPECT_FALSE(Probe(w.form).panelPrf->isHidden());
    EXPECT_EQ(w.SelectedDay(), 1);
    EXPECT_EQ(w.Fs().Date(), kD2);
    EXPECT_EQ(Probe(w.form).panelPrfHead->text(), QStringLiteral("Time History - ") + Label(kD2));
    EXPECT_TRUE(Probe(w.form).menuitemPrint->isEnabled());
    ExpectNoHourglass();

    QTest::keyClick(w.Days(), Qt::Key_Down);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.SelectedDay(), 2);
    EXPECT_EQ(w.Fs().Date(), kD3);
    QTest::keyClick(w.Days(), Qt::Key_Home);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.Fs().Date(), kD1);
    EXPECT_EQ(Probe(w.form).panelPrfHead->text(), QStringLiteral("Time History - ") + Label(kD1));
}

TEST(NavDays, ClickOnTheSelectedDayReadsItAgainFromDisk)
{
    TNavWindow w;
    w.WriteDay(kMeterA, kD1, { TNavRun {} });
    w.Open();
    w.ClickDay(0);
    ASSERT_EQ(w.Fs().EventCount(), 0);
    w.WriteDay(kMeterA, kD1, { RunWithEvent() });
    w.ClickDay(0);
    EXPECT_EQ(w.Fs().EventCount(), 1);
}

TEST(NavDays, DayWithoutTimeHistoryHidesTheChartArea)
{
    TNavWindow w;
    TNavRun run = RunWithEvent();
    run.bProfile = false;
    w.WriteDay(kMeterA, kD1, { run });
    w.Open();
    ASSERT_TRUE(w.Load(0));
    EXPECT_TRUE(w.DayShown());
    EXPECT_TRUE(Probe(w.form).panelPrf->isHidden());
}

TEST(NavDays, FailedHeaderLoadShowsWhyAndNothingOfAnotherDay)
{
    TNavWindow w;
    w.WriteDay(kMeterA, kD1, { RunWithEvent() });
    w.WriteEmptyDay(kMeterA, kD2); // no run header
    w.WriteDay(kMeterA, kD3, { TNavRun {} });
    QFile::resize(w.Day(kMeterA, kD3) + "R001.BIN", 100); // cut short
    w.Open();
    const struct
    {
        int nIndex;
        QString sWhy;
    } cases[] = {
        { 1, QStringLiteral("holds no run header") },
        { 2, QStringLiteral("R001.BIN") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.nIndex);
        // Nothing shown yet, or a good day shown: either way the failed day
        // shows nothing of another day, only which day failed and why.
        for (bool bDayBefore : { false, true }) {
            if (bDayBefore) {
                w.ClickDay(0);
                ASSERT_TRUE(w.DayShown());
            }
            if (bDayBefore)
                ExpectDayCommands(w, true);
            w.ClickDay(c.nIndex);
            EXPECT_FALSE(w.DayShown());
            ExpectDayCommands(w, false);
            EXPECT_EQ(w.SelectedDay(), c.nIndex);
            EXPECT_EQ(w.form->DayView().SelectedEvent(), -1);
            ExpectNoHourglass();
            EXPECT_TRUE(Probe(w.form).lblDayHint->isVisible());
            const QString sHint = Probe(w.form).lblDayHint->text();
            EXPECT_TRUE(sHint.contains(Label(w.form->DayNames().at(c.nIndex))))
                << sHint.toStdString();
            EXPECT_TRUE(sHint.contains(c.sWhy)) << sHint.toStdString();
        }
    }
    // The measurement stays on the day it held, so an edit can only ever be
    // saved with that day, never into the other day's folder.
    EXPECT_EQ(w.Fs().Date(), kD1);
    EXPECT_EQ(w.Fs().EventCount(), 1);
    EXPECT_FALSE(w.Fs().BinFiles().empty());
    w.Fs().aevt[0].sNotes = QStringLiteral("kept with its day");
    ASSERT_TRUE(w.Fs().SaveEvtNotes());
    EXPECT_TRUE(QFileInfo::exists(w.Day(kMeterA, kD1) + "evtx.csv"));
    EXPECT_FALSE(QFileInfo::exists(w.Day(kMeterA, kD2) + "evtx.csv"));
    // The next good day shows as usual.
    w.ClickDay(0);
    EXPECT_TRUE(w.DayShown());
    EXPECT_FALSE(Probe(w.form).lblDayHint->isVisible());
}

TEST(NavDays, TheEmptyWindowSaysWhatToDo)
{
    {
        // No recordings at all: where they come from.
        TNavWindow w;
        w.Open();
        EXPECT_TRUE(Probe(w.form).lblDayHint->isVisible());
        const QString sHint = Probe(w.form).lblDayHint->text();
        EXPECT_TRUE(sHint.contains("Plug in the sound level meter")) << sHint.toStdString();
        EXPECT_TRUE(sHint.contains(QStringLiteral("File \u25B8 Data Folders")))
            << sHint.toStdString();
    }
    {
        // Recordings listed, no day chosen yet (at start, after a refill).
        TNavWindow w;
        w.WriteDay(kMeterA, kD1, { TNavRun {} });
        w.Open();
        EXPECT_TRUE(Probe(w.form).lblDayHint->isVisible());
        EXPECT_EQ(Probe(w.form).lblDayHint->text(), "Choose a day from the list on the left.");
        w.ClickDay(0);
        EXPECT_FALSE(Probe(w.form).lblDayHint->isVisible());
        w.form->ShowFolders();
        EXPECT_TRUE(Probe(w.form).lblDayHint->isVisible());
        EXPECT_EQ(Probe(w.form).lblDayHint->text(), "Choose a day from the list on the left.");
    }
}

TEST(NavDays, ErrorInALoadingStepIsShownAndNoStaleDayStaysOnScreen)
{
    const struct
    {
        const char *why;
        std::function<void(TNavWindow &)> fnSpoil;
    } cases[] = {
        { "event time stamp not BCD",
            [](TNavWindow &w) {
                QByteArray ab = EvtFileBytes(0, { { 12, 0, 0, 0, 0, 5, 0 } });
                ab[32] = char(0x1A); // hour of the first record
                ASSERT_TRUE(WriteFile(w.Day(kMeterA, kD2) + "R001.EVT", ab));
            } },
        { "calibration date not a date",
            [](TNavWindow &w) {
                TBinFile bin = MakeRunHeader(
                    1, kMeterA, QStringLiteral("632A"), QDateTime(QDate(2016, 3, 15), QTime(8, 0)));
                SetCalibration(bin, false, QDateTime(QDate(2016, 3, 15), QTime(7, 0)));
                bin.abyPreCalDate[1] = 0x13; // month 13
                ASSERT_TRUE(WriteBinFile(w.Day(kMeterA, kD2) + "R001.BIN", bin));
            } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        TNavWindow w;
        w.WriteDay(kMeterA, kD1, { RunWithEvent() });
        w.WriteDay(kMeterA, kD2, { TNavRun {} });
        c.fnSpoil(w);
        w.Open();
        w.ClickDay(0);
        ASSERT_TRUE(w.DayShown());
        TExpectMessages msgs;
        w.ClickDay(1);
        ASSERT_EQ(msgs.slMessages.size(), 1);
        EXPECT_FALSE(msgs.slMessages.first().isEmpty());
        EXPECT_FALSE(w.DayShown());
        ExpectDayCommands(w, false);
        EXPECT_EQ(w.SelectedDay(), -1);
        ExpectNoHourglass();
        EXPECT_FALSE(w.Load(1));
        EXPECT_EQ(msgs.slMessages.size(), 2);
        // The next good day shows as usual.
        EXPECT_TRUE(w.Load(0));
        EXPECT_TRUE(w.DayShown());
    }
}

TEST(NavDays, ReloadOfTheLoadedDayReturnsToItsFirstState)
{
    TNavWindow w;
    TNavRun run = RunWithEvent();
    run.aEvents.push_back({ 13, 0, 0, 0, 0, 20, 0 });
    w.WriteDay(kMeterA, kD1, { run });
    w.Open();
    ASSERT_TRUE(w.Load(0));
    const QCPRange rgTime = w.TimeRange();
    const QCPRange rgLevel = w.LevelRange();
    w.DragChart(140, 170);
    ASSERT_TRUE(w.ZoomOutShown());
    Probe(w.form).gridEvents->MoveTo(0, 2);
    QCoreApplication::processEvents();
    ASSERT_EQ(w.form->DayView().SelectedEvent(), 1);

    ASSERT_TRUE(w.Load(0));
    EXPECT_FALSE(w.ZoomOutShown());
    EXPECT_FALSE(w.Chart()->IsZoomed());
    EXPECT_EQ(w.TimeRange(), rgTime);
    EXPECT_EQ(w.LevelRange(), rgLevel);
    EXPECT_EQ(Probe(w.form).gridEvents->Row(), 1);
}

TEST(NavDays, RefilledListKeepsTheLoadedDayAndItsHeading)
{
    TNavWindow w;
    w.WriteDay(kMeterA, kD1, { TNavRun {} });
    w.WriteDay(kMeterA, kD2, { TNavRun {} });
    w.Open();
    ASSERT_TRUE(w.Load(1));
    w.form->ShowFolders();
    EXPECT_FALSE(w.DayShown());
    EXPECT_EQ(w.SelectedDay(), -1);
    EXPECT_EQ(w.Fs().Date(), kD2);
    EXPECT_TRUE(Probe(w.form).menuTHRate->menuAction()->isEnabled());
    // No row names a day now: the heading names the loaded day.
    Probe(w.form).menuTH15m->trigger();
    EXPECT_EQ(Probe(w.form).panelPrfHead->text(), QStringLiteral("Time History - ") + Label(kD2));
}

// Days that another program writes into the data folder while the window is
// open (dalvane-cli download) are listed without reopening Data Folders; the
// day on show and the meter shown stay as they are.
TEST(NavDays, DaysAnotherProgramAddsAreListedAtOnce)
{
    TNavWindow w;
    w.Open();
    ASSERT_EQ(w.Days()->count(), 0);
    // The first day of the first meter, into an empty data folder.
    w.WriteDay(kMeterA, kD1, { TNavRun {} });
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Days()->count() == 1; }, 5000));
    EXPECT_EQ(Probe(w.form).comboMeters->currentText(), kMeterA);
    w.ClickDay(0);
    ASSERT_TRUE(w.DayShown());

    // A second day of the meter shown.
    w.WriteDay(kMeterA, kD2, { TNavRun {} });
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Days()->count() == 2; }, 5000));
    EXPECT_EQ(w.DayTexts(), QStringList({ Label(kD1), Label(kD2) }));
    EXPECT_TRUE(w.DayShown());
    EXPECT_EQ(w.SelectedDay(), 0);
    EXPECT_EQ(w.Fs().Date(), kD1);

    // Another meter: listed for choosing, the one shown stays.
    w.WriteDay(kMeterB, kD1, { TNavRun {} });
    ASSERT_TRUE(QTest::qWaitFor([&] { return Probe(w.form).comboMeters->count() == 2; }, 5000));
    EXPECT_EQ(Probe(w.form).comboMeters->currentText(), kMeterA);
    EXPECT_FALSE(Probe(w.form).comboMeters->isHidden());
    EXPECT_TRUE(w.DayShown());

    // A day taken away (not the one on show) leaves the list.
    QDir(w.Day(kMeterA, kD2)).removeRecursively();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Days()->count() == 1; }, 5000));
    EXPECT_TRUE(w.DayShown());
    EXPECT_EQ(w.SelectedDay(), 0);
}

TEST(MeterDetails, LinesOfTheLoadedDay)
{
    TNavWindow w;
    const QDateTime dtCal1(QDate(2016, 3, 1), QTime(7, 55, 0));
    const QDateTime dtCal2(QDate(2016, 3, 1), QTime(12, 30, 5));
    TNavRun run1, run2;
    run1.aPreCal = { dtCal1 };
    run2.nRun = 2;
    run2.tStart = QTime(12, 30, 0);
    run2.nFrom = 12 * 3600 + 1800;
    run2.aPreCal = { dtCal2 };
    TNavRun run3 = run2; // the same check recorded twice is listed once
    run3.nRun = 3;
    w.WriteDay(kMeterA, kD1, { run1, run2, run3 });
    w.WriteDay(kMeterA, kD2, { TNavRun {} });
    w.Open();
    EXPECT_TRUE(Probe(w.form).panelMeter->isHidden()) << "hidden until toggled";

    auto lines = [&w] {
        QStringList sl;
        for (int i = 0; i < Probe(w.form).listMeterDetails->count(); ++i)
            sl << Probe(w.form).listMeterDetails->item(i)->text();
        return sl;
    };
    // After the meter's lines, whether the day's files are the archived
    // originals: checked in the background, so waited for. This fixture wrote
    // its files by hand, with no archive.
    const QString sOriginals = QStringLiteral("Originals\tno archived originals");
    const auto waitOriginals = [&] {
        return QTest::qWaitFor(
            [&] { return lines().value(lines().size() - 1) == sOriginals; }, 10000);
    };
    ASSERT_TRUE(w.Load(0));
    EXPECT_TRUE(waitOriginals()) << lines().join('|').toStdString();
    const auto label = [](const QDateTime &dt) {
        return DayTimeLabel(EncodeDateTime(dt.date().year(), dt.date().month(), dt.date().day(),
            dt.time().hour(), dt.time().minute(), dt.time().second()));
    };
    EXPECT_EQ(lines(),
        QStringList({ "Model\tZEV632A", "Serial #\t" + kMeterA, "",
            "Calibration Checks:", "  " + label(dtCal2), "  " + label(dtCal1), "", sOriginals }));
    ASSERT_TRUE(w.Load(1));
    EXPECT_TRUE(waitOriginals()) << lines().join('|').toStdString();
    EXPECT_EQ(lines(),
        QStringList({ "Model\tZEV632A", "Serial #\t" + kMeterA, "", "Calibration Checks:", "",
            sOriginals }));
}

// A day whose files were archived as a download archives them: the details
// say whether they still match, and File > Verify Recordings lists the change.
TEST(MeterDetails, OriginalsLineAndVerifyWindow)
{
    TNavWindow w;
    w.WriteDay(kMeterA, kD1, { TNavRun {} });
    const QString sHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    {
        // The archive a download leaves: time-stamped copies and their lines.
        const QString sArchive = sHome + QStringLiteral("/Quorvex/dlv/") + kMeterA + '/' + kD1;
        ASSERT_TRUE(QDir().mkpath(sArchive));
        QByteArray abyBuffer;
        for (const QString &sName : QDir(w.Day(kMeterA, kD1)).entryList(QDir::Files)) {
            const QString sFile = w.Day(kMeterA, kD1) + sName;
            const QString sCopy
                = TRecordingDownload::ArchiveName(sName, QDateTime::currentDateTime());
            ASSERT_TRUE(QFile::copy(sFile, sArchive + '/' + sCopy));
            ASSERT_TRUE(AppendManifestLine(sArchive, sCopy, Sha256OfFile(sFile, abyBuffer)));
        }
    }
    w.Open();
    const auto lastLine = [&w] {
        const int n = Probe(w.form).listMeterDetails->count();
        return n ? Probe(w.form).listMeterDetails->item(n - 1)->text() : QString();
    };
    ASSERT_TRUE(w.Load(0));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return lastLine().startsWith(QStringLiteral("Originals\tall ")); }, 10000))
        << lastLine().toStdString();

    QFile f(w.Day(kMeterA, kD1) + QStringLiteral("R001.PRF"));
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("changed");
    f.close();
    ASSERT_TRUE(w.Load(0));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return lastLine()
                == QStringLiteral("Originals\t1 problem found (File \u25B8 Verify Recordings)");
        },
        10000))
        << lastLine().toStdString();

    Probe(w.form).menuVerify->trigger();
    auto *pVerify = w.form->findChild<TformVerify *>(QStringLiteral("formVerify"));
    ASSERT_NE(pVerify, nullptr);
    EXPECT_TRUE(pVerify->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pVerify->Running(); }, 10000));
    ASSERT_EQ(pVerify->listFindings->topLevelItemCount(), 1);
    EXPECT_TRUE(
        pVerify->listFindings->topLevelItem(0)->text(1).endsWith(QStringLiteral("R001.PRF")));
    pVerify->close();
}

TEST(MeterDetails, ButtonAndMenuItemToggleThePanelTogether)
{
    TNavWindow w;
    w.WriteDay(kMeterA, kD1, { TNavRun {} });
    w.WriteDay(kMeterA, kD2, { TNavRun {} });
    w.Open();
    EXPECT_FALSE(Probe(w.form).menuSLMDetails->isEnabled()) << "needs a loaded day";
    ASSERT_TRUE(w.Load(0));
    EXPECT_TRUE(Probe(w.form).menuSLMDetails->isEnabled());

    auto expectShown = [&w](bool b) {
        EXPECT_EQ(!Probe(w.form).panelMeter->isHidden(), b);
        EXPECT_EQ(Probe(w.form).btnMeterDetails->isChecked(), b);
        EXPECT_EQ(Probe(w.form).menuSLMDetails->isChecked(), b);
    };
    QTest::mouseClick(Probe(w.form).btnMeterDetails, Qt::LeftButton);
    expectShown(true);
    Probe(w.form).menuSLMDetails->trigger();
    expectShown(false);
    Probe(w.form).menuSLMDetails->trigger();
    expectShown(true);
    // Neither another day nor a refilled list resets it.
    ASSERT_TRUE(w.Load(1));
    w.form->ShowFolders();
    ASSERT_TRUE(w.Load(0));
    expectShown(true);
    QTest::mouseClick(Probe(w.form).btnMeterDetails, Qt::LeftButton);
    expectShown(false);
}

TEST(NavDays, FirstUpOrDownSelectsTheFirstDay)
{
    TNavWindow w;
    for (const QString &s : { kD1, kD2, kD3 })
        w.WriteDay(kMeterA, s, { TNavRun {} });
    w.Open();
    for (Qt::Key key : { Qt::Key_Down, Qt::Key_Up }) {
        SCOPED_TRACE(key == Qt::Key_Down ? "Down" : "Up");
        // At start and after every refill of the list no day is selected,
        // also once the list has the keyboard focus (again).
        w.form->ShowFolders();
        Probe(w.form).btnMeterDetails->setFocus(Qt::TabFocusReason);
        w.Days()->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        ASSERT_EQ(w.SelectedDay(), -1);
        QTest::keyClick(w.Days(), key);
        QCoreApplication::processEvents();
        EXPECT_EQ(w.SelectedDay(), 0);
        EXPECT_TRUE(w.DayShown());
        EXPECT_EQ(w.Fs().Date(), kD1);
        // From there the keys move as usual.
        QTest::keyClick(w.Days(), Qt::Key_Down);
        QCoreApplication::processEvents();
        EXPECT_EQ(w.SelectedDay(), 1);
        EXPECT_EQ(w.Fs().Date(), kD2);
    }
}

TEST(NavDays, TheShownDayKeepsItsHighlight)
{
    // Nothing the user does in the list leaves a day on show without its
    // line selected: reports and the export take the selected line as the
    // day on show.
    struct TCase
    {
        const char *szName;
        std::function<void(QListWidget *)> fnDo;
    };
    const std::vector<TCase> aCases = {
        { "click on the empty area",
            [](QListWidget *p) {
                QTest::mouseClick(
                    p->viewport(), Qt::LeftButton, {}, QPoint(10, p->viewport()->height() - 4));
            } },
        { "double click on the empty area",
            [](QListWidget *p) {
                QTest::mouseDClick(
                    p->viewport(), Qt::LeftButton, {}, QPoint(10, p->viewport()->height() - 4));
            } },
        { "Ctrl and a click on the shown day",
            [](QListWidget *p) {
                QTest::mouseClick(p->viewport(), Qt::LeftButton, Qt::ControlModifier,
                    p->visualItemRect(p->item(1)).center());
            } },
        { "Ctrl+Space",
            [](QListWidget *p) { QTest::keyClick(p, Qt::Key_Space, Qt::ControlModifier); } },
    };
    TNavWindow w;
    for (const QString &s : { kD1, kD2 })
        w.WriteDay(kMeterA, s, { RunWithEvent() });
    w.Open();
    ASSERT_LT(
        w.Days()->visualItemRect(w.Days()->item(1)).bottom(), w.Days()->viewport()->height() - 8);
    for (const TCase &c : aCases) {
        SCOPED_TRACE(c.szName);
        w.ClickDay(1);
        w.Days()->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(w.DayShown());
        c.fnDo(w.Days());
        QCoreApplication::processEvents();
        EXPECT_TRUE(w.DayShown());
        EXPECT_EQ(w.SelectedDay(), 1);
        EXPECT_EQ(w.Fs().Date(), kD2);
        EXPECT_EQ(w.form->SelectedDayRow(), 1);
    }
}

TEST(NavDays, TheDayListShowsItsKeyboardFocus)
{
    TNavWindow w;
    for (const QString &s : { kD1, kD2 })
        w.WriteDay(kMeterA, s, { TNavRun {} });
    w.Open();
    w.ClickDay(1);
    // The keyboard's place on a line that is not the selected one.
    w.Days()->selectionModel()->setCurrentIndex(
        w.Days()->model()->index(0, 0), QItemSelectionModel::NoUpdate);
    const QRect rc = w.Days()->visualItemRect(w.Days()->item(0));
    Probe(w.form).btnMeterDetails->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    const QImage imgOff = w.Days()->viewport()->grab(rc).toImage();
    // Taken with the mouse: the style's own focus rectangle shows only after
    // Tab was pressed.
    w.form->setAttribute(Qt::WA_KeyboardFocusChange, false);
    w.Days()->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
    ASSERT_TRUE(w.Days()->hasFocus());
    EXPECT_NE(w.Days()->viewport()->grab(rc).toImage(), imgOff);
}
