// The statistics strip of the day view and the Summary window show what
// dalvane-cli summary prints for the same days.
#include "dlvcfg.h"
#include "dlvgridevents.h"
#include "dlvmainprobe.h"
#include "dlvnavwindow.h"
#include "dlvstats.h"
#include "dlvstatsstrip.h"
#include "dlvsummary.h"
#include "dlvtestcli.h"
#include "dlvutils.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <qcustomplot.h>

using namespace dlv;
using namespace dlv::test;

namespace {

// Two days of meter A: levels that vary over the day, events (one of them
// before midnight through its lead time) and a voice note.
void WriteDays(TNavWindow &w)
{
    TNavRun run;
    run.nFrom = 0;
    run.nTo = 86399;
    run.fnLevel = [](int s) {
        if (s >= 72000 && s < 72090)
            return 95.0; // under the evening's event
        return s % 97 == 0 ? std::nan("") : 40.0 + (s * 7 % 61) * 0.25 + (s / 3600) * 0.5;
    };
    run.nLead = 4;
    run.aEvents = { EvtAt(2, 10, 1), EvtAt(9 * 3600, 30, 2), EvtAt(9 * 3600 + 20, 40, 3),
        EvtAt(20 * 3600, 100, 4), EvtAt(23 * 3600 + 30, 50, 5) };
    run.bVoiceNote = true;
    w.WriteDay(kMeterA, QStringLiteral("20160315"), { run });
    TNavRun quiet;
    quiet.fnLevel = [](int s) { return 35.0 + (s % 11) * 0.5; };
    w.WriteDay(kMeterA, QStringLiteral("20160316"), { quiet });
}

// The command's line for one day (without its date) under an exclusion.
std::string CliLine(TNavWindow &w, const QString &sIsoDate, const TExclusionChoice &ex)
{
    const auto r
        = RunCli({ QStringLiteral("summary"), w.Base(), kMeterA, QStringLiteral("--from"), sIsoDate,
            QStringLiteral("--to"), sIsoDate, QStringLiteral("--exclude"), ExclusionListText(ex) });
    EXPECT_EQ(r.nRc, 0) << r.sErr.toStdString();
    return r.sOut.split(QLatin1Char('\n')).value(1).section(QLatin1Char(','), 1).toStdString();
}

std::string StripLine(const TStatsFigures &fig)
{
    return SummaryLine(QString(), fig).mid(1).toStdString();
}

} // namespace

TEST(StatsView, StripShowsTheCommandsNumbersAndFollowsZoomRateAndFlags)
{
    TNavWindow w;
    WriteDays(w);
    w.Open(kMeterA, 300);
    ASSERT_TRUE(w.Load(0));
    TStatsStrip *pStrip = Probe(w.form).panelStats;
    ASSERT_NE(pStrip, nullptr);
    EXPECT_TRUE(pStrip->isVisible());
    for (const char16_t *p : { u"none", u"events", u"reported" }) {
        const TExclusionChoice ex = *ParseExclusionList(p);
        SCOPED_TRACE(ExclusionListText(ex).toStdString());
        pStrip->SetExclusion(ex);
        const std::string sCli = CliLine(w, QStringLiteral("2016-03-15"), ex);
        EXPECT_EQ(StripLine(pStrip->DayFigures()), sCli);
        // Not zoomed, the range is the whole day.
        EXPECT_EQ(StripLine(pStrip->RangeFigures()), sCli);
    }
    pStrip->SetExclusion(TExclusionChoice());

    // A zoom shows the zoomed points' seconds; the day's figures stay.
    const TStatsFigures figDay = pStrip->DayFigures();
    w.DragChart(100.2, 130.4);
    ASSERT_TRUE(w.ZoomOutShown());
    const QCPRange rg = w.TimeRange();
    const int nFrom = int(std::nearbyint(rg.lower)) * 300;
    const int nTo = (int(std::nearbyint(rg.upper)) + 1) * 300 - 1;
    EXPECT_EQ(pStrip->RangeFrom(), nFrom);
    EXPECT_EQ(pStrip->RangeTo(), nTo);
    TLevelStats stats;
    stats.AddDay(w.Fs().aflLeq, w.Fs().aflMax, {}, nFrom, nTo);
    EXPECT_EQ(StripLine(pStrip->RangeFigures()), StripLine(stats.Figures()));
    EXPECT_EQ(StripLine(pStrip->DayFigures()), StripLine(figDay));
    EXPECT_TRUE(pStrip->Text().contains(PointLabel(nFrom, 1)));

    // Zoom out, and a change of rate, show the whole day again.
    QTest::mouseClick(Probe(w.form).btnZoomOut, Qt::LeftButton);
    EXPECT_EQ(pStrip->RangeFrom(), 0);
    EXPECT_EQ(pStrip->RangeTo(), 86399);
    w.DragChart(100.2, 130.4);
    Probe(w.form).menuTH1h->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(pStrip->RangeFrom(), 0);
    EXPECT_EQ(pStrip->RangeTo(), 86399);

    // Clearing a report flag in the list changes the reported exclusion at
    // once, to what the command reads from the saved annotations.
    pStrip->SetExclusion(*ParseExclusionList(u"reported"));
    const std::string sBefore = StripLine(pStrip->DayFigures());
    const QModelIndex cell = Probe(w.form).gridEvents->model()->index(4, TGridEvents::kColReport);
    QTest::mouseClick(Probe(w.form).gridEvents->viewport(), Qt::LeftButton, {},
        Probe(w.form).gridEvents->visualRect(cell).center());
    QCoreApplication::processEvents();
    ASSERT_FALSE(w.Fs().aevt[4].bReport);
    EXPECT_NE(StripLine(pStrip->DayFigures()), sBefore);
    EXPECT_EQ(StripLine(pStrip->DayFigures()),
        CliLine(w, QStringLiteral("2016-03-15"), *ParseExclusionList(u"reported")));
}

