#pragma once
// The background sound level and the rating level of BS 4142:2014+A1:2019
// (clauses 7, 8, 9 and 11) over a survey's one-second levels. Plain functions
// over plain values (Qt Core only), any thread.
//
// Where this departs from the standard, deliberately:
// - LA90,T and the other statistical levels come from the counted seconds'
//   one-second LAeq (nearest rank), not from a Fast-weighted level sampled
//   more often: that is what the meter stores.
// - The day is 07:00-23:00 and the night 23:00-07:00 (clause 7.2), fixed.
// - A reference time interval Tr whose coverage is below the minimum gets no
//   specific sound level: too few of its seconds were measured to stand for it.

#include "dlvsurvey.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace dlv {

struct TSoundAnalysis;

// A period of a survey, [tFrom, tTo): FROM included, TO not.
struct TSurveySpan
{
    TSurveyTime tFrom = 0;
    TSurveyTime tTo = 0;
    bool operator==(const TSurveySpan &) const = default;
};
// "YYYY-MM-DDTHH:MM/YYYY-MM-DDTHH:MM" and back. ParseSpan gives the reason of
// a bad text ("'X' is not a time YYYY-MM-DDTHH:MM", "FROM is not before TO")
// in *psWhy.
QString SpanText(const TSurveySpan &span);
std::optional<TSurveySpan> ParseSpan(QStringView sv, QString *psWhy = nullptr);
// A comma-separated list of spans; nothing (and the reason) when any is bad.
std::optional<std::vector<TSurveySpan>> ParseSpanList(QStringView sv, QString *psWhy = nullptr);
// The spans sorted and joined where they overlap or touch.
std::vector<TSurveySpan> MergeSpans(std::vector<TSurveySpan> aSpans);
// True when some span of a overlaps some span of b (touching is no overlap).
bool SpansOverlap(const std::vector<TSurveySpan> &a, const std::vector<TSurveySpan> &b);

// The day is [07:00, 23:00), the night the rest (BS 4142 clause 7.2).
inline constexpr int kDayFrom = 7 * 3600;
inline constexpr int kNightFrom = 23 * 3600;
enum class TDayPart { Day, Night };
TDayPart DayPartOf(TSurveyTime t);
// "day", "night".
QString DayPartName(TDayPart part);

// The reference time interval Tr (BS 4142 clause 7.2): 1 h by day, 15 min by
// night, in seconds, for an interval starting at t.
int ReferenceSeconds(TDayPart part);

// The Tr's that lie wholly inside the spans: clock-aligned, a whole hour by
// day (07:00 .. 22:00 starts) and a quarter hour by night, in time order.
std::vector<TSurveySpan> ReferenceIntervals(const std::vector<TSurveySpan> &aSpans);

// --------------------------------------------------------------- background

// One 15-minute interval of the background periods.
struct TBackgroundInterval
{
    TSurveyTime tStart = 0;
    double flLA90 = 0.0;
    double flCoverage = 0.0;
};

// The background sound level of one part of the day (BS 4142 clause 8): the
// LA90,15min of every whole 15-minute interval inside the background periods
// that meets the minimum coverage, their histogram in whole decibels (half up)
// and the most frequent value (the lower one on a tie) as the level proposed.
// The user may choose another level, with a reason; the level then is the
// chosen one.
struct TBackground
{
    TDayPart part = TDayPart::Day;
    std::vector<TBackgroundInterval> aIntervals;
    std::vector<std::pair<int, int>> aHistogram; // (dB, count), ascending dB
    std::optional<int> nMode; // the proposed value; none without an interval
    std::optional<double> flChosen;
    QString sReason; // why the user chose flChosen
    bool HasLevel() const { return flChosen.has_value() || nMode.has_value(); }
    // The chosen level, else the mode; NaN without either.
    double Level() const;
    // "chosen" or "mode".
    QString SourceName() const;
};

// A level in whole decibels, half up: 40.5 -> 41, 40.49 -> 40.
int WholeDb(double fl);
// The histogram of levels in whole decibels (half up), ascending.
std::vector<std::pair<int, int>> WholeDbHistogram(const std::vector<double> &afl);
// The most frequent value; the lowest of those on a tie. None when empty.
std::optional<int> HistogramMode(const std::vector<std::pair<int, int>> &aHistogram);

// The background of both parts of the day over the spans.
struct TBackgroundPair
{
    TBackground day, night;
    const TBackground &Of(TDayPart part) const { return part == TDayPart::Day ? day : night; }
    TBackground &Of(TDayPart part) { return part == TDayPart::Day ? day : night; }
};
TBackgroundPair BackgroundOf(
    const TSurveyData &data, const std::vector<TSurveySpan> &aSpans, double flMinCoverage);

// -------------------------------------------------------------- corrections

// Where a correction came from.
enum class TCorrectionSource { None, Chosen, Analysis };
// "none", "chosen", "analysis".
QString CorrectionSourceName(TCorrectionSource source);

// How the user sets a correction: not at all (0 dB), a chosen value, or from
// the analysis of the recordings (tonal and impulsive only).
struct TCorrectionInput
{
    enum class Mode { None, Chosen, Auto } mode = Mode::None;
    double flDb = 0.0; // the chosen value
    bool operator==(const TCorrectionInput &) const = default;
};

// A correction as applied: its value, its source and, in words, why.
struct TCorrection
{
    double flDb = 0.0;
    TCorrectionSource source = TCorrectionSource::None;
    QString sNote;
};

