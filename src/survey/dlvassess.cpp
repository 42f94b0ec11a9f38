#include "dlvassess.h"

#include "dlvenergy.h"
#include "dlvsound.h"
#include "dlvutils.h"
#include "dlvwav.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace dlv {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kQuarter = 15 * 60;
constexpr int kHour = 3600;

TSurveyTime CeilTo(TSurveyTime t, int nStep)
{
    const TSurveyTime r = t % nStep;
    return r == 0 ? t : t + (nStep - r);
}

// Rounded as the level prints (one decimal).
double Tenths(double fl)
{
    return FormatLevelPoint(fl).toDouble();
}

QString Db(double fl)
{
    return FormatLevelPoint(fl) + QStringLiteral(" dB");
}

QString Percent(double fl)
{
    return FormatLevelPoint(fl) + QStringLiteral(" %");
}

} // namespace

QString SpanText(const TSurveySpan &span)
{
    return SurveyTimeText(span.tFrom) + QLatin1Char('/') + SurveyTimeText(span.tTo);
}

std::optional<TSurveySpan> ParseSpan(QStringView sv, QString *psWhy)
{
    auto fail = [psWhy](const QString &s) {
        if (psWhy)
            *psWhy = s;
        return std::nullopt;
    };
    const qsizetype n = sv.indexOf(QLatin1Char('/'));
    if (n < 0)
        return fail(QStringLiteral("'%1' is not a period FROM/TO").arg(sv));
    const QStringView svFrom = sv.left(n).trimmed(), svTo = sv.mid(n + 1).trimmed();
    const auto tFrom = ParseSurveyTime(svFrom), tTo = ParseSurveyTime(svTo);
    if (!tFrom)
        return fail(QStringLiteral("'%1' is not a time YYYY-MM-DDTHH:MM").arg(svFrom));
    if (!tTo)
        return fail(QStringLiteral("'%1' is not a time YYYY-MM-DDTHH:MM").arg(svTo));
    if (*tFrom >= *tTo)
        return fail(QStringLiteral("'%1': FROM is not before TO").arg(sv));
    return TSurveySpan { *tFrom, *tTo };
}

std::optional<std::vector<TSurveySpan>> ParseSpanList(QStringView sv, QString *psWhy)
{
    std::vector<TSurveySpan> a;
    for (const QStringView svPart : sv.split(QLatin1Char(','))) {
        const auto span = ParseSpan(svPart, psWhy);
        if (!span)
            return std::nullopt;
        a.push_back(*span);
    }
    return a;
}

std::vector<TSurveySpan> MergeSpans(std::vector<TSurveySpan> aSpans)
{
    std::erase_if(aSpans, [](const TSurveySpan &s) { return s.tFrom >= s.tTo; });
    std::sort(aSpans.begin(), aSpans.end(),
        [](const TSurveySpan &a, const TSurveySpan &b) { return a.tFrom < b.tFrom; });
    std::vector<TSurveySpan> aOut;
    for (const TSurveySpan &s : aSpans) {
        if (!aOut.empty() && s.tFrom <= aOut.back().tTo)
            aOut.back().tTo = std::max(aOut.back().tTo, s.tTo);
        else
            aOut.push_back(s);
    }
    return aOut;
}

bool SpansOverlap(const std::vector<TSurveySpan> &a, const std::vector<TSurveySpan> &b)
{
    for (const TSurveySpan &x : a) {
        for (const TSurveySpan &y : b) {
            if (x.tFrom < y.tTo && y.tFrom < x.tTo)
                return true;
        }
    }
    return false;
}

TDayPart DayPartOf(TSurveyTime t)
{
    const int s = SurveySecondOf(t);
    return s >= kDayFrom && s < kNightFrom ? TDayPart::Day : TDayPart::Night;
}

QString DayPartName(TDayPart part)
{
    return part == TDayPart::Day ? QStringLiteral("day") : QStringLiteral("night");
}

