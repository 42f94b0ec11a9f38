#include "dlvexclusion.h"

#include "dlvcsv.h"
#include "dlverror.h"
#include "dlvfilesys630.h"
#include "dlvstats.h"
#include "dlvutils.h"
#include "dlvweather.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QMutex>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace dlv {

namespace {

const QString kMarksName = QStringLiteral("exclusions.csv");
const QString kMarksHeader = QStringLiteral("from,to,reason");

// A file's contents as last read, kept while its size and time stamp stay:
// a summary of many days then reads a meter's marks and weather once. Any
// thread.
template <typename T> class TFileCache
{
public:
    using TRead = std::function<T(const QString &sPath, QStringList *pslProblems)>;
    struct TEntry
    {
        QDateTime dtModified;
        qint64 nSize = -1;
        std::shared_ptr<const T> pData;
        QStringList slProblems;
    };
    explicit TFileCache(TRead fnRead)
        : m_fnRead(std::move(fnRead))
    {
    }
    TEntry Get(const QString &sPath)
    {
        const QFileInfo fi(sPath);
        const QDateTime dt = fi.exists() ? fi.lastModified() : QDateTime();
        const qint64 nSize = fi.exists() ? fi.size() : -1;
        {
            QMutexLocker locker(&m_mutex);
            const auto it = m_map.constFind(sPath);
            if (it != m_map.cend() && it->dtModified == dt && it->nSize == nSize && it->pData)
                return *it;
        }
        TEntry e;
        e.dtModified = dt;
        e.nSize = nSize;
        e.pData = std::make_shared<const T>(m_fnRead(sPath, &e.slProblems));
        QMutexLocker locker(&m_mutex);
        if (m_map.size() > 64)
            m_map.clear();
        m_map.insert(sPath, e);
        return e;
    }
    void Forget(const QString &sPath)
    {
        QMutexLocker locker(&m_mutex);
        m_map.remove(sPath);
    }

private:
    TRead m_fnRead;
    QMutex m_mutex;
    QHash<QString, TEntry> m_map;
};

std::vector<TMarkedPeriod> ReadMarksFile(const QString &sPath, QStringList *pslProblems)
{
    std::vector<TMarkedPeriod> amark;
    if (!QFileInfo::exists(sPath))
        return amark;
    TCsvFile csv;
    if (!csv.LoadFile(sPath)) {
        if (pslProblems)
            pslProblems->append(QStringLiteral("%1: cannot be read").arg(kMarksName));
        return amark;
    }
    const int nFrom = csv.FieldIndex(QStringLiteral("from"));
    const int nTo = csv.FieldIndex(QStringLiteral("to"));
    const int nReason = csv.FieldIndex(QStringLiteral("reason"));
    if (nFrom < 0 || nTo < 0) {
        if (pslProblems)
            pslProblems->append(QStringLiteral("line 1: no from and to columns"));
        return amark;
    }
    QStringList sl;
    for (int r = 1; r < csv.RecCount(); ++r) {
        csv.SplitRecord(r, sl);
        if (sl.size() == 1 && sl[0].trimmed().isEmpty())
            continue; // an empty line
        auto bad = [&](const QString &sWhy) {
            if (pslProblems)
                pslProblems->append(QStringLiteral("line %1: %2").arg(r + 1).arg(sWhy));
        };
        TMarkedPeriod m;
        m.dtFrom = nFrom < sl.size() ? ReadWallTime(sl[nFrom]) : QDateTime();
        m.dtTo = nTo < sl.size() ? ReadWallTime(sl[nTo]) : QDateTime();
        if (nReason >= 0 && nReason < sl.size())
            m.sReason = sl[nReason];
        if (!m.dtFrom.isValid() || !m.dtTo.isValid()) {
            bad(QStringLiteral("a time is not YYYY-MM-DDTHH:MM:SS"));
            continue;
        }
        if (m.dtTo <= m.dtFrom) {
            bad(QStringLiteral("to is not after from"));
            continue;
        }
        amark.push_back(m);
    }
    return amark;
}

TFileCache<std::vector<TMarkedPeriod>> &MarksCache()
{
    static TFileCache<std::vector<TMarkedPeriod>> cache(&ReadMarksFile);
    return cache;
}

TFileCache<std::vector<TWeatherInterval>> &WeatherCache()
{
    static TFileCache<std::vector<TWeatherInterval>> cache(
        [](const QString &sPath, QStringList *pslProblems) {
            const std::vector<TWeatherRow> arow = ReadWeatherFile(sPath, pslProblems);
            return WeatherIntervals(arow);
        });
    return cache;
}

// Seconds from the start of `date` to a wall-clock time.
qint64 SecondsFromDay(const QDate &date, const QDateTime &dt)
{
    return date.daysTo(dt.date()) * qint64(kStatsSeconds) + dt.time().msecsSinceStartOfDay() / 1000;
}

// The reasons of the day's seconds, and for each second the item that gave
// it (index into asItem), laid on by kind in order of precedence.
struct TDayBuilder
{
    explicit TDayBuilder(std::vector<uint8_t> &aby)
        : abyReason(aby)
    {
    }
    std::vector<uint8_t> &abyReason;
    std::vector<int> anItem = std::vector<int>(kStatsSeconds, -1);
    QStringList slItem;

