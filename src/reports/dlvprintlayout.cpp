#include "dlvprintlayout.h"

#include "dlvfilesys630.h"
#include "dlvreportsound.h"
#include "dlvutils.h"

#include <algorithm>

namespace dlv {

namespace {

// A level for the report with its unit, or "n/a" when it is not known.
QString ReportLevel(double fl)
{
    return LevelTextDbA(fl);
}

} // namespace

std::vector<TReportEvent> ReportedEvents(const TFileSys630 &fs)
{
    std::vector<TReportEvent> aEvents;
    const int nEvents = std::clamp(fs.EventCount(), 0, TFileSys630::kMaxEvents);
    for (int i = 0; i < nEvents; ++i) {
        const TEvent &evt = fs.aevt[i];
        if (evt.evttype != TEventType::etEvent || !evt.bReport)
            continue;
        aEvents.push_back({ i, evt.sStart, evt.nDuration, evt.flLAeq, evt.flLAFMax, evt.sNotes });
    }
    return aEvents;
}

TReportDay ReportDayOf(const TFileSys630 &fs)
{
    TReportDay day;
    day.sDayLabel = DayLabel(DirNameToDate(fs.Date()));
    day.sModel = fs.Model();
    day.sMeter = fs.Meter();
    day.slCalibrations = fs.CalibrationLabels();
    day.aEvents = ReportedEvents(fs);
    for (TReportEvent &evt : day.aEvents)
        evt.sSound = EventSoundLine(fs, evt.iEvt);
    return day;
}

QString PrintJobTitle(const QString &sMeter, const QString &sDayLabel)
{
    return QStringLiteral("DLV ") + sMeter + QLatin1Char(' ') + sDayLabel;
}

QString ReportHeading(const QString &sDayLabel)
{
    return QStringLiteral("Dalvane Report - ") + sDayLabel;
}

QStringList EventBlockLines(const TReportEvent &evt, const QString &sDayLabel)
{
    // Without any measured second the loader leaves LAeq unknown and LAFmax at
    // 0: neither is a level then.
    const bool bNoLevels = IsNoLevel(evt.flLAeq);
    return {
        QStringLiteral("Start Date: ") + sDayLabel,
        QStringLiteral("Start Time: ") + evt.sStart,
        QStringLiteral("Duration: %1 seconds").arg(evt.nDuration),
        QStringLiteral("LAeq: ") + ReportLevel(evt.flLAeq),
        QStringLiteral("LAFmax: ") + (bNoLevels ? ReportLevel(-1.0) : ReportLevel(evt.flLAFMax)),
    };
}

QStringList SoundPrintLines(const QString &sSound)
{
    // One line per part of the result and per tonal band: a level's decimal
    // point must not become a place to break, as it would in WrapNotes.
    QStringList sl;
    const QStringList slParts = sSound.split(QStringLiteral(" \u00b7 "));
    for (qsizetype i = 0; i < slParts.size(); ++i) {
        const QStringList slTones = slParts[i].split(QStringLiteral("; "));
        for (qsizetype j = 0; j < slTones.size(); ++j)
            sl << (i == 0 && j == 0 ? QStringLiteral("Sound: ") : QStringLiteral("     "))
                    + slTones[j];
    }
    return sl;
}

QStringList WrapNotes(const QString &sText, int nWidth)
{
    nWidth = std::max(nWidth, 1);
    QStringList slLines;
    QString sLine;
    qsizetype nBreak = -1; // index in sLine of its last break character, -1 for none
    const qsizetype n = sText.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sText[i];
        if (c == QLatin1Char('~') || c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < n && sText[i + 1] == QLatin1Char('\n'))
                ++i;
            slLines.append(sLine);
            sLine.clear();
            nBreak = -1;
            continue;
        }
        sLine += c;
        if ((c == QLatin1Char(' ') || c == QLatin1Char('.')) && sLine.size() > 1)
            nBreak = sLine.size() - 1;
        if (sLine.size() < nWidth)
            continue;
        // A full line ends after its last break character; a line that is one
        // word ends inside it, so no text runs off the paper.
        const qsizetype nCut = nBreak >= 0 ? nBreak + 1 : sLine.size();
        slLines.append(sLine.left(nCut));
        sLine.remove(0, nCut);
        nBreak = -1;
    }
    if (!sLine.isEmpty())
        slLines.append(sLine);
    return slLines;
}

