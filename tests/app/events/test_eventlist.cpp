// The event list of the real main window: rows, marks, the two selection
// modes, notes typed in place and report flags, both saved into evtx.csv; the
// level parameter switch; the menus that follow the selection.
#include "dlvevtwindow.h"
#include "dlvtestmessages.h"

#include "dlvchartprf.h"
#include "dlvdayload.h"
#include "dlvstatsstrip.h"
#include "dlvutils.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

using namespace dlv;
using namespace dlv::test;

namespace {

// Keys as the user types them: each to the widget that has the focus then.
void TypeKeys(const QString &s)
{
    for (const QChar c : s) {
        QWidget *p = QApplication::focusWidget();
        ASSERT_NE(p, nullptr) << "no widget has the focus";
        QTest::keyClick(p, c.toLatin1());
        QCoreApplication::processEvents();
    }
}

void PressKey(Qt::Key key, Qt::KeyboardModifiers mods = {})
{
    QWidget *p = QApplication::focusWidget();
    ASSERT_NE(p, nullptr) << "no widget has the focus";
    QTest::keyClick(p, key, mods);
    QCoreApplication::processEvents();
}

// The report flags of the loaded day's items, in memory and in evtx.csv.
QString Flags(TEvtWindow &w)
{
    QString s;
    for (int i = 0; i < w.Fs().EventCount(); ++i)
        s += w.Fs().aevt[size_t(i)].bReport ? QLatin1Char('1') : QLatin1Char('0');
    return s + QLatin1Char('|') + w.Evtx().join(QLatin1Char('|'));
}

QString Heading(TGridEvents *p, int nCol)
{
    return p->model() ? p->model()->headerData(nCol, Qt::Horizontal).toString() : QString();
}

} // namespace

TEST(EventList, FirstLoadShowsTheFirstItemWithoutSelectingIt)
{
    TEvtWindow w;
    ASSERT_TRUE(w.Load());
    TGridEvents *g = w.Grid();
    ASSERT_EQ(w.Fs().EventCount(), 4);

    // Layout of the grid.
    // The Notes column at least as designed: it takes the room the list has.
    const int anWidths[5] = { 64, 60, 60, 209, 42 };
    const char *apszHeads[5] = { "Time", "Duration", "LAeq dB", "Notes", "Report" };
    for (int c = 0; c < 5; ++c) {
        if (c == TGridEvents::kColNotes)
            EXPECT_GE(g->columnWidth(c), anWidths[c]);
        else
            EXPECT_EQ(g->columnWidth(c), anWidths[c]) << c;
        EXPECT_EQ(Heading(g, c), apszHeads[c]) << c;
    }
    EXPECT_EQ(g->rowHeight(0), 18);
    EXPECT_EQ(g->rowCount(), 4);
    EXPECT_TRUE(g->isEnabled());

    // Row 1 is current and highlighted, its item (the voice note) is shown
    // beside the list, yet nothing is selected: no red marker, no "Current
    // Event" copy.
    EXPECT_EQ(g->Row(), 1);
    EXPECT_TRUE(g->selectionModel()->isRowSelected(0, {}));
    EXPECT_FALSE(g->NotesEditing());
    EXPECT_EQ(w.form->DayView().SelectedEvent(), -1);
    EXPECT_FALSE(Probe(w.form).menuCopyEvt->menuAction()->isEnabled());
    EXPECT_TRUE(Probe(w.form).menuEvtParam->menuAction()->isEnabled());
    EXPECT_FALSE(Probe(w.form).chartEvt->isVisibleTo(w.form.get())) << "a voice note has no chart";
    EXPECT_TRUE(Probe(w.form).mplayer->isVisibleTo(w.form.get()));
    EXPECT_EQ(Probe(w.form).mplayer->FileName(), w.Day() + "R001NOTE.WAV");
    EXPECT_FALSE(w.EvtxExists()) << "loading a day never writes its annotations";
}

TEST(EventList, CellsShowEachItemAsItsKindSays)
{
    TEvtWindow w;
    ASSERT_TRUE(w.Load());
    TGridEvents *g = w.Grid();
    const TFileSys630 &fs = w.Fs();
    struct
    {
        int iItem;
        const char *pszTime;
        const char *pszDuration;
        bool bLevel;
        int nMark;
    } const cases[] = {
        { 0, "08:59:30", "Voice note", false, 2 },
        { 1, "09:00:08", "6 s", true, 0 },
        { 2, "09:01:00", "4 s", true, 0 },
        { 3, "09:02:00", "10 s", true, 0 },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(g->CellText(c.iItem, 0), c.pszTime) << c.iItem;
        EXPECT_EQ(g->CellText(c.iItem, 1), c.pszDuration) << c.iItem;
        const QString sLevel = c.bLevel ? " " + FormatLevel(fs.aevt[c.iItem].flLAeq) : QString();
        EXPECT_EQ(g->CellText(c.iItem, 2), sLevel) << c.iItem;
        EXPECT_EQ(g->CellText(c.iItem, 4), QString()) << "the Report column has no text";
        EXPECT_EQ(g->MarkOf(c.iItem + 1), c.nMark) << c.iItem;
    }
    EXPECT_TRUE(g->CellText(1, 2).startsWith(" ")) << "one decimal after a space";
}