    // Seconds [nFrom, nTo) of the day, those not yet left out.
    void Lay(qint64 nFrom, qint64 nTo, TExclusionReason reason, const QString &sText)
    {
        const int nA = int(std::clamp<qint64>(nFrom, 0, kStatsSeconds));
        const int nB = int(std::clamp<qint64>(nTo, 0, kStatsSeconds));
        if (nA >= nB)
            return;
        const int nItem = int(slItem.size());
        slItem.append(sText);
        for (int s = nA; s < nB; ++s) {
            if (abyReason[size_t(s)] == 0) {
                abyReason[size_t(s)] = uint8_t(reason);
                anItem[size_t(s)] = nItem;
            }
        }
    }
};

QString WeatherText(const TWeatherInterval &w, bool bWind, bool bRain)
{
    QStringList sl;
    if (bWind)
        sl.append(QStringLiteral("wind %1 m/s").arg(w.flWindMs, 0, 'f', 1));
    if (bRain)
        sl.append(QStringLiteral("rain %1 mm").arg(w.flRainMm, 0, 'f', 1));
    return sl.join(QStringLiteral(", "));
}

bool UpdateMarks(const QString &sBaseDir, const QString &sSerial,
    const std::function<bool(std::vector<TMarkedPeriod> &, QString *)> &fnChange, QString *psError)
{
    if (IsPathLike(sSerial) || sSerial.isEmpty()) {
        if (psError)
            *psError = QStringLiteral("'%1' is not a meter's folder name.").arg(sSerial);
        return false;
    }
    const QString sPath = MarkedPeriodsPath(sBaseDir, sSerial);
    if (!QFileInfo(QFileInfo(sPath).path()).isDir()) {
        if (psError)
            *psError = QStringLiteral("There is no folder %1.")
                           .arg(QDir::toNativeSeparators(QFileInfo(sPath).path()));
        return false;
    }
    QLockFile lock(sPath + QStringLiteral(".lock"));
    if (!LockSharedFile(lock, psError))
        return false;
    // What the file holds now: marks saved meanwhile by another window or
    // program stay. Its lines that cannot be read are kept as they are.
    TCsvFile old;
    const bool bOld = QFileInfo::exists(sPath);
    if (bOld && !old.LoadFile(sPath)) {
        if (psError)
            *psError = QStringLiteral("%1 cannot be read.").arg(QDir::toNativeSeparators(sPath));
        return false;
    }
    QStringList slKept; // lines that are no mark, kept untouched
    std::vector<TMarkedPeriod> amark;
    if (bOld) {
        const int nFrom = old.FieldIndex(QStringLiteral("from"));
        const int nTo = old.FieldIndex(QStringLiteral("to"));
        const int nReason = old.FieldIndex(QStringLiteral("reason"));
        QStringList sl;
        for (int r = 1; r < old.RecCount(); ++r) {
            old.SplitRecord(r, sl);
            if (sl.size() == 1 && sl[0].trimmed().isEmpty())
                continue;
            TMarkedPeriod m;
            if (nFrom >= 0 && nFrom < sl.size())
                m.dtFrom = ReadWallTime(sl[nFrom]);
            if (nTo >= 0 && nTo < sl.size())
                m.dtTo = ReadWallTime(sl[nTo]);
            if (nReason >= 0 && nReason < sl.size())
                m.sReason = sl[nReason];
            if (m.dtFrom.isValid() && m.dtTo.isValid() && m.dtFrom < m.dtTo)
                amark.push_back(m);
            else
                slKept.append(TCsvFile::JoinLine(sl));
        }
    }
    if (!fnChange(amark, psError))
        return false;
    TCsvFile csv;
    csv.NewFile(sPath, kMarksHeader);
    for (const TMarkedPeriod &m : amark)
        csv.AppendRec(QStringList { WallTimeText(m.dtFrom), WallTimeText(m.dtTo), m.sReason });
    for (const QString &s : slKept)
        csv.AppendRec(TCsvFile::SplitLine(s));
    const bool bOk = csv.SaveFile();
    if (!bOk && psError)
        *psError = csv.ErrorString();
    MarksCache().Forget(sPath);
    return bOk;
}

bool CheckMark(const TMarkedPeriod &m, QString *psError)
{
    if (m.dtFrom.isValid() && m.dtTo.isValid() && m.dtFrom < m.dtTo)
        return true;
    if (psError)
        *psError = QStringLiteral("A marked period must end after it starts.");
    return false;
}

} // namespace

