#include "dlvdayload.h"

#include "dlverror.h"
#include "dlvfiles.h"
#include "dlvfilesys630.h"
#include "dlvprogress.h"
#include "dlvutils.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

namespace dlv {

namespace {

// Why the run headers of a day folder could not be read, for the user.
QString NoHeadersReason(const QString &sDir)
{
    const QString sShown = QDir::toNativeSeparators(sDir);
    if (!QFileInfo(sDir).isDir())
        return QStringLiteral("The folder %1 does not exist.").arg(sShown);
    QStringList slShort;
    bool bAny = false;
    QDirIterator it(sDir, QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        it.next();
        if (!it.fileName().endsWith(QLatin1String(".BIN"), Qt::CaseInsensitive))
            continue;
        bAny = true;
        if (it.fileInfo().size() < qint64(sizeof(TBinFile)))
            slShort << it.fileName();
    }
    if (!bAny)
        return QStringLiteral("The folder %1 holds no run header (.BIN file).").arg(sShown);
    if (!slShort.isEmpty()) {
        slShort.sort(Qt::CaseInsensitive);
        return (slShort.size() == 1
                ? QStringLiteral("The run header %1 in %2 is shorter than %3 bytes.")
                : QStringLiteral("The run headers %1 in %2 are shorter than %3 bytes."))
            .arg(slShort.join(QLatin1String(", ")), sShown)
            .arg(sizeof(TBinFile));
    }
    return QStringLiteral("The run headers in %1 cannot be read.").arg(sShown);
}

} // namespace

QStringList DaysInRange(const QStringList &slDays, const QDate &dFrom, const QDate &dTo)
{
    std::vector<std::pair<QDate, QString>> aDated;
    if (dFrom.isValid() && dTo.isValid() && dFrom <= dTo) {
        for (const QString &s : slDays) {
            if (!IsDayFolderName(s))
                continue; // the export folder's YYYY-MM-DD is no data folder name
            const QDate d = DateOf(DirNameToDate(s));
            if (d.isValid() && d >= dFrom && d <= dTo)
                aDated.emplace_back(d, s);
        }
    }
    std::stable_sort(aDated.begin(), aDated.end(),
        [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList sl;
    sl.reserve(qsizetype(aDated.size()));
    for (const auto &[d, s] : aDated)
        sl.append(s);
    return sl;
}

TDayLoadResult LoadDayMeasurement(TFileSys630 &fs, const QString &sMeter, const QString &sDate)
{
    TDayLoadResult result;
    // Only names the data folder tree itself lists: anything else could lead
    // out of the data folder.
    if (!TDLVFileSys::IsSerNumDir(sMeter) || !TDLVFileSys::IsDateDir(sDate)) {
        result.sError = QStringLiteral("not a day folder of a meter");
        result.sReason = QStringLiteral("\"%1\" is not a day folder of a meter.")
                             .arg(sMeter + QLatin1Char('/') + sDate);
        return result;
    }

    // A day whose run headers cannot be read keeps the measurement on the day
    // it held. LoadBin has by then already taken the new day's names while
    // the levels and events are still the old day's: a note or flag edited
    // afterwards would be saved into the other day's annotation file. Reading
    // the old day's headers again puts the names back (levels and events were
    // not touched).
    const bool bHadDay = fs.Loaded();
    const QString sPrevMeter = fs.Meter();
    const QString sPrevDate = fs.Date();
    auto keepPreviousDay = [&] {
        if (!bHadDay || (sPrevMeter == sMeter && sPrevDate == sDate))
            return;
        try {
            fs.LoadBin(sPrevMeter, sPrevDate);
        } catch (const std::exception &) {
            // The names are back whatever the headers say now.
        }
    };

    try {
        bool bHeaders = false;
        try {
            bHeaders = fs.LoadBin(sMeter, sDate);
        } catch (...) {
            keepPreviousDay();
            throw;
        }
        if (!bHeaders) {
            result.sReason = NoHeadersReason(fs.DayFolder());
            keepPreviousDay();
            result.sError = QStringLiteral("no readable run header");
            return result;
        }
        result.bReplaced = true;
        result.bHasProfile = fs.LoadProfiles();
        fs.LoadEvents();
        result.status = TDayLoadStatus::dlOk;
    } catch (const std::exception &e) {
        result.status = TDayLoadStatus::dlError;
        result.sError = ErrorText(e);
    }
    return result;
}

int ForEachDay(TFileSys630 &fs, const QString &sMeter, const QStringList &slDates,
    IProgress *pProgress, const TDayFn &fnDay)
{
    int nDone = 0;
    for (const QString &sDate : slDates) {
        if (pProgress) {
            if (pProgress->Cancelled())
                break;
            pProgress->Step(nDone, int(slDates.size()), sDate);
        }
        const TDayLoadResult result = LoadDayMeasurement(fs, sMeter, sDate);
        if (fnDay)
            fnDay(sDate, fs, result);
        ++nDone;
    }
    return nDone;
}

} // namespace dlv