// An event none of whose seconds was measured reads "n/a", as in the printed
// report, the clipboard and the HTML page; with either level parameter.
TEST(EventList, AnEventWithoutAMeasuredLevelReadsNa)
{
    TRunFiles run = StandardRun();
    run.aEvents.push_back({ 9, 20, 2, 0, 0, 4, 0 }); // 09:20:00, after the levels end
    TEvtWindow w({ { QStringLiteral("20160315"), run } });
    ASSERT_TRUE(w.Load());
    TGridEvents *g = w.Grid();
    ASSERT_EQ(w.Fs().EventCount(), 5);
    EXPECT_EQ(g->CellText(4, 0), "09:20:00");
    EXPECT_EQ(g->CellText(4, 2), " n/a");
    EXPECT_EQ(g->CellText(1, 2), " " + FormatLevel(w.Fs().aevt[1].flLAeq));
    EXPECT_EQ(g->CellText(0, 2), QString()) << "a voice note has no level cell";
}

TEST(EventList, MarksAreDrawnInTheReportColumn)
{
    TEvtWindow w;
    ASSERT_TRUE(w.Load());
    w.Fs().aevt[2].bReport = false; // a cross on row 3
    TGridEvents *g = w.Grid();
    g->SetCurrentQuietly(0, 4); // keep the highlight off the rows looked at
    g->selectionModel()->clearSelection();
    const QImage img = g->viewport()->grab().toImage();
    // The 16 x 16 mark sits 10 pixels right of the cell's left edge, level
    // with its top edge: count red and dark pixels there.
    auto count = [&](int nRow, auto pred) {
        const QRect rc = g->visualRect(w.Cell(4, nRow));
        int n = 0;
        for (int y = rc.top(); y < rc.top() + 16 && y <= rc.bottom(); ++y)
            for (int x = rc.left() + 10; x < rc.left() + 26; ++x)
                n += pred(img.pixelColor(x * img.width() / g->viewport()->width(),
                    y * img.height() / g->viewport()->height()));
        return n;
    };
    auto red = [](const QColor &c) { return c.red() > 180 && c.green() < 90 && c.blue() < 90; };
    auto dark = [](const QColor &c) { return c.red() < 80 && c.green() < 80 && c.blue() < 80; };
    const struct
    {
        int nRow;
        bool bRed, bDark;
        const char *pszWhy;
    } cases[] = {
        { 1, false, false, "voice note: blank" },
        { 2, true, false, "reported: red tick" },
        { 3, false, true, "not reported: black cross" },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(count(c.nRow, red) > 5, c.bRed) << c.pszWhy;
        EXPECT_EQ(count(c.nRow, dark) > 5, c.bDark) << c.pszWhy;
    }
    // Nothing is drawn left of the mark's place.
    const QRect rc = g->visualRect(w.Cell(4, 2));
    int nLeft = 0;
    for (int x = rc.left() + 1; x < rc.left() + 9; ++x)
        nLeft += red(img.pixelColor(x, rc.top() + 8));
    EXPECT_EQ(nLeft, 0);
}

TEST(EventList, EachClickOnAReportCellInvertsAndSaves)
{
    TEvtWindow w;
    ASSERT_TRUE(w.Load());
    w.Click(4, 2);
    EXPECT_FALSE(w.Fs().aevt[1].bReport);
    EXPECT_EQ(w.Evtx(),
        QStringList(
            { "Event,Notes,Report", "08:59:30,,0", "09:00:08,,0", "09:01:00,,1", "09:02:00,,1" }));
    EXPECT_EQ(w.Grid()->MarkOf(2), 1);
    // A second, separate click on the same cell inverts and saves again.
    w.Click(4, 2);
    EXPECT_TRUE(w.Fs().aevt[1].bReport);
    EXPECT_EQ(w.Evtx().value(2), "09:00:08,,1");
    EXPECT_EQ(w.Grid()->MarkOf(2), 0);

    // A voice note's flag is inverted and saved too, though it shows no mark.
    w.Click(4, 1);
    EXPECT_TRUE(w.Fs().aevt[0].bReport);
    EXPECT_EQ(w.Evtx().value(1), "08:59:30,,1");
    EXPECT_EQ(w.Grid()->MarkOf(1), 2);

    // The saved flags come back with the day.
    ASSERT_TRUE(w.Load());
    EXPECT_TRUE(w.Fs().aevt[0].bReport);
    EXPECT_TRUE(w.Fs().aevt[1].bReport);
}

TEST(EventList, ArrowKeysMoveRowsWithoutInvertingFlags)
{
    TEvtWindow w;
    ASSERT_TRUE(w.Load());
    w.Click(4, 2); // inverts item 1 once
    ASSERT_FALSE(w.Fs().aevt[1].bReport);
    w.Key(Qt::Key_Down);
    w.Key(Qt::Key_Down);
    EXPECT_EQ(w.Grid()->Row(), 4);
    EXPECT_EQ(w.form->DayView().SelectedEvent(), 3);
    EXPECT_TRUE(w.Fs().aevt[2].bReport);
    EXPECT_TRUE(w.Fs().aevt[3].bReport);
    EXPECT_EQ(w.Evtx().value(3), "09:01:00,,1");
}

