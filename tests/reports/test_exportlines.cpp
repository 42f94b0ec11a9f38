// The page lines and CSV files as plain functions: escaping of every inserted
// value, unknown levels, and the decimal-comma quoting.
#include "dlvexport_csv.h"
#include "dlvexport_pages.h"
#include "dlvexporttest.h"
#include "dlvfilesys630.h"
#include "dlvutils.h"

#include <QRegularExpression>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using namespace dlv;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEvent Event(const QString &sStart, int nDur, double flLAeq, double flLAFMax, const QString &sWav,
    const QString &sNotes = QString(), bool bReport = true)
{
    TEvent e;
    e.sStart = sStart;
    e.nDuration = nDur;
    e.flLAeq = flLAeq;
    e.flLAFMax = flLAFMax;
    e.sWavFile = sWav;
    e.sNotes = sNotes;
    e.bReport = bReport;
    return e;
}

// Fields of one CSV line, honouring double quotes.
int FieldCount(const QByteArray &sLine)
{
    int n = 1;
    bool bQuoted = false;
    for (char c : sLine) {
        if (c == '"')
            bQuoted = !bQuoted;
        else if (c == ',' && !bQuoted)
            ++n;
    }
    return n;
}

} // namespace

TEST(ExportPages, InsertedValuesAreEscapedAndCannotBreakOut)
{
    struct Case
    {
        const char *pIn, *pOut;
    } cases[] = {
        { "plain text", "plain text" },
        { "a < b & c > d", "a &lt; b &amp; c &gt; d" },
        { "<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;" },
        { "say \"hi\"", "say &quot;hi&quot;" },
        { "&amp;", "&amp;amp;" },
        { "Lärm über 70 dB", "Lärm über 70 dB" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(HtmlEscape(QString::fromUtf8(c.pIn)), QString::fromUtf8(c.pOut)) << c.pIn;

    const TEvent evt = Event("09:00:08", 7, 71.44, 78.875, "R001E003.WAV",
        "<b>bold</b> & \"quoted\" <script>x()</script>");
    const QStringList sl = EventTextLines(3, evt, "Tue <Mar> 15, 2016", true);
    EXPECT_EQ(sl,
        QStringList({ "<hr><div class=\"evt\">", "<table><tr><td width=90></td></tr>",
            "<tr><td>Start Date</td><td>Tue &lt;Mar&gt; 15, 2016</td></tr>",
            "<tr><td>Start Time</td><td>09:00:08</td></tr>",
            "<tr><td>Duration</td><td>7 seconds</td></tr>",
            "<tr><td>LAeq</td><td> " + FormatLevel(71.44) + " dB(A)</td></tr>",
            "<tr><td>LAFmax</td><td>" + FormatLevel(78.875) + " dB(A)</td></tr>", "</table>",
            "&nbsp;<br>&lt;b&gt;bold&lt;/b&gt; &amp; &quot;quoted&quot; "
            "&lt;script&gt;x()&lt;/script&gt;<br>",
            "<div class=\"wav\"><script>LoadWav(3,\"R001E003.WAV\")</script></div>", "</div>" }));

    // A recording name goes into a script string and from there into markup
    // and a link: nothing in it can end the string, the script or the
    // attribute, and the browser still finds the file.
    struct Wav
    {
        const char *pName, *pArg;
    } wavs[] = {
        { "R001E003.WAV", "R001E003.WAV" },
        { "a\"b.WAV", "a%22b.WAV" },
        { "x</script><script>y.WAV", "x%3C%2Fscript%3E%3Cscript%3Ey.WAV" },
        { "it's #1?.WAV", "it\\u0027s%20%231%3F.WAV" },
        { "back\\slash.WAV", "back%5Cslash.WAV" },
    };
    for (const Wav &w : wavs) {
        const QStringList slW = EventTextLines(
            1, Event("10:00:00", 1, 50, 60, QString::fromUtf8(w.pName)), "d", true);
        const QString sLine = slW[slW.size() - 2];
        EXPECT_EQ(sLine.toStdString(),
            "<div class=\"wav\"><script>LoadWav(1,\"" + std::string(w.pArg) + "\")</script></div>")
            << w.pName;
    }
}

TEST(ExportPages, EventBlockVariesWithNotesRecordingAndUnknownLevels)
{
    struct Case
    {
        const char *pWhat;
        TEvent evt;
        bool bWav;
        QStringList slHas, slHasNot;
    } cases[] = {
        { "empty note, recording absent from the wav folder",
            Event("09:00:08", 7, 70.0, 80.0, "R001E003.WAV"), false, {},
            { "&nbsp;<br>", "LoadWav" } },
        { "no recording at all", Event("09:00:08", 7, 70.0, 80.0, QString(), "note"), true,
            { "&nbsp;<br>note<br>" }, { "LoadWav" } },
        // No second of the event measured: the day load leaves an LAeq of
        // -1.0 and an LAFmax of 0.0, and neither is a level.
        { "levels unknown", Event("09:00:08", 7, -1.0, 0.0, "R.WAV"), true,
            { "<tr><td>LAeq</td><td> n/a</td></tr>", "<tr><td>LAFmax</td><td>n/a</td></tr>" },
            { "-1", "nan", "NAN", "0.0" } },
    };
    for (const Case &c : cases) {
        const QString sBlock = EventTextLines(2, c.evt, "d", c.bWav).join('\n');
        for (const QString &s : c.slHas)
            EXPECT_TRUE(sBlock.contains(s)) << c.pWhat << ": " << s.toStdString();
        for (const QString &s : c.slHasNot)
            EXPECT_FALSE(sBlock.contains(s)) << c.pWhat << ": " << s.toStdString();
    }
    EXPECT_EQ(EventChartLines(12),
        QStringList({ "<div class=\"evtchart\">", "<div><img src=\"charts/evt12.bmp\"></div>",
            "</div>", "<div style=\"clear:both\"></div>" }));
    EXPECT_TRUE(CalibrationLines({}).isEmpty());
    EXPECT_EQ(CalibrationLines({ "Tue Mar 15, 2016 08:50:00", "<x>" }),
        QStringList(
            { "<p>Calibrations:<br>", "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;Tue Mar 15, 2016 08:50:00<br>",
                "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&lt;x&gt;<br>", "</p>" }));
}

TEST(ExportPages, PageBytesAreUtf8WithCrLfAfterEveryLine)
{
    const QByteArray ab = PageBytes({ "a", QString::fromUtf8("Lärm"), "" });
    EXPECT_EQ(ab, QByteArray("a\r\nL\xc3\xa4rm\r\n\r\n"));
    EXPECT_FALSE(PageBytes(ReportHeadLines("d", "m", "s")).startsWith("\xef\xbb\xbf"));
    EXPECT_EQ(ReportHeadLines("d", "m", "s").size(), 39);
    EXPECT_EQ(IndexLines({}).size(), 24);
    EXPECT_EQ(IndexLines({ "2016-03-15" })[21],
        "<li><a href=\"2016-03-15/report.html\">" + DayLabel(EncodeDateTime(2016, 3, 15))
            + "</a></li>");
    EXPECT_EQ(IndexLines({ "20<6-03-15" })[21],
        "<li><a href=\"20%3C6-03-15/report.html\">20&lt;6-03-15</a></li>");
}

TEST(ExportCsv, TimeHistoryLinesForEverySecond)
{
    std::vector<double> aflLeq(86401, kNaN), aflMax(86401, kNaN);
    aflLeq[0] = 45.25; // tie: away from zero
    aflMax[0] = 50.0;
    aflLeq[1] = 61.0; // LAeq only
    aflMax[2] = 70.1; // LAFmax only
    aflLeq[3] = -1.0; // stored "no value"
    aflMax[3] = -1.0;
    aflLeq[86399] = 30.0;
    aflMax[86399] = 31.0;
    aflLeq[86400] = 99.0; // the spare slot is not written
    const QByteArray ab = TimeHistoryCsv(aflLeq, aflMax, TCsvStyle());
    const QList<QByteArray> aLines = ab.split('\n');
    ASSERT_EQ(aLines.size(), 86402);
    EXPECT_TRUE(aLines.last().isEmpty());
    EXPECT_EQ(aLines[0], "Time,LAeq dB(A),LAFmax dB(A)\r");
    EXPECT_EQ(aLines[1], "00:00:00,45.3,50.0\r");
    EXPECT_EQ(aLines[2], "00:00:01,61.0,\r");
    EXPECT_EQ(aLines[3], "00:00:02,,70.1\r");
    EXPECT_EQ(aLines[4], "00:00:03,,\r");
    EXPECT_EQ(aLines[3601], "01:00:00,,\r");
    EXPECT_EQ(aLines[86400], "23:59:59,30.0,31.0\r");
    EXPECT_FALSE(ab.contains("99.0"));

    // Without levels at all (a day without a time history).
    const QByteArray abEmpty = TimeHistoryCsv({}, {}, TCsvStyle());
    EXPECT_EQ(abEmpty.count('\n'), 86401);
    EXPECT_TRUE(abEmpty.endsWith("23:59:59,,\r\n"));
}

TEST(ExportCsv, RegionalSeparatorsKeepEveryLineAtTheHeadersFieldCount)
{
    std::vector<double> aflLeq(86400, kNaN), aflMax(86400, kNaN);
    aflLeq[7] = 55.25;
    aflMax[7] = 60.0;
    aflLeq[8] = 40.0;
    const TEvent aEvt[] = {
        Event("09:00:08", 7, 71.44, 78.875, "R001E003.WAV"),
        Event("09:01:00", 2, -1.0, 0.0, QString()), // no second measured
        Event("09:02:00", 3, 50.0, 60.0, "R001NOTE.WAV", QString(), true),
        Event("09:03:00", 4, 50.0, 60.0, "R001E004.WAV", QString(), false),
    };
    std::vector<TEvent> aEvents(std::begin(aEvt), std::end(aEvt));
    aEvents[2].evttype = TEventType::etVoiceNotes;

    struct Case
    {
        const char *pDec, *pTime;
        const char *pLine7, *pLine8, *pEvt0, *pEvt1;
    } cases[] = {
        { ".", ":", "00:00:07,55.3,60.0", "00:00:08,40.0,", "09:00:08,7,71.4,78.9,R001E003.WAV",
            "09:01:00,2,,," },
        { ",", ":", "00:00:07,\"55,3\",\"60,0\"", "00:00:08,\"40,0\",",
            "09:00:08,7,\"71,4\",\"78,9\",R001E003.WAV", "09:01:00,2,,," },
        { ",", ".", "00.00.07,\"55,3\",\"60,0\"", "00.00.08,\"40,0\",",
            "09:00:08,7,\"71,4\",\"78,9\",R001E003.WAV", "09:01:00,2,,," },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.pDec) + c.pTime);
        TCsvStyle style;
        style.sDecimal = c.pDec;
        style.sTimeSep = c.pTime;
        const QList<QByteArray> aLines = TimeHistoryCsv(aflLeq, aflMax, style).split('\n');
        EXPECT_EQ(aLines[8], QByteArray(c.pLine7) + '\r');
        EXPECT_EQ(aLines[9], QByteArray(c.pLine8) + '\r');
        for (int i = 0; i < 86401; ++i)
            ASSERT_EQ(FieldCount(aLines[i]), 3) << i;

        int nCount = -1;
        const QList<QByteArray> aEvtLines = EventsCsv(aEvents, style, nCount).split('\n');
        EXPECT_EQ(nCount, 2);
        ASSERT_EQ(aEvtLines.size(), 4);
        EXPECT_EQ(aEvtLines[0], "Time,Duration (s),LAeq dB(A),LAFmax dB(A),WAV File\r");
        EXPECT_EQ(aEvtLines[1], QByteArray(c.pEvt0) + '\r');
        EXPECT_EQ(aEvtLines[2], QByteArray(c.pEvt1) + '\r');
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(FieldCount(aEvtLines[i]), 5) << i;
    }
    // A text field with the separator or a quote is quoted, quotes doubled.
    int nCount = 0;
    const QByteArray ab = EventsCsv(
        std::vector<TEvent> { Event("09,00", 1, 50, 60, "a\"b,c.WAV") }, TCsvStyle(), nCount);
    EXPECT_TRUE(ab.endsWith("\"09,00\",1,50.0,60.0,\"a\"\"b,c.WAV\"\r\n")) << ab.toStdString();
    EXPECT_EQ(EventsCsv({}, TCsvStyle(), nCount),
        "Time,Duration (s),LAeq dB(A),LAFmax dB(A),WAV File\r\n");
    EXPECT_EQ(nCount, 0);
}
