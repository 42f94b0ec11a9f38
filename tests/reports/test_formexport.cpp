// The export dialog on a stand-in for the main window: its controls, the
// proposed range, the pickers' close-up rules, the run with its status list,
// hiding and restoring the window, cancel between days, the folder failure
// and an unusable export folder.
#include "dlvcfg.h"
#include "dlvdayview.h"
#include "dlvexport.h"
#include "dlvexportfixture.h"
#include "dlvexporttest.h"
#include "dlvreporthost.h"
#include "dlvtesthome.h"
#include "dlvtestmessages.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

using namespace dlv;
using namespace dlv::test;

namespace {

// The main window as the dialog sees it: the fixture's days, a selected row,
// and a record of what the dialog asked of it.
class TFakeHost : public IReportHost
{
public:
    explicit TFakeHost(const TExportData &data)
        : m_view([sBase = data.Base()] { return sBase; })
        , m_slDays(data.Days())
    {
        m_view.SetRate(300);
    }
    const TDayView &DayView() const override { return m_view; }
    QString ShownMeter() const override { return kMeter; }
    QStringList DayNames() const override { return m_slDays; }
    int SelectedDayRow() const override { return nRow; }
    bool LoadDay(int nListIndex) override
    {
        slCalls << QStringLiteral("LoadDay %1").arg(nListIndex);
        nRow = nListIndex;
        return true;
    }
    void ShowFolders() override
    {
        slCalls << QStringLiteral("ShowFolders");
        nRow = -1;
    }
    void LoadSelectedEvent(int) override { }

    int nRow = -1;
    QStringList slCalls;

private:
    TDayView m_view;
    QStringList m_slDays;
};

// Chart images that also note whether the main window was on screen, and can
// act in the middle of a day (as a click on Cancel would come in then).
class TWatchingCharts : public IExportCharts
{
public:
    void SaveDayChart(const TFileSys630 &day, int nRate, const QString &sPath) override
    {
        slCalls << QStringLiteral("th %1 %2").arg(day.Date()).arg(nRate);
        bMainShown = bMainShown || (pMain && pMain->isVisible());
        WriteFile(sPath, "day chart");
        if (fnOnDay)
            fnOnDay(day.Date());
    }
    void SaveEventChart(const TFileSys630 &, int, const QString &sPath) override
    {
        WriteFile(sPath, "event chart");
    }
    QWidget *pMain = nullptr;
    bool bMainShown = false;
    QStringList slCalls;
    std::function<void(const QString &)> fnOnDay;
};

QDate D(int nDay)
{
    return QDate(2016, 3, nDay);
}

QStringList StatLines(const TformExport &form)
{
    QStringList sl;
    for (int i = 0; i < form.listStat->count(); ++i)
        sl << form.listStat->item(i)->text();
    return sl;
}

struct TDialog
{
    explicit TDialog(const TExportData &data)
        : host(data)
    {
        main.resize(300, 200);
        main.show();
        charts.pMain = &main;
        form = new TformExport(
            host, [sBase = data.Base()] { return sBase; }, &main, &charts);
    }
    void Show()
    {
        form->show();
        QCoreApplication::processEvents();
    }

    TFakeHost host;
    QWidget main; // the main window
    TWatchingCharts charts;
    TformExport *form; // a child of main
};

} // namespace

