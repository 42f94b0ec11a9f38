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

int CmdPrint(const TArgs &args, QTextStream &out, QTextStream &err)
{
    const QString sPdf = args.Value(QStringLiteral("--pdf"));
    const QString sDataDir = DataDirOf(args);
    const QString &sSerial = args.slArgs[1];
    const QString &sDate = args.slArgs[2];
    const int nRate = RateOf(args);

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
