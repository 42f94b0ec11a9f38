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
#include <memory>

namespace dlv::cli {

namespace {

int Usage(QTextStream &err, const QString &sWhy)
{
    err << "levels: " << sWhy << '\n'
        << "usage: dalvane-cli levels DATA_DIR SERIAL YYYYMMDD [--rate SECONDS]\n"
        << "  SECONDS: 1 (default), 300, 900 or 3600\n";
    return kExitUsage;
}

// Appends the decimal digits of n >= 0.
void AppendNumber(QByteArray &ab, int n)
{
    char ac[12];
    int i = int(sizeof ac);
    do {
        ac[--i] = char('0' + n % 10);
        n /= 10;
    } while (n > 0);
    ab.append(ac + i, qsizetype(sizeof ac) - i);
}

// Appends "hh:mm:ss" of a second of the day (PointLabel's text with ":").
void AppendTime(QByteArray &ab, int nSec)
{
    const int an[3] = { nSec / 3600, nSec / 60 % 60, nSec % 60 };
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            ab.append(':');
        ab.append(char('0' + an[i] / 10));
        ab.append(char('0' + an[i] % 10));
    }
}

} // namespace

int CmdLevels(const QStringList &slArgs, QTextStream &out, QTextStream &err)
{
    TDayArgs args;
    if (const QString sWhy = ParseDayArgs(slArgs, {}, args); !sWhy.isEmpty())
        return Usage(err, sWhy);
    const QString sDataDir = args.sDataDir;
    const QString &sSerial = args.sSerial;
    const QString &sDate = args.sDate;
    const int nRate = args.nRate;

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
    const std::vector<double> aflLevels = PeriodLevels(pDay->aflLeq, nRate);
    // Up to 86 400 lines of ASCII, built in a small buffer that is written
    // whenever it fills: straight to the output's device when it has one.
    out.flush();
    QIODevice *pDevice = out.device();
    constexpr qsizetype kFlushAt = 60 * 1024;
    QByteArray ab;
    ab.reserve(kFlushAt + 64);
    auto flush = [&] {
        if (pDevice)
            pDevice->write(ab);
        else
            out << QLatin1StringView(ab);
        ab.clear(); // keeps the capacity
    };
    char acLevel[kLevelChars];
    for (int k = 0; k < int(aflLevels.size()); ++k) {
        AppendNumber(ab, k);
        ab.append(',');
        AppendTime(ab, k * nRate);
        ab.append(',');
        const double fl = aflLevels[size_t(k)];
        if (!IsNoLevel(fl))
            ab.append(acLevel, FormatLevelAscii(fl, acLevel));
        ab.append('\n');
        if (ab.size() >= kFlushAt)
            flush();
    }
    flush();
    return kExitOk;
}

} // namespace dlv::cli