TEST(FormExport, ControlsAsDesigned)
{
    TExportData data;
    TDialog d(data);
    TformExport &f = *d.form;
    EXPECT_EQ(f.windowTitle(), "Dalvane - Export");
    EXPECT_EQ(f.size(), QSize(391, 219));
    EXPECT_EQ(f.minimumSize(), f.maximumSize());
    EXPECT_TRUE(f.isModal());
    struct Case
    {
        QWidget *p;
        QRect rc;
        QString sText;
    } cases[] = {
        { f.editDir, { 8, 8, 344, 21 }, {} },
        { f.btnDir, { 358, 8, 23, 22 }, {} },
        { f.dtpickFrom, { 8, 65, 145, 21 }, {} },
        { f.dtpickTo, { 159, 65, 145, 21 }, {} },
        { f.chkHtml, { 8, 98, 97, 17 }, "HTML Report" },
        { f.chkCsv, { 8, 121, 97, 17 }, "CSV File" },
        { f.btnHelp, { 8, 186, 75, 25 }, "Help" },
        { f.btnExport, { 227, 186, 75, 25 }, "Export" },
        { f.btnCancel, { 308, 186, 75, 25 }, "Cancel" },
        { f.listStat, { 8, 8, 292, 32 }, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.p->objectName().toStdString());
        EXPECT_EQ(c.p->geometry(), c.rc);
        if (auto *pBtn = qobject_cast<QAbstractButton *>(c.p); pBtn && !c.sText.isEmpty()) {
            EXPECT_EQ(pBtn->text(), c.sText);
        }
    }
    EXPECT_EQ(f.lblFrom->pos(), QPoint(8, 46));
    EXPECT_EQ(f.lblFrom->text(), "Export from");
    EXPECT_EQ(f.lblTo->pos(), QPoint(159, 46));
    EXPECT_EQ(f.lblTo->text(), "Export to");
    EXPECT_TRUE(f.chkHtml->isChecked());
    EXPECT_TRUE(f.chkCsv->isChecked());
    EXPECT_TRUE(f.btnExport->isDefault());
    EXPECT_TRUE(f.dtpickFrom->calendarPopup());
    // The program's one date format.
    EXPECT_EQ(f.dtpickFrom->displayFormat(), "yyyy-MM-dd");
    EXPECT_EQ(f.dtpickTo->displayFormat(), "yyyy-MM-dd");

    d.Show();
    EXPECT_FALSE(f.listStat->isVisible());
    // Tab order from the status list through the inputs to Cancel.
    QStringList slChain;
    QWidget *p = f.listStat;
    for (int i = 0; i < 11; ++i, p = p->nextInFocusChain()) {
        while (p->focusPolicy() == Qt::NoFocus || p->parentWidget() != &f)
            p = p->nextInFocusChain();
        slChain << p->objectName();
    }
    EXPECT_EQ(slChain,
        QStringList({ "listStat", "editDir", "dtpickFrom", "dtpickTo", "chkHtml", "chkCsv",
            "chkXlsx", "comboImages", "btnHelp", "btnExport", "btnCancel" }));
    EXPECT_EQ(QApplication::focusWidget(), f.btnExport);
}

TEST(FormExport, ProposesTheShownDayOrTheWholeListAndClosingUpKeepsFromBeforeTo)
{
    TExportData data;
    TDialog d(data);
    TformExport &f = *d.form;
    d.host.nRow = 1;
    d.Show();
    EXPECT_EQ(f.dtpickFrom->date(), D(16));
    EXPECT_EQ(f.dtpickTo->date(), D(16));
    f.hide();
    d.host.nRow = -1;
    d.Show();
    EXPECT_EQ(f.dtpickFrom->date(), D(15));
    EXPECT_EQ(f.dtpickTo->date(), D(17));

    // From moved past To: To follows when From's calendar closes.
    f.dtpickFrom->setDate(D(20));
    QWidget *pCal = f.dtpickFrom->calendarWidget()->window();
    pCal->show();
    pCal->hide();
    QTest::qWait(10);
    EXPECT_EQ(f.dtpickTo->date(), D(20));
    // To moved before From: From follows.
    f.dtpickTo->setDate(D(1));
    f.dtpickToCloseUp();
    EXPECT_EQ(f.dtpickFrom->date(), D(1));
    // Inside the order nothing moves.
    f.dtpickTo->setDate(D(9));
    f.dtpickFromCloseUp();
    f.dtpickToCloseUp();
    EXPECT_EQ(f.dtpickFrom->date(), D(1));
    EXPECT_EQ(f.dtpickTo->date(), D(9));
}

// Typing a whole date into a picker gives that date, with or without its
// dashes, over the whole text or from its start.
TEST(FormExport, PickersTakeAWholeTypedDate)
{
    TExportData data;
    TDialog d(data);
    TformExport &f = *d.form;
    d.Show();
    const struct
    {
        const char *pTyped;
        QDate date;
    } aCases[] = {
        { "2017-11-30", QDate(2017, 11, 30) },
        { "20171130", QDate(2017, 11, 30) },
        { "2017-1-5", QDate(2017, 1, 5) },
        { "2017/01/05", QDate(2017, 1, 5) },
        { "1999-12-31", QDate(1999, 12, 31) },
    };
    for (QDateEdit *p : { f.dtpickFrom, f.dtpickTo }) {
        SCOPED_TRACE(p->objectName().toStdString());
        for (const auto &c : aCases) {
            for (const bool bHome : { false, true }) {
                p->setDate(D(15));
                p->setFocus();
                if (bHome)
                    QTest::keyClick(p, Qt::Key_Home);
                else
                    p->selectAll();
                QTest::keyClicks(p, QString::fromLatin1(c.pTyped));
                QTest::keyClick(p, Qt::Key_Tab); // on to the next field
                EXPECT_EQ(p->date(), c.date)
                    << c.pTyped << (bHome ? " from the start" : " over the text") << " shows "
                    << p->text().toStdString();
            }
        }
    }
}

