// dalvane-cli periods: the period table of a meter over a range of dates, one
// line per clock-aligned interval of 1, 5, 15 or 60 minutes, as the Periods
// view shows it.
#include "dlvcli.h"
#include "dlvfiles.h"
#include "dlvsurvey.h"
#include "dlvutils.h"

namespace dlv::cli {

namespace {

const char *const kUsage
    = "usage: dalvane-cli periods DATA_DIR SERIAL --from YYYY-MM-DD --to YYYY-MM-DD\n"
      "                           [--interval 1|5|15|60] [--exclude none|LIST]\n"
      "       LIST: any of events,reported,marked,weather, comma-separated\n";

struct TPeriodsArgs
{
    QString sDataDir, sSerial;
    QDate dFrom, dTo;
    int nMinutes = 15;
    TSurveyOptions opt;
};

// Reads the command line; the reason of a usage error, empty when good.
QString ReadPeriodsArgs(const QStringList &slArgs, TPeriodsArgs &a)
{
    QStringList slPos;
    QString sFrom, sTo;
    for (int i = 0; i < slArgs.size(); ++i) {
        const QString &s = slArgs[i];
        if (!s.startsWith(QLatin1String("--"))) {
            slPos << s;
            continue;
        }
        if (s != QLatin1String("--from") && s != QLatin1String("--to")
            && s != QLatin1String("--interval") && s != QLatin1String("--exclude"))
            return QStringLiteral("unknown option '%1'").arg(s);
        if (i + 1 >= slArgs.size() || slArgs[i + 1].isEmpty())
            return QStringLiteral("%1 needs a value").arg(s);
        const QString &sValue = slArgs[++i];
        if (s == QLatin1String("--from")) {
            sFrom = sValue;
        } else if (s == QLatin1String("--to")) {
            sTo = sValue;
        } else if (s == QLatin1String("--interval")) {
            bool bOk = false;
            a.nMinutes = sValue.toInt(&bOk);
            if (!bOk || !IsPeriodMinutes(a.nMinutes))
                return QStringLiteral("bad --interval '%1': 1, 5, 15 or 60 minutes").arg(sValue);
        } else {
            const auto ex = ParseExclusionList(sValue);
            if (!ex)
                return QStringLiteral("bad --exclude '%1': none, or any of events, reported, "
                                      "marked, weather separated by commas")
                    .arg(sValue);
            a.opt.exclusion = *ex;
        }
    }
    if (slPos.size() != 2)
        return QStringLiteral("expected DATA_DIR SERIAL");
    if (sFrom.isEmpty() || sTo.isEmpty())
        return QStringLiteral("--from and --to are both needed");
    a.dFrom = ReadIsoDate(sFrom);
    a.dTo = ReadIsoDate(sTo);
    if (!a.dFrom.isValid())
        return QStringLiteral("'%1' is not a date YYYY-MM-DD").arg(sFrom);
    if (!a.dTo.isValid())
        return QStringLiteral("'%1' is not a date YYYY-MM-DD").arg(sTo);
    if (a.dFrom > a.dTo)
        return QStringLiteral("--from %1 is after --to %2").arg(sFrom, sTo);
    a.sDataDir = WithTrailingSep(slPos[0]);
    a.sSerial = slPos[1];
    // Only a name the data folder tree itself would list: anything else could
    // reach outside the data folder.
    if (!TDLVFileSys::IsSerNumDir(a.sSerial))
        return QStringLiteral("'%1' is not a meter folder name").arg(a.sSerial);
    return QString();
}

} // namespace

int CmdPeriods(const QStringList &slArgs, QTextStream &out, QTextStream &err)
{
    TPeriodsArgs a;
    const QString sWhy = ReadPeriodsArgs(slArgs, a);
    if (!sWhy.isEmpty()) {
        err << "periods: " << sWhy << '\n' << kUsage;
        return kExitUsage;
    }
    const TPeriodTable table
        = MakePeriodTable(a.sDataDir, a.sSerial, a.dFrom, a.dTo, a.nMinutes, a.opt);
    for (const QString &s : table.slLeftOut)
        err << "periods: left out " << s << '\n';
    out << PeriodCsv(table);
    return table.slLeftOut.isEmpty() ? kExitOk : kExitFalse;
}

} // namespace dlv::cli
