#pragma once
// The printed report drawn: the same pages onto a printer or into a PDF file,
// laid out by LayoutReport, and the notice window shown while printing.

#include "dlvprintlayout.h"

#include <QDialog>
#include <QString>

class QLabel;
class QPagedPaintDevice;
class QPainter;
class QRect;

namespace dlv {

// Draws the report's charts on a white background into a rectangle of the
// page, at the page's own resolution. The main window implements it with its
// charts; the command-line tool with charts of its own. Main thread.
class IReportCharts
{
public:
    virtual ~IReportCharts() = default;
    virtual void DrawDayChart(QPainter &painter, const QRect &rc) = 0;
    // The chart of item iEvt of the day's event table.
    virtual void DrawEventChart(int iEvt, QPainter &painter, const QRect &rc) = 0;
};

// The report's font at a point size: a sans-serif face (Arial where it
// exists, the system's sans-serif otherwise).
QFont ReportFont(int nPointSize);

// Draws the report of day onto dev, page after page (the device's first page
// is begun by the caller's begin; further pages with newPage). Sizes come from
// the device: its printable page in device pixels and the heights of the
// fonts on it. False with the reason in sError when the device cannot be
// painted on or a page cannot be begun.
bool PaintReport(
    QPagedPaintDevice &dev, const TReportDay &day, IReportCharts &charts, QString &sError);

// The layout that PaintReport uses on dev.
TPrintLayout LayoutReportOn(QPaintDevice &dev, const TReportDay &day);

// Writes the report as a PDF file, atomically (the old file stays when
// anything fails): A4 pages, or Letter where the user's locale measures in
// inches, 600 dots per inch, the print job's title as the document's title.
// False with the reason in sError.
bool WriteReportPdf(const QString &sPath, const TReportDay &day, IReportCharts &charts,
    const QString &sTitle, QString &sError);

// The notice "Printing Report - Please Wait" shown while a report prints: a
// small fixed window without title-bar buttons, always on top, centred on
// its parent; it cannot be closed by the user and takes the focus back (with
// a beep) when another window of the program becomes active. One instance
// (formPrinting), owned by its parent window. Main thread.
class TformPrinting : public QDialog
{
    Q_OBJECT

public:
    explicit TformPrinting(QWidget *pParent = nullptr);

    // Shows the notice centred on the parent and paints it at once (the
    // print does not return to the event loop until it ends).
    void ShowNotice();

    QLabel *Label1 = nullptr;

protected:
    void changeEvent(QEvent *pEvent) override;
    void closeEvent(QCloseEvent *pEvent) override;
    void keyPressEvent(QKeyEvent *pEvent) override;

private:
    void FormDeactivate();
};

} // namespace dlv