TEST(EventList, NoteTypedThenEnterIsSavedAndOpensTheNextRow)
{
    TEvtWindow w;
    ASSERT_TRUE(w.Load());
    w.Click(3, 2);
    EXPECT_TRUE(w.Grid()->NotesEditing());
    ASSERT_NE(w.Grid()->Editor(), nullptr);
    EXPECT_EQ(w.form->DayView().SelectedEvent(), 1);
    w.Type("Truck, \"loud\"");
    EXPECT_FALSE(w.EvtxExists()) << "typing alone saves nothing";
    w.Key(Qt::Key_Return);
    EXPECT_EQ(w.Fs().aevt[1].sNotes, "Truck, \"loud\"");
    EXPECT_EQ(w.Evtx().value(2), "09:00:08,\"Truck, \"\"loud\"\"\",1");
    // The next row's note is open for editing.
    EXPECT_EQ(w.Grid()->Row(), 3);
    EXPECT_EQ(w.Grid()->Col(), 3);
    EXPECT_NE(w.Grid()->Editor(), nullptr);
    EXPECT_EQ(w.form->DayView().SelectedEvent(), 2);

    // Enter in the last row saves and stays there.
    w.Key(Qt::Key_Return); // row 4
    w.Type("dog");
    w.Key(Qt::Key_Return);
    EXPECT_EQ(w.Grid()->Row(), 4);
    EXPECT_NE(w.Grid()->Editor(), nullptr);
    EXPECT_EQ(w.Evtx().value(4), "09:02:00,dog,1");

    // Notes come back with the day.
    ASSERT_TRUE(w.Load());
    EXPECT_EQ(w.Grid()->CellText(1, 3), "Truck, \"loud\"");
    EXPECT_EQ(w.Grid()->CellText(3, 3), "dog");
}

TEST(EventList, LeavingTheGridCommitsTypedNotes)
{
    TEvtWindow w;
    ASSERT_TRUE(w.Load());
    w.Click(3, 3);
    w.Type("bus");
    EXPECT_FALSE(w.EvtxExists());
    ASSERT_TRUE(w.FocusTo(Probe(w.form).btnMeterDetails));
    EXPECT_EQ(w.Evtx().value(3), "09:01:00,bus,1");

    // Tab in the editor leaves the grid as well.
    w.Click(3, 4);
    w.Type("tram");
    w.Key(Qt::Key_Tab);
    EXPECT_FALSE(w.Grid()->isAncestorOf(QApplication::focusWidget()));
    EXPECT_EQ(w.Evtx().value(4), "09:02:00,tram,1");

    // So does closing the window.
    w.Click(3, 2);
    w.Type("van");
    w.form->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.Evtx().value(2), "09:00:08,van,1");
}

TEST(EventList, NavigationKeysInTheNotesColumnCountAsAnEdit)
{
    TEvtWindow w;
    ASSERT_TRUE(w.Load());
    w.Click(3, 2);
    ASSERT_FALSE(w.EvtxExists());
    // Moving on to the next row commits, and the move itself was an edit: the
    // file is written with the unchanged notes.
    w.Key(Qt::Key_Down);
    EXPECT_EQ(w.Grid()->Row(), 3);
    EXPECT_NE(w.Grid()->Editor(), nullptr) << "the next note is open";
    EXPECT_EQ(w.Evtx(),
        QStringList(
            { "Event,Notes,Report", "08:59:30,,0", "09:00:08,,1", "09:01:00,,1", "09:02:00,,1" }));
}

TEST(EventList, ClickingOutsideTheNotesReturnsToWholeRows)
{
    TEvtWindow w;
    ASSERT_TRUE(w.Load());
    w.Click(3, 2);
    ASSERT_TRUE(w.Grid()->NotesEditing());
    w.Type("lorry");
    w.Click(0, 3);
    EXPECT_FALSE(w.Grid()->NotesEditing());
    EXPECT_EQ(w.Grid()->Editor(), nullptr);
    EXPECT_TRUE(w.Grid()->selectionModel()->isRowSelected(2, {}));
    EXPECT_EQ(w.form->DayView().SelectedEvent(), 2);
    // Showing another item committed the typed note.
    EXPECT_EQ(w.Evtx().value(2), "09:00:08,lorry,1");
}

TEST(EventList, ParameterSwitchChangesHeadingAndValuesAndKeepsTypedText)
{
    TEvtWindow w;
    ASSERT_TRUE(w.Load());
    TGridEvents *g = w.Grid();
    const TFileSys630 &fs = w.Fs();
    ASSERT_EQ(Cfg->EvtParam(), "laeq");
    w.Click(3, 3);
    w.Type("typed");

    // The heading click on column 2 switches to LAFmax.
    w.ClickHeading(2);
    EXPECT_EQ(w.form->DayView().LevelParam(), TEvtLevel::elLAFMax);
    EXPECT_EQ(Cfg->EvtParam(), "lafmax");
    EXPECT_EQ(Heading(g, 2), "LAFmax dB");
    EXPECT_EQ(g->CellText(1, 2), " " + FormatLevel(fs.aevt[1].flLAFMax));
    EXPECT_NE(g->CellText(1, 2), " " + FormatLevel(fs.aevt[1].flLAeq));
    EXPECT_TRUE(Probe(w.form).menuEvtLAFmax->isChecked());
    EXPECT_FALSE(Probe(w.form).menuEvtLAeq->isChecked());
    // Back at row 1, through the normal selection.
    EXPECT_EQ(g->Row(), 1);
    EXPECT_EQ(w.form->DayView().SelectedEvent(), 0);
    EXPECT_FALSE(g->NotesEditing());
    // The note typed before the switch is neither lost nor replaced.
    EXPECT_EQ(g->CellText(2, 3), "typed");
    EXPECT_EQ(w.Evtx().value(3), "09:01:00,typed,1");

    // Other heading cells switch nothing.
    w.ClickHeading(0);
    w.ClickHeading(4);
    EXPECT_EQ(Cfg->EvtParam(), "lafmax");

    // Either menu item switches to the other value, the checked one too.
    Probe(w.form).menuEvtLAFmax->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.form->DayView().LevelParam(), TEvtLevel::elLAeq);
    EXPECT_EQ(Cfg->EvtParam(), "laeq");
    EXPECT_EQ(Heading(g, 2), "LAeq dB");
    EXPECT_TRUE(Probe(w.form).menuEvtLAeq->isChecked());
    Probe(w.form).menuEvtLAFmax->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(Cfg->EvtParam(), "lafmax");
}