TEST(StatsView, SummaryWindowShowsAndSavesTheCommandsOutput)
{
    TNavWindow w;
    WriteDays(w);
    ASSERT_TRUE(WriteFile(w.Day(kMeterA, QStringLiteral("20160317")) + QStringLiteral("R001.BIN"),
        QByteArray(5, '\0'))); // left out
    w.Open(kMeterA, 300);
    Probe(w.form).menuSummary->trigger();
    TformSummary *pForm = w.form->findChild<TformSummary *>();
    ASSERT_NE(pForm, nullptr);
    EXPECT_TRUE(pForm->isVisible());
    for (const char16_t *p : { u"none", u"events" }) {
        const TExclusionChoice ex = *ParseExclusionList(p);
        SCOPED_TRACE(ExclusionListText(ex).toStdString());
        pForm->SetRange(QDate(2016, 3, 1), QDate(2016, 3, 31));
        pForm->SetExclusion(ex);
        QSignalSpy spy(pForm, &TformSummary::summaryFinished);
        pForm->Start();
        ASSERT_TRUE(spy.wait(30000));
        const auto r = RunCli({ QStringLiteral("summary"), w.Base(), kMeterA,
            QStringLiteral("--from"), QStringLiteral("2016-03-01"), QStringLiteral("--to"),
            QStringLiteral("2016-03-31"), QStringLiteral("--exclude"), ExclusionListText(ex) });
        EXPECT_EQ(r.nRc, 1);
        const QStringList slLines = r.sOut.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(slLines.size(), 4); // header, two days, all
        // The table shows the command's lines field by field.
        QTableWidget *pGrid = pForm->Grid();
        ASSERT_EQ(pGrid->rowCount(), 3);
        for (int row = 0; row < 3; ++row) {
            QStringList slCells;
            for (int c = 0; c < pGrid->columnCount(); ++c)
                slCells << pGrid->item(row, c)->text();
            EXPECT_EQ(slCells.join(QLatin1Char(',')), slLines[row + 1]);
        }
        // "Save as CSV" writes exactly the command's output.
        const QString sCsv = w.home.Path() + QStringLiteral("/summary.csv");
        ASSERT_TRUE(pForm->SaveCsv(sCsv));
        EXPECT_EQ(QString::fromUtf8(ReadFile(sCsv)), r.sOut);
        EXPECT_TRUE(pForm->StatusLabel()->text().contains(QLatin1String("2016-03-17")));
        // One LAeq and one Lden bar a day.
        EXPECT_EQ(qobject_cast<QCPBars *>(pForm->Chart()->plottable(0))->data()->size(), 2);
        EXPECT_EQ(qobject_cast<QCPBars *>(pForm->Chart()->plottable(1))->data()->size(), 2);
    }
}

