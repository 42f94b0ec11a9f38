// dalvane-cli analyse: what each event of a day sounded like, from its
// recording: bands, A-weighted level, tones by both methods and impulses as
// JSON.
#include "dlvcli.h"
#include "dlvclijson.h"
#include "dlvdayload.h"
#include "dlverror.h"
#include "dlvfilesys630.h"
#include "dlvsound.h"
#include "dlvutils.h"
#include "dlvwav.h"

#include <memory>

namespace dlv::cli {

namespace {

QString JsonHz(int nBand)
{
    return QString::number(BandNominalHz(nBand), 'g', 6);
}

QString AnalysisJson(
    int nIndex, const QString &sStart, const QString &sWav, const TSoundAnalysis &a)
{
    QString s = QStringLiteral("{\"index\":%1,\"start\":%2,\"wav\":%3,\"sampleRate\":%4,"
                               "\"seconds\":%5,\"scale\":%6,\"laeq\":%7,\"bands\":[")
                    .arg(nIndex)
                    .arg(JsonString(sStart), JsonString(sWav))
                    .arg(a.nSampleRate)
                    .arg(JsonTenths(a.flSeconds),
                        a.scale == TSoundScale::ssMeter ? QStringLiteral("\"meter\"")
                                                        : QStringLiteral("\"relative\""),
                        JsonTenths(a.flLAeq));
    for (size_t i = 0; i < a.aflBands.size(); ++i)
        s += (i ? QStringLiteral(",[") : QStringLiteral("["))
            + JsonHz(kBandFirst + static_cast<int>(i)) + QLatin1Char(',')
            + JsonTenths(a.aflBands[i]) + QLatin1Char(']');
    s += QStringLiteral("],\"tones\":[");
    for (size_t i = 0; i < a.aTones.size(); ++i) {
        const TToneBand &t = a.aTones[i];
        s += QStringLiteral("%1{\"hz\":%2,\"excess\":%3,\"criterion\":%4}")
                 .arg(i ? QStringLiteral(",") : QString(), JsonHz(t.nBand), JsonTenths(t.flExcess),
                     QString::number(t.flCriterion, 'g', 6));
    }
    s += QStringLiteral("],\"impulse\":");
    if (a.impulse)
        s += QStringLiteral("{\"prominence\":%1,\"adjustment\":%2}")
                 .arg(JsonTenths(a.impulse->flProminence), JsonTenths(a.impulse->flAdjustment));
    else
        s += QStringLiteral("null");
    // The reference tonal method: its most audible tone, or null when no
    // tone stands above its masking threshold.
    s += QStringLiteral(",\"tonalReference\":");
    if (a.tonalReference)
        s += QStringLiteral("{\"hz\":%1,\"audibility\":%2,\"adjustment\":%3}")
                 .arg(qRound(a.tonalReference->flHz))
                 .arg(JsonTenths(a.tonalReference->flAudibility),
                     JsonTenths(a.tonalReference->flAdjustment));
    else
        s += QStringLiteral("null");
    return s + QLatin1Char('}');
}

} // namespace

int CmdAnalyse(const TArgs &args, QTextStream &out, QTextStream &err)
{
    const int nOnly
        = args.Has(QStringLiteral("--event")) ? args.Value(QStringLiteral("--event")).toInt() : -1;
    const QString sSerial = args.slArgs[1], sDate = args.slArgs[2];
    // The measurement holds two days' worth of doubles: keep it off the stack.
    const QString sBase = DataDirOf(args);
    auto fs = std::make_unique<TFileSys630>([sBase] { return sBase; });
    const TDayLoadResult result = LoadDayMeasurement(*fs, sSerial, sDate);
    if (result.status == TDayLoadStatus::dlError)
        throw EDlvError(result.sError);
    const int nEvents = result.Ok() ? fs->EventCount() : 0;
    auto analysed = [&](int i) {
        const TEvent &e = fs->aevt[static_cast<size_t>(i)];
        return e.evttype == TEventType::etEvent && !e.sWavFile.isEmpty();
    };
    if (result.Ok() && nOnly >= 0 && (nOnly >= nEvents || !analysed(nOnly)))
        return UsageError(*args.pCommand, err,
            QStringLiteral("the day has no event with a recording at index %1").arg(nOnly));
    out << "{\"meter\":" << JsonString(sSerial) << ",\"date\":" << JsonString(sDate)
        << ",\"events\":[";
    bool bFirst = true;
    for (int i = 0; i < nEvents; ++i) {
        if (!analysed(i) || (nOnly >= 0 && i != nOnly))
            continue;
        const TEvent &e = fs->aevt[static_cast<size_t>(i)];
        TWavSound snd;
        TSoundAnalysis a;
        QString sError = ReadWavSound(fs->DayFolder() + e.sWavFile, snd);
        if (sError.isEmpty())
            sError = AnalyseSound(snd, e.flLAeq, a);
        out << (bFirst ? "" : ",");
        bFirst = false;
        if (sError.isEmpty())
            out << AnalysisJson(i, e.sStart, e.sWavFile, a);
        else
            out << "{\"index\":" << i << ",\"wav\":" << JsonString(e.sWavFile)
                << ",\"error\":" << JsonString(sError) << '}';
    }
    out << "]}\n";
    if (!result.Ok()) {
        err << "analyse: " << (result.sReason.isEmpty() ? result.sError : result.sReason) << '\n';
        return kExitFalse;
    }
    return kExitOk;
}

} // namespace dlv::cli
