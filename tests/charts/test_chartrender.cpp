// The two charts drawn from the plot models alone, as the reports draw them:
// no main window, any painter and rectangle, on white, with the markers.
#include "dlvchartevt.h"
#include "dlvchartprf.h"
#include "dlvchartsound.h"
#include "dlvdayload.h"
#include "dlvfilesys630.h"
#include "dlvplot.h"
#include "dlvtestday.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

using namespace dlv;
using dlv::test::TTestRun;

namespace {

const QString kMeter = QStringLiteral("1234567");
const QString kDate = QStringLiteral("20160315");

// A loaded day: levels from 08:00:00 to 16:59:59, an event at 09:00:00 for
// ten minutes, one at 12:00:00 lasting 0 s, and a voice note at 14:00:00.
class TChartDay
{
public:
    TChartDay()
    {
        TTestRun run;
        run.aEvents = { EvtAt(9 * 3600, 600, 0), EvtAt(12 * 3600, 0, 0) };
        TTestRun note;
        note.nRun = 2;
        note.tStart = QTime(14, 0, 0);
        note.bProfile = false;
        note.bVoiceNote = true;
        test::WriteTestDay(
            Base() + kMeter + '/' + kDate + '/', kMeter, QDate(2016, 3, 15), { run, note });
        fs = std::make_unique<TFileSys630>([this] { return Base(); });
        EXPECT_TRUE(LoadDayMeasurement(*fs, kMeter, kDate).Ok());
    }
    QString Base() const { return m_dir.path() + '/'; }
    std::unique_ptr<TFileSys630> fs;

private:
    QTemporaryDir m_dir;
};

int CountColour(const QImage &img, const QColor &color)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += img.pixelColor(x, y) == color ? 1 : 0;
    return n;
}

} // namespace

TEST(ChartRender, DayChartWithItsMarkersOnWhite)
{
    TChartDay day;
    const QSize sz(800, 320);
    for (int nSelected : { -1, 1 }) {
        SCOPED_TRACE(nSelected);
        const TDayPlot plot = BuildDayPlot(*day.fs, 300, nSelected);
        ASSERT_EQ(plot.aMarkers.size(), 3u);
        const QImage img = TChartPrf::RenderImage(plot, sz);
        ASSERT_EQ(img.size(), sz);
        EXPECT_EQ(img.pixelColor(0, 0), QColor(Qt::white));
        EXPECT_GT(CountColour(img, TChartPrf::LineColor()), 300); // the stairs
        // The markers where a chart of that size puts them.
        TChartPrf layout;
        layout.ShowPlot(plot);
        layout.toPixmap(sz.width(), sz.height()); // lays the chart out at that size
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const TMarkerRect mr = layout.MarkerRect(i);
            ASSERT_FALSE(mr.IsEmpty());
            const QColor color
                = i == nSelected ? TChartPrf::SelectedMarkerColor() : TChartPrf::MarkerColor();
            EXPECT_EQ(img.pixelColor((mr.nLeft + mr.nRight - 1) / 2, mr.nTop), color);
            EXPECT_EQ(img.pixelColor(mr.nLeft, mr.nBottom - 1), color);
        }
        EXPECT_EQ(CountColour(img, TChartPrf::SelectedMarkerColor()) > 0, nSelected >= 0);
    }
}

TEST(ChartRender, IntoAnyPainterAndRectangleOnly)
{
    TChartDay day;
    const TDayPlot plot = BuildDayPlot(*day.fs, 900, 0);
    const TEvtPlot evt = BuildEventPlot(*day.fs, 0);
    const QRect rcDay(37, 21, 640, 240), rcEvt(50, 300, 500, 280);
    QImage img(760, 620, QImage::Format_RGB32);
    const QColor clrPage(200, 210, 220);
    img.fill(clrPage);
    {
        QPainter painter(&img);
        TChartPrf::Render(plot, painter, rcDay);
        TChartEvt::Render(evt, painter, rcEvt);
        TChartPrf::Render(plot, painter, QRect(700, 10, 0, 50)); // nothing to draw into
    }
    // Each rectangle holds its chart as drawn alone; nothing outside changes.
    EXPECT_EQ(img.copy(rcDay), TChartPrf::RenderImage(plot, rcDay.size()));
    EXPECT_EQ(img.copy(rcEvt), TChartEvt::RenderImage(evt, rcEvt.size()));
    for (const QPoint &pt : { rcDay.topLeft() + QPoint(-1, 0), rcDay.bottomRight() + QPoint(1, 1),
             rcEvt.topLeft() + QPoint(0, -1), rcEvt.bottomRight() + QPoint(0, 1), QPoint(700, 10),
             QPoint(759, 0) })
        EXPECT_EQ(img.pixelColor(pt), clrPage) << pt.x() << "," << pt.y();
}

