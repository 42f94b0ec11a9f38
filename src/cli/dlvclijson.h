#pragma once

// The JSON of dalvane-cli's day and analyse output. The documents are written
// in the order a reader of the output expects (meter, date, then the rest)
// and levels always as levels ("70.0"): QJsonDocument sorts an object's keys
// and writes 70.0 as 70, so only the text of strings is left to it.
#include <QString>

namespace dlv::cli {

// A JSON string, quoted and escaped by QJsonDocument.
QString JsonString(const QString &s);
// true / false.
QString JsonBool(bool b);
// A level at full precision, the shortest text that reads back as the same
// double, with ".0" on whole numbers (70.0, -1.0, 0.0); null when not finite.
QString JsonLevel(double fl);
// A level or any value given with one decimal (FormatLevelPoint).
QString JsonTenths(double fl);

} // namespace dlv::cli