// At the size it first opens with, the Summary window shows a week whole:
// every column up to L90 and every day with the "all" row below, unscrolled.
TEST(StatsView, SummaryWindowShowsAWeekWholeAtItsFirstSize)
{
    TNavWindow w;
    TNavRun run;
    run.nFrom = 0;
    run.nTo = 3599;
    for (int nDay = 14; nDay <= 20; ++nDay)
        w.WriteDay(kMeterA, QStringLiteral("201603%1").arg(nDay), { run });
    w.Open(kMeterA, 300);
    Probe(w.form).menuSummary->trigger();
    TformSummary *pForm = w.form->findChild<TformSummary *>();
    ASSERT_NE(pForm, nullptr);
    pForm->SetRange(QDate(2016, 3, 14), QDate(2016, 3, 20));
    QSignalSpy spy(pForm, &TformSummary::summaryFinished);
    pForm->Start();
    ASSERT_TRUE(spy.wait(30000));
    QCoreApplication::processEvents();
    QTableWidget *pGrid = pForm->Grid();
    ASSERT_EQ(pGrid->rowCount(), 8);
    const int nLastCol = pGrid->columnCount() - 1;
    EXPECT_EQ(pGrid->horizontalHeaderItem(nLastCol)->text(), QStringLiteral("L90 dB(A)"));
    const QRect rcView = pGrid->viewport()->rect();
    for (const auto &[nRow, nCol] :
        { std::pair { 7, 0 }, std::pair { 7, nLastCol }, std::pair { 0, nLastCol } }) {
        const QRect rc = pGrid->visualItemRect(pGrid->item(nRow, nCol));
        EXPECT_TRUE(rcView.contains(rc))
            << "row " << nRow << ", column " << nCol << " at " << rc.x() << "," << rc.y() << " "
            << rc.width() << "x" << rc.height() << " outside " << rcView.width() << "x"
            << rcView.height();
    }
    EXPECT_EQ(pGrid->item(7, 0)->text(), QStringLiteral("all"));
}

// The window says whose figures it shows and over which dates, with units;
// its bars start a little below the lowest level with the legend clear of
// them and a label under every date; its hours and night are remembered; and
// it follows the main window to another meter instead of showing the first
// meter's figures under it.
TEST(StatsView, SummaryWindowNamesItsMeterAndRangeAndFollowsTheMainWindow)
{
    TNavWindow w;
    WriteDays(w);
    TNavRun quiet;
    quiet.fnLevel = [](int s) { return 50.0 + (s % 7) * 0.5; };
    w.WriteDay(kMeterB, QStringLiteral("20161209"), { quiet });
    w.Open(kMeterA, 300);
    Probe(w.form).menuSummary->trigger();
    TformSummary *pForm = w.form->findChild<TformSummary *>();
    ASSERT_NE(pForm, nullptr);
    EXPECT_EQ(pForm->windowTitle(), "Summary - meter 1234567");

    pForm->SetRange(QDate(2016, 3, 1), QDate(2016, 3, 31));
    pForm->SetPeriods({ 6, 18, 22 });
    pForm->SetNightMode(TNightMode::Following);
    QSignalSpy spy(pForm, &TformSummary::summaryFinished);
    pForm->Start();
    ASSERT_TRUE(spy.wait(30000));
    EXPECT_EQ(pForm->windowTitle(), "Summary - meter 1234567, 2016-03-01 to 2016-03-31");
    EXPECT_EQ(pForm->HeadingLabel()->text(),
        "Meter 1234567, 2016-03-01 to 2016-03-31: day from 06:00, evening from 18:00, night "
        "22:00 to 06:00 of the next date");
    // The window's run is the command's with the same hours and night.
    const auto r = RunCli({ QStringLiteral("summary"), w.Base(), kMeterA, QStringLiteral("--from"),
        QStringLiteral("2016-03-01"), QStringLiteral("--to"), QStringLiteral("2016-03-31"),
        QStringLiteral("--periods"), QStringLiteral("6,18,22"), QStringLiteral("--night"),
        QStringLiteral("following") });
    EXPECT_EQ(pForm->Csv(), r.sOut);
    // The hours and the night are remembered for the next start.
    EXPECT_EQ(Cfg->SummaryPeriods(), "6,18,22");
    EXPECT_EQ(Cfg->SummaryNight(), "following");
    {
        TformSummary again([&w] { return w.Base(); }, [] { return kMeterA; });
        EXPECT_EQ(again.Periods(), (TStatsPeriods { 6, 18, 22 }));
        EXPECT_EQ(again.NightMode(), TNightMode::Following);
    }

    // Headings with units.
    QTableWidget *pGrid = pForm->Grid();
    QStringList slHead;
    for (int c = 0; c < pGrid->columnCount(); ++c)
        slHead << pGrid->horizontalHeaderItem(c)->text();
    EXPECT_EQ(slHead,
        QStringList({ "Date", "Coverage %", "LAeq dB(A)", "Lday dB(A)", "Levening dB(A)",
            "Lnight dB(A)", "Lden dB(A)", "LAFmax dB(A)", "L10 dB(A)", "L50 dB(A)", "L90 dB(A)" }));

    // Bars from a little below the lowest level; the legend covers none.
    QCustomPlot *pChart = pForm->Chart();
    pChart->resize(800, 300);
    pChart->replot();
    double flLow = 1000.0;
    for (const TSummaryDay &d : pForm->Summary().aDays) {
        for (const double fl : { d.fig.flLAeq, d.fig.flLden }) {
            if (!IsNoLevel(fl))
                flLow = std::min(flLow, fl);
        }
    }
    ASSERT_LT(flLow, 1000.0);
    const QCPRange range = pChart->yAxis->range();
    EXPECT_GT(range.lower, 0.0);
    EXPECT_LE(range.lower, flLow - 5.0);
    EXPECT_GT(range.lower, flLow - 10.0);
    // The bars hold the levels themselves.
    auto *pBars = qobject_cast<QCPBars *>(pChart->plottable(0));
    ASSERT_EQ(pBars->data()->size(), 2);
    EXPECT_EQ(pBars->data()->at(0)->value, pForm->Summary().aDays[0].fig.flLAeq);
    EXPECT_EQ(pBars->baseValue(), 0.0);
    EXPECT_FALSE(pChart->legend->outerRect().intersects(pChart->axisRect()->rect()))
        << "the legend lies over the bars";
    // A label under every date.
    auto pTicker = pChart->xAxis->ticker().dynamicCast<QCPAxisTickerText>();
    ASSERT_TRUE(pTicker);
    QStringList slLabels;
    for (const QString &s : pTicker->ticks())
        slLabels << s;
    EXPECT_EQ(slLabels, QStringList({ "2016-03-15", "2016-03-16" }));

    // The main window goes on to meter B: the window leaves meter A's figures.
    Probe(w.form).comboMeters->setFocus();
    QTest::keyClick(Probe(w.form).comboMeters, Qt::Key_Down);
    QCoreApplication::processEvents();
    ASSERT_EQ(Probe(w.form).comboMeters->currentText(), kMeterB);
    EXPECT_EQ(pForm->windowTitle(), "Summary - meter 7654321");
    EXPECT_EQ(pForm->Grid()->rowCount(), 0);
    EXPECT_FALSE(pForm->HeadingLabel()->text().contains(kMeterA));
    auto pCleared = pChart->xAxis->ticker().dynamicCast<QCPAxisTickerText>();
    ASSERT_TRUE(pCleared);
    EXPECT_TRUE(pCleared->ticks().isEmpty()) << "meter A's dates stay under the bars";
    EXPECT_EQ(qobject_cast<QCPBars *>(pChart->plottable(0))->data()->size(), 0);
    spy.clear();
    pForm->Start();
    ASSERT_TRUE(spy.wait(30000));
    EXPECT_EQ(pForm->windowTitle(), "Summary - meter 7654321, 2016-12-09 to 2016-12-09");
    ASSERT_EQ(pForm->Summary().aDays.size(), 1u);
    EXPECT_EQ(pForm->Summary().aDays[0].sDate, "20161209");
}

