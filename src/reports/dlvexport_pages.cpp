#include "dlvexport_pages.h"

#include "dlvfilesys630.h"
#include "dlvutils.h"
#include "dlvversion.h"

#include <QUrl>

namespace dlv {

namespace {

QString Site()
{
    return HtmlEscape(QString::fromLatin1(kSiteAddress));
}

// A text as the body of a double-quoted script string that the page's own
// script writes into markup: everything that could end the string, the script
// element or the markup it is written into is given as a \uXXXX escape. The
// text is HTML-escaped first, so the markup written at run time reads it back
// as it was.
QString ScriptString(const QString &s)
{
    QString r;
    r.reserve(s.size());
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (u == '"' || u == '\'' || u == '\\' || u == '<' || u == '>' || u == '&' || u < 0x20
            || u == 0x2028 || u == 0x2029)
            r += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
        else
            r += c;
    }
    return r;
}

// The head lines shared by the report and the index (1 to 13).
QStringList StyleHeadLines()
{
    return {
        QStringLiteral("<!DOCTYPE HTML><html>"),
        QStringLiteral("<head>"),
        QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"),
        QStringLiteral("<title>Dalvane Report</title>"),
        QStringLiteral("<style>"),
        QStringLiteral(
            "body { width:800px; font-family:Arial, Helvetica, sans-serif; font-size:14px }"),
        QStringLiteral("a, a:visited { color:#008; font-weight:bold; text-decoration:none }"),
        QStringLiteral("a:hover { text-decoration:underline }"),
        QStringLiteral("#title { float:left; font-size:20px; font-weight:bold }"),
        QStringLiteral("#dlv { float:right; color:#006; cursor:pointer }"),
        QStringLiteral("#dlvqx { font-size:20px; font-weight:bold }"),
        QStringLiteral("#dlvdlv { font-size:10px; margin-top:-4px }"),
        QStringLiteral("#foot { margin-top:48px; border-top:1px solid #000 }"),
    };
}

QString SiteBadgeLine()
{
    return QStringLiteral("<div id=\"dlv\" onclick=\"location.href='") + Site()
        + QStringLiteral("'\"><div id=\"dlvqx\">Quorvex</div><div "
                         "id=\"dlvdlv\">Dalvane</div></div>");
}

} // namespace

QString ReportVersion()
{
    return ProgramVersion();
}

QString HtmlEscape(const QString &s)
{
    QString r;
    r.reserve(s.size());
    for (QChar c : s) {
        switch (c.unicode()) {
        case '&':
            r += QLatin1String("&amp;");
            break;
        case '<':
            r += QLatin1String("&lt;");
            break;
        case '>':
            r += QLatin1String("&gt;");
            break;
        case '"':
            r += QLatin1String("&quot;");
            break;
        default:
            r += c;
        }
    }
    return r;
}

QString HtmlLinkName(const QString &s)
{
    // Unreserved characters and a few that are harmless inside a path stay.
    return HtmlEscape(QString::fromLatin1(QUrl::toPercentEncoding(s, "!$'()*+,;=:@")));
}

QString HtmlLevel(double fl)
{
    return LevelText(fl);
}

QStringList ReportHeadLines(const QString &sDayLabel, const QString &sModel, const QString &sMeter)
{
    QStringList sl = StyleHeadLines();
    sl << QStringLiteral(".evt { float:left; width:300px; padding-top:16px }")
       << QStringLiteral(".evtchart { float:left }") << QStringLiteral(".wav { margin-top:32px }")
       << QStringLiteral(".wav audio { width:250px }") << QStringLiteral("</style>")
       << QStringLiteral("<script>")
       << QStringLiteral("var aud = document.createElement(\"audio\"); var bCanPlay = false; "
                         "if(aud.canPlayType) bCanPlay = aud.canPlayType(\"audio/wav\");")
       << QStringLiteral("function LoadWav(iEvt,sWav)") << QStringLiteral("{")
       << QStringLiteral("  if(bCanPlay) ")
       << QStringLiteral("    document.write(\"<audio controls><source src=\\\"wav/\" + sWav + "
                         "\"\\\" type=\\\"audio/wav\\\"></audio>\");")
       << QStringLiteral("  else { ")
       << QStringLiteral("    document.write(\"<embed id=\\\"wav\" + iEvt + \"\\\" src=\\\"wav/\" "
                         "+ sWav + \"\\\" autostart=false width=1 height=1 "
                         "enablejavscript=\\\"true\\\">\");")
       << QStringLiteral("    document.write(\"<input type=\\\"button\\\" "
                         "onclick=\\\"PlayWav(\" + iEvt + \")\\\" value=\\\"Play\\\">\");")
       << QStringLiteral("    document.write(\"<input type=\\\"button\\\" "
                         "onclick=\\\"StopWav(\" + iEvt + \")\\\" value=\\\"Stop\\\">\");")
       << QStringLiteral("  }") << QStringLiteral("}")
       << QStringLiteral("function PlayWav(iEvt) { document.getElementById(\"wav\"+iEvt).Play(); }")
       << QStringLiteral("function StopWav(iEvt) { document.getElementById(\"wav\"+iEvt).Stop(); }")
       << QStringLiteral("</script>") << QStringLiteral("</head>") << QStringLiteral("<body>")
       << QStringLiteral("<div id=\"title\">Dalvane Report - ") + HtmlEscape(sDayLabel)
            + QStringLiteral("</div>")
       << SiteBadgeLine() << QStringLiteral("<div style=\"clear:both\"></div>")
       << QStringLiteral("<p>Sound Level Meter: ") + HtmlEscape(sModel) + QStringLiteral(" #")
            + HtmlEscape(sMeter) + QStringLiteral("</p>");
    return sl;
}