TEST(ChartRender, EventChartWithItsCursorOnWhite)
{
    TChartDay day;
    const QSize sz(500, 280);
    const struct
    {
        const char *pWhy;
        int iEvt;
        int nCursor;
        bool bLine;
    } cases[] = {
        { "an event", 0, -1, true },
        { "an event with the playback cursor", 0, 300, true },
        { "no such item", 7, -1, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pWhy);
        TEvtPlot plot = BuildEventPlot(*day.fs, c.iEvt);
        plot.nCursor = c.nCursor;
        EXPECT_EQ(plot.afl.isEmpty(), !c.bLine);
        const QImage img = TChartEvt::RenderImage(plot, sz);
        ASSERT_EQ(img.size(), sz);
        EXPECT_EQ(img.pixelColor(sz.width() / 2, 2), QColor(Qt::white));
        EXPECT_EQ(CountColour(img, QColor(255, 0, 0)) > 50, c.bLine);
        // The cursor bar: translucent black over the white, nothing else
        // changed.
        TEvtPlot plain = plot;
        plain.nCursor = -1;
        const QImage imgPlain = TChartEvt::RenderImage(plain, sz);
        int nDarker = 0, nOther = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor px = img.pixelColor(x, y), was = imgPlain.pixelColor(x, y);
                if (px == was)
                    continue;
                (px.lightness() < was.lightness() ? nDarker : nOther) += 1;
            }
        EXPECT_EQ(nDarker > 100, c.nCursor >= 0) << nDarker;
        EXPECT_EQ(nOther, 0);
    }
}

// The event chart's level labels: enough of them to read a level off a fitted
// axis, and the lowest one clear of the first time label below it.
TEST(ChartRender, EventChartLevelLabelsAreReadableAndApart)
{
    const struct
    {
        double flMin, flMax;
        int nLabels; // at least
    } cases[] = { { 40, 60, 4 }, { 50, 70, 4 }, { 30, 60, 4 }, { 30, 90, 4 }, { 20, 120, 6 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flMin);
        SCOPED_TRACE(c.flMax);
        QVector<double> afl;
        for (int j = 0; j <= 10; ++j)
            afl << c.flMin + 1.0 + (c.flMax - c.flMin - 2.0) * j / 10.0;
        TEvtPlot plot;
        plot.nStartSec = 5 * 3600 + 26 * 60 + 18;
        plot.afl = afl;
        plot.bFit = true;
        plot.flAxisMin = c.flMin;
        plot.flAxisMax = c.flMax;
        TChartEvt chart;
        chart.resize(345, 230); // its size in the designed window
        chart.SetEvent(plot);
        chart.replot();
        int nLabels = 0;
        double flLowest = c.flMax;
        for (double fl : chart.yAxis->tickVector()) {
            if (fl >= c.flMin - 1e-9 && fl <= c.flMax + 1e-9) {
                ++nLabels;
                flLowest = std::min(flLowest, fl);
            }
        }
        EXPECT_GE(nLabels, c.nLabels);
        // The lowest level label is centred on its tick; the time labels
        // begin below the ticks and the padding under the plot.
        const QFontMetrics fmLevel(chart.yAxis->tickLabelFont());
        const double flLevelBottom = chart.yAxis->coordToPixel(flLowest) + fmLevel.height() / 2.0;
        const double flTimeTop = chart.axisRect()->bottom() + chart.xAxis->offset()
            + chart.xAxis->tickLengthOut() + chart.xAxis->tickLabelPadding();
        EXPECT_LT(flLevelBottom, flTimeTop) << "the lowest level label touches the time labels";
    }
}

TEST(ChartRender, BandSpectrumPlacesAFrequencyInItsBand)
{
    // Band index from 25 Hz, plus the share of the band's log width below it.
    const struct
    {
        double flHz, flPosition;
    } cases[] = {
        { 1000.0, 16.5 }, // the 1 kHz band's centre
        { 1000.0 * std::pow(10.0, -0.05), 16.0 }, // its lower edge
        { 1000.0 * std::pow(10.0, -1.65), 0.0 }, // the 25 Hz band's lower edge
        { 803.0, 15.5 + 10.0 * std::log10(803.0 / 794.328) },
        { 10000.0, 26.5 },
    };
    for (const auto &c : cases)
        EXPECT_NEAR(dlv::BandAxisPosition(c.flHz), c.flPosition, 0.01) << c.flHz;
}
