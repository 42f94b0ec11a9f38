#include "dlvgridevents.h"

#include "dlvdayview.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QToolTip>

namespace dlv {

namespace {

QPixmap MakeMark(int nIndex)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (nIndex == 0) {
        p.setPen(QPen(QColor(255, 0, 0), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF apt[] = { { 3.0, 8.5 }, { 6.5, 12.0 }, { 13.0, 3.5 } };
        p.drawPolyline(apt, 3);
    } else if (nIndex == 1) {
        p.setPen(QPen(Qt::black, 2.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4.0, 4.0), QPointF(12.0, 12.0));
        p.drawLine(QPointF(12.0, 4.0), QPointF(4.0, 12.0));
    }
    return pm;
}

// Headings sit as close to the cell's edge as the cells' own texts do, so
// "LAFmax dB" fits its 60-pixel column.
class THeadingStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    int pixelMetric(
        PixelMetric metric, const QStyleOption *pOption, const QWidget *pWidget) const override
    {
        if (metric == PM_HeaderMargin)
            return 2;
        return QProxyStyle::pixelMetric(metric, pOption, pWidget);
    }
};

bool IsEnter(int nKey)
{
    return nKey == Qt::Key_Return || nKey == Qt::Key_Enter;
}

} // namespace

void DrawFocusFrame(QPainter *pPainter, const QStyleOptionViewItem &option)
{
    const bool bSelected = option.state & QStyle::State_Selected;
    pPainter->save();
    pPainter->setRenderHint(QPainter::Antialiasing, false);
    pPainter->setBrush(Qt::NoBrush);
    pPainter->setPen(QPen(bSelected ? option.palette.color(QPalette::HighlightedText)
                                    : option.palette.color(QPalette::Highlight),
        1, Qt::DotLine));
    pPainter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    pPainter->restore();
}

const QPixmap &ReportMark(int nIndex)
{
    static const QPixmap apm[3] = { MakeMark(0), MakeMark(1), MakeMark(2) };
    return apm[qBound(0, nIndex, 2)];
}

TGridEvents::TGridEvents(QWidget *pParent)
    : QTableView(pParent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setSortingEnabled(false);

    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    QHeaderView *pHead = horizontalHeader();
    pHead->setMinimumSectionSize(1);
    pHead->setStretchLastSection(false);
    pHead->setSectionResizeMode(QHeaderView::Fixed);
    pHead->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    pHead->setHighlightSections(false);
    pHead->setSectionsClickable(true);
    pHead->setFixedHeight(kRowHeight + 1);
    auto *pHeadStyle = new THeadingStyle(style()->name());
    pHeadStyle->setParent(pHead);
    pHead->setStyle(pHeadStyle);
    connect(pHead, &QHeaderView::sectionResized, this, [this](int nCol, int, int) {
        if (nCol == kColNotes && m_nFitting == 0)
            m_bNotesSized = true;
    });
    // A heading click switches the level shown; it must not select a column
    // (which would move the current cell and select an item).
    disconnect(pHead, &QHeaderView::sectionPressed, this, nullptr);
    disconnect(pHead, &QHeaderView::sectionEntered, this, nullptr);
    connect(pHead, &QHeaderView::sectionClicked, this, [this](int nCol) {
        if (isEnabled())
            emit FixedCellClick(nCol);
    });

    // The selected row stays highlighted when the focus is elsewhere.
    QPalette pal = palette();
    for (auto role : { QPalette::Highlight, QPalette::HighlightedText })
        pal.setColor(QPalette::Inactive, role, pal.color(QPalette::Active, role));
    setPalette(pal);

    setItemDelegate(new TEvtGridDelegate(this));
    connect(qApp, &QApplication::focusChanged, this, &TGridEvents::FocusChanged);
}

void TGridEvents::SetEventModel(TEventTableModel *pModel)
{
    m_pModel = pModel;
    setModel(pModel);
    QHeaderView *pHead = horizontalHeader();
    ++m_nFitting;
    for (int c = 0; c < TEventTableModel::kColumns; ++c)
        pHead->resizeSection(c, kDesignWidths[c]);
    --m_nFitting;
    // The Notes column can be sized by hand; it otherwise takes the room
    // the list is given.
    pHead->setSectionResizeMode(kColNotes, QHeaderView::Interactive);
    connect(
        pModel, &QAbstractItemModel::modelAboutToBeReset, this, &TGridEvents::ModelAboutToReset);
    connect(pModel, &QAbstractItemModel::modelReset, this, &TGridEvents::ModelReset);
    connect(pModel, &QAbstractItemModel::headerDataChanged, this, &TGridEvents::FitHeadings);
    FitHeadings();
    FitNotes();
}

int TGridEvents::rowCount() const
{
    return m_pModel ? m_pModel->rowCount() : 0;
}

int TGridEvents::columnCount() const
{
    return m_pModel ? m_pModel->columnCount() : 0;
}

int TGridEvents::ItemRows() const
{
    return m_pModel ? m_pModel->ItemRows() : 0;
}

int TGridEvents::MarkOf(int nRow) const
{
    if (!m_pModel || nRow < 1)
        return 2;
    const QVariant v = m_pModel->index(nRow - 1, kColReport).data(TEventTableModel::kMarkRole);
    return v.isValid() ? v.toInt() : 2;
}

void TGridEvents::ToggleReport(int nRow)
{
    if (!m_pModel || nRow < 1 || nRow > ItemRows())
        return;
    const QModelIndex ix = m_pModel->index(nRow - 1, kColReport);
    m_pModel->setData(
        ix, !ix.data(TEventTableModel::kReportRole).toBool(), TEventTableModel::kReportRole);
    viewport()->update();
}

void TGridEvents::ModelAboutToReset()
{
    const QModelIndex cur = currentIndex();
    m_nKeepRow = cur.isValid() ? cur.row() : -1;
    m_nKeepCol = cur.isValid() ? cur.column() : -1;
    // The note open now belongs to the rows going: what it shows is in the
    // model already, and it closes before its row does. The new rows start
    // in whole-row selection, so putting the current cell back opens no
    // editor (which would take the keyboard from where the user went).
    SetNotesEditing(false);
    CloseEditor();
}

void TGridEvents::ModelReset()
{
    const int nRows = rowCount();
    if (m_nKeepRow >= 0 && nRows > 0)
        SetCurrentQuietly(m_nKeepCol, qMin(m_nKeepRow, nRows - 1) + 1);
    m_nKeepRow = m_nKeepCol = -1;
    FitHeadings();
}

void TGridEvents::FitNotes()
{
    if (m_bNotesSized)
        return;
    int nOthers = 0;
    for (int c = 0; c < columnCount(); ++c)
        if (c != kColNotes)
            nOthers += columnWidth(c);
    ++m_nFitting;
    setColumnWidth(kColNotes, qMax(kDesignWidths[kColNotes], viewport()->width() - nOthers));
    --m_nFitting;
}

void TGridEvents::resizeEvent(QResizeEvent *pEvent)
{
    QTableView::resizeEvent(pEvent);
    FitNotes();
}

QString TGridEvents::ToolTipAt(const QModelIndex &index) const
{
    if (!index.isValid() || index.column() != kColNotes || index.row() >= ItemRows())
        return QString();
    return index.data(Qt::DisplayRole).toString();
}

bool TGridEvents::viewportEvent(QEvent *pEvent)
{
    if (pEvent->type() == QEvent::ToolTip) {
        const auto *pHelp = static_cast<QHelpEvent *>(pEvent);
        const QString s = ToolTipAt(indexAt(pHelp->pos()));
        if (s.isEmpty())
            QToolTip::hideText();
        else // as rich text, so that a long note wraps
            QToolTip::showText(pHelp->globalPos(),
                QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(s.toHtmlEscaped()),
                viewport(), visualRect(indexAt(pHelp->pos())));
        return true;
    }
    return QTableView::viewportEvent(pEvent);
}

void TGridEvents::FitHeadings()
{
    QStringList slHeadings;
    for (int c = 0; c < columnCount(); ++c)
        slHeadings << m_pModel->headerData(c, Qt::Horizontal).toString();
    QHeaderView *pHead = horizontalHeader();
    QFont font = this->font();
    for (int nStretch :
        { int(QFont::Unstretched), int(QFont::SemiCondensed), int(QFont::Condensed) }) {
        font.setStretch(nStretch);
        const QFontMetrics fm(font);
        bool bFits = true;
        for (int c = 0; c < slHeadings.size(); ++c)
            bFits = bFits && fm.horizontalAdvance(slHeadings[c]) + 4 <= columnWidth(c);
        if (bFits)
            break;
    }
    pHead->setFont(font);
}

void TGridEvents::SetCellText(int iItem, int nCol, const QString &s)
{
    if (m_pModel)
        m_pModel->setData(m_pModel->index(iItem, nCol), s, Qt::EditRole);
}

QString TGridEvents::CellText(int iItem, int nCol) const
{
    return m_pModel ? m_pModel->index(iItem, nCol).data(Qt::DisplayRole).toString() : QString();
}

QWidget *TGridEvents::Editor() const
{
    const QModelIndex cur = currentIndex();
    return cur.isValid() ? indexWidget(cur) : nullptr;
}

void TGridEvents::CloseEditor()
{
    if (QWidget *pEditor = Editor()) {
        commitData(pEditor);
        closeEditor(pEditor, QAbstractItemDelegate::NoHint);
    }
}

void TGridEvents::SetNotesEditing(bool bOn)
{
    const QModelIndex cur = currentIndex();
    if (bOn != m_bNotesEditing) {
        m_bNotesEditing = bOn;
        ++m_nQuiet;
        if (bOn) {
            setSelectionBehavior(QAbstractItemView::SelectItems);
            setEditTriggers(QAbstractItemView::AllEditTriggers);
            if (cur.isValid())
                selectionModel()->select(cur, QItemSelectionModel::ClearAndSelect);
        } else {
            CloseEditor();
            setEditTriggers(QAbstractItemView::NoEditTriggers);
            setSelectionBehavior(QAbstractItemView::SelectRows);
            if (cur.isValid())
                selectionModel()->select(
                    cur, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
        --m_nQuiet;
    }
    if (bOn && cur.isValid() && (cur.flags() & Qt::ItemIsEditable) && !Editor())
        edit(cur);
}

int TGridEvents::Row() const
{
    const QModelIndex cur = currentIndex();
    return cur.isValid() ? cur.row() + 1 : -1;
}

int TGridEvents::Col() const
{
    const QModelIndex cur = currentIndex();
    return cur.isValid() ? cur.column() : -1;
}

void TGridEvents::SetCurrentQuietly(int nCol, int nRow)
{
    if (!m_pModel)
        return;
    ++m_nQuiet;
    setCurrentIndex(m_pModel->index(nRow - 1, nCol));
    --m_nQuiet;
}

void TGridEvents::MoveTo(int nCol, int nRow)
{
    SetCurrentQuietly(nCol, nRow);
    emit SelectCell(nCol, nRow);
}

void TGridEvents::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (m_nQuiet != 0 || !current.isValid())
        return;
    if (m_bNotesEditing) {
        emit SelectCell(current.column(), current.row() + 1);
        return;
    }
    // With whole rows selected a key only chooses the row: Left and Right
    // move the keyboard focus between the columns without selecting anything
    // again, and no move opens a note or inverts a flag (F2 or Enter open the
    // note, Space on the Report cell inverts the flag).
    if (!previous.isValid() || previous.row() != current.row())
        emit SelectCell(kColTime, current.row() + 1);
}

void TGridEvents::mousePressEvent(QMouseEvent *pEvent)
{
    // Only the left button chooses a cell: a right or middle click neither
    // inverts a flag nor opens a note.
    if (pEvent->button() != Qt::LeftButton) {
        pEvent->accept();
        return;
    }
    const QModelIndex ix = indexAt(pEvent->position().toPoint());
    ++m_nQuiet;
    QTableView::mousePressEvent(pEvent);
    --m_nQuiet;
    if (!isEnabled())
        return;
    // Every click on a cell selects it again, also a second click on the
    // current cell (a second click on a Report cell inverts the flag again).
    if (ix.isValid()) {
        if (currentIndex() != ix)
            SetCurrentQuietly(ix.column(), ix.row() + 1);
        emit SelectCell(ix.column(), ix.row() + 1);
        emit GridMouseDown(ix.column(), ix.row() + 1);
        if (ix.column() == kColReport && ix.row() < ItemRows())
            ToggleReport(ix.row() + 1);
    } else {
        emit GridMouseDown(-1, -1);
    }
}

void TGridEvents::mouseMoveEvent(QMouseEvent *pEvent)
{
    // Dragging does not move the current cell across rows: only clicks and
    // keys choose a cell.
    if (pEvent->buttons() != Qt::NoButton)
        return;
    QTableView::mouseMoveEvent(pEvent);
}

void TGridEvents::mouseReleaseEvent(QMouseEvent *pEvent)
{
    if (pEvent->button() != Qt::LeftButton) {
        pEvent->accept();
        return;
    }
    QTableView::mouseReleaseEvent(pEvent);
}

void TGridEvents::mouseDoubleClickEvent(QMouseEvent *pEvent)
{
    if (pEvent->button() != Qt::LeftButton) {
        pEvent->accept();
        return;
    }
    ++m_nQuiet;
    QTableView::mouseDoubleClickEvent(pEvent);
    --m_nQuiet;
    if (isEnabled())
        emit DblClick();
}

void TGridEvents::keyPressEvent(QKeyEvent *pEvent)
{
    // Keys that the editor did not use come here as well; the delegate has
    // reported those already.
    const QWidget *pFocus = QApplication::focusWidget();
    const bool bFromEditor = pFocus && pFocus != this && isAncestorOf(pFocus);
    if (!bFromEditor)
        emit KeyDown(pEvent->key());
    const int nRow = Row();
    const bool bItemRow = !bFromEditor && isEnabled() && nRow >= 1 && nRow <= ItemRows();
    const Qt::KeyboardModifiers mods = pEvent->modifiers() & ~Qt::KeypadModifier;
    if (bItemRow && mods == Qt::NoModifier && pEvent->key() == Qt::Key_Space) {
        // Space inverts the flag only on the Report cell itself; elsewhere it
        // does nothing, so a space typed before a note is open flips nothing.
        pEvent->accept();
        if (Col() == kColReport)
            ToggleReport(nRow);
        return;
    }
    if (!m_bNotesEditing && bItemRow && mods == Qt::NoModifier) {
        // The keyboard's way to the Notes cell of the current row: F2 or
        // Enter opens its note.
        if (pEvent->key() == Qt::Key_F2 || IsEnter(pEvent->key())) {
            pEvent->accept();
            MoveTo(kColNotes, nRow);
            return;
        }
    }
    // A character typed while no note is open writes nothing: a note is
    // opened only on purpose (F2, Enter, a click on its cell), so a key meant
    // for another control (a "+" for the chart) never becomes a note.
    const QString sText = pEvent->text();
    if (!sText.isEmpty() && sText.at(0).isPrint()
        && !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        pEvent->accept();
        return;
    }
    if (IsEnter(pEvent->key())) {
        pEvent->accept();
        return;
    }
    QTableView::keyPressEvent(pEvent);
}

bool TGridEvents::EditorKey(QKeyEvent *pEvent)
{
    const int nKey = pEvent->key();
    emit KeyDown(nKey);
    if (IsEnter(nKey) || nKey == Qt::Key_Escape)
        return true; // the owner acted on Enter (next row) and Escape (whole rows)
    if (nKey == Qt::Key_Tab || nKey == Qt::Key_Backtab) {
        LeaveByTab(nKey == Qt::Key_Tab && !(pEvent->modifiers() & Qt::ShiftModifier));
        return true;
    }
    return false;
}

void TGridEvents::LeaveByTab(bool bForward)
{
    // Tab leaves the grid for the next control, as from any other control;
    // it does not walk the cells.
    QWidget *p = this;
    for (;;) {
        p = bForward ? p->nextInFocusChain() : p->previousInFocusChain();
        if (!p || p == this)
            return;
        if (p->window() == window() && !isAncestorOf(p) && p->isVisible() && p->isEnabled()
            && (p->focusPolicy() & Qt::TabFocus)) {
            p->setFocus(bForward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

bool TGridEvents::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    // Closing the window counts as leaving the grid: typed notes are saved.
    if (pWatched == window() && pWatched != this) {
        if (pEvent->type() == QEvent::Close)
            emit GridExit();
        return false;
    }
    return QTableView::eventFilter(pWatched, pEvent);
}

void TGridEvents::FocusChanged(QWidget *pOld, QWidget *pNow)
{
    if (pOld == this || pNow == this)
        viewport()->update(); // the focus frame comes or goes
    auto inGrid = [this](const QWidget *p) { return p && (p == this || isAncestorOf(p)); };
    // The focus going to another control, another window (a dialog that
    // may go on to load other days) or another program leaves the grid. A
    // window that is no longer visible is closing or being torn down: its
    // close has already been reported.
    if (inGrid(pOld) && !inGrid(pNow) && window()->isVisible())
        emit GridExit();
    if (!inGrid(pOld) && pNow == this && m_bNotesEditing) {
        // Back in the grid while editing notes: the editor is shown again.
        const QModelIndex cur = currentIndex();
        if (cur.isValid() && (cur.flags() & Qt::ItemIsEditable) && !Editor())
            edit(cur);
    }
}

TEvtGridDelegate::TEvtGridDelegate(TGridEvents *pGrid)
    : QStyledItemDelegate(pGrid)
    , m_pGrid(pGrid)
{
}

void TEvtGridDelegate::paint(
    QPainter *pPainter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(pPainter, option, index);
    if (index.column() == TGridEvents::kColReport) {
        const int nMark = m_pGrid->MarkOf(index.row() + 1);
        if (nMark != 2) // 2: blank
            pPainter->drawPixmap(option.rect.left() + 10, option.rect.top(), ReportMark(nMark));
    }
    // The keyboard's place: the current cell while the grid has the focus
    // (Left and Right move it along the row, F2 and Space act on its row).
    if (m_pGrid->hasFocus() && m_pGrid->isEnabled() && index == m_pGrid->currentIndex())
        DrawFocusFrame(pPainter, option);
}

QWidget *TEvtGridDelegate::createEditor(
    QWidget *pParent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *pEdit = new QLineEdit(pParent);
    pEdit->setFrame(false);
    // The text goes into the model as it is typed: a save at any moment
    // writes what the user sees.
    auto *pSelf = const_cast<TEvtGridDelegate *>(this);
    connect(
        pEdit, &QLineEdit::textEdited, pSelf, [pSelf, pEdit] { emit pSelf->commitData(pEdit); });
    return pEdit;
}

void TEvtGridDelegate::setEditorData(QWidget *pEditor, const QModelIndex &index) const
{
    auto *pEdit = qobject_cast<QLineEdit *>(pEditor);
    if (pEdit && pEdit->text() == index.data(Qt::EditRole).toString())
        return;
    QStyledItemDelegate::setEditorData(pEditor, index);
}

bool TEvtGridDelegate::eventFilter(QObject *pEditor, QEvent *pEvent)
{
    if (pEvent->type() == QEvent::KeyPress) {
        if (m_pGrid->EditorKey(static_cast<QKeyEvent *>(pEvent)))
            return true;
    } else if (pEvent->type() == QEvent::MouseButtonDblClick) {
        m_pGrid->EditorDblClick();
    }
    return QStyledItemDelegate::eventFilter(pEditor, pEvent);
}

} // namespace dlv