// The level shown is the day view's: the settings only remember it for the
// next run, and a change of them meanwhile changes nothing on screen.
TEST(EventList, TheLevelShownIsTheDayViewsNotTheSettings)
{
    TEvtWindow w;
    ASSERT_TRUE(w.Load());
    TGridEvents *g = w.Grid();
    Cfg->SetEvtParam(QStringLiteral("lafmax"));
    ASSERT_TRUE(w.Load());
    EXPECT_EQ(Heading(g, 2), "LAeq dB");
    EXPECT_EQ(g->CellText(1, 2), " " + FormatLevel(w.Fs().aevt[1].flLAeq));
    // The switch goes from what is shown, and is remembered.
    w.ClickHeading(2);
    EXPECT_EQ(Heading(g, 2), "LAFmax dB");
    EXPECT_EQ(Cfg->EvtParam(), "lafmax");
    EXPECT_TRUE(Probe(w.form).menuEvtLAFmax->isChecked());
}

TEST(EventList, SelectionMovesTheMenusAndTheViews)
{
    TEvtWindow w;
    ASSERT_TRUE(w.Load());
    const struct
    {
        int nRow;
        bool bCopyEvt, bChart, bPlayer;
        const char *pszWav;
    } cases[] = {
        { 2, true, true, true, "R001E001.WAV" },
        { 1, false, false, true, "R001NOTE.WAV" },
        { 4, true, true, false, "" },
        { 3, true, true, true, "R001E002.WAV" },
    };
    for (const auto &c : cases) {
        w.Click(0, c.nRow);
        EXPECT_EQ(w.form->DayView().SelectedEvent(), c.nRow - 1);
        EXPECT_EQ(Probe(w.form).menuCopyEvt->menuAction()->isEnabled(), c.bCopyEvt) << c.nRow;
        EXPECT_EQ(Probe(w.form).chartEvt->isVisibleTo(w.form.get()), c.bChart) << c.nRow;
        EXPECT_EQ(Probe(w.form).mplayer->isVisibleTo(w.form.get()), c.bPlayer) << c.nRow;
        if (c.bPlayer) {
            EXPECT_EQ(Probe(w.form).mplayer->FileName(), w.Day() + c.pszWav);
        }
    }
    // Reloading the day from another row returns to row 1 and selects it.
    ASSERT_TRUE(w.Load());
    EXPECT_EQ(w.Grid()->Row(), 1);
    EXPECT_EQ(w.form->DayView().SelectedEvent(), 0);
}

TEST(EventList, RecordingThatCannotBeOpenedHidesThePlayer)
{
    TEvtWindow w;
    WriteFile(w.Day() + "R001E001.WAV", "RIFF\x04\0\0\0WAVE"); // no chunks
    QFile::remove(w.Day() + "R001E002.WAV");
    ASSERT_TRUE(w.Load());
    for (int nRow : { 2, 3 }) {
        w.Click(0, nRow);
        EXPECT_FALSE(Probe(w.form).mplayer->isVisibleTo(w.form.get())) << nRow;
        EXPECT_FALSE(Probe(w.form).mplayer->IsOpen());
    }
}

TEST(EventList, DayWithoutTimeHistoryShowsNoLevelsAndNoChart)
{
    TRunFiles run = StandardRun();
    run.bProfile = false;
    TEvtWindow w({ { QStringLiteral("20160315"), run } });
    ASSERT_TRUE(w.Load());
    ASSERT_FALSE(w.Fs().HasProfile());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(w.Grid()->CellText(i, 2), QString()) << i;
    EXPECT_EQ(w.Grid()->CellText(1, 1), "6 s");
    for (int nRow : { 2, 3 }) {
        w.Click(0, nRow);
        EXPECT_FALSE(Probe(w.form).chartEvt->isVisibleTo(w.form.get()));
        EXPECT_TRUE(Probe(w.form).mplayer->isVisibleTo(w.form.get())) << "recordings still play";
    }
}

TEST(EventList, DayWithoutItemsShowsThePlaceholderInADisabledGrid)
{
    TRunFiles empty;
    empty.bVoiceNote = false;
    TEvtWindow w(
        { { QStringLiteral("20160315"), StandardRun() }, { QStringLiteral("20160316"), empty } });
    ASSERT_TRUE(w.Load(0));
    w.Click(0, 3);
    ASSERT_TRUE(w.Load(1));
    TGridEvents *g = w.Grid();
    EXPECT_EQ(g->rowCount(), 1);
    EXPECT_EQ(g->CellText(0, 0), "No events");
    for (int c = 1; c <= 3; ++c)
        EXPECT_EQ(g->CellText(0, c), "---");
    EXPECT_EQ(g->MarkOf(1), 2);
    EXPECT_FALSE(g->isEnabled());
    EXPECT_FALSE(Probe(w.form).chartEvt->isVisibleTo(w.form.get()));
    EXPECT_FALSE(Probe(w.form).mplayer->isVisibleTo(w.form.get()));
    EXPECT_FALSE(Probe(w.form).mplayer->IsOpen());
    EXPECT_EQ(w.form->DayView().SelectedEvent(), -1);
    EXPECT_FALSE(Probe(w.form).menuEvtParam->menuAction()->isEnabled());
    EXPECT_FALSE(Probe(w.form).menuCopyEvt->menuAction()->isEnabled());

    // Back to a day with items: the grid works again from row 1, which was
    // current, so nothing is selected.
    ASSERT_TRUE(w.Load(0));
    EXPECT_TRUE(g->isEnabled());
    EXPECT_EQ(g->rowCount(), 4);
    EXPECT_EQ(w.form->DayView().SelectedEvent(), -1);
}

