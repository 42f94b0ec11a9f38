// The tables the copy commands put on the clipboard: fields, header, carriage
// return line feeds, the points of the axis range and the reported events of a day.
#include "../data/dlvdatafixture.h"
#include "dlvclipboard.h"

#include <QLocale>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace dlv;
using dlv::test::TDayFixture;

namespace {

const double kGap = std::nan("");

QString Q(const char *p)
{
    return QString::fromUtf8(p);
}

// The lines of a table text, each without its ending CR LF; fails when a CR
// or LF stands alone or the text does not end in CR LF.
QStringList Lines(const QString &s)
{
    EXPECT_TRUE(s.endsWith(QLatin1String("\r\n")));
    EXPECT_EQ(s.count(QLatin1Char('\r')), s.count(QLatin1String("\r\n")));
    EXPECT_EQ(s.count(QLatin1Char('\n')), s.count(QLatin1String("\r\n")));
    QStringList sl = s.split(QLatin1String("\r\n"));
    sl.removeLast();
    return sl;
}

} // namespace

TEST(LevelTable, PointsOfTheAxisRange)
{
    QLocale::setDefault(QLocale::c());
    // A day at the 5-minute rate: 288 points, point k = 50 + k / 10 dB.
    std::vector<double> aflDay(288);
    for (int k = 0; k < 288; ++k)
        aflDay[k] = 50.0 + k / 10.0;
    std::vector<double> aflGaps = aflDay;
    aflGaps[12] = kGap;
    aflGaps[13] = -1.0;
    // An event of 12 seconds from 09:00:08: 13 points, the axis over all of them.
    std::vector<double> aflEvt(13, 62.25);
    aflEvt[3] = kGap;
    const std::vector<double> aflNone(288, kGap);

    struct Case
    {
        const char *pName;
        const std::vector<double> *pafl;
        int nStartSec, nStep;
        double flMin, flMax;
        QStringList slLines; // after the header
    } cases[] = {
        { "zoomed 10.3 .. 20.7 gives points 10 to 19", &aflDay, 0, 300, 10.3, 20.7,
            { Q("2016-03-15\t00:50:00\t51.0"), Q("2016-03-15\t00:55:00\t51.1"),
                Q("2016-03-15\t01:00:00\t51.2"), Q("2016-03-15\t01:05:00\t51.3"),
                Q("2016-03-15\t01:10:00\t51.4"), Q("2016-03-15\t01:15:00\t51.5"),
                Q("2016-03-15\t01:20:00\t51.6"), Q("2016-03-15\t01:25:00\t51.7"),
                Q("2016-03-15\t01:30:00\t51.8"), Q("2016-03-15\t01:35:00\t51.9") } },
        { "gaps keep their line with n/a for the level", &aflGaps, 0, 300, 11.0, 15.0,
            { Q("2016-03-15\t00:55:00\t51.1"), Q("2016-03-15\t01:00:00\tn/a"),
                Q("2016-03-15\t01:05:00\tn/a"), Q("2016-03-15\t01:10:00\t51.4") } },
        { "a 12-second event gives 12 lines from its start", &aflEvt, 9 * 3600 + 8, 1, 0.0, 12.0,
            { Q("2016-03-15\t09:00:08\t62.3"), Q("2016-03-15\t09:00:09\t62.3"),
                Q("2016-03-15\t09:00:10\t62.3"), Q("2016-03-15\t09:00:11\tn/a"),
                Q("2016-03-15\t09:00:12\t62.3"), Q("2016-03-15\t09:00:13\t62.3"),
                Q("2016-03-15\t09:00:14\t62.3"), Q("2016-03-15\t09:00:15\t62.3"),
                Q("2016-03-15\t09:00:16\t62.3"), Q("2016-03-15\t09:00:17\t62.3"),
                Q("2016-03-15\t09:00:18\t62.3"), Q("2016-03-15\t09:00:19\t62.3") } },
        { "bounds cut toward zero and kept to the points that exist", &aflDay, 0, 300, -0.7, 2.9,
            { Q("2016-03-15\t00:00:00\t50.0"), Q("2016-03-15\t00:05:00\t50.1") } },
        { "past the last point", &aflDay, 0, 300, 286.5, 400.0,
            { Q("2016-03-15\t23:50:00\t78.6"), Q("2016-03-15\t23:55:00\t78.7") } },
        { "an axis range of one point gives nothing", &aflDay, 0, 300, 5.0, 5.9, {} },
        { "a chart without any level gives the header only", &aflNone, 0, 300, 0.0, 288.0, {} },
        { "not a number gives nothing", &aflDay, 0, 300, kGap, kGap, {} },
    };
    for (const Case &c : cases) {
        const QString s = LevelTableText(
            Q("2016-03-15"), TLevelPoints { *c.pafl, c.nStartSec, c.nStep }, c.flMin, c.flMax);
        QStringList sl = Lines(s);
        ASSERT_FALSE(sl.isEmpty()) << c.pName;
        EXPECT_EQ(sl.takeFirst(), Q("Date\tTime\tLeq dB(A)")) << c.pName;
        EXPECT_EQ(sl, c.slLines) << c.pName;
    }
}

