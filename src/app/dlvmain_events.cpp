// The event list: the day view's events and voice notes through its table
// model, notes typed in place and report flags, both saved by the day view
// into the day's evtx.csv.
#include "dlvmain.h"

#include "dlvdayview.h"

#include "dlvchartevt.h"
#include "dlvfilesys630.h"
#include "dlvgridevents.h"
#include "dlvmessages.h"
#include "dlvplayer.h"
#include "dlvstatsstrip.h"
#include "dlvutils.h"

#include <QAction>
#include <QDir>
#include <QMenu>

namespace dlv {

namespace {

const QString sLAeq = QStringLiteral("laeq");
const QString sLAFmax = QStringLiteral("lafmax");

} // namespace

void TformMain::ConnectEvents()
{
    connect(gridEvents, &TGridEvents::SelectCell, this, &TformMain::gridEventsSelectCell);
    connect(gridEvents, &TGridEvents::KeyDown, this, &TformMain::gridEventsKeyDown);
    connect(gridEvents, &TGridEvents::GridMouseDown, this, &TformMain::gridEventsMouseDown);
    connect(gridEvents, &TGridEvents::FixedCellClick, this, &TformMain::gridEventsFixedCellClick);
    connect(gridEvents, &TGridEvents::GridExit, this, &TformMain::gridEventsExit);
    // Closing the window leaves the grid too.
    installEventFilter(gridEvents);
    connect(menuEvtLAeq, &QAction::triggered, this, &TformMain::menuEvtParamClick);
    connect(menuEvtLAFmax, &QAction::triggered, this, &TformMain::menuEvtParamClick);
    // The list shows the day view's items through its model; the window
    // follows the day view's changes of what the list shows.
    connect(
        m_pDayView.get(), &TDayView::levelParamChanged, this, &TformMain::DayViewLevelParamChanged);
    connect(m_pDayView.get(), &TDayView::reportChanged, this, &TformMain::DayViewReportChanged);
    connect(m_pDayView.get(), &TDayView::saveFailed, this, &TformMain::DayViewSaveFailed);
}

const TEvent *TformMain::EventAt(int i) const
{
    if (!fs630 || i < 0 || i >= m_pDayView->ItemCount())
        return nullptr;
    return &fs630->aevt[size_t(i)];
}

void TformMain::ShowEvents()
{
    // Notes typed but not yet committed are saved before the list returns
    // to its first row (the parameter switch keeps the rows of the day).
    CommitEvtNotes();
    SetNotesEditing(false);

    const int nItems = m_pDayView->ItemCount();
    if (nItems == 0) {
        gridEvents->setEnabled(false);
        chartEvt->hide();
        mplayer->Close(); // nothing of the previous day keeps playing
        mplayer->hide();
        ShowEventSound(-1);
    } else {
        gridEvents->setEnabled(true);
        chartEvt->show();
        mplayer->show();
    }
    gridEvents->viewport()->update();

    // Row 1 already current (the first load, or a list that stayed there):
    // its item is shown but not selected. Otherwise the move to row 1 selects
    // it as a click on its first cell would.
    const int nRow = gridEvents->Row();
    if (nRow == 1 || nRow == -1) {
        gridEvents->SetCurrentQuietly(TGridEvents::kColTime, 1);
        LoadSelectedEvent(0);
    } else {
        gridEvents->MoveTo(TGridEvents::kColTime, 1);
    }
}

void TformMain::LoadSelectedEvent(int iEvt)
{
    CommitEvtNotes();
    const TEvent *pEvt = EventAt(iEvt);
    if (!pEvt)
        return;
    const TEvent &evt = *pEvt;
    if (evt.evttype == TEventType::etEvent && fs630->HasProfile()) {
        chartEvt->show();
        PlotEvent(iEvt);
    } else {
        chartEvt->hide();
    }
    mplayer->Close();
    if (!evt.sWavFile.isEmpty()) {
        mplayer->show();
        if (!mplayer->Open(fs630->DayFolder() + evt.sWavFile))
            mplayer->hide();
    } else {
        mplayer->hide();
    }
    ShowEventSound(iEvt);
}

void TformMain::ToggleEvtParam()
{
    CommitEvtNotes(); // typed notes are saved before the rows change
    const TEvtLevel level
        = m_pDayView->LevelParam() == TEvtLevel::elLAeq ? TEvtLevel::elLAFMax : TEvtLevel::elLAeq;
    // The settings remember it for the next run.
    Cfg->SetEvtParam(level == TEvtLevel::elLAeq ? sLAeq : sLAFmax);
    m_pDayView->SetLevelParam(level);
}

void TformMain::DayViewLevelParamChanged()
{
    (m_pDayView->LevelParam() == TEvtLevel::elLAeq ? menuEvtLAeq : menuEvtLAFmax)->setChecked(true);
    ShowEvents();
}

void TformMain::menuEvtParamClick()
{
    ToggleEvtParam();
}

void TformMain::CommitEvtNotes()
{
    if (!bEvtNotesEdited)
        return;
    bEvtNotesEdited = false;
    // The editor wrote each note into the day view's item as it was typed;
    // the save writes them all. A failed save keeps the typed texts in the
    // items: the user is told, and the next save of the day writes them.
    if (fs630 && fs630->Loaded())
        m_pDayView->SaveNotes();
}

void TformMain::DayViewReportChanged()
{
    panelStats->EventsChanged();
}

void TformMain::DayViewSaveFailed(const QString &sPath, const QString &sWhy)
{
    ShowError(QStringLiteral("The notes and report flags could not be saved to %1:\n%2")
                  .arg(QDir::toNativeSeparators(sPath), sWhy),
        this);
}

void TformMain::SetNotesEditing(bool bOn)
{
    gridEvents->SetNotesEditing(bOn);
}

void TformMain::gridEventsSelectCell(int nCol, int nRow)
{
    const int i = nRow - 1;
    // The placeholder row of an empty day holds no item.
    if (!EventAt(i))
        return;
    LoadSelectedEvent(i);
    if (nCol == TGridEvents::kColNotes)
        SetNotesEditing(true);
    m_pDayView->SetSelectedEvent(i); // the markers follow
    UpdateMenus();
}

void TformMain::gridEventsKeyDown(int nKey)
{
    // Keys count for the notes only while a note is open: with whole rows
    // selected the keyboard focus may stand on a Notes cell without editing it.
    if (gridEvents->Col() != TGridEvents::kColNotes || !gridEvents->NotesEditing())
        return;
    bEvtNotesEdited = true;
    if (nKey == Qt::Key_Return || nKey == Qt::Key_Enter) {
        CommitEvtNotes();
        const int nRow = gridEvents->Row();
        if (nRow >= 1 && nRow < gridEvents->ItemRows())
            gridEvents->MoveTo(TGridEvents::kColNotes, nRow + 1);
    } else if (nKey == Qt::Key_Escape) {
        // Escape closes the note, keeping what was typed, and returns to
        // whole-row selection on the same row.
        CommitEvtNotes();
        SetNotesEditing(false);
        gridEvents->setFocus(Qt::OtherFocusReason);
    }
}

void TformMain::gridEventsExit()
{
    CommitEvtNotes();
}

void TformMain::gridEventsMouseDown(int nCol, int)
{
    // A click on a Notes cell has just opened it for editing; a click
    // anywhere else returns to whole-row selection.
    if (nCol != TGridEvents::kColNotes)
        SetNotesEditing(false);
}

void TformMain::gridEventsFixedCellClick(int nCol)
{
    if (nCol == TGridEvents::kColLevel)
        ToggleEvtParam();
}

} // namespace dlv