TEST(EventList, NotesTypedForOneDayAreSavedThereAndNeverReachAnother)
{
    TEvtWindow w({ { QStringLiteral("20160315"), StandardRun() },
        { QStringLiteral("20160316"), StandardRun() } });
    ASSERT_TRUE(w.Load(0));
    w.Click(3, 2);
    w.Type("first day");
    // The next day is loaded by the program while the note is still open
    // (as an export run does): the note is saved with its own day and not
    // written into the next one.
    ASSERT_TRUE(w.Load(1));
    EXPECT_TRUE(w.Evtx().value(2).contains(QStringLiteral("first day")))
        << w.Evtx().join('|').toStdString();
    EXPECT_FALSE(w.EvtxExists(QStringLiteral("20160316")));
    EXPECT_EQ(w.Grid()->CellText(1, 3), QString());
    EXPECT_EQ(w.Grid()->Editor(), nullptr) << "the first day's note stays open";

    // Editing goes on in the second day: its file gets its own note only.
    w.Click(3, 2);
    w.Type("second day");
    w.Key(Qt::Key_Return);
    EXPECT_EQ(w.Evtx(QStringLiteral("20160316")).value(2), "09:00:08,second day,1");
    EXPECT_FALSE(w.Evtx(QStringLiteral("20160316")).join('|').contains("first day"));
    EXPECT_EQ(w.Evtx().value(2), "09:00:08,first day,1");
}

// The user leaves an open note for another day in the day list: the note is
// saved with its own day and the keyboard stays where the user went.
TEST(EventList, ChoosingAnotherDayWhileANoteIsOpenKeepsTheFocusOnTheDayList)
{
    TEvtWindow w({ { QStringLiteral("20160315"), StandardRun() },
        { QStringLiteral("20160316"), StandardRun() } });
    ASSERT_TRUE(w.Load(0));
    w.Click(3, 2);
    w.Type("first day");
    QListWidget *pDays = Probe(w.form).listboxFolders;
    const QPoint pt = pDays->visualItemRect(pDays->item(1)).center();
    QTest::mouseClick(pDays->viewport(), Qt::LeftButton, {}, pt);
    QCoreApplication::processEvents();
    ASSERT_EQ(w.Fs().Date(), QStringLiteral("20160316"));
    EXPECT_EQ(w.Evtx().value(2), "09:00:08,first day,1");
    EXPECT_FALSE(w.EvtxExists(QStringLiteral("20160316")));
    EXPECT_EQ(w.Grid()->Editor(), nullptr);
    EXPECT_FALSE(w.Grid()->NotesEditing());
    EXPECT_EQ(QApplication::focusWidget(), pDays);
}

TEST(EventList, OnlyTheLeftButtonActsOnACell)
{
    const struct
    {
        Qt::MouseButton btn;
        int nCol;
        const char *pszWhy;
    } cases[] = {
        { Qt::RightButton, TGridEvents::kColReport, "right click on Report" },
        { Qt::MiddleButton, TGridEvents::kColReport, "middle click on Report" },
        { Qt::RightButton, TGridEvents::kColNotes, "right click on Notes" },
        { Qt::MiddleButton, TGridEvents::kColNotes, "middle click on Notes" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pszWhy);
        TEvtWindow w;
        ASSERT_TRUE(w.Load());
        w.Click(c.nCol, 3, c.btn);
        QTest::mouseDClick(w.Grid()->viewport(), c.btn, {}, w.CellCenter(c.nCol, 3));
        QCoreApplication::processEvents();
        EXPECT_TRUE(w.Fs().aevt[2].bReport);
        EXPECT_FALSE(w.EvtxExists());
        EXPECT_FALSE(w.Grid()->NotesEditing());
        EXPECT_EQ(w.Grid()->Editor(), nullptr);
        EXPECT_EQ(w.Grid()->Row(), 1) << "the click chose no row";
        EXPECT_EQ(w.form->DayView().SelectedEvent(), -1);
    }
}

