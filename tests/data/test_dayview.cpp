// The day view as the one holder of the loaded day's notes and report flags,
// and the event table the event list shows over it.
#include "dlvdatafixture.h"
#include "dlvdayview.h"
#include "dlvutils.h"

#include <QPersistentModelIndex>
#include <gtest/gtest.h>

using namespace dlv;
using dlv::test::TDayFixture;
using dlv::test::TTestRun;

namespace {

const QString kMeter = QStringLiteral("1234567");

// A voice note at 08:59:30 (item 0) and events at 09:00:08 for 6 s (item 1),
// 09:01:00 for 4 s (item 2) and 09:20:00 (item 3), after the levels end at
// 09:10:00.
TTestRun StandardRun()
{
    TTestRun run;
    run.tStart = QTime(8, 59, 30);
    run.bVoiceNote = true;
    run.bRecordings = true;
    run.nLead = 2;
    run.nFrom = 9 * 3600;
    run.nTo = 9 * 3600 + 600;
    run.aEvents = { { 9, 0, 10, 0, 0, 4, 1 }, { 9, 1, 2, 0, 0, 2, 0 }, { 9, 20, 2, 0, 0, 4, 0 } };
    return run;
}

struct TTwoDays
{
    TDayFixture fx; // 2016-03-15
    TDayView view { [this] { return fx.Base(); } };
    QString Day(const QString &sDate) const { return fx.Base() + kMeter + '/' + sDate + '/'; }
    QString Evtx(const QString &sDate) const
    {
        QFile f(Day(sDate) + "evtx.csv");
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
    }
    TTwoDays()
    {
        fx.WriteRuns({ StandardRun() });
        test::WriteTestDay(Day("20160316"), kMeter, QDate(2016, 3, 16), { StandardRun() });
    }
    QString Cell(int nRow, int nCol, int nRole = Qt::DisplayRole) const
    {
        const TEventTableModel &m = *view.EventModel();
        return m.data(m.index(nRow, nCol), nRole).toString();
    }
};

} // namespace

TEST(DayViewModel, RowsShowTheItemsAsTheEventListDoes)
{
    TTwoDays d;
    TEventTableModel &m = *d.view.EventModel();
    EXPECT_EQ(m.rowCount(), 0) << "no day loaded: no rows";
    ASSERT_TRUE(d.view.Load(kMeter, "20160315").Ok());
    const TFileSys630 &fs = d.view.Day();
    ASSERT_EQ(fs.EventCount(), 4);
    EXPECT_EQ(m.rowCount(), 4);
    EXPECT_EQ(m.columnCount(), 5);

    const QString sLevel1 = ' ' + LevelText(fs.aevt[1].flLAeq);
    const struct
    {
        int nRow;
        const char *pszTime, *pszDuration;
        QString sLevel;
        int nMark;
    } cases[] = {
        { 0, "08:59:30", "Voice note", QString(), 2 },
        { 1, "09:00:08", "6 s", sLevel1, 0 },
        { 2, "09:01:00", "4 s", ' ' + LevelText(fs.aevt[2].flLAeq), 0 },
        { 3, "09:20:00", "6 s", QStringLiteral(" n/a"), 0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.nRow);
        EXPECT_EQ(d.Cell(c.nRow, TEventTableModel::kColTime), c.pszTime);
        EXPECT_EQ(d.Cell(c.nRow, TEventTableModel::kColDuration), c.pszDuration);
        EXPECT_EQ(d.Cell(c.nRow, TEventTableModel::kColLevel), c.sLevel);
        EXPECT_EQ(d.Cell(c.nRow, TEventTableModel::kColReport), QString());
        EXPECT_EQ(m.index(c.nRow, TEventTableModel::kColReport).data(TEventTableModel::kMarkRole),
            c.nMark);
        // Only the note can be edited.
        for (int nCol = 0; nCol < 5; ++nCol)
            EXPECT_EQ(bool(m.flags(m.index(c.nRow, nCol)) & Qt::ItemIsEditable),
                nCol == TEventTableModel::kColNotes)
                << nCol;
    }

    // The level parameter picks the heading and the values of column 2.
    int nHeadings = 0;
    QObject::connect(&m, &QAbstractItemModel::headerDataChanged, [&] { ++nHeadings; });
    EXPECT_EQ(m.headerData(2, Qt::Horizontal).toString(), "LAeq dB");
    d.view.SetLevelParam(TEvtLevel::elLAFMax);
    EXPECT_EQ(nHeadings, 1);
    EXPECT_EQ(m.headerData(2, Qt::Horizontal).toString(), "LAFmax dB");
    EXPECT_EQ(d.Cell(1, 2), ' ' + LevelText(fs.aevt[1].flLAFMax));
    EXPECT_NE(d.Cell(1, 2), sLevel1);
    EXPECT_EQ(d.Cell(3, 2), " n/a");
    const char *apszHeads[] = { "Time", "Duration", "LAFmax dB", "Notes", "Report" };
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(m.headerData(c, Qt::Horizontal).toString(), apszHeads[c]);
}