int ReferenceSeconds(TDayPart part)
{
    return part == TDayPart::Day ? kHour : kQuarter;
}

std::vector<TSurveySpan> ReferenceIntervals(const std::vector<TSurveySpan> &aSpans)
{
    std::vector<TSurveySpan> aOut;
    for (const TSurveySpan &span : MergeSpans(aSpans)) {
        TSurveyTime t = CeilTo(span.tFrom, kQuarter);
        while (t + kQuarter <= span.tTo) {
            if (DayPartOf(t) == TDayPart::Day) {
                // A day Tr starts on a whole hour (07:00 .. 22:00) and ends
                // by 23:00.
                if (t % kHour != 0) {
                    t = CeilTo(t, kHour);
                    continue;
                }
                if (t + kHour > span.tTo)
                    break;
                aOut.push_back({ t, t + kHour });
                t += kHour;
            } else {
                aOut.push_back({ t, t + kQuarter });
                t += kQuarter;
            }
        }
    }
    return aOut;
}

namespace {

// The period row of [t, t + nSeconds), which never crosses midnight.
TPeriodRow RowAt(const TSurveyData &data, TSurveyTime t, int nSeconds)
{
    const TSurveyDay *pDay = data.DayOf(SurveyDateOf(t));
    const int s = SurveySecondOf(t);
    if (!pDay) {
        TPeriodRow row;
        row.tStart = t;
        row.nSeconds = nSeconds;
        return row;
    }
    return PeriodRowOf(*pDay, s, s + nSeconds);
}

} // namespace

// --------------------------------------------------------------- background

double TBackground::Level() const
{
    if (flChosen)
        return *flChosen;
    return nMode ? double(*nMode) : kNaN;
}

QString TBackground::SourceName() const
{
    return flChosen ? QStringLiteral("chosen") : QStringLiteral("mode");
}

int WholeDb(double fl)
{
    return int(std::floor(fl + 0.5));
}

std::vector<std::pair<int, int>> WholeDbHistogram(const std::vector<double> &afl)
{
    std::map<int, int> map;
    for (const double fl : afl) {
        if (!IsNoLevel(fl) && std::isfinite(fl))
            ++map[WholeDb(fl)];
    }
    return { map.begin(), map.end() };
}

std::optional<int> HistogramMode(const std::vector<std::pair<int, int>> &aHistogram)
{
    std::optional<int> nMode;
    int nBest = 0;
    for (const auto &[nDb, nCount] : aHistogram) {
        // Ascending: on a tie the lower value, met first, stays.
        if (nCount > nBest) {
            nBest = nCount;
            nMode = nDb;
        }
    }
    return nMode;
}

TBackgroundPair BackgroundOf(
    const TSurveyData &data, const std::vector<TSurveySpan> &aSpans, double flMinCoverage)
{
    TBackgroundPair pair;
    pair.day.part = TDayPart::Day;
    pair.night.part = TDayPart::Night;
    for (const TSurveySpan &span : MergeSpans(aSpans)) {
        for (TSurveyTime t = CeilTo(span.tFrom, kQuarter); t + kQuarter <= span.tTo;
             t += kQuarter) {
            const TPeriodRow row = RowAt(data, t, kQuarter);
            if (!row.MeetsCoverage(flMinCoverage) || IsNoLevel(row.flL90))
                continue;
            pair.Of(DayPartOf(t)).aIntervals.push_back({ t, row.flL90, row.flCoverage });
        }
    }
    for (TBackground *p : { &pair.day, &pair.night }) {
        std::vector<double> afl;
        for (const TBackgroundInterval &i : p->aIntervals)
            afl.push_back(i.flLA90);
        p->aHistogram = WholeDbHistogram(afl);
        p->nMode = HistogramMode(p->aHistogram);
    }
    return pair;
}

// -------------------------------------------------------------- corrections

