#include "dlvassessreport.h"

#include "dlvutils.h"

#include <algorithm>

namespace dlv {

namespace {

QString SpansLine(const std::vector<TSurveySpan> &a)
{
    if (a.empty())
        return QStringLiteral("none");
    QStringList sl;
    for (const TSurveySpan &s : a)
        sl << SpanText(s);
    return sl.join(QStringLiteral(", "));
}

QString InputCorrection(const TCorrectionInput &c)
{
    switch (c.mode) {
    case TCorrectionInput::Mode::Auto:
        return QStringLiteral("from the analysis");
    case TCorrectionInput::Mode::Chosen:
        return FormatLevelPoint(c.flDb) + QStringLiteral(" dB");
    case TCorrectionInput::Mode::None:
        break;
    }
    return QStringLiteral("none");
}

QString Esc(const QString &s)
{
    return s.toHtmlEscaped();
}

QString Level(double fl)
{
    return LevelText(fl, TDecimalPoint::dpDot);
}

std::vector<std::pair<QString, QString>> Inputs(
    const QString &sMeter, const TAssessInput &in, const TAssessment &a)
{
    std::vector<std::pair<QString, QString>> v {
        { QStringLiteral("Meter"), sMeter },
        { QStringLiteral("Specific periods (source on)"), SpansLine(in.aSpecific) },
        { QStringLiteral("Residual periods (source off)"), SpansLine(in.aResidual) },
        { QStringLiteral("Background periods"), SpansLine(in.aBackground) },
        { QStringLiteral("Tonal correction"), InputCorrection(in.tonal) },
        { QStringLiteral("Impulsive correction"), InputCorrection(in.impulsive) },
        { QStringLiteral("Intermittency correction"), InputCorrection(in.intermittency) },
        { QStringLiteral("Other correction"), InputCorrection(in.other) },
        { QStringLiteral("Minimum coverage"),
            FormatLevelPoint(in.flMinCoverage) + QStringLiteral(" %") },
    };
    const TBackground &bg = a.Background();
    if (bg.flChosen)
        v.push_back({ QStringLiteral("Background level chosen"),
            FormatLevelPoint(*bg.flChosen) + QStringLiteral(" dB")
                + (bg.sReason.isEmpty() ? QString() : QStringLiteral(": ") + bg.sReason) });
    return v;
}

} // namespace

QString AssessmentHtml(const QString &sMeter, const TAssessInput &in, const TAssessment &a,
    const QStringList &slChanged)
{
    QString s = QStringLiteral(
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Assessment - meter %1</title>"
        "</head>\n<body style=\"font-family: sans-serif\">\n"
        "<h1>Assessment of industrial and commercial sound</h1>\n"
        "<p>Method: <b>BS 4142:2014+A1:2019</b>. Levels from the meter's one-second LAeq "
        "values; LA90,15min by nearest rank over them.</p>\n")
                    .arg(Esc(sMeter));
    if (!slChanged.isEmpty())
        s += QStringLiteral("<p style=\"color:#a02020\"><b>The data changed since the assessment "
                            "was saved:</b> %1</p>\n")
                 .arg(Esc(slChanged.join(QStringLiteral(", "))));
    s += QStringLiteral(
        "<h2>Inputs</h2>\n<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">\n");
    for (const auto &[sName, sValue] : Inputs(sMeter, in, a))
        s += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>\n").arg(Esc(sName), Esc(sValue));
    s += QStringLiteral("</table>\n<h2>Reference time intervals Tr (BS 4142 clause 7: 1 h by day, "
                        "15 min by night)</h2>\n<table border=\"1\" cellspacing=\"0\" "
                        "cellpadding=\"3\">\n<tr>");
    for (const QString &sHead : ReferenceColumnHeadings())
        s += QStringLiteral("<th>%1</th>").arg(Esc(sHead));
    s += QStringLiteral("</tr>\n");
    for (size_t i = 0; i < a.aRows.size(); ++i) {
        const QStringList sl = ReferenceRowTexts(a.aRows[i]);
        s += int(i) == a.nChosen ? QStringLiteral("<tr style=\"font-weight:bold\">")
                                 : QStringLiteral("<tr>");
        for (const QString &sCell : sl)
            s += QStringLiteral("<td>%1</td>").arg(Esc(sCell));
        s += QStringLiteral("</tr>\n");
    }
    s += QStringLiteral("</table>\n<h2>Result</h2>\n<ul>\n");
    for (const QString &sLine : AssessmentLines(a))
        s += QStringLiteral("<li>%1</li>\n").arg(Esc(sLine));
    s += QStringLiteral("</ul>\n");
    const TBackground &bg = a.Background();
    s += QStringLiteral("<h2>Background sound level by %1 (BS 4142 clause 8)</h2>\n")
             .arg(DayPartName(a.part));
    if (bg.aHistogram.empty()) {
        s += QStringLiteral("<p>No whole 15-minute interval of the background periods meets the "
                            "minimum coverage.</p>\n");
    } else {
        int nMax = 1;
        for (const auto &[nDb, nCount] : bg.aHistogram)
            nMax = std::max(nMax, nCount);
        s += QStringLiteral("<table cellspacing=\"0\" cellpadding=\"2\">\n<tr><th>LA90,15min "
                            "dB</th><th>intervals</th><th></th></tr>\n");
        for (const auto &[nDb, nCount] : bg.aHistogram) {
            const bool bMode = bg.nMode && *bg.nMode == nDb;
            const int nWidth = std::max(2, 300 * nCount / nMax);
            s += QStringLiteral("<tr><td align=\"right\">%1</td><td align=\"right\">%2</td>"
                                "<td><table cellspacing=\"0\" cellpadding=\"0\"><tr><td "
                                "width=\"%3\" height=\"10\" bgcolor=\"%4\"></td></tr></table>"
                                "%5</td></tr>\n")
                     .arg(nDb)
                     .arg(nCount)
                     .arg(nWidth)
                     .arg(bMode ? QStringLiteral("#d67628") : QStringLiteral("#4466a3"),
                         bMode ? QStringLiteral(" proposed (most frequent)") : QString());
        }
        s += QStringLiteral("</table>\n");
    }
    s += QStringLiteral("<p><b>Verdict:</b> %1 (BS 4142:2014+A1:2019 clause 11).</p>\n")
             .arg(Esc(a.sVerdict));
    s += QStringLiteral("</body></html>\n");
    return s;
}

std::vector<QStringList> AssessmentSheetRows(
    const QString &sMeter, const TAssessInput &in, const TAssessment &a)
{
    std::vector<QStringList> rows;
    rows.push_back({ QStringLiteral("Method"), QStringLiteral("BS 4142:2014+A1:2019") });
    for (const auto &[sName, sValue] : Inputs(sMeter, in, a))
        rows.push_back({ sName, sValue });
    rows.push_back({});
    rows.push_back(ReferenceColumnHeadings());
    for (const TReferenceRow &r : a.aRows)
        rows.push_back(ReferenceRowTexts(r));
    rows.push_back({});
    for (const auto &[pName, pC] :
        { std::pair { "Tonal", &a.tonal }, std::pair { "Impulsive", &a.impulsive },
            std::pair { "Intermittency", &a.intermittency }, std::pair { "Other", &a.other } })
        rows.push_back({ QStringLiteral("%1 correction dB").arg(QLatin1String(pName)),
            FormatLevelPoint(pC->flDb), CorrectionSourceName(pC->source), pC->sNote });
    rows.push_back({ QStringLiteral("Specific sound level dB"), Level(a.flSpecific) });
    rows.push_back({ QStringLiteral("Rating level LAr,Tr dB"), Level(a.flRating) });
    const TBackground &bg = a.Background();
    rows.push_back({ QStringLiteral("Background sound level dB (%1)").arg(DayPartName(a.part)),
        Level(bg.Level()), bg.HasLevel() ? bg.SourceName() : QString(), bg.sReason });
    rows.push_back({ QStringLiteral("Excess dB"), Level(a.flExcess) });
    rows.push_back({ QStringLiteral("Verdict"), a.sVerdict });
    rows.push_back({});
    rows.push_back({ QStringLiteral("LA90,15min dB"), QStringLiteral("intervals") });
    for (const auto &[nDb, nCount] : bg.aHistogram)
        rows.push_back({ QString::number(nDb), QString::number(nCount) });
    return rows;
}

} // namespace dlv
