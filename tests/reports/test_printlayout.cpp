// The printed report computed: the word wrap of the notes, the event block
// texts and the placement of texts and charts on A4 and Letter pages.
#include "dlvprintlayout.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace dlv;

namespace {

QString Q(const char *p)
{
    return QString::fromUtf8(p);
}

} // namespace

TEST(WrapNotes, Rules)
{
    const QString s100(100, QLatin1Char('x'));
    const QString s45(45, QLatin1Char('a'));
    struct Case
    {
        const char *pName;
        QString sText;
        QStringList slLines;
    } cases[] = {
        { "three lines, each ended after its last space",
            Q("Notes: Loud music from the house opposite until after midnight. Neighbours "
              "complained."),
            { Q("Notes: Loud music from the house "), Q("opposite until after midnight. "),
                Q("Neighbours complained.") } },
        { "a word longer than the line breaks inside it", s100,
            { s100.left(40), s100.left(40), s100.left(20) } },
        { "the prefix's space ends a line before a long word, which then breaks",
            Q("Notes: ") + s100, { Q("Notes: "), s100.left(40), s100.left(40), s100.left(20) } },
        { "full stops break too and stay at the line end",
            Q("Notes: First.Second.Third.Fourth.Fifth.Sixth.Seventh"),
            { Q("Notes: First.Second.Third.Fourth.Fifth."), Q("Sixth.Seventh") } },
        { "a quoted text breaks at its spaces",
            Q("Notes: Caller said \"music far too loud for the time of night\" and hung up."),
            { Q("Notes: Caller said \"music far too loud "),
                Q("for the time of night\" and hung up.") } },
        { "apostrophes in pairs change nothing",
            Q("Notes: Caller said 'music far too loud for the time of night' and hung up."),
            { Q("Notes: Caller said 'music far too loud "),
                Q("for the time of night' and hung up.") } },
        { "an unpaired quote changes nothing",
            Q("Notes: the \"quote never ends so the rest of the text is never broken at all"),
            { Q("Notes: the \"quote never ends so the "),
                Q("rest of the text is never broken at all") } },
        { "one apostrophe in a long note: every line fits",
            Q("Notes: The neighbour's dog barked all night long, from eleven until past four, "
              "and the owner's answer was that it never barks."),
            { Q("Notes: The neighbour's dog barked all "), Q("night long, from eleven until past "),
                Q("four, and the owner's answer was that "), Q("it never barks.") } },
        { "tilde ends a line and is not printed", Q("Notes: Dog barking~Second visit.~~Third"),
            { Q("Notes: Dog barking"), Q("Second visit."), QString(), Q("Third") } },
        { "a tilde at the end adds no empty line", Q("Notes: end~"), { Q("Notes: end") } },
        { "a break character at the start of a line does not end it", Q("~ ") + s45 + Q(" b"),
            { QString(), Q(" ") + s45.left(39), s45.left(6) + Q(" b") } },
        { "line breaks in a note end lines", Q("Notes: one\r\ntwo\nthree"),
            { Q("Notes: one"), Q("two"), Q("three") } },
        { "a line of exactly 40 ending in a space breaks there",
            Q("Notes: 123456789 123456789 123456789 12 next"),
            { Q("Notes: 123456789 123456789 123456789 12 "), Q("next") } },
        { "empty text has no lines", QString(), {} },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(WrapNotes(c.sText), c.slLines)
            << c.pName << ": " << WrapNotes(c.sText).join(QLatin1Char('|')).toStdString();
        for (const QString &sLine : WrapNotes(c.sText))
            EXPECT_LE(sLine.size(), 40) << c.pName << ": " << sLine.toStdString();
    }
    EXPECT_EQ(Q("Notes: Loud music from the house ").size(), 33);
}

TEST(ReportTexts, HeadingTitleAndEventBlock)
{
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(ReportHeading(Q("Tue Mar 15, 2016")), Q("Dalvane Report - Tue Mar 15, 2016"));
    EXPECT_EQ(
        PrintJobTitle(Q("1234567"), Q("Tue Mar 15, 2016")), Q("DLV 1234567 Tue Mar 15, 2016"));

    struct Case
    {
        const char *pName;
        double flLAeq, flLAFMax;
        const char *pLAeq, *pLAFmax;
    } cases[] = {
        { "levels to one decimal", 63.25, 80.04, "LAeq: 63.3 dB(A)", "LAFmax: 80.0 dB(A)" },
        { "no measured second: neither level is known", -1.0, 0.0, "LAeq: n/a", "LAFmax: n/a" },
        { "NaN is no level either", std::nan(""), 71.0, "LAeq: n/a", "LAFmax: n/a" },
    };
    for (const Case &c : cases) {
        TReportEvent evt { 3, Q("09:00:08"), 12, c.flLAeq, c.flLAFMax, Q("n") };
        EXPECT_EQ(EventBlockLines(evt, Q("Tue Mar 15, 2016")),
            QStringList({ Q("Start Date: Tue Mar 15, 2016"), Q("Start Time: 09:00:08"),
                Q("Duration: 12 seconds"), Q(c.pLAeq), Q(c.pLAFmax) }))
            << c.pName;
    }
}

