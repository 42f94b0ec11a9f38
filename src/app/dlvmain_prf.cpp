// Time-history chart of the main window: rebuild at the chosen rate, zoom,
// and the event markers.
#include "dlvmain.h"

#include "dlvchartprf.h"
#include "dlvdayview.h"
#include "dlverror.h"
#include "dlvfilesys630.h"
#include "dlvmessages.h"
#include "dlvprofile.h"
#include "dlvstats.h"
#include "dlvstatsstrip.h"
#include "dlvsummary.h"
#include "dlvutils.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QToolButton>

namespace dlv {

void TformMain::ConnectPrfChart()
{
    connect(groupTHRate, &QActionGroup::triggered, this, &TformMain::PrfPeriodClick);
    connect(chartPrf, &TChartPrf::zoomed, this, &TformMain::chartPrfZoom);
    connect(chartPrf, &TChartPrf::zoomUndone, this, &TformMain::chartPrfUndoZoom);
    connect(btnZoomOut, &QToolButton::clicked, this, &TformMain::btnZoomOutClick);
    // The statistics strip's choice of seconds left out is the user's: kept
    // in the settings.
    {
        TExclusionChoice choice;
        choice.bEvents = Cfg->StatsExclusion() == 1;
        choice.bReported = Cfg->StatsExclusion() == 2;
        panelStats->SetExclusion(choice);
    }
    connect(panelStats, &TStatsStrip::ExclusionChosen, this, [](const TExclusionChoice &choice) {
        Cfg->SetStatsExclusion(choice.bEvents ? 1 : choice.bReported ? 2 : 0);
    });
    // The selected item's marker is drawn red.
    connect(m_pDayView.get(), &TDayView::selectionChanged, this, &TformMain::ShowPrfMarkers);
    connect(m_pDayView.get(), &TDayView::rateChanged, this, &TformMain::DayViewRateChanged);
}

void TformMain::PlotProfile()
{
    if (!fs630 || !fs630->Loaded())
        return;
    BuildDayPlot(*fs630, m_pDayView->Rate(), iEvtSel, m_dayPlot);
    chartPrf->ShowPlot(m_dayPlot); // undoes a zoom: hides the zoom-out button
    // The heading names the loaded day. That is the day selected in the day
    // list whenever one is; after the list was refilled (no row selected) the
    // chart still shows the loaded day, and so does its heading.
    panelPrfHead->setText(m_dayPlot.sTitle);
    chartPrf->replot();
    panelStats->SetDay(fs630);
}

void TformMain::ShowPrfMarkers()
{
    chartPrf->SetMarkers(
        fs630 ? DayMarkers(*fs630) : std::vector<TPrfMarker>(), fs630 ? iEvtSel : -1);
    chartPrf->RedrawMarkers();
}

void TformMain::PrfPeriodClick(QAction *pItem)
{
    if (!pItem)
        return;
    const int nRate = pItem->data().toInt();
    Cfg->SetPrfPeriod(nRate); // remembered for the next run
    const TWaitCursor waitCursor;
    if (SafePrfRate(nRate) == m_pDayView->Rate())
        PlotProfile(); // the same rate again still shows the whole day
    else
        m_pDayView->SetRate(nRate);
}

void TformMain::DayViewRateChanged()
{
    const TWaitCursor waitCursor;
    PlotProfile();
}

void TformMain::chartPrfZoom()
{
    const QCPRange rg = chartPrf->xAxis->range();
    if (const auto rgLevel = ZoomLevelRange(chartPrf->Levels(), rg.lower, rg.upper))
        chartPrf->yAxis->setRange(rgLevel->flMin, rgLevel->flMax);
    const TSecondRange rgSec = ChartSeconds(rg.lower, rg.upper, chartPrf->Rate());
    panelStats->SetRange(rgSec.nFrom, rgSec.nTo);
    btnZoomOut->show();
}

void TformMain::btnZoomOutClick()
{
    chartPrf->UndoZoom();
    chartPrf->replot();
}

void TformMain::chartPrfUndoZoom()
{
    btnZoomOut->hide();
    panelStats->SetWholeDay();
}

void TformMain::menuSummaryClick()
{
    if (!formSummary) {
        formSummary = new TformSummary(
            [] { return Cfg->BaseDir(); }, [this] { return comboMeters->currentText(); }, this);
        // A window of its own that may go behind the main window, framed as
        // the program's dialogs are.
        formSummary->setWindowFlags(Qt::Window | kDialogFrame);
    }
    formSummary->PrepareRange();
    formSummary->show();
    formSummary->raise();
    formSummary->activateWindow();
}

} // namespace dlv
