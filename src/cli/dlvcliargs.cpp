#include "dlvcliargs.h"

#include "dlvcli.h"
#include "dlvdownload.h"
#include "dlvexclusion.h"
#include "dlvfiles.h"
#include "dlvprofile.h"
#include "dlvprovenance.h"
#include "dlvutils.h"

#include <QFileInfo>
#include <algorithm>

namespace dlv::cli {

namespace {

// The usage text's lines end before this column.
constexpr qsizetype kWidth = 79;
// The column of the usage text's descriptions.
constexpr qsizetype kAboutColumn = 43;

QString Bracketed(const TCommandDef &def, const TOptionDef &opt)
{
    QString s = QLatin1Char('[') + opt.sName;
    if (!opt.sValue.isEmpty())
        s += QLatin1Char(' ') + opt.sValue;
    for (const TOptionDef &o : def.aOptions) {
        if (o.sWithin == opt.sName)
            s += QLatin1Char(' ') + Bracketed(def, o);
    }
    return s + QLatin1Char(']');
}

// The synopsis of a command after its name: first the arguments and required
// options (one piece that is never broken), then each optional one.
QStringList SynopsisPieces(const TCommandDef &def)
{
    QStringList slHead;
    for (const TArgDef &a : def.aArgs)
        slHead << a.sName;
    QStringList slRest;
    for (const TOptionDef &o : def.aOptions) {
        if (o.bRequired)
            slHead << (o.sValue.isEmpty() ? o.sName : o.sName + QLatin1Char(' ') + o.sValue);
        else if (o.sWithin.isEmpty())
            slRest << Bracketed(def, o);
    }
    return QStringList { slHead.join(QLatin1Char(' ')) } + slRest;
}

// sPrefix and the pieces, wrapped before kWidth; continuation lines start at
// the column the first piece started at.
QStringList Wrapped(const QString &sPrefix, const QStringList &slPieces)
{
    QStringList sl;
    QString sLine = sPrefix + slPieces.value(0);
    for (qsizetype i = 1; i < slPieces.size(); ++i) {
        if (sLine.size() + 1 + slPieces[i].size() <= kWidth) {
            sLine += QLatin1Char(' ') + slPieces[i];
        } else {
            sl << sLine;
            sLine = QString(sPrefix.size(), QLatin1Char(' ')) + slPieces[i];
        }
    }
    return sl << sLine;
}

QString OptionLines(const TCommandDef &def)
{
    qsizetype nWidth = 0;
    auto head = [](const TOptionDef &o) {
        return o.sValue.isEmpty() ? o.sName : o.sName + QLatin1Char(' ') + o.sValue;
    };
    for (const TOptionDef &o : def.aOptions)
        nWidth = std::max(nWidth, head(o).size());
    QString s;
    for (const TOptionDef &o : def.aOptions) {
        if (!o.sHelp.isEmpty())
            s += QStringLiteral("  ") + head(o).leftJustified(nWidth + 2) + o.sHelp
                + QLatin1Char('\n');
    }
    return s;
}

QString CheckSerial(const QString &s)
{
    // Only a name the data folder tree itself would list: anything else could
    // reach outside the data folder.
    return TDLVFileSys::IsSerNumDir(s) ? QString()
                                       : QStringLiteral("'%1' is not a meter folder name").arg(s);
}

QString CheckDay(const QString &s)
{
    return TDLVFileSys::IsDateDir(s) ? QString()
                                     : QStringLiteral("'%1' is not a day folder name").arg(s);
}

QString CheckRate(const QString &s)
{
    bool bOk = false;
    const int n = s.toInt(&bOk);
    return bOk && IsPrfRate(n) ? QString() : QStringLiteral("bad rate '%1'").arg(s);
}

QString CheckDate(const QString &s)
{
    const QDate d = ReadIsoDate(s);
    // 29 December 1899 is the one date whose value means "no date".
    if (d.isValid() && EncodeDateTime(d.year(), d.month(), d.day()) != NoDate)
        return QString();
    return QStringLiteral("'%1' is not a date YYYY-MM-DD").arg(s);
}

QString CheckPeriods(const QString &s)
{
    return ParsePeriods(s) ? QString()
                           : QStringLiteral("bad --periods '%1': three increasing whole hours "
                                            "strictly between 0 and 24, such as 7,19,23")
                                 .arg(s);
}

QString CheckExclude(const QString &s)
{
    return ParseExclusionList(s) ? QString()
                                 : QStringLiteral("bad --exclude '%1': none, or any of events, "
                                                  "reported, marked, weather separated by commas")
                                       .arg(s);
}

} // namespace

const TCommandDef *FindCommand(const QString &sName)
{
    for (const TCommandDef &def : Commands()) {
        if (def.sName == sName)
            return &def;
    }
    return nullptr;
}

QString ReadArgs(const TCommandDef &def, const QStringList &slRaw, TArgs &args)
{
    args = TArgs();
    args.pCommand = &def;
    args.slRaw = slRaw;
    for (qsizetype i = 0; i < slRaw.size(); ++i) {
        const QString &s = slRaw[i];
        if (!s.startsWith(QLatin1String("--"))) {
            args.slArgs << s;
            continue;
        }
        const auto it = std::find_if(def.aOptions.cbegin(), def.aOptions.cend(),
            [&s](const TOptionDef &o) { return o.sName == s; });
        if (it == def.aOptions.cend())
            return QStringLiteral("unknown option '%1'").arg(s);
        if (it->sValue.isEmpty()) {
            args.mapOptions.insert(s, QString());
            continue;
        }
        if (i + 1 >= slRaw.size() || slRaw[i + 1].isEmpty())
            return QStringLiteral("%1 needs a value").arg(s);
        const QString &sValue = slRaw[++i];
        if (it->fnCheck) {
            if (const QString sWhy = it->fnCheck(sValue); !sWhy.isEmpty())
                return sWhy;
        }
        args.mapOptions.insert(s, sValue);
    }
    QStringList slNames;
    for (const TArgDef &a : def.aArgs)
        slNames << a.sName;
    const bool bEmpty = std::any_of(
        args.slArgs.cbegin(), args.slArgs.cend(), [](const QString &s) { return s.isEmpty(); });
    if (args.slArgs.size() != qsizetype(def.aArgs.size()) || bEmpty)
        return QStringLiteral("expected %1").arg(slNames.join(QLatin1Char(' ')));
    for (size_t i = 0; i < def.aArgs.size(); ++i) {
        if (def.aArgs[i].fnCheck) {
            if (const QString sWhy = def.aArgs[i].fnCheck(args.slArgs[qsizetype(i)]);
                !sWhy.isEmpty())
                return sWhy;
        }
    }
    QStringList slMissing;
    for (const TOptionDef &o : def.aOptions) {
        if (o.bRequired && !args.Has(o.sName))
            slMissing << o.sName;
    }
    if (slMissing.size() == 1)
        return QStringLiteral("%1 is required").arg(slMissing[0]);
    if (!slMissing.isEmpty()) {
        const QString sLast = slMissing.takeLast();
        return QStringLiteral("%1 and %2 are required")
            .arg(slMissing.join(QStringLiteral(", ")), sLast);
    }
    return QString();
}

QString UsageLines(const TCommandDef &def)
{
    const QStringList slSynopsis
        = Wrapped(QStringLiteral("  ") + def.sName + QLatin1Char(' '), SynopsisPieces(def));
    QString s;
    QStringList slAbout = def.slAbout;
    for (qsizetype i = 0; i < slSynopsis.size(); ++i) {
        const bool bBeside = i + 1 == slSynopsis.size() && !slAbout.isEmpty()
            && slSynopsis[i].size() + 2 <= kAboutColumn;
        if (bBeside)
            s += slSynopsis[i].leftJustified(kAboutColumn) + slAbout.takeFirst()
                + QLatin1Char('\n');
        else
            s += slSynopsis[i] + QLatin1Char('\n');
    }
    for (const QString &sAbout : slAbout)
        s += QString(kAboutColumn, QLatin1Char(' ')) + sAbout + QLatin1Char('\n');
    return s;
}

QString CommandUsage(const TCommandDef &def)
{
    return Wrapped(QStringLiteral("usage: dalvane-cli ") + def.sName + QLatin1Char(' '),
               SynopsisPieces(def))
               .join(QLatin1Char('\n'))
        + QLatin1Char('\n') + OptionLines(def);
}

QString CommandHelp(const TCommandDef &def)
{
    QString s = Wrapped(QStringLiteral("usage: dalvane-cli ") + def.sName + QLatin1Char(' '),
                    SynopsisPieces(def))
                    .join(QLatin1Char('\n'))
        + QLatin1Char('\n');
    if (!def.slAbout.isEmpty())
        s += QLatin1Char('\n')
            + Wrapped(QString(), def.slAbout.join(QLatin1Char(' ')).split(QLatin1Char(' ')))
                  .join(QLatin1Char('\n'))
            + QLatin1Char('\n');
    if (const QString sOptions = OptionLines(def); !sOptions.isEmpty())
        s += QStringLiteral("\noptions:\n") + sOptions;
    return s;
}

int UsageError(const TCommandDef &def, QTextStream &err, const QString &sWhy)
{
    err << def.sName << ": " << sWhy << '\n' << CommandUsage(def);
    return kExitUsage;
}

TArgDef ArgDataDir()
{
    return { QStringLiteral("DATA_DIR") };
}

TArgDef ArgSerial()
{
    return { QStringLiteral("SERIAL"), &CheckSerial };
}

TArgDef ArgDay()
{
    return { QStringLiteral("YYYYMMDD"), &CheckDay };
}

TOptionDef OptRate()
{
    return { QStringLiteral("--rate"), QStringLiteral("SECONDS"),
        QStringLiteral("the day chart's rate: 1 (default), 300, 900 or 3600"), &CheckRate };
}

TOptionDef OptDate(const QString &sName)
{
    return { sName, QStringLiteral("YYYY-MM-DD"),
        sName == QLatin1String("--from") ? QStringLiteral("the first day of the range")
                                         : QStringLiteral("the last day of the range"),
        &CheckDate, true };
}

TOptionDef OptPeriods(const QString &sWithin)
{
    return { QStringLiteral("--periods"), QStringLiteral("D,E,N"),
        QStringLiteral("the hours the day, evening and night begin (default 7,19,23)"),
        &CheckPeriods, false, sWithin };
}

TOptionDef OptExclude(const QString &sWithin)
{
    return { QStringLiteral("--exclude"), QStringLiteral("none|LIST"),
        QStringLiteral("the seconds left out of the statistics: none (default), or any of "
                       "events, reported, marked, weather, comma-separated"),
        &CheckExclude, false, sWithin };
}

TOptionDef OptArchiveDir()
{
    return { QStringLiteral("--archive-dir"), QStringLiteral("DIR"),
        QStringLiteral("the folder holding the archive of the original recordings") };
}

QString DataDirOf(const TArgs &args)
{
    return WithTrailingSep(args.slArgs.value(0));
}

int RateOf(const TArgs &args)
{
    return args.Has(QStringLiteral("--rate")) ? args.Value(QStringLiteral("--rate")).toInt() : 1;
}

QDate DateOf(const TArgs &args, const QString &sOption)
{
    return ReadIsoDate(args.Value(sOption));
}

TStatsPeriods PeriodsOf(const TArgs &args)
{
    return ParsePeriods(args.Value(QStringLiteral("--periods"))).value_or(TStatsPeriods());
}

TExclusionChoice ExclusionOf(const TArgs &args)
{
    return ParseExclusionList(args.Value(QStringLiteral("--exclude"))).value_or(TExclusionChoice());
}

QString ArchiveHomeOfArgs(const TArgs &args)
{
    const QString s = args.Value(QStringLiteral("--archive-dir"));
    return s.isEmpty() ? DefaultArchiveHome() : ArchiveHomeOf(QFileInfo(s).absoluteFilePath());
}

} // namespace dlv::cli
