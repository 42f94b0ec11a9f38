// dalvane-cli assess: the BS 4142:2014+A1:2019 rating level of a source over
// the specific periods of a survey, compared with the background sound level,
// as one JSON object.
#include "dlvassess.h"
#include "dlvassessfile.h"
#include "dlvcli.h"
#include "dlvfiles.h"
#include "dlvsurvey.h"
#include "dlvutils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

namespace dlv::cli {

namespace {

const char *const kUsage
    = "usage: dalvane-cli assess DATA_DIR SERIAL --specific FROM/TO[,FROM/TO...]\n"
      "                          [--residual FROM/TO[,...]] --background FROM/TO[,...]\n"
      "                          [--tonal N|auto] [--impulsive N|auto] [--intermittency 0|3]\n"
      "                          [--other 0|3] [--background-level N]\n"
      "                          [--min-coverage PERCENT] [--save FILE.dlvassess]\n"
      "   or: dalvane-cli assess DATA_DIR SERIAL --open FILE.dlvassess [--save FILE.dlvassess]\n"
      "       times as YYYY-MM-DDTHH:MM; FROM included, TO not\n";

struct TAssessArgs
{
    QString sDataDir, sSerial;
    TAssessInput in;
    QString sSave, sOpen; // assessment files to write, to take the inputs from
};

// A correction's value: a number within 0 .. flMax (only 0 or flMax when
// bSteps), or "auto" where bAuto.
QString ReadCorrection(const QString &sOption, const QString &sValue, double flMax, bool bSteps,
    bool bAuto, TCorrectionInput &c)
{
    if (bAuto && sValue == QLatin1String("auto")) {
        c.mode = TCorrectionInput::Mode::Auto;
        return QString();
    }
    bool bOk = false;
    const double fl = sValue.toDouble(&bOk);
    const bool bGood = bOk && std::isfinite(fl)
        && (bSteps ? (fl == 0.0 || fl == flMax) : (fl >= 0.0 && fl <= flMax));
    if (!bGood) {
        if (bSteps)
            return QStringLiteral("bad %1 '%2': 0 or %3").arg(sOption, sValue).arg(flMax);
        return QStringLiteral("bad %1 '%2': 0 to %3 dB%4")
            .arg(sOption, sValue)
            .arg(flMax)
            .arg(bAuto ? QStringLiteral(" or auto") : QString());
    }
    c.mode = TCorrectionInput::Mode::Chosen;
    c.flDb = fl;
    return QString();
}

QString ReadAssessArgs(const QStringList &slArgs, TAssessArgs &a)
{
    static const QStringList slOptions { QStringLiteral("--specific"), QStringLiteral("--residual"),
        QStringLiteral("--background"), QStringLiteral("--tonal"), QStringLiteral("--impulsive"),
        QStringLiteral("--intermittency"), QStringLiteral("--other"),
        QStringLiteral("--background-level"), QStringLiteral("--min-coverage"),
        QStringLiteral("--save"), QStringLiteral("--open") };
    QStringList slPos;
    bool bSpecific = false, bBackground = false;
    for (int i = 0; i < slArgs.size(); ++i) {
        const QString &s = slArgs[i];
        if (!s.startsWith(QLatin1String("--"))) {
            slPos << s;
            continue;
        }
        if (!slOptions.contains(s))
            return QStringLiteral("unknown option '%1'").arg(s);
        if (i + 1 >= slArgs.size() || slArgs[i + 1].isEmpty())
            return QStringLiteral("%1 needs a value").arg(s);
        const QString &sValue = slArgs[++i];
        QString sWhy;
        if (s == QLatin1String("--save")) {
            a.sSave = sValue;
            continue;
        }
        if (s == QLatin1String("--open")) {
            a.sOpen = sValue;
            continue;
        }
        if (s == QLatin1String("--specific") || s == QLatin1String("--residual")
            || s == QLatin1String("--background")) {
            const auto aSpans = ParseSpanList(sValue, &sWhy);
            if (!aSpans)
                return QStringLiteral("bad %1: %2").arg(s, sWhy);
            if (s == QLatin1String("--specific")) {
                a.in.aSpecific = *aSpans;
                bSpecific = true;
            } else if (s == QLatin1String("--residual")) {
                a.in.aResidual = *aSpans;
            } else {
                a.in.aBackground = *aSpans;
                bBackground = true;
            }
        } else if (s == QLatin1String("--tonal")) {
            sWhy = ReadCorrection(s, sValue, 6.0, false, true, a.in.tonal);
        } else if (s == QLatin1String("--impulsive")) {
            sWhy = ReadCorrection(s, sValue, 9.0, false, true, a.in.impulsive);
        } else if (s == QLatin1String("--intermittency")) {
            sWhy = ReadCorrection(s, sValue, 3.0, true, false, a.in.intermittency);
        } else if (s == QLatin1String("--other")) {
            sWhy = ReadCorrection(s, sValue, 3.0, true, false, a.in.other);
        } else {
            bool bOk = false;
            const double fl = sValue.toDouble(&bOk);
            const double flMax = s == QLatin1String("--min-coverage") ? 100.0 : 200.0;
            if (!bOk || !std::isfinite(fl) || fl < 0.0 || fl > flMax)
                return QStringLiteral("bad %1 '%2': 0 to %3").arg(s, sValue).arg(flMax);
            if (s == QLatin1String("--min-coverage")) {
                a.in.flMinCoverage = fl;
            } else {
                a.in.flBackgroundDay = fl;
                a.in.flBackgroundNight = fl;
                a.in.sBackgroundReason = QStringLiteral("chosen on the command line");
            }
        }
        if (!sWhy.isEmpty())
            return sWhy;
    }
    if (slPos.size() != 2)
        return QStringLiteral("expected DATA_DIR SERIAL");
    a.sDataDir = WithTrailingSep(slPos[0]);
    a.sSerial = slPos[1];
    if (!TDLVFileSys::IsSerNumDir(a.sSerial))
        return QStringLiteral("'%1' is not a meter folder name").arg(a.sSerial);
    if (!a.sOpen.isEmpty()) {
        // The file holds every input: no other may be given beside it.
        for (const QString &s : slArgs) {
            if (s.startsWith(QLatin1String("--")) && s != QLatin1String("--open")
                && s != QLatin1String("--save"))
                return QStringLiteral("%1 cannot be given with --open").arg(s);
        }
        return QString();
    }
    if (!bSpecific || !bBackground)
        return QStringLiteral("--specific and --background are both needed");
    return CheckAssessInput(a.in);
}

// ------------------------------------------------------------------- JSON
// Written in the order a reader expects, levels with one decimal: only
// strings are left to QJsonDocument, which would sort the keys and write
// 51.0 as 51.

QString JsonText(const QString &s)
{
    const QByteArray ab = QJsonDocument(QJsonArray { s }).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(ab.constData() + 1, ab.size() - 2);
}

QString JsonTenthsOrNull(double fl)
{
    return IsNoLevel(fl) || !std::isfinite(fl) ? QStringLiteral("null") : FormatLevelPoint(fl);
}

QString CorrectionJson(const TCorrection &c)
{
    return QStringLiteral("{\"dB\":%1,\"source\":%2,\"note\":%3}")
        .arg(FormatLevelPoint(c.flDb), JsonText(CorrectionSourceName(c.source)), JsonText(c.sNote));
}

QString AssessmentJson(const TAssessment &a)
{
    QString s = QStringLiteral("{\"intervals\":[");
    for (size_t i = 0; i < a.aRows.size(); ++i) {
        const TReferenceRow &r = a.aRows[i];
        s += QStringLiteral("%1{\"start\":%2,\"minutes\":%3,\"ambient\":%4,\"residual\":%5,"
                            "\"specific\":%6")
                 .arg(i ? QStringLiteral(",") : QString(), JsonText(SurveyTimeText(r.span.tFrom)))
                 .arg(r.Minutes())
                 .arg(JsonTenthsOrNull(r.flAmbient), JsonTenthsOrNull(r.flResidual),
                     JsonTenthsOrNull(r.flSpecific));
        if (IsNoLevel(r.flSpecific))
            s += QStringLiteral(",\"reason\":") + JsonText(r.sReason);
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
             .arg(JsonText(DayPartName(a.part)), JsonTenthsOrNull(bg.Level()),
                 JsonText(bg.SourceName()));
    for (size_t i = 0; i < bg.aHistogram.size(); ++i)
        s += QStringLiteral("%1[%2,%3]")
                 .arg(i ? QStringLiteral(",") : QString())
                 .arg(bg.aHistogram[i].first)
                 .arg(bg.aHistogram[i].second);
    s += QStringLiteral("]}");
    s += QStringLiteral(",\"excess\":") + JsonTenthsOrNull(a.flExcess);
    s += QStringLiteral(",\"verdict\":") + JsonText(a.sVerdict);
    s += QStringLiteral(",\"notes\":[");
    for (qsizetype i = 0; i < a.slNotes.size(); ++i)
        s += (i ? QStringLiteral(",") : QString()) + JsonText(a.slNotes[i]);
    s += QStringLiteral("],\"method\":\"BS 4142:2014+A1:2019\"}\n");
    return s;
}

} // namespace

int CmdAssess(const QStringList &slArgs, QTextStream &out, QTextStream &err)
{
    TAssessArgs a;
    const QString sWhy = ReadAssessArgs(slArgs, a);
    if (!sWhy.isEmpty()) {
        err << "assess: " << sWhy << '\n' << kUsage;
        return kExitUsage;
    }
    TAssessFile saved;
    if (!a.sOpen.isEmpty()) {
        QString sWhyFile;
        const auto file = ReadAssessFile(a.sOpen, &sWhyFile);
        if (!file) {
            err << "assess: cannot open " << a.sOpen << ": " << sWhyFile << '\n';
            return kExitError;
        }
        if (file->sMeter != a.sSerial) {
            err << "assess: " << a.sOpen << " assesses meter " << file->sMeter << ", not "
                << a.sSerial << '\n';
            return kExitUsage;
        }
        saved = *file;
        a.in = file->in;
    }
    const auto [dFrom, dTo] = AssessDates(a.in);
    if (dFrom.daysTo(dTo) > 366) {
        err << "assess: the periods span more than a year\n" << kUsage;
        return kExitUsage;
    }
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
        err << "assess: no whole 15-minute interval of the background periods has "
            << FormatLevelPoint(a.in.flMinCoverage)
            << " % of its seconds measured: there is no background sound level\n"
            << kUsage;
        return kExitUsage;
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
            sList += (sList.isEmpty() ? QString() : QStringLiteral(",")) + JsonText(s);
        sJson.insert(sJson.size() - 2, QStringLiteral(",\"changed\":[") + sList + QLatin1Char(']'));
    }
    out << sJson;
    return kExitOk;
}

} // namespace dlv::cli