QString CorrectionSourceName(TCorrectionSource source)
{
    switch (source) {
    case TCorrectionSource::Chosen:
        return QStringLiteral("chosen");
    case TCorrectionSource::Analysis:
        return QStringLiteral("analysis");
    case TCorrectionSource::None:
        break;
    }
    return QStringLiteral("none");
}

TEventCharacter::TEventCharacter()
    : flKt(kNaN)
{
}

TEventCharacter CharacterOf(const TSoundAnalysis &a)
{
    TEventCharacter c;
    c.bTone = !a.aTones.empty();
    if (a.tonalReference)
        c.flKt = a.tonalReference->flAdjustment;
    c.flImpulse = a.impulse ? std::max(0.0, a.impulse->flAdjustment) : 0.0;
    return c;
}

TCorrection TonalFromAnalysis(const std::vector<TEventCharacter> &aEvents)
{
    TCorrection c;
    if (aEvents.empty()) {
        c.sNote = QStringLiteral("no analysed recording of an event in the specific periods");
        return c;
    }
    c.source = TCorrectionSource::Analysis;
    int nTones = 0;
    double flKt = kNaN;
    for (const TEventCharacter &e : aEvents) {
        nTones += e.bTone ? 1 : 0;
        if (std::isfinite(e.flKt) && !(e.flKt <= flKt))
            flKt = e.flKt;
    }
    const double flThird = nTones > 0 ? 6.0 : 0.0;
    if (std::isfinite(flKt) && flKt > flThird) {
        c.flDb = std::min(flKt, 6.0);
        c.sNote = QStringLiteral("reference method Kt %1 dB (BS 4142 annex D), largest of %2 "
                                 "analysed recordings")
                      .arg(FormatLevelPoint(flKt))
                      .arg(aEvents.size());
    } else {
        c.flDb = flThird;
        c.sNote = QStringLiteral("one-third-octave tone present in %1 of %2 analysed recordings "
                                 "(BS 4142 annex C)")
                      .arg(nTones)
                      .arg(aEvents.size());
    }
    return c;
}

TCorrection ImpulsiveFromAnalysis(const std::vector<TEventCharacter> &aEvents)
{
    TCorrection c;
    if (aEvents.empty()) {
        c.sNote = QStringLiteral("no analysed recording of an event in the specific periods");
        return c;
    }
    c.source = TCorrectionSource::Analysis;
    double flMax = 0.0;
    for (const TEventCharacter &e : aEvents)
        flMax = std::max(flMax, e.flImpulse);
    c.flDb = std::min(Tenths(flMax), 9.0);
    c.sNote = QStringLiteral("largest impulse adjustment of %1 analysed recordings%2 (BS 4142 "
                             "annex E)")
                  .arg(aEvents.size())
                  .arg(flMax > 9.0 ? QStringLiteral(", capped at 9 dB") : QString());
    return c;
}

// --------------------------------------------------------------- assessment