TEST(DayViewModel, DayWithoutItemsHasOnePlaceholderRowThatHoldsNothing)
{
    TDayFixture fx;
    TTestRun run;
    fx.WriteRuns({ run });
    TDayView view([&fx] { return fx.Base(); });
    ASSERT_TRUE(view.Load(kMeter, "20160315").Ok());
    TEventTableModel &m = *view.EventModel();
    ASSERT_EQ(m.rowCount(), 1);
    EXPECT_EQ(m.ItemRows(), 0);
    const char *apsz[] = { "No events", "---", "---", "---", "" };
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(m.index(0, c).data().toString(), apsz[c]) << c;
        EXPECT_FALSE(m.flags(m.index(0, c)) & Qt::ItemIsEditable) << c;
    }
    EXPECT_EQ(m.index(0, 4).data(TEventTableModel::kMarkRole), 2);
    EXPECT_FALSE(m.setData(m.index(0, 3), "note"));
    EXPECT_FALSE(m.setData(m.index(0, 4), false, TEventTableModel::kReportRole));
    EXPECT_FALSE(QFileInfo::exists(fx.Path("evtx.csv")));
}

TEST(DayViewModel, NotesWaitForTheSaveAndFlagsAreSavedAtOnce)
{
    TTwoDays d;
    ASSERT_TRUE(d.view.Load(kMeter, "20160315").Ok());
    TEventTableModel &m = *d.view.EventModel();
    int nSaved = 0, nFailed = 0;
    QString sFailedPath;
    QObject::connect(&d.view, &TDayView::notesSaved, [&] { ++nSaved; });
    QObject::connect(&d.view, &TDayView::saveFailed, [&](const QString &sPath, const QString &) {
        ++nFailed;
        sFailedPath = sPath;
    });

    // A typed note is in the item at once, in the file with the next save.
    ASSERT_TRUE(m.setData(m.index(1, 3), "Truck, \"loud\""));
    EXPECT_EQ(d.view.Day().aevt[1].sNotes, "Truck, \"loud\"");
    EXPECT_EQ(d.Cell(1, 3), "Truck, \"loud\"");
    EXPECT_EQ(d.Evtx("20160315"), QString()) << "typing alone saves nothing";
    ASSERT_TRUE(d.view.SaveNotes());
    EXPECT_EQ(nSaved, 1);
    EXPECT_TRUE(d.Evtx("20160315").contains("09:00:08,\"Truck, \"\"loud\"\"\",1\r\n"));

    // A flag is saved the moment it changes, a voice note's too.
    ASSERT_TRUE(m.setData(m.index(2, 4), false, TEventTableModel::kReportRole));
    EXPECT_EQ(nSaved, 2);
    EXPECT_EQ(m.index(2, 4).data(TEventTableModel::kMarkRole), 1);
    EXPECT_TRUE(d.Evtx("20160315").contains("09:01:00,,0\r\n"));
    ASSERT_TRUE(m.setData(m.index(0, 4), true, TEventTableModel::kReportRole));
    EXPECT_TRUE(d.Evtx("20160315").contains("08:59:30,,1\r\n"));
    EXPECT_EQ(m.index(0, 4).data(TEventTableModel::kMarkRole), 2);

    // A file that cannot be written: the flag goes back, the note stays in
    // its item, and the failure names the file.
    const QString sEvtx = d.Day("20160315") + "evtx.csv";
    ASSERT_TRUE(QFile::remove(sEvtx));
    ASSERT_TRUE(QDir().mkpath(sEvtx));
    ASSERT_TRUE(m.setData(m.index(3, 3), "van"));
    EXPECT_FALSE(m.setData(m.index(3, 4), false, TEventTableModel::kReportRole));
    EXPECT_EQ(nFailed, 1);
    EXPECT_EQ(sFailedPath, sEvtx);
    EXPECT_TRUE(d.view.Day().aevt[3].bReport);
    EXPECT_EQ(m.index(3, 4).data(TEventTableModel::kMarkRole), 0);
    EXPECT_EQ(d.view.Day().aevt[3].sNotes, "van");
    // Once it can be written, the next save writes everything kept.
    ASSERT_TRUE(QDir(sEvtx).removeRecursively());
    ASSERT_TRUE(d.view.SaveNotes());
    EXPECT_EQ(d.Evtx("20160315"),
        "Event,Notes,Report\r\n08:59:30,,1\r\n09:00:08,\"Truck, \"\"loud\"\"\",1\r\n"
        "09:01:00,,0\r\n09:20:00,van,1\r\n");
}

// The rows belong to the day loaded: an editor left open on one day's row
// (its index kept) cannot write into the next day's items or file.
TEST(DayViewModel, ANoteOfOneDayNeverReachesAnother)
{
    TTwoDays d;
    ASSERT_TRUE(d.view.Load(kMeter, "20160315").Ok());
    TEventTableModel &m = *d.view.EventModel();
    int nResets = 0;
    QObject::connect(&m, &QAbstractItemModel::modelReset, [&] { ++nResets; });
    const QPersistentModelIndex ixOpen(m.index(1, 3));
    ASSERT_TRUE(m.setData(ixOpen, "first day"));
    ASSERT_TRUE(d.view.SaveNotes());

    ASSERT_TRUE(d.view.Load(kMeter, "20160316").Ok());
    EXPECT_EQ(nResets, 1);
    EXPECT_FALSE(ixOpen.isValid());
    EXPECT_FALSE(m.setData(ixOpen, "first day, more"));
    EXPECT_EQ(d.Cell(1, 3), QString());
    ASSERT_TRUE(d.view.SaveNotes());
    EXPECT_FALSE(d.Evtx("20160316").contains("first day"));
    EXPECT_TRUE(d.Evtx("20160315").contains("09:00:08,first day,1"));

    // A day whose headers cannot be read keeps the measurement, and with it
    // the rows, on the day before.
    EXPECT_FALSE(d.view.Load(kMeter, "20160317").Ok());
    EXPECT_EQ(d.view.Day().Date(), "20160316");
    EXPECT_EQ(m.rowCount(), 4);
}
