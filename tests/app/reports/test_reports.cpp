// The report commands of the main window on a day written by the meter-file
// writers: the report as a PDF file (its text read back with pdftotext) and
// the clipboard copies, compared exactly.
#include "../events/dlvevtwindow.h"
#include "dlvchartprf.h"
#include "dlvmainprobe.h"
#include "dlvstats.h"
#include "dlvstatsstrip.h"
#include "dlvtestmessages.h"
#include "dlvutils.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

using namespace dlv;
using namespace dlv::test;

namespace {

// Five events and a voice note: 09:00:08 (6 s, item 1), 09:01:00 (4 s,
// item 2), 09:02:00 (10 s, item 3), 09:03:00 (12 s, item 4), 09:04:00 (3 s,
// item 5).
TRunFiles FiveEvents()
{
    TRunFiles run = StandardRun();
    run.aEvents.push_back({ 9, 3, 2, 0, 0, 10, 0 });
    run.aEvents.push_back({ 9, 4, 2, 0, 0, 1, 0 });
    return run;
}

// Text of a PDF, pages separated by form feeds; empty when pdftotext fails.
QString PdfText(const QString &sPath)
{
    QProcess proc;
    proc.start(
        QStringLiteral("pdftotext"), { QStringLiteral("-layout"), sPath, QStringLiteral("-") });
    if (!proc.waitForFinished(30000) || proc.exitCode() != 0)
        return QString();
    return QString::fromUtf8(proc.readAllStandardOutput());
}

QString Clip()
{
    return QGuiApplication::clipboard()->text();
}

} // namespace

TEST(PrintedReport, PdfOfADayWithFourReportedEvents)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    TEvtWindow w({ { QStringLiteral("20160315"), FiveEvents() } });
    // Two calibration checks in the run header.
    TBinFile bin = MakeRunHeader(
        1, kMeter, QStringLiteral("632A"), QDateTime(QDate(2016, 3, 15), QTime(8, 59, 30)));
    SetCalibration(bin, false, QDateTime(QDate(2016, 3, 15), QTime(8, 55, 0)));
    SetCalibration(bin, true, QDateTime(QDate(2016, 3, 15), QTime(18, 5, 0)));
    ASSERT_TRUE(WriteBinFile(w.Day() + "R001.BIN", bin));
    ASSERT_TRUE(w.Load());
    ASSERT_EQ(w.Fs().EventCount(), 6);
    w.Fs().aevt[3].bReport = false; // 09:02:00 stays out
    w.Fs().aevt[2].sNotes = QStringLiteral(
        "Loud music from the house opposite until after midnight. Neighbours complained.");

    QTemporaryDir dir;
    const QString sPath = dir.filePath(QStringLiteral("report.pdf"));
    QString sError;
    ASSERT_TRUE(w.form->ExportPdf(sPath, sError)) << sError.toStdString();
    EXPECT_EQ(w.form->ReportTitle(),
        QStringLiteral("DLV 1234567 ") + DayLabel(DirNameToDate(QStringLiteral("20160315"))));

    const QString sText = PdfText(sPath);
    ASSERT_FALSE(sText.isEmpty());
    QStringList slPages = sText.split(QLatin1Char('\f'));
    if (!slPages.isEmpty() && slPages.last().trimmed().isEmpty())
        slPages.removeLast(); // pdftotext ends the last page with a form feed too
    // The heading, meter and calibrations, then four event blocks in list
    // order (at most three fit below the day chart), every page used.
    ASSERT_EQ(slPages.size(), 2);
    for (const QString &sPage : slPages)
        EXPECT_FALSE(sPage.trimmed().isEmpty());
    const QString sDay = DayLabel(DirNameToDate(QStringLiteral("20160315")));
    const QStringList slInOrder = {
        QStringLiteral("Dalvane Report - ") + sDay,
        QStringLiteral("Sound Level Meter: ZEV632A #1234567"),
        QStringLiteral("Calibrations:"),
        QStringLiteral("Start Date: ") + sDay,
        QStringLiteral("Start Time: 09:00:08"),
        QStringLiteral("Duration: 6 seconds"),
        QStringLiteral("Start Time: 09:01:00"),
        QStringLiteral("Duration: 4 seconds"),
        QStringLiteral("Notes: Loud music from the house"),
        QStringLiteral("opposite until after midnight."),
        QStringLiteral("Neighbours complained."),
        QStringLiteral("Start Time: 09:03:00"),
        QStringLiteral("Duration: 12 seconds"),
        QStringLiteral("Start Time: 09:04:00"),
        QStringLiteral("Duration: 3 seconds"),
    };
    qsizetype nAt = 0;
    for (const QString &s : slInOrder) {
        const qsizetype n = sText.indexOf(s, nAt);
        EXPECT_GE(n, 0) << "missing or out of order: " << s.toStdString();
        if (n >= 0)
            nAt = n + s.size();
    }
    EXPECT_EQ(sText.count(QStringLiteral("Start Time:")), 4);
    EXPECT_FALSE(sText.contains(QStringLiteral("Start Time: 09:02:00")));
    EXPECT_FALSE(sText.contains(QStringLiteral("Start Time: 08:59:30"))); // the voice note
    EXPECT_TRUE(slPages.last().contains(QStringLiteral("Start Time: 09:04:00")));
    EXPECT_TRUE(sText.contains(QRegularExpression(QStringLiteral("LAeq: \\d+\\.\\d dB\\(A\\)"))));
    EXPECT_TRUE(sText.contains(QStringLiteral("Leq dB(A)"))); // the charts' axis titles
}