TEST(EventList, KeyboardReachesNotesAndReportOfTheCurrentRow)
{
    TEvtWindow w;
    ASSERT_TRUE(w.Load());
    TGridEvents *g = w.Grid();
    ASSERT_TRUE(w.FocusTo(g));
    w.Key(Qt::Key_Down);
    ASSERT_EQ(g->Row(), 2);
    ASSERT_EQ(w.form->DayView().SelectedEvent(), 1);

    // Left and Right move the keyboard's place along the row, into the Notes
    // and Report cells too, without opening or inverting anything.
    for (int n = 0; n < 4; ++n)
        w.Key(Qt::Key_Right);
    EXPECT_EQ(g->Col(), TGridEvents::kColReport);
    EXPECT_EQ(g->Row(), 2);
    EXPECT_FALSE(g->NotesEditing());
    EXPECT_TRUE(w.Fs().aevt[1].bReport);
    EXPECT_FALSE(w.EvtxExists());
    w.Key(Qt::Key_Left);
    EXPECT_EQ(g->Col(), TGridEvents::kColNotes);
    EXPECT_FALSE(g->NotesEditing());
    // Up and Down from there select rows only.
    w.Key(Qt::Key_Down);
    w.Key(Qt::Key_Up);
    EXPECT_EQ(g->Row(), 2);
    EXPECT_EQ(w.form->DayView().SelectedEvent(), 1);
    EXPECT_FALSE(g->NotesEditing());
    EXPECT_FALSE(w.EvtxExists());

    // Space on any other cell of the row does nothing; on the Report cell it
    // inverts the row's flag and saves it, each time.
    w.Key(Qt::Key_Space);
    EXPECT_TRUE(w.Fs().aevt[1].bReport);
    EXPECT_FALSE(w.EvtxExists());
    EXPECT_FALSE(g->NotesEditing());
    w.Key(Qt::Key_Right);
    ASSERT_EQ(g->Col(), TGridEvents::kColReport);
    w.Key(Qt::Key_Space);
    EXPECT_FALSE(w.Fs().aevt[1].bReport);
    EXPECT_EQ(w.Evtx().value(2), "09:00:08,,0");
    EXPECT_EQ(g->MarkOf(2), 1);
    w.Key(Qt::Key_Space);
    EXPECT_TRUE(w.Fs().aevt[1].bReport);
    EXPECT_EQ(w.Evtx().value(2), "09:00:08,,1");

    // F2 and Enter open the current row's note; Escape closes it, keeps the
    // text and returns to whole rows on the same row.
    for (Qt::Key key : { Qt::Key_F2, Qt::Key_Return }) {
        w.Key(Qt::Key_Home);
        w.Key(key);
        ASSERT_TRUE(g->NotesEditing()) << key;
        ASSERT_NE(g->Editor(), nullptr) << key;
        EXPECT_EQ(g->Row(), 2);
        EXPECT_EQ(g->Col(), TGridEvents::kColNotes);
        w.Key(Qt::Key_End);
        w.Type(key == Qt::Key_F2 ? "car" : "s");
        w.Key(Qt::Key_Escape);
        EXPECT_FALSE(g->NotesEditing());
        EXPECT_EQ(g->Editor(), nullptr);
        EXPECT_EQ(g->Row(), 2);
        EXPECT_TRUE(g->hasFocus()) << "the keyboard stays in the list";
    }
    EXPECT_EQ(g->CellText(1, TGridEvents::kColNotes), "cars");
    EXPECT_EQ(w.Evtx().value(2), "09:00:08,cars,1");
    EXPECT_EQ(w.form->DayView().SelectedEvent(), 1);
}

TEST(EventList, TheCurrentCellShowsWhenTheListHasTheFocus)
{
    TEvtWindow w;
    ASSERT_TRUE(w.Load());
    TGridEvents *g = w.Grid();
    g->SetCurrentQuietly(TGridEvents::kColDuration, 3);
    ASSERT_TRUE(w.FocusTo(Probe(w.form).btnMeterDetails));
    const QRect rc = g->visualRect(w.Cell(TGridEvents::kColDuration, 3));
    const QRect rcOther = g->visualRect(w.Cell(TGridEvents::kColDuration, 4));
    const QImage imgOff = g->viewport()->grab(rc).toImage();
    const QImage imgOtherOff = g->viewport()->grab(rcOther).toImage();
    // Taken with the mouse: the style's own focus rectangle shows only after
    // Tab was pressed.
    w.form->setAttribute(Qt::WA_KeyboardFocusChange, false);
    ASSERT_TRUE(w.FocusTo(g, Qt::MouseFocusReason));
    EXPECT_NE(g->viewport()->grab(rc).toImage(), imgOff) << "no visible focus on the current cell";
    // Other cells look the same either way.
    EXPECT_EQ(g->viewport()->grab(rcOther).toImage(), imgOtherOff);
}

TEST(EventList, AnnotationsThatCannotBeSavedAreShownAndKept)
{
    TEvtWindow w;
    // evtx.csv cannot be written (a folder holds its name), root or not.
    ASSERT_TRUE(QDir().mkpath(w.Day() + "evtx.csv"));
    ASSERT_TRUE(w.Load());
    TExpectMessages msgs;
    w.Click(3, 2);
    w.Type("truck");
    w.Key(Qt::Key_Return);
    ASSERT_EQ(msgs.slMessages.size(), 1);
    const QString sMsg = msgs.slMessages.first();
    EXPECT_TRUE(sMsg.contains(QDir::toNativeSeparators(w.Day() + "evtx.csv")))
        << sMsg.toStdString();
    EXPECT_TRUE(sMsg.contains("directory")) << "the reason: " << sMsg.toStdString();
    // The typed text stays where the user put it.
    EXPECT_EQ(w.Grid()->CellText(1, TGridEvents::kColNotes), "truck");
    EXPECT_EQ(w.Fs().aevt[1].sNotes, "truck");

    // A flag that cannot be saved is said so and goes back.
    w.Click(4, 3);
    EXPECT_EQ(msgs.slMessages.size(), 2);
    EXPECT_TRUE(w.Fs().aevt[2].bReport);
    EXPECT_EQ(w.Grid()->MarkOf(3), 0);

    // Once the file can be written again, the next save writes the kept note.
    ASSERT_TRUE(QDir(w.Day() + "evtx.csv").removeRecursively());
    w.Click(4, 3);
    EXPECT_EQ(msgs.slMessages.size(), 2);
    EXPECT_EQ(w.Evtx().value(2), "09:00:08,truck,1");
    EXPECT_EQ(w.Evtx().value(3), "09:01:00,,0");
}

