#include "dlvdayview.h"

#include "dlvfilesys630.h"

namespace dlv {

TDayView::TDayView(TBaseDirFn fnBaseDir, QObject *pParent)
    : QObject(pParent)
    , m_pDay(std::make_unique<TFileSys630>(std::move(fnBaseDir)))
{
}

TDayView::~TDayView() = default;

TDayLoadResult TDayView::Load(const QString &sMeter, const QString &sDate)
{
    const TDayLoadResult result = LoadDayMeasurement(*m_pDay, sMeter, sDate);
    if (result.bReplaced) {
        m_nSelected = -1;
        emit dayChanged();
    }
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

} // namespace dlv
