// dalvane-cli levels: the time-history chart's period levels of one day.
#include "dlvcfg.h"
#include "dlvcli.h"
#include "dlvdayload.h"
#include "dlverror.h"
#include "dlvfiles.h"
#include "dlvfilesys630.h"
#include "dlvprofile.h"
#include "dlvutils.h"

#include <QIODevice>
#include <algorithm>
#include <array>
#include <memory>
#include <span>

namespace dlv::cli {

namespace {

// Writes the decimal digits of n >= 0 at p; returns the end.
char *PutNumber(char *p, int n)
{
    char ac[12];
    int i = int(sizeof ac);
    do {
        ac[--i] = char('0' + n % 10);
        n /= 10;
    } while (n > 0);
    while (i < int(sizeof ac))
        *p++ = ac[i++];
    return p;
}

// Writes "hh:mm:ss" of a second of the day (PointLabel's text with ":") at
// p; returns the end.
char *PutTime(char *p, int nSec)
{
    const int an[3] = { nSec / 3600, nSec / 60 % 60, nSec % 60 };
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            *p++ = ':';
        *p++ = char('0' + an[i] / 10);
        *p++ = char('0' + an[i] % 10);
    }
    return p;
}

} // namespace

int CmdLevels(const TArgs &args, QTextStream &out, QTextStream &err)
{
    const QString sDataDir = DataDirOf(args);
    const QString &sSerial = args.slArgs[1];
    const QString &sDate = args.slArgs[2];
    const int nRate = RateOf(args);

    auto pDay = std::make_unique<TFileSys630>([sDataDir] { return sDataDir; });
    const TDayLoadResult result = LoadDayMeasurement(*pDay, sSerial, sDate);
    if (result.status == TDayLoadStatus::dlNoHeaders) {
        err << "levels: no readable run header in " << pDay->DayFolder() << '\n';
        return kExitFalse;
    }
    if (result.status == TDayLoadStatus::dlError && !result.bReplaced)
        throw EDlvError(result.sError);
    // A day without a one-second time history has no level in any period:
    // every line is written, each with an empty level, as the chart shows it.
    // An error in the events leaves the levels as read.
    // The periods are computed a block at a time into a small buffer, so the
    // 86 401 levels of the one-second rate never need an array of their own.
    const std::span<const double> aflLeq(pDay->aflLeq);
    const int nPoints = PrfPointCount(nRate);
    std::array<double, 1024> aflBlock;
    // Up to 86 400 lines of ASCII, put into a small buffer that is written
    // whenever it fills: straight to the output's device when it has one.
    out.flush();
    QIODevice *pDevice = out.device();
    std::array<char, 64 * 1024> acBuf;
    char *p = acBuf.data();
    // A line is at most 6 + 1 + 8 + 1 + kLevelChars + 1 characters.
    char *const pFlushAt = acBuf.data() + acBuf.size() - (kLevelChars + 32);
    // The first write that fails ends the command with its reason (a later
    // write would clear it).
    QString sWriteError;
    auto flush = [&] {
        const qsizetype n = p - acBuf.data();
        if (pDevice) {
            if (sWriteError.isEmpty() && pDevice->write(acBuf.data(), n) != n)
                sWriteError = pDevice->errorString();
        } else {
            out << QLatin1StringView(acBuf.data(), n);
        }
        p = acBuf.data();
    };
    for (int k = 0; k < nPoints; ++k) {
        const int iBlock = k % int(aflBlock.size());
        if (iBlock == 0) {
            const size_t nFirst = std::min(size_t(k) * size_t(nRate), aflLeq.size());
            PeriodLevels(aflLeq.subspan(nFirst), nRate, aflBlock);
        }
        p = PutNumber(p, k);
        *p++ = ',';
        p = PutTime(p, k * nRate);
        *p++ = ',';
        const double fl = aflBlock[size_t(iBlock)];
        if (!IsNoLevel(fl))
            p += FormatLevelAscii(fl, p);
        *p++ = '\n';
        if (p >= pFlushAt)
            flush();
        if (!sWriteError.isEmpty())
            break;
    }
    flush();
    if (!sWriteError.isEmpty()) {
        err << "levels: cannot write the output: " << sWriteError << '\n';
        return kExitError;
    }
    return kExitOk;
}

} // namespace dlv::cli
