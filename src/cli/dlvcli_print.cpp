// dalvane-cli print: the printed report of one day as a PDF file, drawn
// without any window.
#include "dlvcfg.h"
#include "dlvcli.h"
#include "dlvdayload.h"
#include "dlverror.h"
#include "dlvfiles.h"
#include "dlvfilesys630.h"
#include "dlvplot.h"
#include "dlvprinting.h"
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
    TDayArgs args;
    if (const QString sWhy = ParseDayArgs(slArgs, { QStringLiteral("--pdf") }, args);
        !sWhy.isEmpty())
        return Usage(err, sWhy);
    const QString sPdf = args.mapOptions.value(QStringLiteral("--pdf"));
    if (sPdf.isEmpty())
        return Usage(err, QStringLiteral("--pdf FILE is required"));
    const QString sDataDir = args.sDataDir;
    const QString &sSerial = args.sSerial;
    const QString &sDate = args.sDate;
    const int nRate = args.nRate;

    auto pDay = std::make_unique<TFileSys630>([sDataDir] { return sDataDir; });
    const TDayLoadResult result = LoadDayMeasurement(*pDay, sSerial, sDate);
    if (result.status == TDayLoadStatus::dlNoHeaders) {
        err << "print: no readable run header in " << QDir::toNativeSeparators(pDay->DayFolder())
            << '\n';
        return kExitFalse;
    }
    if (result.status == TDayLoadStatus::dlError)
        throw EDlvError(result.sError); // Run reports it
    const TReportDay day = ReportDayOf(*pDay);
    TDayReportCharts charts(BuildDayPlot(*pDay, nRate, -1), *pDay);
    QString sError;
    if (!WriteReportPdf(sPdf, day, charts, PrintJobTitle(pDay->Meter(), day.sDayLabel), sError)) {
        err << "print: " << sError << '\n';
        return kExitError;
    }
    out << QDir::toNativeSeparators(sPdf) << '\n';
    return kExitOk;
}

} // namespace dlv::cli