QStringList CalibrationLines(const QStringList &slLabels)
{
    if (slLabels.isEmpty())
        return {};
    QStringList sl { QStringLiteral("<p>Calibrations:<br>") };
    for (const QString &s : slLabels)
        sl << QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;") + HtmlEscape(s)
                + QStringLiteral("<br>");
    sl << QStringLiteral("</p>");
    return sl;
}

QString DayChartLine(const QString &sExt)
{
    return QStringLiteral("<div><img class=\"thchart\" src=\"charts/th.") + sExt
        + QStringLiteral("\"></div>");
}

QStringList EventTextLines(
    int iEvt, const TEvent &evt, const QString &sDayLabel, bool bWav, const QString &sSound)
{
    // A level that could not be measured reads "n/a", without a unit.
    auto level = [](double fl) { return LevelTextDbA(fl); };
    QStringList sl {
        QStringLiteral("<hr><div class=\"evt\">"),
        QStringLiteral("<table><tr><td width=90></td></tr>"),
        QStringLiteral("<tr><td>Start Date</td><td>") + HtmlEscape(sDayLabel)
            + QStringLiteral("</td></tr>"),
        QStringLiteral("<tr><td>Start Time</td><td>") + HtmlEscape(evt.sStart)
            + QStringLiteral("</td></tr>"),
        QStringLiteral("<tr><td>Duration</td><td>") + QString::number(evt.nDuration)
            + QStringLiteral(" seconds</td></tr>"),
        QStringLiteral("<tr><td>LAeq</td><td> ")
            + level(EventLevel(evt.flLAeq, evt.flLAFMax, false)) + QStringLiteral("</td></tr>"),
        QStringLiteral("<tr><td>LAFmax</td><td>")
            + level(EventLevel(evt.flLAeq, evt.flLAFMax, true)) + QStringLiteral("</td></tr>"),
    };
    if (!sSound.isEmpty())
        sl << QStringLiteral("<tr><td>Sound</td><td>") + HtmlEscape(sSound)
                + QStringLiteral("</td></tr>");
    sl << QStringLiteral("</table>");
    if (!evt.sNotes.isEmpty())
        sl << QStringLiteral("&nbsp;<br>") + HtmlEscape(evt.sNotes) + QStringLiteral("<br>");
    if (bWav && !evt.sWavFile.isEmpty())
        sl << QStringLiteral("<div class=\"wav\"><script>LoadWav(") + QString::number(iEvt)
                + QStringLiteral(",\"") + ScriptString(HtmlLinkName(evt.sWavFile))
                + QStringLiteral("\")</script></div>");
    sl << QStringLiteral("</div>");
    return sl;
}

QStringList EventChartLines(int iEvt, const QString &sExt)
{
    return {
        QStringLiteral("<div class=\"evtchart\">"),
        QStringLiteral("<div><img src=\"charts/evt") + QString::number(iEvt) + QLatin1Char('.')
            + sExt + QStringLiteral("\"></div>"),
        QStringLiteral("</div>"),
        QStringLiteral("<div style=\"clear:both\"></div>"),
    };
}

QStringList ReportFootLines(const QString &sToday)
{
    return {
        QStringLiteral("<div id=\"foot\">Generated by <a href=\"") + Site()
            + QStringLiteral("\">Dalvane</a> v") + ReportVersion() + QStringLiteral(" on ")
            + HtmlEscape(sToday) + QStringLiteral(".</div>"),
        QStringLiteral("</body></html>"),
    };
}

QStringList IndexLines(const QStringList &slFolders)
{
    QStringList sl = StyleHeadLines();
    sl << QStringLiteral("</style>") << QStringLiteral("</head>") << QStringLiteral("<body>")
       << QStringLiteral("<div id=\"title\">Dalvane Reports</div>") << SiteBadgeLine()
       << QStringLiteral("<div style=\"clear:both\"></div>")
       << QStringLiteral("<p>Noise measurement reports and audio recordings. Click on a date for "
                         "the report.</p>")
       << QStringLiteral("<ul>");
    for (const QString &f : slFolders) {
        // A folder that has the shape of a day but is no calendar date is
        // listed under its own name.
        const TDateTime dt = DirNameToDate(f);
        const QString sLabel = dt == NoDate ? f : DayLabel(dt);
        sl << QStringLiteral("<li><a href=\"") + HtmlLinkName(f) + QStringLiteral("/report.html\">")
                + HtmlEscape(sLabel) + QStringLiteral("</a></li>");
    }
    sl << QStringLiteral("</ul>")
       << QStringLiteral("<div id=\"foot\">Generated by <a href=\"") + Site()
            + QStringLiteral("\">Dalvane</a></div>")
       << QStringLiteral("</body></html>");
    return sl;
}

QByteArray PageBytes(const QStringList &slLines)
{
    QString s;
    qsizetype nSize = 0;
    for (const QString &sLine : slLines)
        nSize += sLine.size() + 2;
    s.reserve(nSize);
    for (const QString &sLine : slLines) {
        s += sLine;
        s += QLatin1String("\r\n");
    }
    return s.toUtf8();
}

} // namespace dlv
