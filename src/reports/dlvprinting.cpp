#include "dlvprinting.h"

#include "dlvstyle.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace dlv {

QFont ReportFont(int nPointSize)
{
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(nPointSize);
    return font;
}

TPrintLayout LayoutReportOn(QPaintDevice &dev, const TReportDay &day)
{
    TPrintMetrics metrics;
    metrics.nPageWidth = dev.width();
    metrics.nPageHeight = dev.height();
    metrics.nHeadingHeight = QFontMetrics(ReportFont(18), &dev).height();
    metrics.nTextHeight = QFontMetrics(ReportFont(12), &dev).height();
    return LayoutReport(day, metrics);
}

bool PaintReport(
    QPagedPaintDevice &dev, const TReportDay &day, IReportCharts &charts, QString &sError)
{
    QPainter painter;
    if (!painter.begin(&dev)) {
        sError = QStringLiteral("The report could not be printed: the printer did not start.");
        return false;
    }
    const TPrintLayout lay = LayoutReportOn(dev, day);
    // By TPrintFont: heading, text, notes.
    const QFont aFonts[] = { ReportFont(18), ReportFont(12), ReportFont(10) };
    painter.setPen(Qt::black);
    for (int nPage = 0; nPage < lay.nPages; ++nPage) {
        if (nPage > 0 && !dev.newPage()) {
            painter.end();
            sError = QStringLiteral("The report could not be printed: a new page was refused.");
            return false;
        }
        for (const TPrintText &t : lay.aTexts) {
            if (t.nPage != nPage)
                continue;
            painter.setFont(aFonts[static_cast<int>(t.font)]);
            painter.drawText(t.x, t.y + painter.fontMetrics().ascent(), t.s);
        }
        for (const TPrintChart &ch : lay.aCharts) {
            if (ch.nPage != nPage)
                continue;
            painter.save();
            if (ch.iEvt < 0)
                charts.DrawDayChart(painter, ch.rc);
            else
                charts.DrawEventChart(ch.iEvt, painter, ch.rc);
            painter.restore();
        }
    }
    if (!painter.end()) {
        sError = QStringLiteral("The report could not be printed: the printer did not finish.");
        return false;
    }
    return true;
}

bool WriteReportPdf(const QString &sPath, const TReportDay &day, IReportCharts &charts,
    const QString &sTitle, QString &sError)
{
    QSaveFile file(sPath);
    if (!file.open(QIODevice::WriteOnly)) {
        sError = QStringLiteral("Cannot write %1: %2")
                     .arg(QDir::toNativeSeparators(sPath), file.errorString());
        return false;
    }
    {
        QPdfWriter pdf(&file);
        pdf.setResolution(600);
        const bool bInches = QLocale::system().measurementSystem() == QLocale::ImperialUSSystem;
        pdf.setPageLayout(QPageLayout(QPageSize(bInches ? QPageSize::Letter : QPageSize::A4),
            QPageLayout::Portrait, QMarginsF()));
        pdf.setTitle(sTitle);
        pdf.setCreator(QStringLiteral("Dalvane"));
        if (!PaintReport(pdf, day, charts, sError)) {
            file.cancelWriting();
            return false;
        }
    }
    if (!file.commit()) {
        sError = QStringLiteral("Cannot write %1: %2")
                     .arg(QDir::toNativeSeparators(sPath), file.errorString());
        return false;
    }
    return true;
}

TformPrinting::TformPrinting(QWidget *pParent)
    : QDialog(pParent,
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("formPrinting"));
    setWindowTitle(QStringLiteral("Dalvane"));
    setFont(DesignFont());
    setFixedSize(259, 123);
    setModal(false);
    Label1 = new QLabel(QStringLiteral("Printing Report - Please Wait"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(53, 19);
    Label1->adjustSize();
}

void TformPrinting::ShowNotice()
{
    if (QWidget *pParent = parentWidget()) {
        const QRect rcParent = pParent->frameGeometry();
        move(rcParent.center() - rect().center());
    }
    show();
    raise();
    repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TformPrinting::changeEvent(QEvent *pEvent)
{
    QDialog::changeEvent(pEvent);
    if (pEvent->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow()) {
        QWidget *pActive = QApplication::activeWindow();
        if (pActive && pActive != this)
            FormDeactivate();
    }
}

void TformPrinting::FormDeactivate()
{
    QApplication::beep();
    activateWindow();
    raise();
}

void TformPrinting::closeEvent(QCloseEvent *pEvent)
{
    // Only the print hides the notice.
    pEvent->ignore();
}

void TformPrinting::keyPressEvent(QKeyEvent *pEvent)
{
    if (pEvent->key() == Qt::Key_Escape) {
        pEvent->accept();
        return;
    }
    QDialog::keyPressEvent(pEvent);
}

} // namespace dlv