// A From date after the To date is refused before anything is written.
TEST(FormExport, FromAfterToIsRefusedWithAMessage)
{
    EXPECT_EQ(TformExport::RangeProblem(D(15), D(17)), QString());
    EXPECT_EQ(TformExport::RangeProblem(D(17), D(17)), QString());
    EXPECT_EQ(TformExport::RangeProblem(D(18), D(17)),
        "The From date 2016-03-18 is after the To date 2016-03-17: choose a From date on or "
        "before the To date.");

    TExportData data;
    TDialog d(data);
    TformExport &f = *d.form;
    QTemporaryDir out;
    d.Show();
    f.editDir->setText(out.path());
    f.dtpickFrom->setDate(D(17));
    f.dtpickTo->setDate(D(15)); // typed: no calendar closed to put them in order
    {
        TExpectMessages messages;
        QTest::mouseClick(f.btnExport, Qt::LeftButton);
        EXPECT_EQ(messages.slMessages, QStringList({ TformExport::RangeProblem(D(17), D(15)) }));
    }
    EXPECT_TRUE(f.btnExport->isVisible()) << "the dialog stays ready";
    EXPECT_FALSE(f.listStat->isVisible());
    EXPECT_TRUE(d.host.slCalls.isEmpty());
    EXPECT_TRUE(QDir(out.path()).isEmpty()) << "nothing written";
    EXPECT_TRUE(d.main.isVisible());
}

// The message names the folder that could not be made and why.
TEST(FormExport, FoldersFailedNamesTheFolderAndTheReason)
{
    QTemporaryDir out;
    const QString sBase = out.path();
    WriteFile(sBase + "/2016-03-16", "a file");
    QDir().mkpath(sBase + "/2016-03-17");
    WriteFile(sBase + "/2016-03-17/charts", "a file");
    const QString sLong(300, QLatin1Char('x'));
    const struct
    {
        QString sDayDir;
        bool bHtml;
        QString sExpected;
    } aCases[] = {
        { sBase + "/2016-03-16", true, sBase + "/2016-03-16 (a file of that name is in the way)" },
        { sBase + "/2016-03-17", true,
            sBase + "/2016-03-17/charts (a file of that name is in the way)" },
        { sBase + "/2016-03-16/x", false,
            sBase + "/2016-03-16 (a file of that name is in the way)" },
        { sBase + "/" + sLong + "/2016-03-15", true,
            sBase + "/" + sLong + " (" + QString::fromLocal8Bit(std::strerror(ENAMETOOLONG))
                + ")" },
    };
    for (const auto &c : aCases) {
        EXPECT_EQ(TformExport::FoldersFailedText(c.sDayDir, c.bHtml),
            "Failed to create export folders: " + c.sExpected);
    }
    // Without a report, "charts" is not needed: "wav" is made and nothing fails
    // before it.
    EXPECT_TRUE(
        TformExport::FoldersFailedText(sBase + "/2016-03-17", false).endsWith("(unknown reason)"));
    EXPECT_TRUE(QFileInfo(sBase + "/2016-03-17/wav").isDir());
}