TEST(EventList, ASaveKeepsAndShowsWhatAnotherWindowSavedMeanwhile)
{
    TEvtWindow w;
    ASSERT_TRUE(w.Load());
    // A second window (another instance of the program) with the same day
    // open changes item 2's note and item 3's flag, and saves.
    const QString sBase = QDir(w.Day() + "../..").absolutePath() + '/';
    TFileSys630 other([sBase] { return sBase; });
    ASSERT_TRUE(LoadDayMeasurement(other, kMeter, QStringLiteral("20160315")).Ok());
    other.aevt[2].sNotes = QStringLiteral("from the other window");
    other.aevt[3].bReport = false;
    ASSERT_TRUE(other.SaveEvtNotes());

    // This window types a note on item 1: both are kept, and its rows show
    // the other window's note and flag.
    w.Click(3, 2);
    w.Type("truck");
    w.Key(Qt::Key_Escape);
    EXPECT_EQ(w.Evtx(),
        QStringList({ "Event,Notes,Report", "08:59:30,,0", "09:00:08,truck,1",
            "09:01:00,from the other window,1", "09:02:00,,0" }));
    EXPECT_EQ(w.Grid()->CellText(2, TGridEvents::kColNotes), "from the other window");
    EXPECT_FALSE(w.Fs().aevt[3].bReport);
    EXPECT_EQ(w.Grid()->MarkOf(4), 1);
}

TEST(EventList, AStrayKeyNeverWritesANote)
{
    // Characters typed on a row whose note is not open, on whatever cell was
    // clicked or reached by the keyboard, write nothing and open nothing;
    // the keys meant for the day chart ("+", "-") among them.
    const struct
    {
        int nCol;
        bool bByKeyboard;
    } cases[] = {
        { TGridEvents::kColTime, false },
        { TGridEvents::kColDuration, false },
        { TGridEvents::kColLevel, false },
        { TGridEvents::kColNotes, true },
        { TGridEvents::kColReport, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.nCol);
        TEvtWindow w;
        ASSERT_TRUE(w.Load());
        const QString sFlags = Flags(w);
        if (c.bByKeyboard) {
            ASSERT_TRUE(w.FocusTo(w.Grid()));
            w.Key(Qt::Key_Down);
            while (w.Grid()->Col() < c.nCol)
                w.Key(Qt::Key_Right);
        } else {
            w.Click(c.nCol, 2);
        }
        ASSERT_TRUE(w.Grid()->hasFocus());
        ASSERT_EQ(w.Grid()->Row(), 2);
        TypeKeys(QStringLiteral("+-ab"));
        EXPECT_FALSE(w.Grid()->NotesEditing());
        EXPECT_EQ(w.Grid()->Editor(), nullptr);
        EXPECT_EQ(w.Fs().aevt[1].sNotes, QString());
        EXPECT_EQ(Flags(w), sFlags);
        EXPECT_FALSE(w.EvtxExists());
        // The keyboard's ways into the note still work.
        PressKey(Qt::Key_F2);
        ASSERT_TRUE(w.Grid()->NotesEditing());
        w.Type("van");
        PressKey(Qt::Key_Return);
        EXPECT_EQ(w.Fs().aevt[1].sNotes, QStringLiteral("van"));
    }
}

TEST(EventList, KeysOnTheFocusedDayChartNeverReachANote)
{
    // The list's row is chosen and the chart then takes the keyboard (a
    // click on it): its keys and stray letters go nowhere near the notes.
    TEvtWindow w;
    ASSERT_TRUE(w.Load());
    w.Click(TGridEvents::kColTime, 2);
    TChartPrf *pChart = Probe(w.form).chartPrf;
    QTest::mouseClick(pChart, Qt::LeftButton, {}, pChart->axisRect()->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([pChart] { return pChart->hasFocus(); }, TEvtWindow::kWaitMs));
    TypeKeys(QStringLiteral("+-+x 1"));
    for (Qt::Key key : { Qt::Key_Left, Qt::Key_Right, Qt::Key_Home, Qt::Key_Return, Qt::Key_F2 })
        PressKey(key);
    EXPECT_TRUE(pChart->hasFocus());
    EXPECT_FALSE(w.Grid()->NotesEditing());
    for (int i = 0; i < w.Fs().EventCount(); ++i)
        EXPECT_EQ(w.Fs().aevt[size_t(i)].sNotes, QString()) << i;
    EXPECT_FALSE(w.EvtxExists());
}

TEST(EventList, NoMoveEverChangesAFlag)
{
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char *pszWhy;
    } moves[] = {
        { Qt::Key_Right, {}, "Right" },
        { Qt::Key_Left, {}, "Left" },
        { Qt::Key_Up, {}, "Up" },
        { Qt::Key_Down, {}, "Down" },
        { Qt::Key_Home, {}, "Home" },
        { Qt::Key_End, {}, "End" },
        { Qt::Key_Home, Qt::ControlModifier, "Ctrl+Home" },
        { Qt::Key_End, Qt::ControlModifier, "Ctrl+End" },
        { Qt::Key_PageUp, {}, "Page Up" },
        { Qt::Key_PageDown, {}, "Page Down" },
        { Qt::Key_Tab, {}, "Tab" },
        { Qt::Key_Backtab, Qt::ShiftModifier, "Shift+Tab" },
    };
    // From each cell of a row, with whole rows selected and with its note
    // open, each move key pressed a few times.
    for (bool bNoteOpen : { false, true }) {
        TEvtWindow w;
        ASSERT_TRUE(w.Load());
        // Saved once, so the file's flags can be compared too.
        w.Click(TGridEvents::kColNotes, 2);
        TypeKeys(QStringLiteral("x"));
        PressKey(Qt::Key_Escape);
        const QString sFlags = Flags(w);
        ASSERT_TRUE(w.EvtxExists());
        for (const auto &m : moves) {
            for (int nCol = 0; nCol <= TGridEvents::kColReport; ++nCol) {
                if (bNoteOpen && nCol != TGridEvents::kColNotes)
                    continue;
                SCOPED_TRACE(QStringLiteral("%1 from column %2, note %3")
                                 .arg(m.pszWhy)
                                 .arg(nCol)
                                 .arg(bNoteOpen ? "open" : "closed")
                                 .toStdString());
                // With whole rows selected the cell is reached by keys from the
                // row's first cell (a click on a Notes cell opens the note).
                w.Click(bNoteOpen ? TGridEvents::kColNotes : TGridEvents::kColTime, 3);
                for (int n = 0; !bNoteOpen && n < nCol; ++n)
                    PressKey(Qt::Key_Right);
                ASSERT_EQ(w.Grid()->Col(), nCol);
                ASSERT_EQ(w.Grid()->NotesEditing(), bNoteOpen);
                for (int n = 0; n < 3; ++n)
                    PressKey(m.key, m.mods);
                ASSERT_EQ(Flags(w), sFlags);
                PressKey(Qt::Key_Escape);
            }
        }
    }
}