std::vector<TEventSeconds> EventSecondsOf(const TFileSys630 &fs)
{
    std::vector<TEventSeconds> aevt;
    aevt.reserve(size_t(fs.EventCount()));
    for (int i = 0; i < fs.EventCount(); ++i) {
        const TEvent &e = fs.aevt[size_t(i)];
        int nStart = 0;
        try {
            nStart = e.StartSec();
        } catch (const EDlvError &) {
            continue;
        }
        const qint64 nLast = qint64(nStart) + e.nDuration;
        aevt.push_back({ nStart, int(std::clamp<qint64>(nLast, -1, kStatsSeconds)),
            e.evttype == TEventType::etEvent, e.bReport });
    }
    return aevt;
}

QString ExclusionReasonName(TExclusionReason reason)
{
    switch (reason) {
    case TExclusionReason::Marked:
        return QStringLiteral("marked");
    case TExclusionReason::Event:
        return QStringLiteral("event");
    case TExclusionReason::ReportedEvent:
        return QStringLiteral("reported event");
    case TExclusionReason::Wind:
        return QStringLiteral("wind");
    case TExclusionReason::Rain:
        return QStringLiteral("rain");
    case TExclusionReason::Counted:
        break;
    }
    return QStringLiteral("counted");
}

QString ExclusionListText(const TExclusionChoice &choice)
{
    QStringList sl;
    if (choice.bEvents)
        sl.append(QStringLiteral("events"));
    else if (choice.bReported)
        sl.append(QStringLiteral("reported"));
    if (choice.bMarked)
        sl.append(QStringLiteral("marked"));
    if (choice.bWeather)
        sl.append(QStringLiteral("weather"));
    return sl.isEmpty() ? QStringLiteral("none") : sl.join(QLatin1Char(','));
}