TEST(StatsView, SaveAsCsvStartsInTheFolderLastUsedForACsvFile)
{
    TNavWindow w;
    WriteDays(w);
    w.Open(kMeterA, 300);
    Probe(w.form).menuSummary->trigger();
    TformSummary *pForm = w.form->findChild<TformSummary *>();
    ASSERT_NE(pForm, nullptr);
    pForm->SetRange(QDate(2016, 3, 1), QDate(2016, 3, 31));
    QSignalSpy spy(pForm, &TformSummary::summaryFinished);
    pForm->Start();
    ASSERT_TRUE(spy.wait(30000));
    auto *pSave = pForm->findChild<QPushButton *>(QStringLiteral("btnSaveCsv"));
    ASSERT_NE(pSave, nullptr);
    ASSERT_TRUE(pSave->isEnabled());
    // Answers the file dialog that a click on Save opens with sAnswer (empty:
    // cancel) and gives back the folder it proposed.
    auto save = [&](const QString &sAnswer) {
        QString sProposed;
        QTimer::singleShot(0, [&] {
            auto *pDlg = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!pDlg) {
                ADD_FAILURE() << "no file dialog";
                return;
            }
            sProposed = QFileInfo(pDlg->selectedFiles().value(0)).absolutePath();
            if (sAnswer.isEmpty()) {
                pDlg->reject();
            } else {
                pDlg->selectFile(sAnswer);
                QMetaObject::invokeMethod(pDlg, "accept");
            }
        });
        pSave->click();
        return sProposed;
    };
    QTemporaryDir dir;
    save(dir.filePath(QStringLiteral("days.csv")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("days.csv"))));
    EXPECT_EQ(Cfg->CsvDir(), dir.path());
    EXPECT_EQ(save(QString()), dir.path());
    pForm->close();
}
