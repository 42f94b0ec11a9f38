// Meter and day navigation of the main window: the meter list, the day list,
// the loading of a day and the meter details panel.
#include "dlvmain.h"

#include "dlvdayload.h"
#include "dlvdayview.h"
#include "dlverror.h"
#include "dlvfiles.h"
#include "dlvfilesys630.h"
#include "dlvfolders.h"
#include "dlvgridevents.h"
#include "dlvmessages.h"
#include "dlvplayer.h"
#include "dlvsummary.h"
#include "dlvutils.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTimer>

namespace dlv {

namespace {

// Draws list lines with tab stops of a chosen width (the meter details list
// aligns "Model" and "Serial #" with their values).
class TTabStopDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void SetTabStop(double flPixels) { m_flTabStop = flPixels; }

    void paint(QPainter *pPainter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString sText = opt.text;
        const QWidget *pWidget = opt.widget;
        QStyle *pStyle = pWidget ? pWidget->style() : QApplication::style();
        const QRect rcText = pStyle->subElementRect(QStyle::SE_ItemViewItemText, &opt, pWidget);
        opt.text.clear();
        pStyle->drawControl(QStyle::CE_ItemViewItem, &opt, pPainter, pWidget);
        QTextOption to(Qt::AlignLeft | Qt::AlignVCenter);
        to.setWrapMode(QTextOption::NoWrap);
        to.setTabStopDistance(m_flTabStop);
        const QPalette::ColorGroup cg
            = (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        pPainter->save();
        pPainter->setFont(opt.font);
        pPainter->setPen(opt.palette.color(
            cg, (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
        pPainter->drawText(QRectF(rcText).adjusted(2, 0, -2, 0), sText, to);
        pPainter->restore();
    }

private:
    double m_flTabStop = 80.0;
};

// Tells the day list's selection handler whether the selection moved during
// the current mouse press, so that a click on the row that is already
// selected still loads that day again (and a drag loads each row once).
// While no day is selected (at start, after every refill) the first Up or
// Down selects the first day, rather than moving on from a row that is
// current without being selected.
class TDayListWatch : public QObject
{
public:
    explicit TDayListWatch(QListWidget *pList)
        : QObject(pList)
        , m_pList(pList)
    {
    }
    bool bSelMoved = false;

protected:
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override
    {
        if (pEvent->type() == QEvent::MouseButtonPress)
            bSelMoved = false;
        if (pWatched == m_pList && pEvent->type() == QEvent::KeyPress) {
            const int nKey = static_cast<QKeyEvent *>(pEvent)->key();
            if ((nKey == Qt::Key_Down || nKey == Qt::Key_Up) && m_pList->count() > 0
                && m_pList->selectedItems().isEmpty()) {
                m_pList->setCurrentRow(0); // selects it, which loads the day
                return true;
            }
        }
        return false;
    }

private:
    QListWidget *m_pList;
};

// The day list's lines with a frame on the current one while the list has
// the keyboard focus.
class TDayListDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *pPainter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(pPainter, option, index);
        const auto *pView = qobject_cast<const QAbstractItemView *>(option.widget);
        if (pView && pView->hasFocus() && index == pView->currentIndex())
            DrawFocusFrame(pPainter, option);
    }
};

} // namespace

QString TformMain::DayText(const QString &sFolder)
{
    // A folder name that passes the folder test but is not a calendar date
    // (20160230) has no date to label: the list shows the name itself.
    return DayFolderLabel(sFolder);
}

void TformMain::ConnectNavigation()
{
    connect(comboMeters, &QComboBox::activated, this, &TformMain::comboMetersChange);

    auto *pWatch = new TDayListWatch(listboxFolders);
    listboxFolders->viewport()->installEventFilter(pWatch);
    listboxFolders->installEventFilter(pWatch);
    listboxFolders->setItemDelegate(new TDayListDelegate(listboxFolders));
    // Selections made by the program block the list's signals, so these run
    // only for the user's mouse and keyboard.
    connect(listboxFolders, &QListWidget::itemSelectionChanged, this, [this, pWatch] {
        pWatch->bSelMoved = true;
        if (listboxFolders->selectedItems().isEmpty())
            KeepShownDaySelected();
        else
            listboxFoldersClick();
    });
    connect(listboxFolders, &QListWidget::itemClicked, this, [this, pWatch] {
        if (pWatch->bSelMoved)
            return;
        pWatch->bSelMoved = true; // the release of a double click loads nothing more
        listboxFoldersClick();
    });

    // Days that another program adds to the data folder while the window is
    // open (dalvane-cli download, a copy by hand) are listed at once; a burst
    // of changes is read once, a moment after its last.
    watchFolders = new QFileSystemWatcher(this);
    timerFolders = new QTimer(this);
    timerFolders->setSingleShot(true);
    timerFolders->setInterval(kFolderSettleMs);
    connect(watchFolders, &QFileSystemWatcher::directoryChanged, timerFolders,
        qOverload<>(&QTimer::start));
    connect(timerFolders, &QTimer::timeout, this, &TformMain::RefreshFolders);

    connect(menuDataFolders, &QAction::triggered, this, &TformMain::menuDataFoldersClick);
    connect(menuVerify, &QAction::triggered, this, &TformMain::menuVerifyClick);
    connect(btnMeterDetails, &QPushButton::clicked, this, &TformMain::btnMeterDetailsClick);
    connect(menuSLMDetails, &QAction::triggered, this, &TformMain::btnMeterDetailsClick);
    listMeterDetails->setItemDelegate(new TTabStopDelegate(listMeterDetails));
}

void TformMain::ShowMeters()
{
    const QStringList &slMeters = filesys->GetMeters();
    const QSignalBlocker block(comboMeters);
    comboMeters->clear();
    comboMeters->addItems(slMeters);
    if (!slMeters.isEmpty()) {
        const int i
            = comboMeters->findText(Cfg->LastMeter(), Qt::MatchExactly | Qt::MatchCaseSensitive);
        comboMeters->setCurrentIndex(i >= 0 ? i : 0);
    }
    // With one meter (or none) there is nothing to choose; that meter is still
    // the shown one.
    const bool bChoice = slMeters.size() >= 2;
    lblTxtMeter->setVisible(bChoice);
    comboMeters->setVisible(bChoice);
}

void TformMain::ShowFolders()
{
    const QString sMeter = comboMeters->currentText();
    Cfg->SetLastMeter(sMeter);
    slMonths = &filesys->GetMonths(sMeter);
    {
        const QSignalBlocker block(listboxFolders);
        listboxFolders->clear();
        for (const QString &s : *slMonths)
            listboxFolders->addItem(DayText(s));
        listboxFolders->clearSelection();
        listboxFolders->setCurrentRow(-1);
    }
    HideDayView();
    if (formSummary)
        formSummary->MeterShown();
    WatchDataFolder();
}

void TformMain::WatchDataFolder()
{
    if (!watchFolders)
        return;
    const QStringList slOld = watchFolders->directories();
    if (!slOld.isEmpty())
        watchFolders->removePaths(slOld);
    // The data folder (meters come) and the shown meter's folder (days come
    // and go); a data folder that does not exist yet is watched from its
    // parent.
    const QString sBase = Cfg->BaseDir();
    QStringList sl;
    if (QFileInfo(sBase).isDir())
        sl << sBase;
    else if (QFileInfo(Cfg->DLVDir()).isDir())
        sl << Cfg->DLVDir();
    const QString sMeter = comboMeters->currentText();
    if (!sMeter.isEmpty() && QFileInfo(sBase + sMeter).isDir())
        sl << sBase + sMeter;
    if (!sl.isEmpty())
        watchFolders->addPaths(sl);
}

void TformMain::RefreshFolders()
{
    if (!filesys || m_bDestroyed)
        return;
    // The meters: the one shown stays shown; when it has gone the lists
    // start afresh.
    const QString sMeter = comboMeters->currentText();
    const QStringList slMeters = filesys->GetMeters();
    QStringList slListed;
    for (int i = 0; i < comboMeters->count(); ++i)
        slListed << comboMeters->itemText(i);
    if (slMeters != slListed) {
        if (!sMeter.isEmpty() && !slMeters.contains(sMeter)) {
            ShowMeters();
            ShowFolders();
            return;
        }
        const bool bHadNone = sMeter.isEmpty();
        ShowMeters();
        if (bHadNone) {
            ShowFolders(); // the first meter's days
            return;
        }
        const QSignalBlocker block(comboMeters);
        comboMeters->setCurrentIndex(
            comboMeters->findText(sMeter, Qt::MatchExactly | Qt::MatchCaseSensitive));
    }
    // The days of the shown meter: the list is filled again, the selected day
    // and the day on show stay as they are.
    const QStringList slOld = slMonths ? *slMonths : QStringList();
    const int nSel = SelectedDayRow();
    const QString sSel = nSel >= 0 && nSel < slOld.size() ? slOld.at(nSel) : QString();
    slMonths = &filesys->GetMonths(sMeter);
    if (*slMonths != slOld) {
        const int nNewSel = sSel.isEmpty() ? -1 : int(slMonths->indexOf(sSel));
        if (!sSel.isEmpty() && nNewSel < 0) {
            ShowFolders(); // the chosen day has gone
            return;
        }
        {
            const QSignalBlocker block(listboxFolders);
            listboxFolders->clear();
            for (const QString &s : *slMonths)
                listboxFolders->addItem(DayText(s));
            listboxFolders->clearSelection();
            listboxFolders->setCurrentRow(nNewSel);
        }
        if (panelMain->isHidden())
            HideDayView(); // its hint follows the list
        else
            KeepShownDaySelected();
    }
    WatchDataFolder();
}

QString TformMain::ShownMeter() const
{
    return comboMeters->currentText();
}

QStringList TformMain::DayNames() const
{
    return slMonths ? *slMonths : QStringList();
}

int TformMain::SelectedDayRow() const
{
    const QList<QListWidgetItem *> aSel = listboxFolders->selectedItems();
    return aSel.isEmpty() ? -1 : listboxFolders->row(aSel.first());
}

void TformMain::HideDayView()
{
    panelMain->hide();
    panelPrfBtns->hide();
    if (listboxFolders->count() > 0) {
        lblDayHint->setText(QStringLiteral("Choose a day from the list on the left."));
    } else {
        lblDayHint->setText(QStringLiteral(
            "No recordings yet.\n\n"
            "Plug in the sound level meter: its new recordings are copied into the data "
            "folder at once, and their days are listed on the left.\n\n"
            "Recordings kept in another data folder: choose it with File \u25B8 Data Folders."));
    }
    lblDayHint->show();
    UpdateMenus();
}

void TformMain::ShowDayFailure(int nListIndex, const QString &sWhy, bool bBox)
{
    HideDayView();
    mplayer->Close(); // the hidden day's recording does not play on
    const QString sDay = slMonths && nListIndex >= 0 && nListIndex < slMonths->size()
        ? DayText(slMonths->at(nListIndex))
        : QString();
    lblDayHint->setText(QStringLiteral("%1 cannot be read.\n\n%2").arg(sDay, sWhy));
    if (bBox)
        ShowError(sWhy, this);
}

bool TformMain::LoadDay(int nListIndex)
{
    if (!slMonths || nListIndex < 0 || nListIndex >= slMonths->size()
        || nListIndex >= listboxFolders->count())
        return false;
    const TWaitCursor waitCursor;
    if (isVisible())
        repaint();
    {
        const QSignalBlocker block(listboxFolders);
        listboxFolders->setCurrentRow(nListIndex);
    }
    // A note still being typed belongs to the day on show: save it before
    // another day (or the same one, read again) replaces the rows.
    CommitEvtNotes();
    m_pDayView->SetSelectedEvent(-1);
    const QString sDate = slMonths->at(nListIndex);
    const QString sMeter = comboMeters->currentText();

    // A day that cannot be read shows nothing of the day shown before (its
    // chart and events under the new day's highlight would pass for the new
    // day's): the hint says which day failed and why. When its run headers
    // could not be read, the measurement stays on the day it held (the
    // loader's rule), so an edit can only ever reach that day's file.
    const TDayLoadResult result = m_pDayView->Load(sMeter, sDate);
    if (result.status == TDayLoadStatus::dlNoHeaders) {
        ShowDayFailure(nListIndex, result.sReason, false);
        return false;
    }
    QString sError = result.sError;
    if (result.Ok()) {
        try {
            panelPrf->setVisible(result.bHasProfile);
            ShowMeterDetails();
            PlotProfile();
            ShowEvents();
            lblDayHint->hide();
            panelMain->show();
            panelPrfBtns->show();
            AdjustEventsPanel();
            UpdateMenus();
            return true;
        } catch (const std::exception &e) {
            sError = ErrorText(e);
        }
    }
    // Once the new day's levels or events were read the measurement holds
    // neither day whole: no row stays selected until the next load.
    if (result.bReplaced || result.Ok()) {
        const QSignalBlocker block(listboxFolders);
        listboxFolders->clearSelection();
    }
    ShowDayFailure(nListIndex, sError, true);
    UpdateMenus();
    return false;
}

void TformMain::ShowMeterDetails()
{
    // Read first: a calibration date that cannot be decoded raises an error
    // and must not leave a half-filled list behind.
    const QStringList slCalibrations = fs630->CalibrationLabels();
    if (auto *pDelegate = dynamic_cast<TTabStopDelegate *>(listMeterDetails->itemDelegate())) {
        // 20 dialog units: a dialog unit is a quarter of the average character.
        pDelegate->SetTabStop(5.0 * listMeterDetails->fontMetrics().averageCharWidth());
    }
    listMeterDetails->clear();
    listMeterDetails->addItem(QStringLiteral("Model\t") + fs630->Model());
    listMeterDetails->addItem(QStringLiteral("Serial #\t") + fs630->Meter());
    listMeterDetails->addItem(QString());
    listMeterDetails->addItem(QStringLiteral("Calibration Checks:"));
    for (const QString &s : slCalibrations) {
        if (!s.isEmpty())
            listMeterDetails->addItem(QStringLiteral("  ") + s);
    }
    listMeterDetails->addItem(QString());
    CheckDayOriginals();
}

void TformMain::comboMetersChange()
{
    // Only another meter changes anything: picking the shown one again keeps
    // its day on screen.
    if (comboMeters->currentText() == Cfg->LastMeter())
        return;
    ShowFolders();
}

// A click on the empty area of the list, or Ctrl with a click or Space on the
// shown day, would take the highlight off the day on show, which the reports
// and the export take for the shown day: the day keeps it.
void TformMain::KeepShownDaySelected()
{
    if (panelMain->isHidden() || !slMonths)
        return;
    const int nRow = slMonths->indexOf(m_pDayView->Day().Date());
    if (nRow < 0 || nRow >= listboxFolders->count())
        return;
    const QSignalBlocker block(listboxFolders);
    listboxFolders->setCurrentRow(nRow);
}

void TformMain::listboxFoldersClick()
{
    const QList<QListWidgetItem *> aSel = listboxFolders->selectedItems();
    if (!aSel.isEmpty())
        LoadDay(listboxFolders->row(aSel.first()));
}

void TformMain::menuDataFoldersClick()
{
    if (!formDataFolders || formDataFolders->exec() != QDialog::Accepted)
        return;
    const QString sDir = formDataFolders->SelectedDir();
    if (!sDir.isEmpty())
        Cfg->SetBaseDir(Cfg->DLVDir() + sDir + QDir::separator());
    ShowMeters();
    ShowFolders();
}

void TformMain::btnMeterDetailsClick()
{
    const bool bShow = panelMeter->isHidden();
    panelMeter->setVisible(bShow);
    btnMeterDetails->setChecked(bShow);
    menuSLMDetails->setChecked(bShow);
}

} // namespace dlv