TEST(FormExport, RunHidesTheWindowListsTheDaysAndRestoresTheShownDay)
{
    TExportData data;
    TDialog d(data);
    TformExport &f = *d.form;
    QTemporaryDir out;
    d.host.nRow = 2;
    d.Show();
    f.editDir->setText(out.path());
    f.dtpickFrom->setDate(D(15));
    f.dtpickTo->setDate(D(16));
    f.chkCsv->setChecked(false);
    QTest::mouseClick(f.btnExport, Qt::LeftButton);

    // The main window was hidden while the charts were drawn, at its rate.
    EXPECT_EQ(d.charts.slCalls, QStringList({ "th 20160315 300", "th 20160316 300" }));
    EXPECT_FALSE(d.charts.bMainShown);
    EXPECT_TRUE(d.main.isVisible());
    EXPECT_EQ(d.host.slCalls, QStringList({ "LoadDay 2" }));
    EXPECT_EQ(StatLines(f),
        QStringList({ "Tue Mar 15, 2016", "  Audio files", "    1 WAV files", "  HTML report",
            "    Time history chart", "    2 events exported", "Wed Mar 16, 2016", "  Audio files",
            "    1 WAV files", "  HTML report", "    Time history chart", "    1 events exported",
            "Finished" }));
    EXPECT_EQ(f.listStat->currentRow(), f.listStat->count() - 1);
    EXPECT_EQ(f.listStat->geometry(), QRect(8, 8, 292, 203));
    for (QWidget *p : std::initializer_list<QWidget *> { f.editDir, f.btnDir, f.lblFrom, f.lblTo,
             f.dtpickFrom, f.dtpickTo, f.chkHtml, f.chkCsv, f.btnExport, f.btnHelp })
        EXPECT_FALSE(p->isVisible()) << p->objectName().toStdString();
    EXPECT_EQ(f.btnCancel->text(), "Close");
    EXPECT_TRUE(QFileInfo::exists(out.path() + "/2016-03-16/report.html"));
    EXPECT_FALSE(QFileInfo::exists(out.path() + "/2016-03-16/events.csv"));
    EXPECT_TRUE(QFileInfo::exists(out.path() + "/Noise Reports.html"));

    // Close, and the next opening is ready again, the check boxes as left.
    QTest::mouseClick(f.btnCancel, Qt::LeftButton);
    EXPECT_FALSE(f.isVisible());
    d.host.nRow = -1;
    d.Show();
    EXPECT_FALSE(f.listStat->isVisible());
    EXPECT_TRUE(f.btnExport->isVisible());
    EXPECT_EQ(f.btnCancel->text(), "Cancel");
    EXPECT_FALSE(f.chkCsv->isChecked());
    EXPECT_EQ(f.editDir->text(), QDir::toNativeSeparators(out.path()));

    // With no day shown the window gets its day list back without a day.
    f.dtpickFrom->setDate(D(17));
    f.dtpickTo->setDate(D(17));
    QTest::mouseClick(f.btnExport, Qt::LeftButton);
    EXPECT_EQ(d.host.slCalls, QStringList({ "LoadDay 2", "ShowFolders" }));
}

TEST(FormExport, CancelAndTheCloseBoxFinishTheDayUnderWayAndStop)
{
    // During a run the main window is hidden and the dialog is all there is:
    // its close box cancels as Cancel does, and the dialog closes when the
    // run has stopped.
    const struct
    {
        const char *why;
        bool bCloseBox;
        QStringList slDirs;
        bool bVisibleAfter;
    } cases[] = {
        { "Cancel", false, { "2016-03-15", "2016-03-16", "2016-03-17" }, true },
        { "the close box", true, { "2016-03-15", "2016-03-16" }, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        TExportData data;
        data.AddPlainDay("20160318");
        data.AddPlainDay("20160319");
        TDialog d(data);
        TformExport &f = *d.form;
        QTemporaryDir out;
        d.Show();
        f.editDir->setText(out.path());
        QString sCaption;
        bool bMainHidden = false;
        d.charts.fnOnDay = [&](const QString &sDate) {
            if (c.bCloseBox && sDate == "20160316") {
                bMainHidden = !d.main.isVisible();
                f.close();
                sCaption = f.btnCancel->text();
            }
            if (!c.bCloseBox && sDate == "20160317") {
                QTest::mouseClick(f.btnCancel, Qt::LeftButton);
                sCaption = f.btnCancel->text();
            }
        };
        QTest::mouseClick(f.btnExport, Qt::LeftButton);
        EXPECT_EQ(sCaption, "Cancelling");
        EXPECT_EQ(QDir(out.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), c.slDirs);
        EXPECT_TRUE(QFileInfo::exists(out.path() + "/" + c.slDirs.last() + "/events.csv"));
        EXPECT_EQ(StatLines(f).last(), "EXPORT CANCELLED");
        EXPECT_EQ(f.isVisible(), c.bVisibleAfter);
        EXPECT_TRUE(d.main.isVisible());
        if (c.bCloseBox)
            EXPECT_TRUE(bMainHidden) << "the dialog was the only window";
    }
}

TEST(FormExport, TheRunWorksOffTheMainThreadWhichDrawsTheChartsAndKeepsResponding)
{
    TExportData data;
    data.AddPlainDay("20160318");
    TDialog d(data);
    TformExport &f = *d.form;
    QTemporaryDir out;
    d.Show();
    f.editDir->setText(out.path());
    // The window system is served while the run works: a timer of the main
    // thread fires between the days, and the status list already shows the
    // first day when the second day's chart is drawn.
    int nTicks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++nTicks; });
    timer.start(0);
    QList<bool> abOnMain;
    QStringList slSeen;
    d.charts.fnOnDay = [&](const QString &sDate) {
        abOnMain << (QThread::currentThread() == QCoreApplication::instance()->thread());
        if (sDate == "20160316")
            slSeen = StatLines(f);
    };
    const int nTicksBefore = nTicks;
    QTest::mouseClick(f.btnExport, Qt::LeftButton);
    EXPECT_GT(nTicks, nTicksBefore);
    EXPECT_EQ(abOnMain, QList<bool>({ true, true, true, true }));
    EXPECT_TRUE(slSeen.contains("Tue Mar 15, 2016")) << slSeen.join(" | ").toStdString();
    EXPECT_EQ(StatLines(f).last(), "Finished");
}

