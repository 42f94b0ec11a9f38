#include "dlvdayload.h"

#include "dlverror.h"
#include "dlvfiles.h"
#include "dlvfilesys630.h"

#include <exception>

namespace dlv {

namespace {

QString ErrorText(const std::exception &e)
{
    const auto *pDlv = dynamic_cast<const EDlvError *>(&e);
    return pDlv ? pDlv->Message() : QString::fromLocal8Bit(e.what());
}

} // namespace

TDayLoadResult LoadDayMeasurement(TFileSys630 &fs, const QString &sMeter, const QString &sDate)
{
    TDayLoadResult result;
    // Only names the data folder tree itself lists: anything else could lead
    // out of the data folder.
    if (!TDLVFileSys::IsSerNumDir(sMeter) || !TDLVFileSys::IsDateDir(sDate)) {
        result.sError = QStringLiteral("not a day folder of a meter");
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
    IDayProgress *pProgress, const TDayFn &fnDay)
{
    int nDone = 0;
    for (const QString &sDate : slDates) {
        if (pProgress) {
            if (pProgress->Cancelled())
                break;
            pProgress->DayProgress(nDone, int(slDates.size()), sDate);
        }
        const TDayLoadResult result = LoadDayMeasurement(fs, sMeter, sDate);
        if (fnDay)
            fnDay(sDate, fs, result);
        ++nDone;
    }
    return nDone;
}

} // namespace dlv