namespace {

TReportDay Day(int nEvents, int nCalibrations, const QString &sNotes = QString())
{
    TReportDay day;
    day.sDayLabel = Q("Tue Mar 15, 2016");
    day.sModel = Q("ZEV632A");
    day.sMeter = Q("1234567");
    for (int i = 0; i < nCalibrations; ++i)
        day.slCalibrations.append(Q("Tue Mar 15, 2016 08:%1:00").arg(i % 60, 2, 10, QChar('0')));
    for (int i = 0; i < nEvents; ++i)
        day.aEvents.push_back({ 2 * i + 1, Q("09:00:00"), 5, 60.0, 70.0, sNotes });
    return day;
}

// 600 dpi: A4 4960 x 7016 and Letter 5100 x 6600 device pixels; font heights
// of a sans-serif face at that resolution.
const TPrintMetrics kA4 { 4960, 7016, 200, 140 };
const TPrintMetrics kLetter { 5100, 6600, 200, 140 };

std::vector<TPrintText> TextsOnPage(const TPrintLayout &lay, int nPage)
{
    std::vector<TPrintText> a;
    for (const TPrintText &t : lay.aTexts) {
        if (t.nPage == nPage)
            a.push_back(t);
    }
    return a;
}

} // namespace

TEST(PrintLayout, QuantitiesAndPlacementAt600Dpi)
{
    struct Case
    {
        const char *pName;
        TPrintMetrics metrics;
        int L, T, W, H, G, B;
        int yMeter; // meter line
        int yChart; // top of the day chart
        int nChart; // its height
        int m1, m2, m4; // tops of event blocks 1 and 2 (page 0) and 4 (page 1)
    } cases[] = {
        // 7016 x 0.07 = 491.12; 7016 / 30 = 233.9; lh = 140 x 1.2 = 168.
        { "A4", kA4, 496, 491, 3968, 6034, 233, 1206, 491 + 200 + 233, 1997, 1508, 3738, 5177,
            491 + 1206 + 233 },
        { "Letter", kLetter, 510, 462, 4080, 5676, 220, 1135, 462 + 200 + 220, 1942, 1419, 3581,
            4936, 462 + 1135 + 220 },
    };
    for (const Case &c : cases) {
        const TPrintLayout lay = LayoutReport(Day(4, 2, Q("Dog")), c.metrics);
        EXPECT_EQ(lay.L, c.L) << c.pName;
        EXPECT_EQ(lay.T, c.T) << c.pName;
        EXPECT_EQ(lay.W, c.W) << c.pName;
        EXPECT_EQ(lay.H, c.H) << c.pName;
        EXPECT_EQ(lay.G, c.G) << c.pName;
        EXPECT_EQ(lay.B, c.B) << c.pName;
        EXPECT_EQ(lay.lh, 168) << c.pName;
        EXPECT_EQ(lay.nPages, 2) << c.pName;

        const std::vector<TPrintText> aFirst = TextsOnPage(lay, 0);
        ASSERT_GE(aFirst.size(), 5u) << c.pName;
        EXPECT_EQ(aFirst[0],
            (TPrintText {
                0, c.L, c.T, TPrintFont::Heading, Q("Dalvane Report - Tue Mar 15, 2016") }))
            << c.pName;
        EXPECT_EQ(aFirst[1],
            (TPrintText {
                0, c.L, c.yMeter, TPrintFont::Text, Q("Sound Level Meter: ZEV632A #1234567") }))
            << c.pName;
        EXPECT_EQ(aFirst[2],
            (TPrintText { 0, c.L, c.yMeter + 168, TPrintFont::Text, Q("Calibrations:") }))
            << c.pName;
        EXPECT_EQ(aFirst[3].y, c.yMeter + 2 * 168) << c.pName;
        EXPECT_EQ(aFirst[3].s, Q("     Tue Mar 15, 2016 08:00:00")) << c.pName;
        EXPECT_EQ(aFirst[4].y, c.yMeter + 3 * 168) << c.pName;
        // One line height and a gap below the last calibration.
        EXPECT_EQ(c.yChart, c.yMeter + 4 * 168 + 168 + c.G) << c.pName;

        ASSERT_EQ(lay.aCharts.size(), 5u) << c.pName;
        EXPECT_EQ(lay.aCharts[0], (TPrintChart { 0, QRect(c.L, c.yChart, c.W, c.nChart), -1 }))
            << c.pName;
        const int xHalf = c.L + c.W / 2;
        EXPECT_EQ(
            lay.aCharts[1], (TPrintChart { 0, QRect(xHalf, c.m1, c.L + c.W - xHalf, c.B), 1 }))
            << c.pName;
        EXPECT_EQ(c.m1, c.yChart + c.nChart + c.G) << c.pName;
        EXPECT_EQ(
            lay.aCharts[2], (TPrintChart { 0, QRect(xHalf, c.m2, c.L + c.W - xHalf, c.B), 3 }))
            << c.pName;
        EXPECT_EQ(lay.aCharts[3].nPage, 1) << c.pName;
        EXPECT_EQ(lay.aCharts[3].rc.top(), c.T) << c.pName;
        EXPECT_EQ(
            lay.aCharts[4], (TPrintChart { 1, QRect(xHalf, c.m4, c.L + c.W - xHalf, c.B), 7 }))
            << c.pName;

        // The block's five lines and its notes, 12-point line height apart.
        const std::vector<TPrintText> aSecond = TextsOnPage(lay, 1);
        ASSERT_EQ(aSecond.size(), 12u) << c.pName;
        for (int r = 0; r < 5; ++r)
            EXPECT_EQ(aSecond[r].y, c.T + r * 168) << c.pName << r;
        EXPECT_EQ(aSecond[0].s, Q("Start Date: Tue Mar 15, 2016")) << c.pName;
        EXPECT_EQ(
            aSecond[5], (TPrintText { 1, c.L, c.T + 5 * 168, TPrintFont::Notes, Q("Notes: Dog") }))
            << c.pName;
        EXPECT_EQ(aSecond[6].y, c.m4) << c.pName;
    }
}