TPrintLayout LayoutReport(const TReportDay &day, const TPrintMetrics &metrics)
{
    TPrintLayout lay;
    const int PW = std::max(metrics.nPageWidth, 1);
    const int PH = std::max(metrics.nPageHeight, 1);
    lay.L = static_cast<int>(PW * 0.1);
    lay.T = static_cast<int>(PH * 0.07);
    lay.W = PW - 2 * lay.L;
    lay.H = PH - 2 * lay.T;
    lay.G = PH / 30;
    lay.h18 = std::max(metrics.nHeadingHeight, 1);
    lay.lh = std::max(static_cast<int>(metrics.nTextHeight * 1.2), 1);
    lay.B = lay.H / 5;
    const int L = lay.L, T = lay.T, W = lay.W, H = lay.H, G = lay.G, lh = lay.lh, B = lay.B;
    const int nBottom = T + H;

    int nPage = 0;
    auto text = [&](int y, TPrintFont font, const QString &s) {
        lay.aTexts.push_back({ nPage, L, y, font, s });
    };
    // The next text line at y, or at the top of a new page when it would pass
    // the bottom margin (a line is never begun on a page with nothing above it
    // just to be moved on).
    auto lineAt = [&](int y) {
        if (y + lh > nBottom && y > T) {
            ++nPage;
            return T;
        }
        return y;
    };

    text(T, TPrintFont::Heading, ReportHeading(day.sDayLabel));
    int y = T + lay.h18 + G;
    text(y, TPrintFont::Text,
        QStringLiteral("Sound Level Meter: ") + day.sModel + QStringLiteral(" #") + day.sMeter);
    y += lh;
    if (!day.slCalibrations.isEmpty()) {
        y = lineAt(y);
        text(y, TPrintFont::Text, QStringLiteral("Calibrations:"));
        y += lh;
        for (const QString &sLabel : day.slCalibrations) {
            y = lineAt(y);
            text(y, TPrintFont::Text, QStringLiteral("     ") + sLabel);
            y += lh;
        }
    }
    y += lh + G;
    const int nDayChart = H / 4;
    if (y + nDayChart > nBottom) {
        ++nPage;
        y = T;
    }
    lay.aCharts.push_back({ nPage, QRect(L, y, W, nDayChart), -1 });
    int m = y + nDayChart + G;

    for (const TReportEvent &evt : day.aEvents) {
        if (m + B > nBottom && m > T) {
            ++nPage;
            m = T;
        }
        const QStringList slFields = EventBlockLines(evt, day.sDayLabel);
        for (int r = 0; r < slFields.size(); ++r)
            text(m + r * lh, TPrintFont::Text, slFields[r]);
        const int nBlockPage = nPage;
        int nEnd = m + B; // bottom of the block on the page where the block ends
        // The sound result line, then the notes, under the five lines.
        QStringList slUnder;
        if (!evt.sSound.isEmpty())
            slUnder << SoundPrintLines(evt.sSound);
        if (!evt.sNotes.isEmpty())
            slUnder << WrapNotes(QStringLiteral("Notes: ") + evt.sNotes);
        if (!slUnder.isEmpty()) {
            int yNote = m + 5 * lh;
            for (const QString &sLine : slUnder) {
                yNote = lineAt(yNote);
                text(yNote, TPrintFont::Notes, sLine);
                yNote += lh;
            }
            nEnd = nPage == nBlockPage ? std::max(nEnd, yNote) : yNote;
        }
        lay.aCharts.push_back({ nBlockPage, QRect(L + W / 2, m, W - W / 2, B), evt.iEvt });
        m = nEnd + G;
    }
    lay.nPages = nPage + 1;
    return lay;
}

} // namespace dlv
