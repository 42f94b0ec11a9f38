// dalvane-cli assess: the BS 4142:2014+A1:2019 rating level of a source over
// the specific periods of a survey, compared with the background sound level,
// as one JSON object.
#include "dlvassess.h"
#include "dlvassessfile.h"
#include "dlvcli.h"
#include "dlvcliargs.h"
#include "dlvclijson.h"
#include "dlvfiles.h"
#include "dlvsurvey.h"
#include "dlvutils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

namespace dlv::cli {

namespace {

struct TAssessArgs
{
    QString sDataDir, sSerial;
    TAssessInput in;
    QString sSave, sOpen; // assessment files to write, to take the inputs from
};

// A correction's value: a number within 0 .. flMax (only 0 or flMax when
// bSteps), or "auto" where bAuto.
std::optional<TCorrectionInput> ReadCorrection(
    const QString &sValue, double flMax, bool bSteps, bool bAuto)
{
    if (bAuto && sValue == QLatin1String("auto"))
        return TCorrectionInput { TCorrectionInput::Mode::Auto, 0.0 };
    bool bOk = false;
    const double fl = sValue.toDouble(&bOk);
    const bool bGood = bOk && std::isfinite(fl)
        && (bSteps ? (fl == 0.0 || fl == flMax) : (fl >= 0.0 && fl <= flMax));
    if (!bGood)
        return std::nullopt;
    return TCorrectionInput { TCorrectionInput::Mode::Chosen, fl };
}

// The inputs of the command line; the reason of a usage error, empty when
// they can be assessed. The table has checked each value.
QString ReadAssessArgs(const TArgs &args, TAssessArgs &a)
{
    a.sDataDir = DataDirOf(args);
    a.sSerial = args.slArgs[1];
    a.sSave = args.Value(QStringLiteral("--save"));
    a.sOpen = args.Value(QStringLiteral("--open"));
    if (!a.sOpen.isEmpty()) {
        // The file holds every input: no other may be given beside it.
        for (auto it = args.mapOptions.cbegin(); it != args.mapOptions.cend(); ++it) {
            if (it.key() != QLatin1String("--open") && it.key() != QLatin1String("--save"))
                return QStringLiteral("%1 cannot be given with --open").arg(it.key());
        }
        return QString();
    }
    if (!args.Has(QStringLiteral("--specific")) || !args.Has(QStringLiteral("--background")))
        return QStringLiteral("--specific and --background are both needed");
    for (const auto &[pName, pSpans] :
        { std::pair { "--specific", &a.in.aSpecific }, std::pair { "--residual", &a.in.aResidual },
            std::pair { "--background", &a.in.aBackground } }) {
        if (args.Has(QLatin1String(pName)))
            *pSpans = ParseSpanList(args.Value(QLatin1String(pName)))
                          .value_or(std::vector<TSurveySpan>());
    }
    const struct
    {
        const char *pName;
        double flMax;
        bool bSteps, bAuto;
        TCorrectionInput *p;
    } aCorr[] = { { "--tonal", 6.0, false, true, &a.in.tonal },
        { "--impulsive", 9.0, false, true, &a.in.impulsive },
        { "--intermittency", 3.0, true, false, &a.in.intermittency },
        { "--other", 3.0, true, false, &a.in.other } };
    for (const auto &c : aCorr) {
        if (args.Has(QLatin1String(c.pName)))
            *c.p = ReadCorrection(args.Value(QLatin1String(c.pName)), c.flMax, c.bSteps, c.bAuto)
                       .value_or(TCorrectionInput());
    }
    if (args.Has(QStringLiteral("--min-coverage")))
        a.in.flMinCoverage = args.Value(QStringLiteral("--min-coverage")).toDouble();
    if (args.Has(QStringLiteral("--background-level"))) {
        const double fl = args.Value(QStringLiteral("--background-level")).toDouble();
        a.in.flBackgroundDay = fl;
        a.in.flBackgroundNight = fl;
        a.in.sBackgroundReason = QStringLiteral("chosen on the command line");
    }
    return CheckAssessInput(a.in);
}

// ------------------------------------------------------------------- JSON
// Written in the order a reader expects, levels with one decimal: only
// strings are left to QJsonDocument (JsonString), which would sort the keys
// and write 51.0 as 51.

QString JsonTenthsOrNull(double fl)
{
    return IsNoLevel(fl) || !std::isfinite(fl) ? QStringLiteral("null") : FormatLevelPoint(fl);
}

QString CorrectionJson(const TCorrection &c)
{
    return QStringLiteral("{\"dB\":%1,\"source\":%2,\"note\":%3}")
        .arg(FormatLevelPoint(c.flDb), JsonString(CorrectionSourceName(c.source)),
            JsonString(c.sNote));
}

QString AssessmentJson(const TAssessment &a)
{
    QString s = QStringLiteral("{\"intervals\":[");
    for (size_t i = 0; i < a.aRows.size(); ++i) {
        const TReferenceRow &r = a.aRows[i];
        s += QStringLiteral("%1{\"start\":%2,\"minutes\":%3,\"ambient\":%4,\"residual\":%5,"
                            "\"specific\":%6")
                 .arg(i ? QStringLiteral(",") : QString(), JsonString(SurveyTimeText(r.span.tFrom)))
                 .arg(r.Minutes())
                 .arg(JsonTenthsOrNull(r.flAmbient), JsonTenthsOrNull(r.flResidual),
                     JsonTenthsOrNull(r.flSpecific));
        if (IsNoLevel(r.flSpecific))
            s += QStringLiteral(",\"reason\":") + JsonString(r.sReason);
        s += QLatin1Char('}');
    }
    s += QStringLiteral("],\"specific\":") + JsonTenthsOrNull(a.flSpecific);
    s += QStringLiteral(",\"corrections\":{\"tonal\":%1,\"impulsive\":%2,\"intermittency\":%3,"
                        "\"other\":%4}")
             .arg(CorrectionJson(a.tonal), CorrectionJson(a.impulsive),
                 CorrectionJson(a.intermittency), CorrectionJson(a.other));
    s += QStringLiteral(",\"rating\":") + JsonTenthsOrNull(a.flRating);
    const TBackground &bg = a.Background();
    s += QStringLiteral(",\"background\":{\"part\":%1,\"level\":%2,\"source\":%3,\"histogram\":[")
             .arg(JsonString(DayPartName(a.part)), JsonTenthsOrNull(bg.Level()),
                 JsonString(bg.SourceName()));
    for (size_t i = 0; i < bg.aHistogram.size(); ++i)
        s += QStringLiteral("%1[%2,%3]")
                 .arg(i ? QStringLiteral(",") : QString())
                 .arg(bg.aHistogram[i].first)
                 .arg(bg.aHistogram[i].second);
    s += QStringLiteral("]}");
    s += QStringLiteral(",\"excess\":") + JsonTenthsOrNull(a.flExcess);
    s += QStringLiteral(",\"verdict\":") + JsonString(a.sVerdict);
    s += QStringLiteral(",\"notes\":[");
    for (qsizetype i = 0; i < a.slNotes.size(); ++i)
        s += (i ? QStringLiteral(",") : QString()) + JsonString(a.slNotes[i]);
    s += QStringLiteral("],\"method\":\"BS 4142:2014+A1:2019\"}\n");
    return s;
}

} // namespace

int CmdAssess(const TArgs &args, QTextStream &out, QTextStream &err)
{
    TAssessArgs a;
    const QString sWhy = ReadAssessArgs(args, a);
    if (!sWhy.isEmpty())
        return UsageError(*args.pCommand, err, sWhy);
    TAssessFile saved;
    if (!a.sOpen.isEmpty()) {
        QString sWhyFile;
        const auto file = ReadAssessFile(a.sOpen, &sWhyFile);
        if (!file) {
            err << "assess: cannot open " << a.sOpen << ": " << sWhyFile << '\n';
            return kExitError;
        }
        if (file->sMeter != a.sSerial)
            return UsageError(*args.pCommand, err,
                QStringLiteral("%1 assesses meter %2, not %3")
                    .arg(a.sOpen, file->sMeter, a.sSerial));
        saved = *file;
        a.in = file->in;
    }
    const auto [dFrom, dTo] = AssessDates(a.in);
    if (dFrom.daysTo(dTo) > 366)
        return UsageError(*args.pCommand, err, QStringLiteral("the periods span more than a year"));
    const TSurveyData data = ReadSurvey(a.sDataDir, a.sSerial, dFrom, dTo, TSurveyOptions());
    for (const QString &s : data.LeftOut())
        err << "assess: left out " << s << '\n';
    std::vector<TEventCharacter> aEvents;
    if (a.in.tonal.mode == TCorrectionInput::Mode::Auto
        || a.in.impulsive.mode == TCorrectionInput::Mode::Auto) {
        QStringList slProblems;
        aEvents = AnalyseSpecificEvents(data, a.in.aSpecific, &slProblems);
        for (const QString &s : slProblems)
            err << "assess: not analysed " << s << '\n';
    }
    const TAssessment as = Assess(data, a.in, aEvents);
    if (as.background.day.aIntervals.empty() && as.background.night.aIntervals.empty()) {
        return UsageError(*args.pCommand, err,
            QStringLiteral("no whole 15-minute interval of the background periods has %1 % of its "
                           "seconds measured: there is no background sound level")
                .arg(FormatLevelPoint(a.in.flMinCoverage)));
    }
    QStringList slChanged;
    if (!a.sOpen.isEmpty() || !a.sSave.isEmpty()) {
        const TFileHashes now = HashFiles(
            data.sDataDir + data.sMeter + QLatin1Char('/'), AssessFilesRead(data, a.in));
        if (!a.sOpen.isEmpty()) {
            slChanged = ChangedFiles(saved.hashes, now);
            if (!slChanged.isEmpty())
                err << "assess: the data changed since " << a.sOpen
                    << " was saved: " << slChanged.join(QStringLiteral(", ")) << '\n';
        }
        if (!a.sSave.isEmpty()) {
            QString sWhyFile;
            if (!SaveAssessFile(a.sSave, { a.sSerial, a.in, now }, &sWhyFile)) {
                err << "assess: cannot save " << a.sSave << ": " << sWhyFile << '\n';
                return kExitError;
            }
        }
    }
    QString sJson = AssessmentJson(as);
    if (!a.sOpen.isEmpty()) {
        // What changed since the file was saved, before the closing brace.
        QString sList;
        for (const QString &s : slChanged)
            sList += (sList.isEmpty() ? QString() : QStringLiteral(",")) + JsonString(s);
        sJson.insert(sJson.size() - 2, QStringLiteral(",\"changed\":[") + sList + QLatin1Char(']'));
    }
    out << sJson;
    return kExitOk;
}

} // namespace dlv::cli
