#include "dlvreportsound.h"

#include "dlvcsv.h"
#include "dlvexport_csv.h"
#include "dlvfilesys630.h"
#include "dlvsound.h"
#include "dlvutils.h"
#include "dlvwav.h"

#include <QStringList>
#include <algorithm>

namespace dlv {

namespace {

// Reads and analyses item iEvt's recording; the reason of a failure, or empty.
QString AnalyseItem(const TFileSys630 &fs, const TEvent &evt, TSoundAnalysis &a)
{
    TWavSound snd;
    QString sError = ReadWavSound(fs.DayFolder() + evt.sWavFile, snd);
    if (sError.isEmpty())
        sError = AnalyseSound(snd, evt.flLAeq, a);
    return sError;
}

bool HasSound(const TEvent &evt)
{
    return evt.evttype == TEventType::etEvent && !evt.sWavFile.isEmpty();
}

// One CSV field in the locale's 8-bit encoding, quoted as every CSV field.
QByteArray Field(const QString &s)
{
    QByteArray ab;
    AppendCsvField(ab, s.toLocal8Bit());
    return ab;
}

QString Level(double fl, const TCsvStyle &style)
{
    return FormatLevelPoint(fl).replace(QLatin1Char('.'), QString::fromLocal8Bit(style.sDecimal));
}

} // namespace

QString AnalyseEventSound(const TFileSys630 &fs, int iEvt, TSoundAnalysis &a)
{
    if (iEvt < 0 || iEvt >= std::min(fs.EventCount(), int(TFileSys630::kMaxEvents)))
        return QStringLiteral("no recording");
    const TEvent &evt = fs.aevt[static_cast<size_t>(iEvt)];
    if (!HasSound(evt))
        return QStringLiteral("no recording");
    return AnalyseItem(fs, evt, a);
}

QString TonalBandsText(const TSoundAnalysis &a, const QString &sDecimal)
{
    QStringList slTones;
    for (const TToneBand &t : a.aTones)
        slTones << QStringLiteral("%1 Hz +%2 dB")
                       .arg(QString::number(BandNominalHz(t.nBand), 'g', 6),
                           FormatLevelPoint(t.flExcess).replace(QLatin1Char('.'), sDecimal));
    return slTones.join(QStringLiteral("; "));
}

QString EventSoundLine(const TFileSys630 &fs, int iEvt)
{
    if (iEvt < 0 || iEvt >= std::min(fs.EventCount(), int(TFileSys630::kMaxEvents)))
        return QString();
    const TEvent &evt = fs.aevt[static_cast<size_t>(iEvt)];
    if (!HasSound(evt))
        return QString();
    TSoundAnalysis a;
    const QString sError = AnalyseItem(fs, evt, a);
    return sError.isEmpty() ? SoundSummaryLine(a)
                            : QStringLiteral("Recording not analysed: ") + sError;
}

QByteArray SoundCsv(const TFileSys630 &fs, const TCsvStyle &style, int &nCount)
{
    QByteArray ab = "Start,WAV File,Scaling,LAeq dB";
    for (int b = kBandFirst; b <= kBandLast; ++b)
        ab += ',' + Field(QString::number(BandNominalHz(b), 'g', 6) + QStringLiteral(" Hz dB"));
    ab += ",Tonal Bands,Reference Method Tone Hz,Reference Method Tonal Audibility dB"
          ",Reference Method Kt dB,Impulse Prominence,Impulse Adjustment dB,Error\r\n";
    nCount = 0;
    const int nEvents = std::min(fs.EventCount(), int(TFileSys630::kMaxEvents));
    for (int i = 0; i < nEvents; ++i) {
        const TEvent &evt = fs.aevt[static_cast<size_t>(i)];
        if (!IsReportedEvent(evt) || !HasSound(evt))
            continue;
        TSoundAnalysis a;
        const QString sError = AnalyseItem(fs, evt, a);
        QStringList sl { evt.sStart, evt.sWavFile };
        if (sError.isEmpty()) {
            sl << (a.scale == TSoundScale::ssMeter ? QStringLiteral("meter")
                                                   : QStringLiteral("relative"))
               << Level(a.flLAeq, style);
            for (int b = 0; b < kBandCount; ++b)
                sl << (b < int(a.aflBands.size()) ? Level(a.aflBands[size_t(b)], style)
                                                  : QString());
            sl << TonalBandsText(a, QString::fromLocal8Bit(style.sDecimal));
            // The reference method: no tone above its threshold is Kt 0.
            const std::optional<TTonalReference> &t = a.tonalReference;
            sl << (t ? QString::number(qRound(t->flHz)) : QString())
               << (t ? Level(t->flAudibility, style) : QString())
               << Level(t ? t->flAdjustment : 0.0, style);
            sl << (a.impulse ? Level(a.impulse->flProminence, style) : QString())
               << (a.impulse ? Level(a.impulse->flAdjustment, style) : QString()) << QString();
        } else {
            for (int n = 0; n < 2 + kBandCount + 6; ++n)
                sl << QString();
            sl << sError;
        }
        QByteArrayList abl;
        for (const QString &s : sl)
            abl << Field(s);
        ab += abl.join(',') + "\r\n";
        ++nCount;
    }
    return ab;
}

} // namespace dlv