TEST(PrintedReport, UnwritableTargetSaysWhy)
{
    TEvtWindow w;
    ASSERT_TRUE(w.Load());
    QString sError;
    EXPECT_FALSE(w.form->ExportPdf(w.Day() + "no/such/folder/report.pdf", sError));
    EXPECT_TRUE(sError.contains(QStringLiteral("report.pdf"))) << sError.toStdString();
}

TEST(ClipboardCopies, TablesOfTheLoadedDay)
{
    TEvtWindow w;
    ASSERT_TRUE(w.Load());
    w.Click(0, 3); // item 2: 09:01:00, 4 seconds, a gap at 09:01:02
    ASSERT_EQ(w.form->DayView().SelectedEvent(), 2);

    Probe(w.form).menuCopyEvents->trigger();
    EXPECT_EQ(Clip(),
        QStringLiteral("Date\tTime\tDuration\tNotes\r\n"
                       "2016-03-15\t09:00:08\t6\t\r\n"
                       "2016-03-15\t09:01:00\t4\t\r\n"
                       "2016-03-15\t09:02:00\t10\t\r\n"));

    auto level = [](int nSec) { return FormatLevel(StdLevel(nSec)); };
    const int s0 = 9 * 3600 + 60;
    Probe(w.form).menuCopyEvtTbl->trigger();
    EXPECT_EQ(Clip(),
        QStringLiteral("Date\tTime\tLeq dB(A)\r\n") + "2016-03-15\t09:01:00\t" + level(s0) + "\r\n"
            + "2016-03-15\t09:01:01\t" + level(s0 + 1) + "\r\n" + "2016-03-15\t09:01:02\tn/a\r\n"
            + "2016-03-15\t09:01:03\t" + level(s0 + 3) + "\r\n");

    // The day chart at one second, zoomed to points 09:00:10.3 .. 09:00:20.7.
    const int x0 = 9 * 3600 + 10;
    Probe(w.form).chartPrf->ZoomTime(x0 + 0.3, x0 + 10.7);
    Probe(w.form).menuCopyTHTbl->trigger();
    QString sExpected = QStringLiteral("Date\tTime\tLeq dB(A)\r\n");
    for (int k = 0; k < 10; ++k)
        sExpected += QStringLiteral("2016-03-15\t09:00:%1\t").arg(10 + k) + level(x0 + k) + "\r\n";
    EXPECT_EQ(Clip(), sExpected);
}

