// dalvane-cli periods: the period table of a meter over a range of dates, one
// line per clock-aligned interval of 1, 5, 15 or 60 minutes, as the Periods
// view shows it.
#include "dlvcli.h"
#include "dlvcliargs.h"
#include "dlvfiles.h"
#include "dlvsurvey.h"
#include "dlvutils.h"

namespace dlv::cli {

int CmdPeriods(const TArgs &args, QTextStream &out, QTextStream &err)
{
    const QDate dFrom = DateOf(args, QStringLiteral("--from"));
    const QDate dTo = DateOf(args, QStringLiteral("--to"));
    if (dFrom > dTo)
        return UsageError(*args.pCommand, err,
            QStringLiteral("--from %1 is after --to %2")
                .arg(args.Value(QStringLiteral("--from")), args.Value(QStringLiteral("--to"))));
    const int nMinutes = args.Has(QStringLiteral("--interval"))
        ? args.Value(QStringLiteral("--interval")).toInt()
        : 15;
    TSurveyOptions opt;
    opt.exclusion = ExclusionOf(args);
    const TPeriodTable table
        = MakePeriodTable(DataDirOf(args), args.slArgs[1], dFrom, dTo, nMinutes, opt);
    for (const QString &s : table.slLeftOut)
        err << "periods: left out " << s << '\n';
    out << PeriodCsv(table);
    return table.slLeftOut.isEmpty() ? kExitOk : kExitFalse;
}

} // namespace dlv::cli
