#pragma once
// The assessment file (.dlvassess, JSON): the inputs of a BS 4142 assessment
// and the SHA-256 of every day file the assessment read, so that opening it
// again on changed data says which files changed. Qt Core only; plain
// functions, any thread.
//
// {"format":"dalvane-assessment","version":1,"meter":"1234567",
//  "specific":["2016-03-15T10:00/2016-03-15T11:00"],"residual":[...],"background":[...],
//  "corrections":{"tonal":"auto"|4.0|null,"impulsive":...,"intermittency":...,"other":...},
//  "minCoverage":50.0,"backgroundDay":40.0|null,"backgroundNight":null,"backgroundReason":"...",
//  "files":{"20160315/R001.BIN":"<sha-256 in hex>",...}}

#include "dlvassess.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <utility>

namespace dlv {

inline constexpr const char *kAssessFileSuffix = "dlvassess";

// The dates an assessment's periods touch: from the first FROM to the last
// second before a TO; invalid dates without a period.
std::pair<QDate, QDate> AssessDates(const TAssessInput &in);

// The files of the survey's day folders an assessment reads, as
// "YYYYMMDD/NAME" under the meter's folder, sorted: every file of each day
// folder but the recordings, and with a correction from the analysis also the
// recordings of the events that start in the specific periods.
QStringList AssessFilesRead(const TSurveyData &data, const TAssessInput &in);

// "YYYYMMDD/NAME" -> SHA-256 in lower-case hex of the files under the meter
// folder sMeterDir (with a trailing separator); a file that cannot be read is
// left out.
using TFileHashes = std::map<QString, QString>;
TFileHashes HashFiles(const QString &sMeterDir, const QStringList &slFiles);

// What changed between the hashes saved and those of now, one line a file:
// "20160315/R001.PRF changed", "... is gone", "... is new". Empty when nothing
// changed.
QStringList ChangedFiles(const TFileHashes &saved, const TFileHashes &now);

struct TAssessFile
{
    QString sMeter;
    TAssessInput in;
    TFileHashes hashes;
};

QByteArray AssessFileJson(const TAssessFile &file);
// Reads the file's text; nothing with the reason in *psWhy for text that is
// not an assessment file (not JSON, another format, a bad period or value).
std::optional<TAssessFile> ParseAssessFile(const QByteArray &ab, QString *psWhy = nullptr);

// Writes the file atomically (QSaveFile): the old one stays whole when the
// write fails. False with the reason in *psWhy.
bool SaveAssessFile(const QString &sPath, const TAssessFile &file, QString *psWhy = nullptr);
std::optional<TAssessFile> ReadAssessFile(const QString &sPath, QString *psWhy = nullptr);

} // namespace dlv