TEST(EventListText, ReportedEventsOfTheDay)
{
    QLocale::setDefault(QLocale::c());
    TDayFixture fx;
    fx.WriteRun(1, TDayFixture::At(8, 59, 30));
    WriteToneWav(fx.Path(QStringLiteral("R001NOTE.WAV")), 0.2, 440);
    // Three events: 09:00:10 (5 s), 09:30:00 (60 s), 10:00:00 (12 s).
    WriteEvtFile(fx.Path(QStringLiteral("R001.EVT")), 0,
        { EvtAt(9 * 3600 + 10, 5, 1), EvtAt(9 * 3600 + 1800, 60, 0), EvtAt(10 * 3600, 12, 2) });
    ASSERT_TRUE(fx.LoadDay());
    ASSERT_EQ(fx.fs->EventCount(), 4); // the voice note first
    EXPECT_EQ(ClipboardDate(*fx.fs), Q("2016-03-15"));

    fx.fs->aevt[0].bReport = true; // a voice note is never listed
    fx.fs->aevt[1].sNotes = Q("Dog\tbarking\r\nagain");
    fx.fs->aevt[2].bReport = false;
    fx.fs->aevt[3].sNotes = Q("Lorry, \"reversing\"");
    EXPECT_EQ(EventListText(Q("2016-03-15"), *fx.fs),
        Q("Date\tTime\tDuration\tNotes\r\n"
          "2016-03-15\t09:00:10\t5\tDog barking  again\r\n"
          "2016-03-15\t10:00:00\t12\tLorry, \"reversing\"\r\n"));

    fx.fs->aevt[1].bReport = false;
    fx.fs->aevt[3].bReport = false;
    EXPECT_EQ(EventListText(Q("2016-03-15"), *fx.fs), Q("Date\tTime\tDuration\tNotes\r\n"));
}

// A note that a spreadsheet would run as a formula is pasted as text.
TEST(EventListText, NotesThatLookLikeFormulasAreText)
{
    const struct
    {
        const char *pszNote;
        const char *pszField;
    } aCases[] = {
        { "=HYPERLINK(\"http://x\",\"y\")", "'=HYPERLINK(\"http://x\",\"y\")" },
        { "+1+2", "'+1+2" }, { "-2+3", "'-2+3" }, { "@SUM(A1)", "'@SUM(A1)" },
        { "Dog = loud", "Dog = loud" }, { " =1", " =1" }, { "'quoted'", "'quoted'" }, { "", "" },
        { "=\tcmd", "'= cmd" }, // the tab is a space first, then the note is text
    };
    QLocale::setDefault(QLocale::c());
    TDayFixture fx;
    fx.WriteRun(1, TDayFixture::At(8, 59, 30));
    WriteEvtFile(fx.Path(QStringLiteral("R001.EVT")), 0, { EvtAt(9 * 3600 + 10, 5, 0) });
    ASSERT_TRUE(fx.LoadDay());
    ASSERT_EQ(fx.fs->EventCount(), 1);
    fx.fs->aevt[0].bReport = true;
    for (const auto &c : aCases) {
        fx.fs->aevt[0].sNotes = Q(c.pszNote);
        EXPECT_EQ(EventListText(Q("2016-03-15"), *fx.fs),
            Q("Date\tTime\tDuration\tNotes\r\n2016-03-15\t09:00:10\t5\t") + Q(c.pszField)
                + Q("\r\n"))
            << c.pszNote;
    }
}
