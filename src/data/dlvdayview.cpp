#include "dlvdayview.h"

#include "dlvfilesys630.h"

namespace dlv {

TDayView::TDayView(TBaseDirFn fnBaseDir, QObject *pParent)
    : QObject(pParent)
    , m_pDay(std::make_unique<TFileSys630>(std::move(fnBaseDir)))
    , m_pModel(new TEventTableModel(*this))
{
    m_pModel->setParent(this);
}

TDayView::~TDayView() = default;

TDayLoadResult TDayView::Load(const QString &sMeter, const QString &sDate)
{
    // The rows go before the items they show change under them.
    m_pModel->BeginDay();
    const TDayLoadResult result = LoadDayMeasurement(*m_pDay, sMeter, sDate);
    if (result.bReplaced)
        m_nSelected = -1;
    m_pModel->EndDay();
    if (result.bReplaced)
        emit dayChanged();
    return result;
}

void TDayView::SetSelectedEvent(int iEvt)
{
    if (iEvt < -1)
        iEvt = -1;
    if (iEvt == m_nSelected)
        return;
    m_nSelected = iEvt;
    emit selectionChanged(iEvt);
}

void TDayView::SetRate(int nRate)
{
    nRate = SafePrfRate(nRate);
    if (nRate == m_nRate)
        return;
    m_nRate = nRate;
    emit rateChanged(nRate);
}

void TDayView::SetLevelParam(TEvtLevel level)
{
    if (level == m_level)
        return;
    m_level = level;
    emit levelParamChanged();
}

int TDayView::ItemCount() const
{
    return m_pDay->Loaded() ? qBound(0, m_pDay->EventCount(), int(TFileSys630::kMaxEvents)) : 0;
}

void TDayView::SetNote(int iEvt, const QString &sNotes)
{
    if (iEvt < 0 || iEvt >= ItemCount())
        return;
    QString &s = m_pDay->aevt[size_t(iEvt)].sNotes;
    if (s == sNotes)
        return;
    s = sNotes;
    emit noteChanged(iEvt);
}

bool TDayView::SetReport(int iEvt, bool bReport)
{
    if (iEvt < 0 || iEvt >= ItemCount())
        return false;
    bool &b = m_pDay->aevt[size_t(iEvt)].bReport;
    if (b == bReport)
        return true;
    b = bReport;
    emit reportChanged(iEvt);
    if (SaveNotes())
        return true;
    b = !bReport;
    emit reportChanged(iEvt);
    return false;
}

bool TDayView::SaveNotes()
{
    QString sWhy;
    if (m_pDay->SaveEvtNotes(&sWhy)) {
        emit notesSaved();
        return true;
    }
    emit saveFailed(m_pDay->EvtxPath(), sWhy);
    return false;
}

} // namespace dlv
