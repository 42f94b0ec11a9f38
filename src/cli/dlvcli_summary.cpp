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

namespace {

int Usage(QTextStream &err, const QString &sWhy)
{
    err << "summary: " << sWhy << '\n'
        << "usage: dalvane-cli summary DATA_DIR SERIAL --from YYYY-MM-DD --to YYYY-MM-DD\n"
        << "                           [--periods D,E,N] [--exclude none|LIST]\n"
        << "                           [--night same|following] [--no-wait]\n";
    return kExitUsage;
}

} // namespace

int CmdSummary(const QStringList &slArgs, QTextStream &out, QTextStream &err)
{
    QStringList slPos;
    QString sFrom, sTo;
    TSummaryOptions opt;
    bool bNoWait = false;
    for (int i = 0; i < slArgs.size(); ++i) {
        const QString &s = slArgs[i];
        if (!s.startsWith(QLatin1String("--"))) {
            slPos << s;
            continue;
        }
        if (s == QLatin1String("--no-wait")) {
            bNoWait = true;
            continue;
        }
        if (s != QLatin1String("--from") && s != QLatin1String("--to")
            && s != QLatin1String("--periods") && s != QLatin1String("--exclude")
            && s != QLatin1String("--night"))
            return Usage(err, QStringLiteral("unknown option '%1'").arg(s));
        if (i + 1 >= slArgs.size())
            return Usage(err, QStringLiteral("%1 needs a value").arg(s));
        const QString &sValue = slArgs[++i];
        if (s == QLatin1String("--from")) {
            sFrom = sValue;
        } else if (s == QLatin1String("--to")) {
            sTo = sValue;
        } else if (s == QLatin1String("--periods")) {
            const auto periods = ParsePeriods(sValue);
            if (!periods)
                return Usage(err,
                    QStringLiteral("bad --periods '%1': three increasing whole hours strictly "
                                   "between 0 and 24, such as 7,19,23")
                        .arg(sValue));
            opt.periods = *periods;
        } else if (s == QLatin1String("--night")) {
            const auto night = ParseNightMode(sValue);
            if (!night)
                return Usage(
                    err, QStringLiteral("bad --night '%1': same or following").arg(sValue));
            opt.night = *night;
        } else {
            const auto ex = ParseExclusionList(sValue);
            if (!ex)
                return Usage(err,
                    QStringLiteral("bad --exclude '%1': none, or any of events, reported, "
                                   "marked, weather separated by commas")
                        .arg(sValue));
            opt.exclusion = *ex;
        }
    }
    if (slPos.size() != 2)
        return Usage(err, QStringLiteral("expected DATA_DIR SERIAL"));
    if (sFrom.isEmpty() || sTo.isEmpty())
        return Usage(err, QStringLiteral("--from and --to are both needed"));
    const QDate dFrom = ReadIsoDate(sFrom), dTo = ReadIsoDate(sTo);
    if (!dFrom.isValid())
        return Usage(err, QStringLiteral("'%1' is not a date YYYY-MM-DD").arg(sFrom));
    if (!dTo.isValid())
        return Usage(err, QStringLiteral("'%1' is not a date YYYY-MM-DD").arg(sTo));
    const QString sDataDir = WithTrailingSep(slPos[0]);
    const QString &sSerial = slPos[1];
    // Only a name the data folder tree itself would list: anything else could
    // reach outside the data folder.
    if (!TDLVFileSys::IsSerNumDir(sSerial))
        return Usage(err, QStringLiteral("'%1' is not a meter folder name").arg(sSerial));

    // Never a day half-copied by a download under way.
    const std::unique_ptr<TFolderLock> pHold
        = HoldDataForReading(QStringLiteral("summary"), sDataDir, bNoWait, err);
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