// What the analysis of one event's recording says about its character: a
// tone present by the one-third-octave method (BS 4142 annex C), the
// reference method's Kt where known (annex D; NaN otherwise) and the impulse
// adjustment (annex E; 0 without an impulse).
struct TEventCharacter
{
    bool bTone = false;
    double flKt;
    double flImpulse = 0.0;
    TEventCharacter();
};
// The one place the assessment reads an analysis.
TEventCharacter CharacterOf(const TSoundAnalysis &a);

// The tonal correction the analysed events give (BS 4142 clause 9.2): 6 dB
// when an event has a one-third-octave tone, the largest Kt where it is larger
// or the only one; the impulsive correction: the largest impulse adjustment,
// at most 9 dB. nAnalysed is the count of events whose recording was
// analysed: with none, the source is "none".
TCorrection TonalFromAnalysis(const std::vector<TEventCharacter> &aEvents);
TCorrection ImpulsiveFromAnalysis(const std::vector<TEventCharacter> &aEvents);

// --------------------------------------------------------------- assessment

// The inputs of an assessment. The user's background choices are per part of
// the day (NaN: none chosen).
struct TAssessInput
{
    std::vector<TSurveySpan> aSpecific, aResidual, aBackground;
    TCorrectionInput tonal, impulsive, intermittency, other;
    double flMinCoverage = 50.0;
    std::optional<double> flBackgroundDay, flBackgroundNight;
    QString sBackgroundReason;
    bool operator==(const TAssessInput &) const = default;
};

// What is wrong with the inputs, for a user to mend: empty when they can be
// assessed. Periods that are empty or reversed, specific and residual periods
// that overlap, corrections out of their range (tonal 0-6, impulsive 0-9,
// intermittency and other 0 or 3), a minimum coverage outside 0-100.
QString CheckAssessInput(const TAssessInput &in);

// One reference time interval of the specific periods.
struct TReferenceRow
{
    TSurveySpan span;
    TDayPart part = TDayPart::Day;
    double flCoverage = 0.0;
    double flAmbient; // LAeq,Tr of the counted seconds; NaN when none
    double flResidual; // the residual level of its part; NaN without
    double flSpecific; // NaN when it has none: sReason says why
    QString sReason;
    TReferenceRow();
    int Minutes() const { return int((span.tTo - span.tFrom) / 60); }
};

// The residual sound level of a part of the day: the LAeq of the counted
// seconds of the residual periods in that part; NaN when none counts.
double ResidualLevelOf(
    const TSurveyData &data, const std::vector<TSurveySpan> &aResidual, TDayPart part);

// The specific sound level from the ambient and residual levels (BS 4142
// clause 7): Ls = 10 lg(10^(La/10) - 10^(Lr/10)); NaN when La - Lr is below
// 3 dB (compared as the levels print, to one decimal), with the reason in
// *psWhy.
double SpecificLevel(double flAmbient, double flResidual, QString *psWhy = nullptr);

// The verdict in the standard's terms (BS 4142 clause 11), never more certain
// than it is: "likely a significant adverse impact, depending on the context"
// from +10 dB, "likely an adverse impact, depending on the context" from
// +5 dB, "an indication of a low impact, depending on the context" at 0 dB or
// below, and between them the less likely an adverse impact the lower the
// excess.
QString VerdictText(double flExcess);

struct TAssessment
{
    std::vector<TReferenceRow> aRows;
    int nChosen = -1; // the row with the highest specific level; -1: none has one
    double flSpecific; // that row's specific level; NaN without
    TCorrection tonal, impulsive, intermittency, other;
    double flRating; // LAr,Tr; NaN without a specific level
    TBackgroundPair background;
    TDayPart part = TDayPart::Day; // the part of the day the rating is compared in
    double flExcess; // rating - background of that part; NaN without either
    QString sVerdict;
    QStringList slNotes; // what the figures rest on, in words
    TAssessment();
    double CorrectionSum() const;
    const TBackground &Background() const { return background.Of(part); }
};

// The assessment of the inputs over the survey. aEvents: the character of
// each event starting in a specific period whose recording was analysed (only
// read for corrections set to Auto). The inputs must pass CheckAssessInput.
TAssessment Assess(const TSurveyData &data, const TAssessInput &in,
    const std::vector<TEventCharacter> &aEvents = {});

// The assessment in words, one line a figure, each naming the method: the
// specific level and its Tr, each correction with its source, the rating
// level, the background level with its source, the excess and the verdict.
// The window, the HTML page and the printed page show these lines.
QStringList AssessmentLines(const TAssessment &a);
// The headings of the Tr table and one row of it as text (levels by
// LevelText with a decimal point): start, minutes, ambient, residual,
// specific, and the reason where there is no specific level.
QStringList ReferenceColumnHeadings();
QStringList ReferenceRowTexts(const TReferenceRow &r);

// The events of the survey (with a recording) whose start lies in a span:
// (date, index into the day's aEvents).
std::vector<std::pair<QDate, int>> EventsIn(
    const TSurveyData &data, const std::vector<TSurveySpan> &aSpans);

// Analyses the recording of event i of date d of the survey; nothing, with
// the reason in *psWhy, when it has none or it cannot be analysed.
std::optional<TEventCharacter> AnalyseSurveyEvent(
    const TSurveyData &data, const QDate &d, int i, QString *psWhy = nullptr);

// Analyses the recordings of the events that start in the specific periods:
// each event's character, or the reason it could not be analysed in
// *pslProblems. Reads the recordings from the survey's day folders.
std::vector<TEventCharacter> AnalyseSpecificEvents(const TSurveyData &data,
    const std::vector<TSurveySpan> &aSpecific, QStringList *pslProblems = nullptr);

} // namespace dlv