std::optional<TExclusionChoice> ParseExclusionList(QStringView sv, const TExclusionChoice &base)
{
    TExclusionChoice choice = base;
    choice.bEvents = choice.bReported = choice.bMarked = choice.bWeather = false;
    const QStringView svAll = sv.trimmed();
    if (svAll == QLatin1String("none"))
        return choice;
    if (svAll.isEmpty())
        return std::nullopt;
    for (const QStringView svPart : svAll.split(QLatin1Char(','))) {
        const QStringView s = svPart.trimmed();
        if (s == QLatin1String("events"))
            choice.bEvents = true;
        else if (s == QLatin1String("reported"))
            choice.bReported = true;
        else if (s == QLatin1String("marked"))
            choice.bMarked = true;
        else if (s == QLatin1String("weather"))
            choice.bWeather = true;
        else
            return std::nullopt;
    }
    if (choice.bEvents)
        choice.bReported = false;
    return choice;
}

QString ExclusionChoiceText(const TExclusionChoice &choice)
{
    if (choice.IsNone())
        return QStringLiteral("all seconds");
    QStringList sl;
    if (choice.bEvents)
        sl.append(QStringLiteral("events"));
    else if (choice.bReported)
        sl.append(QStringLiteral("reported events"));
    if (choice.bMarked)
        sl.append(QStringLiteral("marked periods"));
    if (choice.bWeather)
        sl.append(QStringLiteral("weather (wind above %1 m/s, rain above %2 mm)")
                      .arg(choice.flWindAbove, 0, 'f', 1)
                      .arg(choice.flRainAbove, 0, 'f', 1));
    QString s = QStringLiteral("without ") + sl.first();
    for (qsizetype i = 1; i < sl.size(); ++i)
        s += (i + 1 == sl.size() ? QStringLiteral(" and ") : QStringLiteral(", ")) + sl[i];
    return s;
}

qint64 TDayExclusions::ExcludedSeconds() const
{
    qint64 n = 0;
    for (int i = 1; i < kExclusionReasons; ++i)
        n += anSeconds[size_t(i)];
    return n;
}

TDayExclusions DayExclusions(const TFileSys630 &fs, const QString &sBaseDir, const QString &sSerial,
    const QDate &date, const TExclusionChoice &choice)
{
    if (choice.IsNone() || !date.isValid())
        return DayExclusionsOf({}, {}, {}, date, choice);
    const bool bMeter = !sSerial.isEmpty() && !IsPathLike(sSerial);
    QStringList slProblems;
    TFileCache<std::vector<TMarkedPeriod>>::TEntry marks;
    if (choice.bMarked && bMeter) {
        marks = MarksCache().Get(MarkedPeriodsPath(sBaseDir, sSerial));
        for (const QString &s : marks.slProblems)
            slProblems.append(kMarksName + QLatin1Char(' ') + s);
    }
    // The events of the day fs holds, when it is this day of this meter.
    std::vector<TEventSeconds> aevt;
    if ((choice.bEvents || choice.bReported) && fs.Loaded() && fs.Meter() == sSerial
        && fs.Date() == date.toString(QStringLiteral("yyyyMMdd")))
        aevt = EventSecondsOf(fs);
    TFileCache<std::vector<TWeatherInterval>>::TEntry weather;
    if (choice.bWeather && bMeter) {
        weather = WeatherCache().Get(WeatherPath(sBaseDir, sSerial));
        for (const QString &s : weather.slProblems)
            slProblems.append(QStringLiteral("weather.csv ") + s);
    }
    TDayExclusions out = DayExclusionsOf(aevt,
        marks.pData ? std::span<const TMarkedPeriod>(*marks.pData)
                    : std::span<const TMarkedPeriod>(),
        weather.pData ? std::span<const TWeatherInterval>(*weather.pData)
                      : std::span<const TWeatherInterval>(),
        date, choice);
    out.slProblems = slProblems;
    return out;
}

