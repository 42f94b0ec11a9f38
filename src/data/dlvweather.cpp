#include "dlvweather.h"

#include "dlvcsv.h"
#include "dlvexclusion.h"
#include "dlvutils.h"

#include <QFileInfo>
#include <algorithm>

namespace dlv {

std::vector<TWeatherRow> ReadWeatherFile(const QString &sPath, QStringList *pslProblems)
{
    std::vector<TWeatherRow> arow;
    if (!QFileInfo::exists(sPath))
        return arow;
    TCsvFile csv;
    if (!csv.LoadFile(sPath)) {
        if (pslProblems)
            pslProblems->append(QStringLiteral("cannot be read"));
        return arow;
    }
    const int nTime = csv.FieldIndex(QStringLiteral("time"));
    const int nWind = csv.FieldIndex(QStringLiteral("wind_ms"));
    const int nRain = csv.FieldIndex(QStringLiteral("rain_mm"));
    if (nTime < 0) {
        if (pslProblems)
            pslProblems->append(QStringLiteral("line 1: no time column"));
        return arow;
    }
    QStringList sl;
    auto number = [&sl](int n, double &fl) {
        fl = std::numeric_limits<double>::quiet_NaN();
        if (n < 0 || n >= sl.size() || sl[n].trimmed().isEmpty())
            return true;
        bool bOk = false;
        const double v = sl[n].trimmed().toDouble(&bOk);
        if (!bOk || !std::isfinite(v) || v < 0)
            return false;
        fl = v;
        return true;
    };
    for (int r = 1; r < csv.RecCount(); ++r) {
        csv.SplitRecord(r, sl);
        if (sl.size() == 1 && sl[0].trimmed().isEmpty())
            continue;
        TWeatherRow row;
        row.dtTime = nTime < sl.size() ? ReadWallTime(sl[nTime]) : QDateTime();
        if (!row.dtTime.isValid() || !number(nWind, row.flWindMs) || !number(nRain, row.flRainMm)) {
            if (pslProblems)
                pslProblems->append(
                    QStringLiteral("line %1: not a time and two numbers").arg(r + 1));
            continue;
        }
        arow.push_back(row);
    }
    std::stable_sort(arow.begin(), arow.end(),
        [](const TWeatherRow &a, const TWeatherRow &b) { return a.dtTime < b.dtTime; });
    return arow;
}

std::vector<TWeatherRow> ReadWeather(
    const QString &sBaseDir, const QString &sSerial, QStringList *pslProblems)
{
    if (sSerial.isEmpty() || IsPathLike(sSerial))
        return {};
    return ReadWeatherFile(WeatherPath(sBaseDir, sSerial), pslProblems);
}

QString WeatherPath(const QString &sBaseDir, const QString &sSerial)
{
    return WithTrailingSep(sBaseDir) + sSerial + QStringLiteral("/weather.csv");
}

std::vector<TWeatherInterval> WeatherIntervals(std::span<const TWeatherRow> arow)
{
    std::vector<TWeatherInterval> aw;
    if (arow.size() < 2)
        return aw;
    std::vector<qint64> anGap;
    for (size_t i = 1; i < arow.size(); ++i) {
        const qint64 n = arow[i - 1].dtTime.secsTo(arow[i].dtTime);
        if (n > 0)
            anGap.push_back(n);
    }
    if (anGap.empty())
        return aw;
    std::vector<qint64> anSorted = anGap;
    std::nth_element(anSorted.begin(), anSorted.begin() + anSorted.size() / 2, anSorted.end());
    const qint64 nSpacing = anSorted[anSorted.size() / 2];
    auto usable = [nSpacing](qint64 n) { return n > 0 && n <= 3 * nSpacing; };
    aw.reserve(arow.size());
    for (size_t i = 0; i < arow.size(); ++i) {
        const QDateTime &dt = arow[i].dtTime;
        const qint64 nBefore = i > 0 ? arow[i - 1].dtTime.secsTo(dt) : 0;
        if (i > 0 && nBefore == 0)
            continue; // the same time twice: the first one counts
        qint64 nLen = nBefore;
        if (!usable(nLen)) {
            // The first row, or the first after a gap: the next spacing.
            const qint64 nAfter = i + 1 < arow.size() ? dt.secsTo(arow[i + 1].dtTime) : 0;
            nLen = usable(nAfter) ? nAfter : nSpacing;
        }
        aw.push_back({ dt.addSecs(-nLen), dt, arow[i].flWindMs, arow[i].flRainMm });
    }
    return aw;
}

} // namespace dlv