TEST(ClipboardCopies, PicturesAtTheChartsOnScreenSize)
{
    TEvtWindow w;
    ASSERT_TRUE(w.Load());
    w.Click(0, 2);
    struct Case
    {
        QAction *pItem;
        QWidget *pChart;
    } cases[] = { { Probe(w.form).menuCopyTHChart, Probe(w.form).chartPrf },
        { Probe(w.form).menuCopyEvtTH, Probe(w.form).chartEvt } };
    for (const Case &c : cases) {
        QGuiApplication::clipboard()->clear();
        c.pItem->trigger();
        const QImage img = QGuiApplication::clipboard()->image();
        EXPECT_EQ(img.size(), c.pChart->size() * c.pChart->devicePixelRatioF());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr); // the busy cursor is gone
    }

    // The day chart zoomed, its cursor on: the picture is what the chart
    // shows, drawn by the one chart-to-image path, without the cursor.
    TChartPrf *pChart = Probe(w.form).chartPrf;
    const QCPRange rg = pChart->xAxis->range();
    pChart->ZoomTime(rg.lower + rg.size() / 4, rg.upper - rg.size() / 4);
    pChart->SetCursorPoint(int(rg.center()));
    ASSERT_FALSE(pChart->CursorReadout().isEmpty());
    Probe(w.form).menuCopyTHChart->trigger();
    const QImage img = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(img,
        TChartPrf::RenderImage(pChart->CurrentPlot(), pChart->size(), TChartPrf::BackColor())
            .convertToFormat(QImage::Format_RGB32));
}

namespace {

// Runs fnOpen, which opens a file dialog, and answers the dialog: what it
// proposed (folder and file) comes back, and sAnswer is chosen (empty:
// cancelled).
QString AnswerFileDialog(const std::function<void()> &fnOpen, const QString &sAnswer)
{
    QString sProposed;
    QTimer::singleShot(0, [&] {
        auto *pDlg = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!pDlg) {
            ADD_FAILURE() << "no file dialog";
            return;
        }
        sProposed = pDlg->selectedFiles().value(0);
        if (sAnswer.isEmpty()) {
            pDlg->reject();
            return;
        }
        pDlg->selectFile(sAnswer);
        QMetaObject::invokeMethod(pDlg, "accept");
    });
    fnOpen();
    return sProposed;
}

} // namespace

TEST(PrintedReport, ExportAsPdfProposesThePrintNameInTheLastPdfFolder)
{
    TEvtWindow w;
    ASSERT_TRUE(w.Load());
    QTemporaryDir dirA, dirB;
    QAction *pPdf = Probe(w.form).menuExportPdf;
    const QString sName = QStringLiteral("DLV 1234567 ")
        + DayLabel(DirNameToDate(QStringLiteral("20160315"))) + QStringLiteral(".pdf");
    // First time: the documents folder.
    const QString sFirst = AnswerFileDialog([&] { pPdf->trigger(); }, dirA.filePath("a.pdf"));
    EXPECT_EQ(QFileInfo(sFirst).fileName(), sName);
    EXPECT_TRUE(QFileInfo::exists(dirA.filePath("a.pdf")));
    // Then the folder last used, also for the next day's report.
    const QString sSecond = AnswerFileDialog([&] { pPdf->trigger(); }, QString());
    EXPECT_EQ(sSecond, dirA.path() + QLatin1Char('/') + sName);
    AnswerFileDialog([&] { pPdf->trigger(); }, dirB.filePath("b.pdf"));
    EXPECT_EQ(Cfg->PdfDir(), dirB.path());
    EXPECT_EQ(AnswerFileDialog([&] { pPdf->trigger(); }, QString()),
        dirB.path() + QLatin1Char('/') + sName);
    // A folder since removed: the documents folder again.
    ASSERT_TRUE(dirB.remove());
    EXPECT_EQ(QFileInfo(AnswerFileDialog([&] { pPdf->trigger(); }, QString())).absolutePath(),
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).absolutePath());
}

TEST(PrintedReport, TheStripsChoiceOfSecondsIsRememberedForTheNextStart)
{
    TEvtWindow w;
    ASSERT_TRUE(w.Load());
    auto *pCombo
        = Probe(w.form).panelStats->findChild<QComboBox *>(QStringLiteral("comboStatsExclude"));
    ASSERT_NE(pCombo, nullptr);
    const int i = pCombo->findData(QStringLiteral("events"));
    pCombo->setCurrentIndex(i);
    emit pCombo->activated(i);
    EXPECT_EQ(Cfg->StatsExclusion(), 1);
    // Closed and started again on the same settings.
    w.form->close();
    w.form.reset();
    w.form = std::make_unique<TformMain>(std::make_unique<TCfg>());
    EXPECT_EQ(Probe(w.form).panelStats->Exclusion(), *ParseExclusionList(u"events"));
}