TEST(FormExport, FolderFailureAndUnusableFoldersAreTold)
{
    TExportData data;
    TDialog d(data);
    TformExport &f = *d.form;
    QTemporaryDir out;
    WriteFile(out.path() + "/2016-03-16", "a file in the day folder's place");
    {
        TExpectMessages messages;
        d.Show();
        f.editDir->setText(out.path());
        QTest::mouseClick(f.btnExport, Qt::LeftButton);
        EXPECT_EQ(messages.slMessages,
            QStringList({ "Failed to create export folders: " + out.path()
                + "/2016-03-16 (a file of that name is in the way)" }));
    }
    const QStringList sl = StatLines(f);
    EXPECT_EQ(sl.mid(sl.indexOf("Wed Mar 16, 2016")),
        QStringList({ "Wed Mar 16, 2016", "Export failed", "Finished" }));
    EXPECT_TRUE(d.main.isVisible());

    // An empty or relative folder: a message, and the dialog stays ready.
    for (const char *p : { "", "Noise Reports" }) {
        SCOPED_TRACE(p);
        f.hide();
        d.Show();
        f.editDir->setText(QString::fromLatin1(p));
        TExpectMessages messages;
        QTest::mouseClick(f.btnExport, Qt::LeftButton);
        ASSERT_EQ(messages.slMessages.size(), 1);
        EXPECT_TRUE(f.btnExport->isVisible());
        EXPECT_FALSE(f.listStat->isVisible());
        EXPECT_TRUE(d.host.slCalls == QStringList({ "ShowFolders" }));
    }
}