TDayExclusions DayExclusionsOf(std::span<const TEventSeconds> aevt,
    std::span<const TMarkedPeriod> amark, std::span<const TWeatherInterval> aweather,
    const QDate &date, const TExclusionChoice &choice)
{
    TDayExclusions out;
    out.abyReason.assign(kStatsSeconds, 0);
    out.anSeconds[0] = kStatsSeconds;
    if (choice.IsNone() || !date.isValid())
        return out;
    TDayBuilder b(out.abyReason);

    if (choice.bMarked) {
        for (const TMarkedPeriod &m : amark) {
            b.Lay(SecondsFromDay(date, m.dtFrom), SecondsFromDay(date, m.dtTo),
                TExclusionReason::Marked,
                m.sReason.trimmed().isEmpty() ? QStringLiteral("marked") : m.sReason.trimmed());
        }
    }
    if (choice.bEvents || choice.bReported) {
        for (const TEventSeconds &e : aevt) {
            if (!e.bEvent || (!choice.bEvents && !e.bReport))
                continue;
            const TExclusionReason reason
                = choice.bEvents ? TExclusionReason::Event : TExclusionReason::ReportedEvent;
            b.Lay(e.nFirst, qint64(e.nLast) + 1, reason, ExclusionReasonName(reason));
        }
    }
    if (choice.bWeather) {
        const QDateTime dtDay(date, QTime(0, 0), QTimeZone::utc());
        const QDateTime dtNext = dtDay.addDays(1);
        for (const TWeatherInterval &w : aweather) {
            if (w.dtTo <= dtDay || w.dtFrom >= dtNext)
                continue;
            const bool bWind = !std::isnan(w.flWindMs) && w.flWindMs > choice.flWindAbove;
            const bool bRain = !std::isnan(w.flRainMm) && w.flRainMm > choice.flRainAbove;
            if (!bWind && !bRain)
                continue;
            b.Lay(SecondsFromDay(date, w.dtFrom), SecondsFromDay(date, w.dtTo),
                bWind ? TExclusionReason::Wind : TExclusionReason::Rain,
                WeatherText(w, bWind, bRain));
        }
    }

    // Counts, and the runs of one reason and words as spans.
    for (int s = 0; s < kStatsSeconds;) {
        const uint8_t by = out.abyReason[size_t(s)];
        ++out.anSeconds[by];
        if (by == 0) {
            ++s;
            continue;
        }
        const QString &sText = b.slItem[b.anItem[size_t(s)]];
        int t = s + 1;
        while (t < kStatsSeconds && out.abyReason[size_t(t)] == by
            && (b.anItem[size_t(t)] == b.anItem[size_t(s)]
                || b.slItem[b.anItem[size_t(t)]] == sText)) {
            ++out.anSeconds[by];
            ++t;
        }
        out.aSpans.push_back({ s, t, TExclusionReason(by), sText });
        s = t;
    }
    out.anSeconds[0] = kStatsSeconds - out.ExcludedSeconds();
    return out;
}

TDayExclusions DayExclusions(const TFileSys630 &fs, const TExclusionChoice &choice)
{
    return DayExclusions(fs, fs.BaseDir(), fs.Meter(),
        QDate::fromString(fs.Date(), QStringLiteral("yyyyMMdd")), choice);
}

void AddExcludedSeconds(
    std::array<qint64, kExclusionReasons> &anTotal, const std::array<qint64, kExclusionReasons> &an)
{
    for (size_t i = 0; i < an.size(); ++i)
        anTotal[i] += an[i];
}

QString ExcludedSecondsText(const std::array<qint64, kExclusionReasons> &an)
{
    QStringList sl;
    for (int i = 1; i < kExclusionReasons; ++i) {
        if (an[size_t(i)] > 0)
            sl.append(QStringLiteral("%1 %2 s")
                          .arg(ExclusionReasonName(TExclusionReason(i)))
                          .arg(an[size_t(i)]));
    }
    return QStringLiteral("excluded: ")
        + (sl.isEmpty() ? QStringLiteral("none") : sl.join(QStringLiteral(", ")));
}

