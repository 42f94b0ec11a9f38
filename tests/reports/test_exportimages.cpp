// The export's chart images drawn by the chart classes: their sizes, the white
// background, the day chart's markers with none drawn as selected, and images
// of a day without a time history.
#include "dlvexport_run.h"
#include "dlvexportcharts.h"
#include "dlvexportfixture.h"
#include "dlvexporttest.h"
#include "dlvplot.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace dlv;
using namespace dlv::test;

namespace {

int CountColour(const QImage &img, QRgb rgb)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x)
            n += (img.pixel(x, y) & 0xFFFFFF) == (rgb & 0xFFFFFF) ? 1 : 0;
    }
    return n;
}

} // namespace

TEST(ExportImages, BmpFilesOfTheRightSizeOnWhiteWithTheMarkers)
{
    TExportData data;
    QTemporaryDir out;
    TExportOptions opt;
    opt.sDir = out.path();
    opt.dtFrom = EncodeDateTime(2016, 3, 15);
    opt.dtTo = EncodeDateTime(2016, 3, 16);
    opt.nRate = 1;
    const QString sBase = data.Base();
    auto pFs = std::make_unique<TFileSys630>([sBase] { return sBase; });
    TExportCharts charts;
    TStatusRecorder progress;
    TExportRun(opt, *pFs, kMeter, data.Days(), &charts, progress).Run();

    struct Case
    {
        const char *pFile;
        QSize size;
    } cases[] = {
        { "2016-03-15/charts/th.bmp", TExportCharts::kDaySize },
        { "2016-03-15/charts/evt1.bmp", TExportCharts::kEventSize },
        { "2016-03-15/charts/evt2.bmp", TExportCharts::kEventSize },
        { "2016-03-16/charts/th.bmp", TExportCharts::kDaySize },
        { "2016-03-16/charts/evt0.bmp", TExportCharts::kEventSize },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pFile);
        const QString sPath = out.path() + '/' + c.pFile;
        EXPECT_EQ(ReadFile(sPath).left(2), "BM");
        const QImage img(sPath, "bmp");
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img.size(), c.size);
        EXPECT_EQ(img.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
        EXPECT_EQ(img.pixel(img.width() - 1, img.height() - 1) & 0xFFFFFF, 0xFFFFFFu);
    }
    const QImage th(out.path() + "/2016-03-15/charts/th.bmp", "bmp");
    EXPECT_GT(CountColour(th, TDayPlot::kMarkerRgb), 0);
    EXPECT_EQ(CountColour(th, TDayPlot::kSelectedRgb), 0);
    // The event chart draws the event's levels: it is not an empty chart.
    const QImage evt(out.path() + "/2016-03-15/charts/evt1.bmp", "bmp");
    const QImage blank = TExportCharts::EventImage(*pFs, -1);
    EXPECT_NE(evt, blank.convertToFormat(evt.format()));
}

TEST(ExportImages, PngPagesLinkTheirImagesAndShowTheBmpsPixels)
{
    TExportData data;
    QTemporaryDir outBmp, outPng;
    const QString sBase = data.Base();
    auto pFs = std::make_unique<TFileSys630>([sBase] { return sBase; });
    TExportCharts charts;
    for (const QTemporaryDir *pOut : { &outBmp, &outPng }) {
        TExportOptions opt;
        opt.sDir = pOut->path();
        opt.dtFrom = EncodeDateTime(2016, 3, 15);
        opt.dtTo = EncodeDateTime(2016, 3, 17);
        opt.bCsv = false;
        opt.images = pOut == &outPng ? TChartImages::Png : TChartImages::Bmp;
        TStatusRecorder progress;
        TExportRun(opt, *pFs, kMeter, data.Days(), &charts, progress).Run();
    }

    // Every link of every page leads to a file of the PNG export, and no
    // BMP is written.
    const QRegularExpression re(QStringLiteral("(?:src|href)=\"([^\"#:]+)\""));
    int nImages = 0;
    QDirIterator itPages(outPng.path(), { "*.html" }, QDir::Files, QDirIterator::Subdirectories);
    while (itPages.hasNext()) {
        const QString sPage = itPages.next();
        const QString sText = QString::fromUtf8(ReadFile(sPage));
        for (auto it = re.globalMatch(sText); it.hasNext();) {
            const QString sLink = it.next().captured(1);
            SCOPED_TRACE((sPage + " -> " + sLink).toStdString());
            EXPECT_TRUE(QFileInfo(QFileInfo(sPage).dir(), sLink).isFile());
            EXPECT_FALSE(sLink.endsWith(".bmp"));
            nImages += sLink.endsWith(".png") ? 1 : 0;
        }
    }
    EXPECT_EQ(nImages, 6); // three day charts and three event charts

    // The same pixels as the BMP of the same chart.
    QDirIterator itBmp(outBmp.path(), { "*.bmp" }, QDir::Files, QDirIterator::Subdirectories);
    int nCompared = 0;
    while (itBmp.hasNext()) {
        const QString sBmp = itBmp.next();
        QString sPng = outPng.path() + '/' + QDir(outBmp.path()).relativeFilePath(sBmp);
        sPng.replace(sPng.size() - 3, 3, "png");
        SCOPED_TRACE(sPng.toStdString());
        EXPECT_EQ(ReadFile(sPng).left(4), "\x89PNG");
        const QImage bmp(sBmp, "bmp"), png(sPng, "png");
        ASSERT_FALSE(png.isNull());
        EXPECT_FALSE(png.hasAlphaChannel());
        EXPECT_TRUE(
            png.convertToFormat(QImage::Format_RGB32) == bmp.convertToFormat(QImage::Format_RGB32));
        EXPECT_LT(QFileInfo(sPng).size() * 5, QFileInfo(sBmp).size());
        ++nCompared;
    }
    EXPECT_EQ(nCompared, 6);
    QDirIterator itLeft(outPng.path(), { "*.bmp" }, QDir::Files, QDirIterator::Subdirectories);
    EXPECT_FALSE(itLeft.hasNext());
}
