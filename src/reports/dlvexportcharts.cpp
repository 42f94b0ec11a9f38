#include "dlvexportcharts.h"

#include "dlvchartevt.h"
#include "dlvchartprf.h"
#include "dlverror.h"
#include "dlvexport_run.h"
#include "dlvplot.h"

#include <QBuffer>
#include <QDir>
#include <QImageWriter>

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
    SaveChartImage(DayImage(day, nRate), sPath);
}

void TExportCharts::SaveEventChart(const TFileSys630 &day, int iEvt, const QString &sPath)
{
    SaveChartImage(EventImage(day, iEvt), sPath);
}

namespace {

void SaveImage(const QImage &img, const QString &sPath, const char *pFormat)
{
    // Encoded in memory and written as the export's other files are.
    QByteArray ab;
    QBuffer buf(&ab);
    buf.open(QIODevice::WriteOnly);
    QImageWriter writer(&buf, pFormat);
    if (!writer.write(img))
        throw EDlvError(QStringLiteral("Cannot write %1: %2")
                            .arg(QDir::toNativeSeparators(sPath), writer.errorString()));
    WriteExportFile(sPath, ab);
}

} // namespace

void SaveBmp(const QImage &img, const QString &sPath)
{
    SaveImage(img, sPath, "bmp");
}

void SavePng(const QImage &img, const QString &sPath)
{
    // The charts are drawn opaque: without the alpha channel the file is
    // smaller and shows the same pixels.
    SaveImage(
        img.hasAlphaChannel() ? img.convertToFormat(QImage::Format_RGB32) : img, sPath, "png");
}

void SaveChartImage(const QImage &img, const QString &sPath)
{
    if (sPath.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        SavePng(img, sPath);
    else
        SaveBmp(img, sPath);
}

} // namespace dlv