QString CheckAssessInput(const TAssessInput &in)
{
    for (const auto *pa : { &in.aSpecific, &in.aResidual, &in.aBackground }) {
        for (const TSurveySpan &s : *pa) {
            if (s.tFrom >= s.tTo)
                return QStringLiteral("the period %1: FROM is not before TO").arg(SpanText(s));
        }
    }
    if (SpansOverlap(in.aSpecific, in.aResidual))
        return QStringLiteral("specific and residual periods overlap: the residual sound is the "
                              "sound without the specific source");
    const struct
    {
        const TCorrectionInput *p;
        const char *pName;
        double flMax;
        bool bSteps; // 0 or flMax only
        bool bAuto;
    } aCheck[] = { { &in.tonal, "tonal", 6.0, false, true },
        { &in.impulsive, "impulsive", 9.0, false, true },
        { &in.intermittency, "intermittency", 3.0, true, false },
        { &in.other, "other", 3.0, true, false } };
    for (const auto &c : aCheck) {
        if (c.p->mode == TCorrectionInput::Mode::Auto && !c.bAuto)
            return QStringLiteral("the %1 correction cannot come from the analysis")
                .arg(QLatin1String(c.pName));
        if (c.p->mode != TCorrectionInput::Mode::Chosen)
            continue;
        const double fl = c.p->flDb;
        const bool bOk = c.bSteps ? (fl == 0.0 || fl == c.flMax)
                                  : (std::isfinite(fl) && fl >= 0.0 && fl <= c.flMax);
        if (!bOk)
            return c.bSteps
                ? QStringLiteral("the %1 correction is 0 or 3 dB").arg(QLatin1String(c.pName))
                : QStringLiteral("the %1 correction is 0 to %2 dB")
                      .arg(QLatin1String(c.pName))
                      .arg(c.flMax);
    }
    if (!(in.flMinCoverage >= 0.0 && in.flMinCoverage <= 100.0))
        return QStringLiteral("the minimum coverage is 0 to 100 %");
    for (const auto &fl : { in.flBackgroundDay, in.flBackgroundNight }) {
        if (fl && !(std::isfinite(*fl) && *fl >= 0.0 && *fl <= 200.0))
            return QStringLiteral("a chosen background sound level is 0 to 200 dB");
    }
    return QString();
}

TReferenceRow::TReferenceRow()
    : flAmbient(kNaN)
    , flResidual(kNaN)
    , flSpecific(kNaN)
{
}

double ResidualLevelOf(
    const TSurveyData &data, const std::vector<TSurveySpan> &aResidual, TDayPart part)
{
    TEnergyMean mean;
    for (const TSurveySpan &span : MergeSpans(aResidual)) {
        TSurveyTime t = span.tFrom;
        while (t < span.tTo) {
            // One day at a time.
            const QDate d = SurveyDateOf(t);
            const TSurveyTime tDayEnd = SurveyTimeOf(d.addDays(1));
            const TSurveyTime tEnd = std::min(span.tTo, tDayEnd);
            const TSurveyDay *pDay = data.DayOf(d);
            if (pDay && !pDay->aflLeq.empty()) {
                for (int s = SurveySecondOf(t), sEnd = int(tEnd - SurveyTimeOf(d)); s < sEnd; ++s) {
                    const bool bDay = s >= kDayFrom && s < kNightFrom;
                    if (bDay == (part == TDayPart::Day))
                        mean.Add(pDay->aflLeq[size_t(s)]);
                }
            }
            t = tEnd;
        }
    }
    return mean.Mean();
}

double SpecificLevel(double flAmbient, double flResidual, QString *psWhy)
{
    const double flDiff = Tenths(flAmbient) - Tenths(flResidual);
    // Compared in tenths as they print, so 47.0 against 44.0 is 3 dB.
    if (!(std::round(flDiff * 10.0) >= 30.0)) {
        if (psWhy) {
            *psWhy = flDiff < 0.0
                ? QStringLiteral("the residual level %1 is louder than the ambient level %2: the "
                                 "specific sound cannot be told from the residual sound")
                      .arg(Db(flResidual), Db(flAmbient))
                : QStringLiteral("the ambient level %1 is less than 3 dB above the residual level "
                                 "%2: the specific sound cannot be told from the residual sound "
                                 "(BS 4142 clause 7)")
                      .arg(Db(flAmbient), Db(flResidual));
        }
        return kNaN;
    }
    return 10.0 * std::log10(std::pow(10.0, flAmbient / 10.0) - std::pow(10.0, flResidual / 10.0));
}

QString VerdictText(double flExcess)
{
    const double fl = Tenths(flExcess);
    if (fl >= 10.0)
        return QStringLiteral("likely a significant adverse impact, depending on the context");
    if (fl >= 5.0)
        return QStringLiteral("likely an adverse impact, depending on the context");
    if (fl > 0.0)
        return QStringLiteral("less likely an adverse impact than at +5 dB (the lower the rating "
                              "level is relative to the background, the less likely), depending "
                              "on the context");
    return QStringLiteral("an indication of a low impact, depending on the context");
}

