#include "dlvexportcharts.h"

#include "dlvchartevt.h"
#include "dlvchartprf.h"
#include "dlverror.h"
#include "dlvplot.h"

#include <QDir>
#include <QImageWriter>
#include <QSaveFile>

namespace dlv {

QImage TExportCharts::DayImage(const TFileSys630 &day, int nRate)
{
    return TChartPrf::RenderImage(BuildDayPlot(day, nRate, -1), kDaySize, Qt::white);
}

QImage TExportCharts::EventImage(const TFileSys630 &day, int iEvt)
{
    return TChartEvt::RenderImage(BuildEventPlot(day, iEvt), kEventSize, Qt::white);
}

void TExportCharts::SaveDayChart(const TFileSys630 &day, int nRate, const QString &sPath)
{
    SaveBmp(DayImage(day, nRate), sPath);
}

void TExportCharts::SaveEventChart(const TFileSys630 &day, int iEvt, const QString &sPath)
{
    SaveBmp(EventImage(day, iEvt), sPath);
}

void SaveBmp(const QImage &img, const QString &sPath)
{
    QSaveFile f(sPath);
    QString sWhy;
    if (f.open(QIODevice::WriteOnly)) {
        QImageWriter writer(&f, "bmp");
        if (writer.write(img) && f.commit())
            return;
        sWhy
            = writer.error() != QImageWriter::UnknownError ? writer.errorString() : f.errorString();
    } else {
        sWhy = f.errorString();
    }
    f.cancelWriting();
    throw EDlvError(
        QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(sPath), sWhy));
}

} // namespace dlv
