#include "dlvassessfile.h"

#include "dlvfiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <cmath>

namespace dlv {

namespace {

const QString kFormat = QStringLiteral("dalvane-assessment");
constexpr int kVersion = 1;

QString DayName(const QDate &d)
{
    return d.toString(QStringLiteral("yyyyMMdd"));
}

QJsonArray SpansJson(const std::vector<TSurveySpan> &a)
{
    QJsonArray arr;
    for (const TSurveySpan &s : a)
        arr.append(SpanText(s));
    return arr;
}

QJsonValue CorrectionJson(const TCorrectionInput &c)
{
    switch (c.mode) {
    case TCorrectionInput::Mode::Auto:
        return QStringLiteral("auto");
    case TCorrectionInput::Mode::Chosen:
        return c.flDb;
    case TCorrectionInput::Mode::None:
        break;
    }
    return QJsonValue::Null;
}

QJsonValue OptionalJson(const std::optional<double> &fl)
{
    return fl ? QJsonValue(*fl) : QJsonValue(QJsonValue::Null);
}

} // namespace

std::pair<QDate, QDate> AssessDates(const TAssessInput &in)
{
    QDate dFrom, dTo;
    for (const auto *pa : { &in.aSpecific, &in.aResidual, &in.aBackground }) {
        for (const TSurveySpan &s : *pa) {
            if (s.tFrom >= s.tTo)
                continue;
            const QDate d1 = SurveyDateOf(s.tFrom), d2 = SurveyDateOf(s.tTo - 1);
            if (!dFrom.isValid() || d1 < dFrom)
                dFrom = d1;
            if (!dTo.isValid() || d2 > dTo)
                dTo = d2;
        }
    }
    return { dFrom, dTo };
}

QStringList AssessFilesRead(const TSurveyData &data, const TAssessInput &in)
{
    QStringList sl;
    const QString sMeterDir = data.sDataDir + data.sMeter + QLatin1Char('/');
    for (const TSurveyDay &day : data.aDays) {
        if (day.bMissing)
            continue;
        const QString sDay = DayName(day.date);
        const QStringList slNames = QDir(sMeterDir + sDay).entryList(QDir::Files, QDir::Name);
        for (const QString &s : slNames) {
            if (!s.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive))
                sl << sDay + QLatin1Char('/') + s;
        }
    }
    if (in.tonal.mode == TCorrectionInput::Mode::Auto
        || in.impulsive.mode == TCorrectionInput::Mode::Auto) {
        for (const auto &[d, i] : EventsIn(data, in.aSpecific)) {
            const TSurveyEvent &e = data.DayOf(d)->aEvents[size_t(i)];
            if (!e.sWavFile.isEmpty())
                sl << DayName(d) + QLatin1Char('/') + e.sWavFile;
        }
    }
    sl.sort();
    sl.removeDuplicates();
    return sl;
}

TFileHashes HashFiles(const QString &sMeterDir, const QStringList &slFiles)
{
    TFileHashes map;
    for (const QString &s : slFiles) {
        QFile f(sMeterDir + s);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (!hash.addData(&f))
            continue;
        map[s] = QString::fromLatin1(hash.result().toHex());
    }
    return map;
}

QStringList ChangedFiles(const TFileHashes &saved, const TFileHashes &now)
{
    QStringList sl;
    for (const auto &[sFile, sHash] : saved) {
        const auto it = now.find(sFile);
        if (it == now.end())
            sl << sFile + QStringLiteral(" is gone");
        else if (it->second != sHash)
            sl << sFile + QStringLiteral(" changed");
    }
    for (const auto &[sFile, sHash] : now) {
        if (!saved.contains(sFile))
            sl << sFile + QStringLiteral(" is new");
    }
    return sl;
}

