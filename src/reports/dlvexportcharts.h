#pragma once
// The export's chart images: the day's time-history chart and the charts of
// the reported events, drawn on white by the chart classes the window shows
// and written as BMP or PNG files. Main thread (a QApplication must exist; the
// offscreen platform will do, so the command line draws them without a
// display).

#include "dlvexport_run.h"

#include <QImage>
#include <QSize>

namespace dlv {

class TExportCharts : public IExportCharts
{
public:
    static constexpr QSize kDaySize { 800, 320 };
    static constexpr QSize kEventSize { 500, 280 };

    // The day chart as a freshly loaded day shows it at nRate: full range, not
    // zoomed, every marker in the ordinary colour.
    static QImage DayImage(const TFileSys630 &day, int nRate);
    // The chart of entry iEvt (empty for a voice note or no such entry).
    static QImage EventImage(const TFileSys630 &day, int iEvt);

    void SaveDayChart(const TFileSys630 &day, int nRate, const QString &sPath) override;
    void SaveEventChart(const TFileSys630 &day, int iEvt, const QString &sPath) override;
};

// Writes img as a 24-bit BMP file atomically; raises EDlvError naming the file
// and the reason when it cannot.
void SaveBmp(const QImage &img, const QString &sPath);
// The same as a 24-bit PNG file (the same pixels, no alpha channel).
void SavePng(const QImage &img, const QString &sPath);
// SavePng for a path ending in ".png" (any case), SaveBmp for any other.
void SaveChartImage(const QImage &img, const QString &sPath);

} // namespace dlv
