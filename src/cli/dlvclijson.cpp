#include "dlvclijson.h"

#include "dlvutils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <cmath>

namespace dlv::cli {

QString JsonString(const QString &s)
{
    // "[...]" around the one string.
    const QByteArray ab = QJsonDocument(QJsonArray { s }).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(ab.constData() + 1, ab.size() - 2);
}

QString JsonBool(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

QString JsonLevel(double fl)
{
    if (!std::isfinite(fl))
        return QStringLiteral("null");
    QString s = QString::number(fl, 'g', QLocale::FloatingPointShortest);
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e')))
        s += QLatin1String(".0");
    return s;
}

QString JsonTenths(double fl)
{
    return FormatLevelPoint(fl);
}

} // namespace dlv::cli