TEST(PrintLayout, DayWithoutCalibrationsOrEvents)
{
    const TPrintLayout lay = LayoutReport(Day(0, 0), kA4);
    EXPECT_EQ(lay.nPages, 1);
    ASSERT_EQ(lay.aTexts.size(), 2u); // heading and meter line
    const int yMeter = lay.aTexts[1].y;
    ASSERT_EQ(lay.aCharts.size(), 1u);
    EXPECT_EQ(lay.aCharts[0].rc.top(), yMeter + lay.lh + lay.lh + lay.G);
}

TEST(PrintLayout, EveryPageUsedNothingPastTheMargins)
{
    struct Case
    {
        int nEvents, nCalibrations;
        const char *pNotes;
    } cases[] = {
        { 0, 0, "" },
        { 1, 2, "" },
        { 2, 2, "" },
        { 3, 2, "" },
        { 6, 2, "" },
        { 7, 4, "" },
        { 13, 1, "short" },
        { 100, 2, "Loud music from the house opposite until after midnight." },
        // The first block is tested too: a long calibration list must not
        // push it over the bottom margin.
        { 3, 14, "" },
        // A list of calibrations longer than a page goes on to the next.
        { 2, 60, "" },
        // Notes far longer than their block.
        { 5, 2,
            "word word word word word word word word word word word word word word word word "
            "word word word word word word word word word word word word word word word word "
            "word word word word word word word word word word word word word word word word "
            "word word word word word word word word word word word word word word word word" },
    };
    for (const TPrintMetrics &metrics : { kA4, kLetter }) {
        for (const Case &c : cases) {
            const TPrintLayout lay
                = LayoutReport(Day(c.nEvents, c.nCalibrations, Q(c.pNotes)), metrics);
            const int nBottom = lay.T + lay.H;
            std::vector<bool> abUsed(lay.nPages, false);
            for (const TPrintText &t : lay.aTexts) {
                ASSERT_LT(t.nPage, lay.nPages);
                abUsed[t.nPage] = true;
                EXPECT_GE(t.y, lay.T) << c.nEvents << " events, " << t.s.toStdString();
                EXPECT_LE(t.y + lay.lh, nBottom) << c.nEvents << " events, " << t.s.toStdString();
            }
            for (const TPrintChart &ch : lay.aCharts) {
                ASSERT_LT(ch.nPage, lay.nPages);
                abUsed[ch.nPage] = true;
                EXPECT_GE(ch.rc.top(), lay.T) << c.nEvents << " events, chart " << ch.iEvt;
                EXPECT_LE(ch.rc.top() + ch.rc.height(), nBottom)
                    << c.nEvents << " events, chart " << ch.iEvt;
            }
            for (int p = 0; p < lay.nPages; ++p)
                EXPECT_TRUE(abUsed[p]) << c.nEvents << " events: page " << p << " is empty";
            EXPECT_EQ(lay.aCharts.size(), size_t(c.nEvents) + 1);
        }
    }
}

TEST(PrintLayout, LongNotesPushTheNextBlockDown)
{
    TReportDay day = Day(2, 0);
    day.aEvents[0].sNotes = QString(Q("noise ")).repeated(24); // 5 wrapped lines
    const TPrintLayout lay = LayoutReport(day, kA4);
    int yLastNote = 0;
    for (const TPrintText &t : lay.aTexts) {
        if (t.font == TPrintFont::Notes)
            yLastNote = t.y;
    }
    ASSERT_EQ(lay.aCharts.size(), 3u);
    const TPrintChart &second = lay.aCharts[2];
    EXPECT_EQ(second.nPage, 0);
    // 5 field lines + 5 notes lines of 168 are more than B (1206).
    EXPECT_EQ(second.rc.top(), yLastNote + lay.lh + lay.G);
    // A short note leaves the block at its fixed height.
    day.aEvents[0].sNotes = Q("short");
    const TPrintLayout layShort = LayoutReport(day, kA4);
    EXPECT_EQ(layShort.aCharts[2].rc.top(), layShort.aCharts[1].rc.top() + lay.B + lay.G);
}
