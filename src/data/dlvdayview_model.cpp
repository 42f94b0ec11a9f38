// The event list's table over the day view.
#include "dlvdayview.h"

#include "dlvfilesys630.h"
#include "dlvutils.h"

namespace dlv {

TEventTableModel::TEventTableModel(TDayView &view)
    : m_view(view)
{
    connect(&view, &TDayView::noteChanged, this, [this](int iEvt) {
        const QModelIndex ix = index(iEvt, kColNotes);
        emit dataChanged(ix, ix, { Qt::DisplayRole, Qt::EditRole });
    });
    connect(&view, &TDayView::reportChanged, this, [this](int iEvt) {
        const QModelIndex ix = index(iEvt, kColReport);
        emit dataChanged(ix, ix, { kMarkRole, kReportRole });
    });
    // A save takes what another program saved meanwhile into the items.
    connect(&view, &TDayView::notesSaved, this, [this] { ItemsChanged(kColNotes, kColReport); });
    connect(&view, &TDayView::levelParamChanged, this, [this] {
        emit headerDataChanged(Qt::Horizontal, kColLevel, kColLevel);
        ItemsChanged(kColLevel, kColLevel);
    });
}

void TEventTableModel::ItemsChanged(int nFromCol, int nToCol)
{
    const int nRows = ItemRows();
    if (nRows > 0)
        emit dataChanged(index(0, nFromCol), index(nRows - 1, nToCol));
}

int TEventTableModel::ItemRows() const
{
    return m_view.ItemCount();
}

int TEventTableModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_view.Day().Loaded())
        return 0;
    return qMax(ItemRows(), 1);
}

int TEventTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QVariant TEventTableModel::data(const QModelIndex &index, int nRole) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    const int nCol = index.column();
    if (index.row() >= ItemRows()) { // the placeholder row
        if (nRole == kMarkRole)
            return 2;
        if (nRole != Qt::DisplayRole)
            return QVariant();
        if (nCol == kColTime)
            return QStringLiteral("No events");
        return nCol <= kColNotes ? QStringLiteral("---") : QString();
    }
    const TFileSys630 &fs = m_view.Day();
    const TEvent &evt = fs.aevt[size_t(index.row())];
    const bool bVoice = evt.evttype == TEventType::etVoiceNotes;
    switch (nRole) {
    case kMarkRole:
        return bVoice ? 2 : (evt.bReport ? 0 : 1);
    case kReportRole:
        return evt.bReport;
    case Qt::EditRole:
        return nCol == kColNotes ? QVariant(evt.sNotes) : QVariant();
    case Qt::DisplayRole:
        break;
    default:
        return QVariant();
    }
    switch (nCol) {
    case kColTime:
        return evt.sStart;
    case kColDuration:
        return bVoice ? QStringLiteral("Voice note")
                      : QString::number(evt.nDuration) + QStringLiteral(" s");
    case kColLevel:
        // An event outside the measured part of the day has no level: it
        // reads "n/a", as in every copy and report.
        if (bVoice || !fs.HasProfile())
            return QString();
        return QLatin1Char(' ')
            + LevelText(
                EventLevel(evt.flLAeq, evt.flLAFMax, m_view.LevelParam() == TEvtLevel::elLAFMax));
    case kColNotes:
        return evt.sNotes;
    default:
        return QString();
    }
}

QVariant TEventTableModel::headerData(int nSection, Qt::Orientation orientation, int nRole) const
{
    if (orientation != Qt::Horizontal || nRole != Qt::DisplayRole)
        return QVariant();
    switch (nSection) {
    case kColTime:
        return QStringLiteral("Time");
    case kColDuration:
        return QStringLiteral("Duration");
    case kColLevel:
        return m_view.LevelParam() == TEvtLevel::elLAFMax ? QStringLiteral("LAFmax dB")
                                                          : QStringLiteral("LAeq dB");
    case kColNotes:
        return QStringLiteral("Notes");
    case kColReport:
        return QStringLiteral("Report");
    default:
        return QVariant();
    }
}

Qt::ItemFlags TEventTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == kColNotes && index.row() < ItemRows())
        fl |= Qt::ItemIsEditable;
    return fl;
}

bool TEventTableModel::setData(const QModelIndex &index, const QVariant &value, int nRole)
{
    if (!index.isValid() || index.row() >= ItemRows())
        return false;
    if (index.column() == kColNotes && nRole == Qt::EditRole) {
        m_view.SetNote(index.row(), value.toString());
        return true;
    }
    if (index.column() == kColReport && nRole == kReportRole)
        return m_view.SetReport(index.row(), value.toBool());
    return false;
}

} // namespace dlv