QByteArray AssessFileJson(const TAssessFile &file)
{
    const TAssessInput &in = file.in;
    QJsonObject o;
    o[QStringLiteral("format")] = kFormat;
    o[QStringLiteral("version")] = kVersion;
    o[QStringLiteral("meter")] = file.sMeter;
    o[QStringLiteral("specific")] = SpansJson(in.aSpecific);
    o[QStringLiteral("residual")] = SpansJson(in.aResidual);
    o[QStringLiteral("background")] = SpansJson(in.aBackground);
    QJsonObject corr;
    corr[QStringLiteral("tonal")] = CorrectionJson(in.tonal);
    corr[QStringLiteral("impulsive")] = CorrectionJson(in.impulsive);
    corr[QStringLiteral("intermittency")] = CorrectionJson(in.intermittency);
    corr[QStringLiteral("other")] = CorrectionJson(in.other);
    o[QStringLiteral("corrections")] = corr;
    o[QStringLiteral("minCoverage")] = in.flMinCoverage;
    o[QStringLiteral("backgroundDay")] = OptionalJson(in.flBackgroundDay);
    o[QStringLiteral("backgroundNight")] = OptionalJson(in.flBackgroundNight);
    o[QStringLiteral("backgroundReason")] = in.sBackgroundReason;
    QJsonObject files;
    for (const auto &[sFile, sHash] : file.hashes)
        files[sFile] = sHash;
    o[QStringLiteral("files")] = files;
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

std::optional<TAssessFile> ParseAssessFile(const QByteArray &ab, QString *psWhy)
{
    auto fail = [psWhy](const QString &s) {
        if (psWhy)
            *psWhy = s;
        return std::nullopt;
    };
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(ab, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return fail(QStringLiteral("not an assessment file: %1").arg(err.errorString()));
    const QJsonObject o = doc.object();
    if (o.value(QStringLiteral("format")).toString() != kFormat)
        return fail(QStringLiteral("not an assessment file"));
    if (o.value(QStringLiteral("version")).toInt() != kVersion)
        return fail(QStringLiteral("an assessment file of another version (%1)")
                        .arg(o.value(QStringLiteral("version")).toInt()));
    TAssessFile file;
    file.sMeter = o.value(QStringLiteral("meter")).toString();
    if (!TDLVFileSys::IsSerNumDir(file.sMeter))
        return fail(QStringLiteral("'%1' is not a meter folder name").arg(file.sMeter));
    QString sWhy;
    for (const auto &[pName, pSpans] : { std::pair { "specific", &file.in.aSpecific },
             std::pair { "residual", &file.in.aResidual },
             std::pair { "background", &file.in.aBackground } }) {
        for (const QJsonValue v : o.value(QLatin1String(pName)).toArray()) {
            const auto span = ParseSpan(v.toString(), &sWhy);
            if (!span)
                return fail(QStringLiteral("%1 period: %2").arg(QLatin1String(pName), sWhy));
            pSpans->push_back(*span);
        }
    }
    const QJsonObject corr = o.value(QStringLiteral("corrections")).toObject();
    for (const auto &[pName, pC] :
        { std::pair { "tonal", &file.in.tonal }, std::pair { "impulsive", &file.in.impulsive },
            std::pair { "intermittency", &file.in.intermittency },
            std::pair { "other", &file.in.other } }) {
        const QJsonValue v = corr.value(QLatin1String(pName));
        if (v.isString() && v.toString() == QLatin1String("auto"))
            pC->mode = TCorrectionInput::Mode::Auto;
        else if (v.isDouble())
            *pC = { TCorrectionInput::Mode::Chosen, v.toDouble() };
        else if (!v.isNull() && !v.isUndefined())
            return fail(QStringLiteral("bad %1 correction").arg(QLatin1String(pName)));
    }
    const QJsonValue vCov = o.value(QStringLiteral("minCoverage"));
    if (vCov.isDouble())
        file.in.flMinCoverage = vCov.toDouble();
    for (const auto &[pName, pFl] : { std::pair { "backgroundDay", &file.in.flBackgroundDay },
             std::pair { "backgroundNight", &file.in.flBackgroundNight } }) {
        const QJsonValue v = o.value(QLatin1String(pName));
        if (v.isDouble())
            *pFl = v.toDouble();
    }
    file.in.sBackgroundReason = o.value(QStringLiteral("backgroundReason")).toString();
    const QString sCheck = CheckAssessInput(file.in);
    if (!sCheck.isEmpty())
        return fail(sCheck);
    const QJsonObject files = o.value(QStringLiteral("files")).toObject();
    for (auto it = files.begin(); it != files.end(); ++it)
        file.hashes[it.key()] = it.value().toString();
    return file;
}

bool SaveAssessFile(const QString &sPath, const TAssessFile &file, QString *psWhy)
{
    QSaveFile f(sPath);
    if (!f.open(QIODevice::WriteOnly)) {
        if (psWhy)
            *psWhy = f.errorString();
        return false;
    }
    const QByteArray ab = AssessFileJson(file);
    if (f.write(ab) != ab.size() || !f.commit()) {
        if (psWhy)
            *psWhy = f.errorString();
        return false;
    }
    return true;
}

std::optional<TAssessFile> ReadAssessFile(const QString &sPath, QString *psWhy)
{
    QFile f(sPath);
    // An assessment file is a few kilobytes; refuse anything far larger.
    if (!f.open(QIODevice::ReadOnly)) {
        if (psWhy)
            *psWhy = f.errorString();
        return std::nullopt;
    }
    if (f.size() > 16 * 1024 * 1024) {
        if (psWhy)
            *psWhy = QStringLiteral("too large for an assessment file");
        return std::nullopt;
    }
    return ParseAssessFile(f.readAll(), psWhy);
}

} // namespace dlv