TEST(EventList, CtrlSpacePlaysAndStopsTheShownItem)
{
    TEvtWindow w;
    ASSERT_TRUE(w.Load());
    TMediaPlayer *pl = Probe(w.form).mplayer;
    w.Click(TGridEvents::kColTime, 3);
    ASSERT_TRUE(pl->IsOpen());
    PressKey(Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(pl->Mode(), TMPModes::mpPlaying);
    PressKey(Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(pl->Mode(), TMPModes::mpStopped);
    // From an open note too, without a space in the note.
    w.Click(TGridEvents::kColNotes, 3);
    ASSERT_NE(w.Grid()->Editor(), nullptr);
    PressKey(Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(pl->Mode(), TMPModes::mpPlaying);
    EXPECT_EQ(w.Grid()->CellText(2, TGridEvents::kColNotes), QString());
    PressKey(Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(pl->Mode(), TMPModes::mpStopped);
    EXPECT_TRUE(w.Fs().aevt[2].bReport);
    EXPECT_EQ(Probe(w.form).menuPlayStop->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Space));
}

TEST(EventList, TheKeyboardStartsOnTheDayList)
{
    // Two meters, so the meter choice is shown before the day list.
    TTempHome home;
    const QString sBase = home.Path() + QStringLiteral("/data/");
    WriteTestDay(sBase + kMeter + QStringLiteral("/20160315/"), kMeter, QDate(2016, 3, 15),
        { StandardRun() });
    WriteTestDay(sBase + QStringLiteral("7654321/20160316/"), QStringLiteral("7654321"),
        QDate(2016, 3, 16), { StandardRun() });
    auto form = std::make_unique<TformMain>(std::make_unique<TCfg>());
    Cfg->SetBaseDir(sBase);
    form->ShowMeters();
    form->ShowFolders();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get(), TEvtWindow::kWaitMs));
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get(), TEvtWindow::kWaitMs));
    ASSERT_TRUE(Probe(form).comboMeters->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), Probe(form).listboxFolders);
    PressKey(Qt::Key_Down);
    EXPECT_TRUE(Probe(form).fs630->Loaded()) << "the first Down shows the first day";
}

TEST(EventList, TheWindowKeepsItsWidthAndTheListTakesItsShare)
{
    TEvtWindow w;
    w.form->resize(940, 700);
    QCoreApplication::processEvents();
    const int nWidth = w.form->width();
    ASSERT_EQ(nWidth, 940) << "the empty window is narrower than its least width";

    // Loading a day and zooming in (a longer line of figures) leave the
    // width the user gave the window.
    ASSERT_TRUE(w.Load());
    QCoreApplication::processEvents();
    EXPECT_EQ(w.form->width(), nWidth);
    Probe(w.form).panelStats->SetRange(9 * 3600 + 7, 9 * 3600 + 421);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.form->width(), nWidth);
    EXPECT_LE(w.form->minimumSizeHint().width(), nWidth);

    // A wider window widens the list, and its Notes column with it; the
    // Report column stays in view.
    TGridEvents *g = w.Grid();
    const int nList = g->width();
    const int nNotes = g->columnWidth(TGridEvents::kColNotes);
    EXPECT_GE(nNotes, 209);
    w.form->resize(1800, 900);
    QCoreApplication::processEvents();
    EXPECT_GT(g->width(), nList + 150);
    EXPECT_GT(g->columnWidth(TGridEvents::kColNotes), nNotes + 150);
    int nColumns = 0;
    for (int c = 0; c < g->columnCount(); ++c)
        nColumns += g->columnWidth(c);
    EXPECT_LE(nColumns, g->viewport()->width());

    // Sized by hand, the Notes column keeps its width.
    g->horizontalHeader()->resizeSection(TGridEvents::kColNotes, 300);
    w.form->resize(1500, 900);
    QCoreApplication::processEvents();
    EXPECT_EQ(g->columnWidth(TGridEvents::kColNotes), 300);

    // The whole note shows as the Notes cell's tip, however long.
    const QString sLong
        = QString(QStringLiteral("The neighbour's dog barked all night. ")).repeated(6);
    g->SetCellText(1, TGridEvents::kColNotes, sLong);
    EXPECT_EQ(g->ToolTipAt(w.Cell(TGridEvents::kColNotes, 2)), sLong);
    EXPECT_EQ(g->ToolTipAt(w.Cell(TGridEvents::kColTime, 2)), QString());
}
