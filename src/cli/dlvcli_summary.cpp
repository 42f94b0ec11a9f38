// dalvane-cli summary: the noise statistics of a meter's days over a range of
// dates, one line a day and one over all of them, as the Summary window shows
// and saves them.
#include "dlvcli.h"
#include "dlvdayload.h"
#include "dlvfiles.h"
#include "dlvfilesys630.h"
#include "dlvfolderlock.h"
#include "dlvstats.h"
#include "dlvutils.h"

#include <QDate>
#include <memory>

namespace dlv::cli {

int CmdSummary(const TArgs &args, QTextStream &out, QTextStream &err)
{
    TSummaryOptions opt;
    opt.periods = PeriodsOf(args);
    opt.exclusion = ExclusionOf(args);
    if (args.Has(QStringLiteral("--night")))
        opt.night = *ParseNightMode(args.Value(QStringLiteral("--night")));
    const QDate dFrom = DateOf(args, QStringLiteral("--from"));
    const QDate dTo = DateOf(args, QStringLiteral("--to"));
    const QString sDataDir = DataDirOf(args);
    const QString &sSerial = args.slArgs[1];

    // Never a day half-copied by a download under way.
    const std::unique_ptr<TFolderLock> pHold = HoldDataForReading(
        QStringLiteral("summary"), sDataDir, args.Has(QStringLiteral("--no-wait")), err);
    if (!pHold)
        return kExitError;
    TDLVFileSys tree([sDataDir] { return sDataDir; });
    const QStringList slDates = DaysInRange(tree.GetMonths(sSerial), dFrom, dTo);
    // Two days' worth of doubles: off the stack.
    auto pDay = std::make_unique<TFileSys630>([sDataDir] { return sDataDir; });
    const TSummary summary = SummariseDays(*pDay, sSerial, slDates, opt);
    for (const QString &sWhy : summary.slLeftOut)
        err << "summary: left out " << sWhy << '\n';
    out << SummaryCsv(summary);
    return summary.slLeftOut.isEmpty() ? kExitOk : kExitFalse;
}

} // namespace dlv::cli
