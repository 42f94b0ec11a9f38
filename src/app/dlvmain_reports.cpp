// The main window's report commands: the printed report (on a printer or as a
// PDF file) and the five copies to the clipboard.
#include "dlvcfg.h"
#include "dlvchartevt.h"
#include "dlvchartprf.h"
#include "dlvclipboard.h"
#include "dlvdayview.h"
#include "dlverror.h"
#include "dlvexport.h"
#include "dlvfilesys630.h"
#include "dlvgridevents.h"
#include "dlvmain.h"
#include "dlvmessages.h"
#include "dlvplot.h"
#include "dlvprinting.h"
#include "dlvreportcharts.h"
#include "dlvutils.h"

#include <QAction>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardPaths>

namespace dlv {

void TformMain::ConnectReports()
{
    connect(menuitemPrint, &QAction::triggered, this, &TformMain::menuitemPrintClick);
    connect(menuExportPdf, &QAction::triggered, this, &TformMain::menuExportPdfClick);
    connect(menuExport, &QAction::triggered, this, &TformMain::menuExportHtmlClick);
    connect(menuCopyTHChart, &QAction::triggered, this, &TformMain::menuitemCopyPrfClick);
    connect(menuCopyTHTbl, &QAction::triggered, this, &TformMain::menuitemCopyPrfLevelsClick);
    connect(menuCopyEvents, &QAction::triggered, this, &TformMain::menuitemCopyEvtClick);
    connect(menuCopyEvtTH, &QAction::triggered, this, &TformMain::menuitemEvtChartCopyClick);
    connect(menuCopyEvtTbl, &QAction::triggered, this, &TformMain::menuitemEvtLevelCopyClick);
}

TformPrinting *TformMain::PrintingForm()
{
    if (!formPrinting)
        formPrinting = new TformPrinting(this);
    return formPrinting;
}

namespace {

// Runs fnWrite on the loaded day's report and the window's charts: the day
// chart as it is shown (rate, zoom, markers), the events' charts drawn apart
// so the event chart on show and its cursor stay as they are. False with the
// reason in sError.
template <typename TWrite>
bool WriteDayReport(
    const TFileSys630 *pDay, const TChartPrf &chart, QString &sError, const TWrite &fnWrite)
{
    if (!pDay || !pDay->Loaded()) {
        sError = QStringLiteral("No day is loaded.");
        return false;
    }
    try {
        const TReportDay day = ReportDayOf(*pDay);
        TDayReportCharts charts(chart.CurrentPlot(), *pDay);
        return fnWrite(day, charts);
    } catch (const EDlvError &e) {
        sError = e.Message();
    }
    return false;
}

} // namespace

bool TformMain::PrintReport(QPagedPaintDevice &dev, QString &sError)
{
    return WriteDayReport(
        fs630, *chartPrf, sError, [&](const TReportDay &day, IReportCharts &charts) {
            return PaintReport(dev, day, charts, sError);
        });
}

QString TformMain::ReportTitle() const
{
    if (!fs630 || !fs630->Loaded())
        return QString();
    return PrintJobTitle(fs630->Meter(), DayLabel(DirNameToDate(fs630->Date())));
}

void TformMain::menuitemPrintClick()
{
    if (!fs630 || !fs630->Loaded())
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(ReportTitle());
    // Printed to a file last time: the dialog offers a file again, named as
    // Export as PDF names it, in the folder last used for a PDF.
    if (Cfg->PrintToFile())
        printer.setOutputFileName(
            StartFolder(Cfg->PdfDir()) + QLatin1Char('/') + ReportTitle() + QStringLiteral(".pdf"));
    QPrintDialog dlg(&printer, this);
    QString sError;
    bool bFailed = false;
    if (dlg.exec() == QDialog::Accepted) {
        const QString sFile = printer.outputFileName();
        Cfg->SetPrintToFile(!sFile.isEmpty());
        if (!sFile.isEmpty())
            Cfg->SetPdfDir(QFileInfo(sFile).absolutePath());
        PrintingForm()->ShowNotice();
        printer.setDocName(ReportTitle());
        bFailed = !PrintReport(printer, sError);
    }
    if (formPrinting)
        formPrinting->hide();
    if (bFailed) {
        ShowError(sError, this);
        return;
    }
    if (gridEvents->Row() >= 1)
        LoadSelectedEvent(gridEvents->Row() - 1);
}

bool TformMain::ExportPdf(const QString &sPath, QString &sError)
{
    return WriteDayReport(
        fs630, *chartPrf, sError, [&](const TReportDay &day, IReportCharts &charts) {
            return WriteReportPdf(sPath, day, charts, ReportTitle(), sError);
        });
}

void TformMain::menuExportPdfClick()
{
    if (!fs630 || !fs630->Loaded())
        return;
    // The name the print job has, in the folder last used for a PDF.
    const QString sName = ReportTitle() + QStringLiteral(".pdf");
    const QString sPath = QFileDialog::getSaveFileName(this, QStringLiteral("Export as PDF"),
        StartFolder(Cfg->PdfDir()) + QLatin1Char('/') + sName, QStringLiteral("PDF files (*.pdf)"));
    if (sPath.isEmpty())
        return;
    Cfg->SetPdfDir(QFileInfo(sPath).absolutePath());
    QString sError;
    bool bOk = false;
    {
        const TWaitCursor waitCursor;
        bOk = ExportPdf(sPath, sError);
    }
    if (!bOk)
        ShowError(sError, this);
}

// The charts' pictures are drawn from what they show (a zoom included) by
// the one chart-to-image path, at their size on screen and on their screen
// background; the day chart's cursor and focus frame are not part of them.
void TformMain::menuitemCopyPrfClick()
{
    const TWaitCursor waitCursor;
    const QSize sz = chartPrf->size() * chartPrf->devicePixelRatioF();
    QGuiApplication::clipboard()->setImage(
        TChartPrf::RenderImage(chartPrf->CurrentPlot(), sz, TChartPrf::BackColor()));
}

void TformMain::menuitemEvtChartCopyClick()
{
    if (!fs630 || !fs630->Loaded() || !EventAt(iEvtSel))
        return;
    const TWaitCursor waitCursor;
    const QSize sz = chartEvt->size() * chartEvt->devicePixelRatioF();
    QGuiApplication::clipboard()->setImage(
        TChartEvt::RenderImage(m_pDayView->EventPlot(iEvtSel), sz, TChartEvt::BackColor()));
}

void TformMain::menuitemCopyPrfLevelsClick()
{
    if (!fs630 || !fs630->Loaded())
        return;
    const QCPRange rg = chartPrf->xAxis->range();
    QGuiApplication::clipboard()->setText(LevelTableText(ClipboardDate(*fs630),
        TLevelPoints { chartPrf->Levels(), 0, chartPrf->Rate() }, rg.lower, rg.upper));
}

void TformMain::menuitemCopyEvtClick()
{
    if (!fs630 || !fs630->Loaded())
        return;
    QGuiApplication::clipboard()->setText(EventListText(ClipboardDate(*fs630), *fs630));
}

void TformMain::menuitemEvtLevelCopyClick()
{
    const TEvent *pEvt = fs630 && fs630->Loaded() ? EventAt(iEvtSel) : nullptr;
    if (!pEvt || pEvt->evttype != TEventType::etEvent)
        return;
    const TEvtPlot plot = m_pDayView->EventPlot(iEvtSel);
    if (plot.afl.isEmpty())
        return; // a start that is no time: no seconds to list
    // The event chart's time axis runs from its first point to its last.
    const std::vector<double> afl(plot.afl.begin(), plot.afl.end());
    QGuiApplication::clipboard()->setText(LevelTableText(ClipboardDate(*fs630),
        TLevelPoints { afl, plot.nStartSec, 1 }, 0.0, static_cast<double>(afl.size()) - 1.0));
}

// The export over a range of days: the dialog, when the meter shown has days.
void TformMain::menuExportHtmlClick()
{
    if (!slMonths || slMonths->isEmpty()) {
        ShowInfo(QStringLiteral("No measurements available to export"), this);
        return;
    }
    if (formExport)
        formExport->exec();
}

} // namespace dlv