TEST(FormExport, AnotherMetersReportsAreReplacedOnlyWhenTheUserSaysSo)
{
    TExportData data;
    TDialog d(data);
    TformExport &f = *d.form;
    QTemporaryDir out;
    // Meter 7654321's report of Mar 15 in the folder.
    QDir().mkpath(out.path() + "/2016-03-15");
    const QByteArray abOther = "<p>Sound Level Meter: 632A #7654321</p>";
    WriteFile(out.path() + "/2016-03-15/report.html", abOther);
    d.Show();
    f.editDir->setText(out.path());
    f.dtpickFrom->setDate(D(15));
    f.dtpickTo->setDate(D(16));
    QStringList slAsked;
    auto answer = [&slAsked](TformExport::TReplaceAnswer a) {
        return [&slAsked, a](const QString &s) {
            slAsked << s;
            return a;
        };
    };

    // Cancel, and Choose Another Folder (its browser closed unanswered): no
    // run, the dialog stays ready, the other meter's report stays.
    f.fnAskReplace = answer(TformExport::TReplaceAnswer::Cancel);
    QTest::mouseClick(f.btnExport, Qt::LeftButton);
    QTimer::singleShot(200, [] {
        if (QWidget *p = QApplication::activeModalWidget())
            p->close();
    });
    f.fnAskReplace = answer(TformExport::TReplaceAnswer::ChooseFolder);
    QTest::mouseClick(f.btnExport, Qt::LeftButton);
    ASSERT_EQ(slAsked.size(), 2);
    EXPECT_TRUE(slAsked[0].contains("2016-03-15 (meter 7654321)") && slAsked[0].contains("1234567"))
        << slAsked[0].toStdString();
    EXPECT_TRUE(f.btnExport->isVisible());
    EXPECT_FALSE(f.listStat->isVisible());
    EXPECT_TRUE(d.host.slCalls.isEmpty());
    EXPECT_EQ(ReadFile(out.path() + "/2016-03-15/report.html"), abOther);
    EXPECT_FALSE(QFileInfo::exists(out.path() + "/2016-03-16"));

    // Replace: the run writes both days; the same meter again is not asked.
    f.fnAskReplace = answer(TformExport::TReplaceAnswer::Replace);
    QTest::mouseClick(f.btnExport, Qt::LeftButton);
    EXPECT_EQ(slAsked.size(), 3);
    EXPECT_EQ(ReportMeter(out.path() + "/2016-03-15"), kMeter);
    EXPECT_EQ(StatLines(f).last(), "Finished");
    QTest::mouseClick(f.btnCancel, Qt::LeftButton);
    d.Show();
    QTest::mouseClick(f.btnExport, Qt::LeftButton);
    EXPECT_EQ(slAsked.size(), 3);
    EXPECT_EQ(StatLines(f).last(), "Finished");
}

TEST(FormExport, WorkbookAndPngImagesAsChosenAndTheImageChoiceRemembered)
{
    TTempHome home;
    TCfg cfg;
    ASSERT_TRUE(cfg.Load());
    cfg.SetExportImages("png");
    cfg.SetSummaryExclusion("reported");
    Cfg = &cfg;
    struct TReset
    {
        ~TReset() { Cfg = nullptr; }
    } reset;
    TExportData data;
    TDialog d(data);
    TformExport &f = *d.form;
    EXPECT_EQ(f.chkXlsx->text(), "Excel workbook");
    EXPECT_FALSE(f.chkXlsx->isChecked());
    EXPECT_EQ(f.comboImages->currentText(), "PNG (small)");
    // The image format means nothing without the HTML report.
    f.chkHtml->setChecked(false);
    EXPECT_FALSE(f.comboImages->isEnabled());
    f.chkHtml->setChecked(true);
    EXPECT_TRUE(f.comboImages->isEnabled());

    QTemporaryDir out;
    d.Show();
    f.editDir->setText(out.path());
    f.chkXlsx->setChecked(true);
    f.dtpickFrom->setDate(D(15));
    f.dtpickTo->setDate(D(16));
    QTest::mouseClick(f.btnExport, Qt::LeftButton);
    EXPECT_TRUE(QFileInfo::exists(out.path() + "/2016-03-15/charts/th.png"));
    EXPECT_FALSE(QFileInfo::exists(out.path() + "/2016-03-15/charts/th.bmp"));
    EXPECT_TRUE(ReadFile(out.path() + "/2016-03-15/report.html").contains("charts/th.png"));
    EXPECT_TRUE(QFileInfo::exists(out.path() + "/dalvane-1234567-2016-03-15-2016-03-16.xlsx"));
    EXPECT_TRUE(StatLines(f).contains("Excel workbook dalvane-1234567-2016-03-15-2016-03-16.xlsx"));

    // BMP chosen: remembered for the next time.
    f.hide();
    d.Show();
    EXPECT_TRUE(f.chkXlsx->isChecked()); // kept while the program runs
    f.comboImages->setCurrentIndex(0);
    QTest::mouseClick(f.btnExport, Qt::LeftButton);
    EXPECT_EQ(cfg.ExportImages(), "bmp");
    EXPECT_TRUE(QFileInfo::exists(out.path() + "/2016-03-16/charts/th.bmp"));

    // The Excel choice is remembered too: the next start of the program (a
    // dialog made anew from the stored settings) still has it.
    EXPECT_TRUE(cfg.ExportXlsx());
    cfg.Save();
    TCfg cfgNext;
    ASSERT_TRUE(cfgNext.Load());
    EXPECT_TRUE(cfgNext.ExportXlsx());
    Cfg = &cfgNext;
    TDialog dNext(data);
    EXPECT_TRUE(dNext.form->chkXlsx->isChecked());
}
