// dalvane-cli levels: the time-history chart's period levels of one day.
#include "dlvcfg.h"
#include "dlvcli.h"
#include "dlvdayload.h"
#include "dlverror.h"
#include "dlvfiles.h"
#include "dlvfilesys630.h"
#include "dlvprofile.h"
#include "dlvutils.h"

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
    for (int k = 0; k < int(aflLevels.size()); ++k) {
        const double fl = aflLevels[size_t(k)];
        out << k << ',' << PointLabel(k, nRate) << ',' << LevelText(fl, TDecimalPoint::dpDot)
            << '\n';
    }
    return kExitOk;
}

} // namespace dlv::cli