TAssessment::TAssessment()
    : flSpecific(kNaN)
    , flRating(kNaN)
    , flExcess(kNaN)
{
}

double TAssessment::CorrectionSum() const
{
    return tonal.flDb + impulsive.flDb + intermittency.flDb + other.flDb;
}

namespace {

TCorrection Resolve(const TCorrectionInput &in, const TCorrection &fromAnalysis)
{
    TCorrection c;
    switch (in.mode) {
    case TCorrectionInput::Mode::Chosen:
        c.flDb = in.flDb;
        c.source = TCorrectionSource::Chosen;
        c.sNote = QStringLiteral("chosen");
        break;
    case TCorrectionInput::Mode::Auto:
        c = fromAnalysis;
        break;
    case TCorrectionInput::Mode::None:
        c.sNote = QStringLiteral("not applied");
        break;
    }
    return c;
}

} // namespace

TAssessment Assess(
    const TSurveyData &data, const TAssessInput &in, const std::vector<TEventCharacter> &aEvents)
{
    TAssessment a;
    const bool bResidual = !in.aResidual.empty();
    double aflResidual[2] = { kNaN, kNaN };
    bool abComputed[2] = { false, false };
    bool abUsed[2] = { false, false };
    for (const TSurveySpan &span : ReferenceIntervals(in.aSpecific)) {
        TReferenceRow r;
        r.span = span;
        r.part = DayPartOf(span.tFrom);
        const int nPart = r.part == TDayPart::Day ? 0 : 1;
        abUsed[nPart] = true;
        const TPeriodRow row = RowAt(data, span.tFrom, int(span.tTo - span.tFrom));
        r.flCoverage = row.flCoverage;
        r.flAmbient = row.flLAeq;
        if (bResidual && !abComputed[nPart]) {
            aflResidual[nPart] = ResidualLevelOf(data, in.aResidual, r.part);
            abComputed[nPart] = true;
        }
        r.flResidual = bResidual ? aflResidual[nPart] : kNaN;
        if (IsNoLevel(r.flAmbient)) {
            r.sReason = QStringLiteral("no second of it counts (not measured or left out)");
        } else if (!row.MeetsCoverage(in.flMinCoverage)) {
            r.sReason = QStringLiteral("its coverage %1 is below the minimum %2")
                            .arg(Percent(r.flCoverage), Percent(in.flMinCoverage));
        } else if (IsNoLevel(r.flResidual)) {
            r.flSpecific = r.flAmbient;
        } else {
            r.flSpecific = SpecificLevel(r.flAmbient, r.flResidual, &r.sReason);
        }
        a.aRows.push_back(r);
    }
    for (const TDayPart part : { TDayPart::Day, TDayPart::Night }) {
        const int nPart = part == TDayPart::Day ? 0 : 1;
        if (abUsed[nPart] && IsNoLevel(aflResidual[nPart]))
            a.slNotes << QStringLiteral("No residual sound level by %1: the specific sound level "
                                        "is the ambient level (BS 4142 clause 7).")
                             .arg(DayPartName(part));
    }
    for (size_t i = 0; i < a.aRows.size(); ++i) {
        const double fl = a.aRows[i].flSpecific;
        if (!IsNoLevel(fl) && (a.nChosen < 0 || fl > a.flSpecific)) {
            a.nChosen = int(i);
            a.flSpecific = fl;
        }
    }
    if (a.aRows.empty())
        a.slNotes << QStringLiteral("No reference time interval (1 h by day, 15 min by night, "
                                    "clock-aligned) lies wholly inside the specific periods.");

    a.tonal = Resolve(in.tonal, TonalFromAnalysis(aEvents));
    a.impulsive = Resolve(in.impulsive, ImpulsiveFromAnalysis(aEvents));
    a.intermittency = Resolve(in.intermittency, TCorrection());
    a.other = Resolve(in.other, TCorrection());

    a.background = BackgroundOf(data, in.aBackground, in.flMinCoverage);
    if (in.flBackgroundDay) {
        a.background.day.flChosen = *in.flBackgroundDay;
        a.background.day.sReason = in.sBackgroundReason;
    }
    if (in.flBackgroundNight) {
        a.background.night.flChosen = *in.flBackgroundNight;
        a.background.night.sReason = in.sBackgroundReason;
    }
    if (a.nChosen >= 0)
        a.part = a.aRows[size_t(a.nChosen)].part;
    else if (!a.aRows.empty())
        a.part = a.aRows.front().part;
    else
        a.part = a.background.day.HasLevel() || !a.background.night.HasLevel() ? TDayPart::Day
                                                                               : TDayPart::Night;

    const TBackground &bg = a.Background();
    if (a.nChosen < 0) {
        a.sVerdict = QStringLiteral("no specific sound level: no rating level to assess");
        return a;
    }
    a.flRating = a.flSpecific + a.CorrectionSum();
    if (!bg.HasLevel()) {
        a.sVerdict = QStringLiteral("no background sound level by %1 (no whole 15-minute interval "
                                    "of the background periods meets the minimum coverage): the "
                                    "rating level cannot be compared")
                         .arg(DayPartName(a.part));
        return a;
    }
    a.flExcess = a.flRating - bg.Level();
    a.sVerdict = VerdictText(a.flExcess);
    return a;
}

