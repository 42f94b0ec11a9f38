// dalvane-cli print: the printed report of one day as a PDF file, drawn
// without any window by charts of its own.
#include "dlvcfg.h"
#include "dlvcli.h"
#include "dlvfiles.h"
#include "dlvfilesys630.h"
#include "dlvprinting.h"
#include "dlvprofile.h"
#include "dlvreportcharts.h"

#include <QDir>
#include <memory>

namespace dlv::cli {

namespace {

int Usage(QTextStream &err, const QString &sWhy)
{
    err << "print: " << sWhy << '\n'
        << "usage: dalvane-cli print DATA_DIR SERIAL YYYYMMDD --pdf FILE [--rate SECONDS]\n"
        << "  SECONDS: the day chart's rate, 1 (default), 300, 900 or 3600\n";
    return kExitUsage;
}

} // namespace

int CmdPrint(const QStringList &slArgs, QTextStream &out, QTextStream &err)
{
    QStringList slPos;
    QString sPdf;
    int nRate = 1;
    for (int i = 0; i < slArgs.size(); ++i) {
        const QString &s = slArgs[i];
        if (s == QLatin1String("--rate")) {
            if (i + 1 >= slArgs.size())
                return Usage(err, QStringLiteral("--rate needs a value"));
            bool bOk = false;
            nRate = slArgs[++i].toInt(&bOk);
            if (!bOk || !IsPrfRate(nRate))
                return Usage(err, QStringLiteral("bad rate '%1'").arg(slArgs[i]));
        } else if (s == QLatin1String("--pdf")) {
            if (i + 1 >= slArgs.size() || slArgs[i + 1].isEmpty())
                return Usage(err, QStringLiteral("--pdf needs a file name"));
            sPdf = slArgs[++i];
        } else if (s.startsWith(QLatin1String("--"))) {
            return Usage(err, QStringLiteral("unknown option '%1'").arg(s));
        } else {
            slPos << s;
        }
    }
    if (slPos.size() != 3)
        return Usage(err, QStringLiteral("expected DATA_DIR SERIAL YYYYMMDD"));
    if (sPdf.isEmpty())
        return Usage(err, QStringLiteral("--pdf FILE is required"));
    const QString sDataDir = WithTrailingSep(slPos[0]);
    const QString &sSerial = slPos[1];
    const QString &sDate = slPos[2];
    if (!TDLVFileSys::IsSerNumDir(sSerial))
        return Usage(err, QStringLiteral("'%1' is not a meter folder name").arg(sSerial));
    if (!TDLVFileSys::IsDateDir(sDate))
        return Usage(err, QStringLiteral("'%1' is not a day folder name").arg(sDate));

    auto pDay = std::make_unique<TFileSys630>([sDataDir] { return sDataDir; });
    if (!pDay->LoadBin(sSerial, sDate)) {
        err << "print: no readable run header in " << QDir::toNativeSeparators(pDay->DayFolder())
            << '\n';
        return kExitFalse;
    }
    pDay->LoadProfiles();
    pDay->LoadEvents(); // errors reach Run, which reports them
    const TReportDay day = ReportDayOf(*pDay);
    TDayReportCharts charts(*pDay, nRate);
    QString sError;
    if (!WriteReportPdf(sPdf, day, charts, PrintJobTitle(pDay->Meter(), day.sDayLabel), sError)) {
        err << "print: " << sError << '\n';
        return kExitError;
    }
    out << QDir::toNativeSeparators(sPdf) << '\n';
    return kExitOk;
}

} // namespace dlv::cli
