#pragma once

#include "dlvdayview.h"

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStyledItemDelegate>
#include <QTableView>
#include <functional>

class QKeyEvent;

namespace dlv {

// The three 16 x 16 report marks of the event list: 0 a red tick, 1 a black
// cross, 2 blank. Made once; main thread.
const QPixmap &ReportMark(int nIndex);

// The frame that shows which cell or line has the keyboard focus, drawn by
// the event list and the day list over their current item: dotted, in the
// highlight colour (or the highlighted text's over a selected line).
void DrawFocusFrame(QPainter *pPainter, const QStyleOptionViewItem &option);

// The event list (gridEvents): the view of the day view's event table
// (TEventTableModel), a heading row and one row per event or voice note, five
// fixed columns. Rows are numbered as in the design: row 0 is the heading, so
// item i stands on row i + 1 (table row i). It holds no data of its own:
// notes typed and flags inverted go into the model. A note is opened only by
// F2, Enter or a click on its cell; a character typed elsewhere writes
// nothing. It reports what the user
// does through its signals and leaves every other decision to the main
// window, which owns it. Main thread only.
class TGridEvents : public QTableView
{
    Q_OBJECT
public:
    // The columns are the model's.
    static constexpr int kColTime = TEventTableModel::kColTime;
    static constexpr int kColDuration = TEventTableModel::kColDuration;
    static constexpr int kColLevel = TEventTableModel::kColLevel;
    static constexpr int kColNotes = TEventTableModel::kColNotes;
    static constexpr int kColReport = TEventTableModel::kColReport;
    static constexpr int kRowHeight = 18;
    // Column widths as designed; the Notes column's is its least.
    static constexpr int kDesignWidths[TEventTableModel::kColumns] = { 64, 60, 60, 209, 42 };

    explicit TGridEvents(QWidget *pParent = nullptr);

    // The table shown; set once, before the grid is used.
    void SetEventModel(TEventTableModel *pModel);
    TEventTableModel *EventModel() const { return m_pModel; }
    int rowCount() const;
    int columnCount() const;
    // Rows holding items (the placeholder row of an empty day holds none).
    int ItemRows() const;
    // The text shown in a cell; a note set here goes into the model as a
    // typed one does.
    QString CellText(int iItem, int nCol) const;
    void SetCellText(int iItem, int nCol, const QString &s);

    // Whole-row selection (off) or notes editing (on): single cells, with the
    // editor always open in the current Notes cell.
    void SetNotesEditing(bool bOn);
    bool NotesEditing() const { return m_bNotesEditing; }

    // Current cell in design numbering (row 0 = heading); -1 when none.
    int Row() const;
    int Col() const;
    // Makes (nCol, nRow) current without reporting it.
    void SetCurrentQuietly(int nCol, int nRow);
    // Makes (nCol, nRow) current and reports it through SelectCell, as a move
    // by the user would, even when it is current already.
    void MoveTo(int nCol, int nRow);

    // The report mark (0, 1 or 2) of a row, as the model gives it.
    int MarkOf(int nRow) const;

    // The tip shown over a cell: the whole note over a Notes cell that holds
    // one (a long note is cut off in its cell), nothing elsewhere.
    QString ToolTipAt(const QModelIndex &index) const;

    // The in-cell editor, when one is open.
    QWidget *Editor() const;

    // Called by the editor's delegate for every key pressed in the editor;
    // true when the grid took the key.
    bool EditorKey(QKeyEvent *pEvent);
    void EditorDblClick() { emit DblClick(); }

signals:
    // A cell became current by the user's choice (click, key, Enter move).
    // It only selects the row's item (and on a Notes cell opens the note).
    void SelectCell(int nCol, int nRow);
    // Any key pressed in the grid or its editor, before the key acts.
    void KeyDown(int nKey);
    // A mouse button was pressed on a cell, after the grid has handled it.
    void GridMouseDown(int nCol, int nRow);
    void FixedCellClick(int nCol);
    void DblClick();
    // The input focus left the grid (and its editor), or the window is being
    // closed.
    void GridExit();

protected:
    void mousePressEvent(QMouseEvent *pEvent) override;
    void mouseMoveEvent(QMouseEvent *pEvent) override;
    void mouseDoubleClickEvent(QMouseEvent *pEvent) override;
    void keyPressEvent(QKeyEvent *pEvent) override;
    void mouseReleaseEvent(QMouseEvent *pEvent) override;
    void resizeEvent(QResizeEvent *pEvent) override;
    bool viewportEvent(QEvent *pEvent) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    // Typing does not jump to a row whose text starts with the letters.
    void keyboardSearch(const QString &) override { }
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;

private:
    void FocusChanged(QWidget *pOld, QWidget *pNow);
    void CloseEditor();
    void LeaveByTab(bool bForward);
    // The Notes column takes the width the other columns leave, until the
    // user sizes it by hand.
    void FitNotes();
    // Inverts row nRow's report flag through the model, which saves it. Only
    // a left click on the Report cell, or Space while that cell is current,
    // does so; never a move of the current cell.
    void ToggleReport(int nRow);
    // Where the font falls back to a wider face than designed, a narrower cut
    // keeps the headings whole in their fixed columns.
    void FitHeadings();
    // The rows are rebuilt when another day is loaded: the current cell stays
    // where it was (on the last row when fewer remain), as on the day before.
    void ModelAboutToReset();
    void ModelReset();

    // The day view owns the model and may go first when the window is torn
    // down.
    QPointer<TEventTableModel> m_pModel;
    int m_nKeepRow = -1; // current cell across a reset of the rows
    int m_nKeepCol = -1;
    int m_nQuiet = 0; // > 0: current-cell changes are not reported
    bool m_bNotesEditing = false;
    bool m_bNotesSized = false; // the user has sized the Notes column
    int m_nFitting = 0; // > 0: the program is sizing the Notes column
};

// Draws the report marks and gives the Notes column its editor, which writes
// into the model as it is typed (so the items hold what the user sees
// whenever they are saved) and hands every key to the grid first. Owned by
// its grid.
class TEvtGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit TEvtGridDelegate(TGridEvents *pGrid);

    void paint(QPainter *pPainter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *pParent, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    // Leaves an editor alone that shows the text already (its cursor and
    // undo stay where the user left them).
    void setEditorData(QWidget *pEditor, const QModelIndex &index) const override;

protected:
    bool eventFilter(QObject *pEditor, QEvent *pEvent) override;

private:
    TGridEvents *m_pGrid;
};

} // namespace dlv