namespace {

QString LevelDb(double fl)
{
    return IsNoLevel(fl) || !std::isfinite(fl) ? QStringLiteral("none")
                                               : FormatLevelPoint(fl) + QStringLiteral(" dB");
}

QString CorrectionLine(const char *pName, const TCorrection &c)
{
    return QStringLiteral("%1 correction: %2 dB (%3%4)")
        .arg(QLatin1String(pName), FormatLevelPoint(c.flDb), CorrectionSourceName(c.source),
            c.sNote.isEmpty() || c.source == TCorrectionSource::Chosen
                ? QString()
                : QStringLiteral(": ") + c.sNote);
}

} // namespace

QStringList AssessmentLines(const TAssessment &a)
{
    QStringList sl;
    if (a.nChosen >= 0) {
        const TReferenceRow &r = a.aRows[size_t(a.nChosen)];
        sl << QStringLiteral("Specific sound level LAeq,Tr (BS 4142 clause 7): %1, the highest of "
                             "%2 reference time intervals (Tr %3 min from %4)")
                  .arg(LevelDb(a.flSpecific))
                  .arg(a.aRows.size())
                  .arg(r.Minutes())
                  .arg(SurveyTimeText(r.span.tFrom));
    } else {
        sl << QStringLiteral("Specific sound level LAeq,Tr (BS 4142 clause 7): none of %1 "
                             "reference time intervals has one")
                  .arg(a.aRows.size());
    }
    sl << CorrectionLine("Tonal", a.tonal) << CorrectionLine("Impulsive", a.impulsive)
       << CorrectionLine("Intermittency", a.intermittency) << CorrectionLine("Other", a.other);
    sl << QStringLiteral("Rating level LAr,Tr (BS 4142 clause 9): %1").arg(LevelDb(a.flRating));
    const TBackground &bg = a.Background();
    QString sBg = QStringLiteral("Background sound level LA90 by %1 (BS 4142 clause 8): %2")
                      .arg(DayPartName(a.part), LevelDb(bg.Level()));
    if (bg.flChosen)
        sBg += QStringLiteral(", chosen%1 (the most frequent LA90,15min: %2)")
                   .arg(bg.sReason.isEmpty() ? QString() : QStringLiteral(": ") + bg.sReason,
                       bg.nMode ? QStringLiteral("%1 dB").arg(*bg.nMode) : QStringLiteral("none"));
    else if (bg.nMode)
        sBg += QStringLiteral(", the most frequent of %1 LA90,15min values")
                   .arg(bg.aIntervals.size());
    sl << sBg;
    sl << QStringLiteral("Excess of the rating level over the background: %1")
              .arg(std::isfinite(a.flExcess) ? (a.flExcess > 0 ? QStringLiteral("+") : QString())
                          + FormatLevelPoint(a.flExcess) + QStringLiteral(" dB")
                                             : QStringLiteral("none"));
    sl << QStringLiteral("Assessment (BS 4142:2014+A1:2019 clause 11): %1").arg(a.sVerdict);
    for (const QString &s : a.slNotes)
        sl << s;
    return sl;
}