QDateTime ReadWallTime(QStringView sv)
{
    sv = sv.trimmed();
    // YYYY-MM-DDTHH:MM[:SS]
    if (sv.size() != 16 && sv.size() != 19)
        return {};
    if (sv[10] != QLatin1Char('T') && sv[10] != QLatin1Char(' '))
        return {};
    auto digits = [&sv](int nAt, int nLen, int &n) {
        n = 0;
        for (int i = nAt; i < nAt + nLen; ++i) {
            const QChar c = sv[i];
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
            n = n * 10 + (c.unicode() - '0');
        }
        return true;
    };
    int y, mo, d, h, mi, s = 0;
    if (!digits(0, 4, y) || sv[4] != QLatin1Char('-') || !digits(5, 2, mo)
        || sv[7] != QLatin1Char('-') || !digits(8, 2, d) || !digits(11, 2, h)
        || sv[13] != QLatin1Char(':') || !digits(14, 2, mi))
        return {};
    if (sv.size() == 19 && (sv[16] != QLatin1Char(':') || !digits(17, 2, s)))
        return {};
    const QDate date(y, mo, d);
    if (!date.isValid() || h > 23 || mi > 59 || s > 59)
        return {};
    return QDateTime(date, QTime(h, mi, s), QTimeZone::utc());
}

QString WallTimeText(const QDateTime &dt)
{
    return dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

QStringList MarkReasons()
{
    return { QStringLiteral("rain"), QStringLiteral("wind"), QStringLiteral("traffic"),
        QStringLiteral("works"), QStringLiteral("meter disturbed"),
        QStringLiteral("other source") };
}

QString MarkedPeriodsPath(const QString &sBaseDir, const QString &sSerial)
{
    return WithTrailingSep(sBaseDir) + sSerial + QLatin1Char('/') + kMarksName;
}

std::vector<TMarkedPeriod> ReadMarkedPeriods(
    const QString &sBaseDir, const QString &sSerial, QStringList *pslProblems)
{
    if (sSerial.isEmpty() || IsPathLike(sSerial))
        return {};
    return ReadMarksFile(MarkedPeriodsPath(sBaseDir, sSerial), pslProblems);
}

bool AddMarkedPeriod(
    const QString &sBaseDir, const QString &sSerial, const TMarkedPeriod &mark, QString *psError)
{
    if (!CheckMark(mark, psError))
        return false;
    return UpdateMarks(
        sBaseDir, sSerial,
        [&mark](std::vector<TMarkedPeriod> &amark, QString *) {
            amark.push_back(mark);
            return true;
        },
        psError);
}

bool RemoveMarkedPeriod(const QString &sBaseDir, const QString &sSerial, const QDateTime &dtFrom,
    const QDateTime &dtTo, int *pnRemoved, QString *psError)
{
    return UpdateMarks(
        sBaseDir, sSerial,
        [&](std::vector<TMarkedPeriod> &amark, QString *) {
            const auto n = std::erase_if(amark,
                [&](const TMarkedPeriod &m) { return m.dtFrom == dtFrom && m.dtTo == dtTo; });
            if (pnRemoved)
                *pnRemoved = int(n);
            return true;
        },
        psError);
}

bool ReplaceMarkedPeriod(const QString &sBaseDir, const QString &sSerial, const TMarkedPeriod &old,
    const TMarkedPeriod &now, QString *psError)
{
    if (!CheckMark(now, psError))
        return false;
    return UpdateMarks(
        sBaseDir, sSerial,
        [&](std::vector<TMarkedPeriod> &amark, QString *ps) {
            const auto it = std::find(amark.begin(), amark.end(), old);
            if (it == amark.end()) {
                if (ps)
                    *ps = QStringLiteral("The marked period is no longer there.");
                return false;
            }
            *it = now;
            return true;
        },
        psError);
}

} // namespace dlv