QStringList ReferenceColumnHeadings()
{
    return { QStringLiteral("Tr start"), QStringLiteral("Minutes"),
        QStringLiteral("Ambient LAeq,Tr dB"), QStringLiteral("Residual dB"),
        QStringLiteral("Specific dB"), QStringLiteral("Why none") };
}

QStringList ReferenceRowTexts(const TReferenceRow &r)
{
    return { SurveyTimeText(r.span.tFrom), QString::number(r.Minutes()),
        LevelText(r.flAmbient, TDecimalPoint::dpDot), LevelText(r.flResidual, TDecimalPoint::dpDot),
        LevelText(r.flSpecific, TDecimalPoint::dpDot),
        IsNoLevel(r.flSpecific) ? r.sReason : QString() };
}

std::vector<std::pair<QDate, int>> EventsIn(
    const TSurveyData &data, const std::vector<TSurveySpan> &aSpans)
{
    std::vector<std::pair<QDate, int>> aOut;
    for (const TSurveyDay &day : data.aDays) {
        for (size_t i = 0; i < day.aEvents.size(); ++i) {
            const TSurveyTime t = SurveyTimeOf(day.date, day.aEvents[i].nStart);
            for (const TSurveySpan &s : aSpans) {
                if (t >= s.tFrom && t < s.tTo) {
                    aOut.emplace_back(day.date, int(i));
                    break;
                }
            }
        }
    }
    return aOut;
}

std::optional<TEventCharacter> AnalyseSurveyEvent(
    const TSurveyData &data, const QDate &d, int i, QString *psWhy)
{
    const TSurveyDay *pDay = data.DayOf(d);
    if (!pDay || i < 0 || size_t(i) >= pDay->aEvents.size()
        || pDay->aEvents[size_t(i)].sWavFile.isEmpty()) {
        if (psWhy)
            *psWhy = QStringLiteral("no recording");
        return std::nullopt;
    }
    const TSurveyEvent &e = pDay->aEvents[size_t(i)];
    const QString sPath = data.sDataDir + data.sMeter + QLatin1Char('/')
        + d.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('/') + e.sWavFile;
    TWavSound snd;
    TSoundAnalysis an;
    QString sError = ReadWavSound(sPath, snd);
    if (sError.isEmpty())
        sError = AnalyseSound(snd, e.flLAeq, an);
    if (!sError.isEmpty()) {
        if (psWhy)
            *psWhy = e.sWavFile + QStringLiteral(": ") + sError;
        return std::nullopt;
    }
    return CharacterOf(an);
}

std::vector<TEventCharacter> AnalyseSpecificEvents(
    const TSurveyData &data, const std::vector<TSurveySpan> &aSpecific, QStringList *pslProblems)
{
    std::vector<TEventCharacter> aOut;
    for (const auto &[d, i] : EventsIn(data, aSpecific)) {
        if (data.DayOf(d)->aEvents[size_t(i)].sWavFile.isEmpty())
            continue;
        QString sWhy;
        const auto c = AnalyseSurveyEvent(data, d, i, &sWhy);
        if (c)
            aOut.push_back(*c);
        else if (pslProblems)
            *pslProblems << sWhy;
    }
    return aOut;
}

} // namespace dlv
