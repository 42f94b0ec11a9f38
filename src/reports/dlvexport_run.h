#pragma once
// The export run: for every recorded day of a meter within a date range, a
// day folder under the export folder with the recordings of the reported
// events ("wav"), the HTML report with its chart images ("report.html",
// "charts", BMP or PNG) and the two CSV files; at the end the Excel workbook
// of the range (when asked for) and the index page of the export folder. A
// cancelled run writes no workbook. The export dialog and `dalvane-cli export` run the same code
// over a measurement of the run's own, loaded day by day with the day loader (ForEachDay), so the
// window's day is never touched by a run.
//
// A run lives on one thread: the export dialog's job thread in the program,
// the command's own in dalvane-cli; the charts and the progress are called on
// it (the dialog hands chart drawing to the main thread through its job's
// RunOnOwner, and its progress goes there as the job's reports). Exported files can be made again,
// so they are written without a sync: each day is written into a hidden folder beside its day
// folder and put in place whole once every file of it is written, so a day folder never holds a
// part of a day. A day that raises while it is loaded or written is skipped with a status line and
// the run goes on.
//
// Each day is staged in a hidden folder of the run's own
// (".YYYY-MM-DD.PID.exporting"). A run holds the export folder's lock
// (kExportFolderLockName) from start to end, so a second run into the folder
// waits (or gives up, naming the first); under it, the staging folders and
// unfinished workbooks of runs that ended part-way (killed) are removed. It
// reads the days holding the data folder against downloads (HoldDataFolder),
// after a download under way has ended; when it waited for one, it takes the
// meter's days as the data folder holds them then. The workbook holds only the
// days put in place: its name gives the first and last of them and its Summary
// sheet lists them and those left out; a run that put no day in place writes
// none.

#include "dlvdayload.h"
#include "dlvexport_xlsx.h"
#include "dlvprogress.h"
#include "dlvsurvey.h"
#include "dlvutils.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace dlv {

class TFileSys630;

// Draws the chart images of the loaded day into image files, replacing them:
// PNG when the path ends in ".png", BMP otherwise. Failures raise EDlvError.
class IExportCharts
{
public:
    virtual ~IExportCharts() = default;
    // The day's time-history chart at nRate, 800 x 320 pixels, every event's
    // marker in the ordinary colour, on white.
    virtual void SaveDayChart(const TFileSys630 &day, int nRate, const QString &sPath) = 0;
    // The chart of entry iEvt, 500 x 280 pixels, on white.
    virtual void SaveEventChart(const TFileSys630 &day, int iEvt, const QString &sPath) = 0;
};

// The status list and the Cancel button of a run: the one progress
// interface with the export's status lines besides. Cancelled is asked before
// every day; the day under way is always finished first. Step is given before
// each day, Note is not used (the status lines say it all).
class IExportProgress : public IProgress
{
public:
    // A new last status line; an empty text clears the list.
    virtual void AddStat(const QString &s) = 0;
    // Replaces the text of the last status line.
    virtual void SetStat(const QString &s) = 0;
    // A day's folders could not be created: the run has added "Export failed"
    // and exports no further day (the dialog shows its message box here).
    virtual void FoldersFailed(const QString &sDayDir) { (void)sDayDir; }
    // The run tells the day by its label line; nothing more is needed here.
    void Step(int nDone, int nCount, const QString &sDate) override
    {
        (void)nDone, (void)nCount, (void)sDate;
    }
};

// The file format of the chart images: BMP, as the report pages have always
// named them, or PNG, a small fraction of their size.
enum class TChartImages { Bmp, Png };

// "bmp" / "png" and back; nothing for any other text.
QString ChartImagesName(TChartImages images);
std::optional<TChartImages> ParseChartImages(QStringView sv);

struct TExportOptions
{
    QString sDir; // export folder, a full path
    TDateTime dtFrom = NoDate; // first and last day, both included
    TDateTime dtTo = NoDate;
    bool bHtml = true;
    bool bCsv = true;
    int nRate = 1; // seconds per point of the day chart (1, 300, 900 or 3600)
    TDateTime dtToday = NoDate; // the date in the report footers; NoDate: today
    // A day folder holding the report of another meter is replaced; without,
    // such a day is skipped with a status line (see OtherMeterDays).
    bool bReplaceOtherMeter = false;
    // The Excel workbook of the range (WorkbookFileName in the export folder),
    // with its summary counted as summary asks.
    bool bXlsx = false;
    TSummaryOptions summary;
    TChartImages images = TChartImages::Bmp;
    // An assessment file (.dlvassess) of the meter: its page
    // "assessment.html" in the export folder and, with the workbook, its
    // "Assessment" sheet. Empty: none.
    QString sAssessFile;
    // Another export running into the same folder, or a download into the
    // data folder: wait for it (a status line says so; Cancel ends the
    // wait), or raise EDlvError naming it.
    bool bWait = true;
};

struct TExportResult
{
    int nDays = 0; // days written
    int nSkipped = 0; // days not written: unreadable, failed while written, another meter's
    int nNotCopied = 0; // recordings of reported events of written days not copied
    bool bFoldersFailed = false;
    bool bWorkbookFailed = false; // the workbook asked for could not be written
    bool bCancelled = false;
    // Every day of the range was written with all its recordings.
    bool Complete() const
    {
        return nSkipped == 0 && nNotCopied == 0 && !bFoldersFailed && !bWorkbookFailed;
    }
};

// A day folder of an export folder that holds the report of another meter.
struct TOtherMeterDay
{
    QString sDay; // the day folder's name, YYYY-MM-DD
    QString sMeter; // the meter its report is of
};

// The days of slDays (data folder names, YYYYMMDD) within dtFrom .. dtTo whose
// day folder in the export folder sDir holds a report of a meter other than
// sMeter: exporting them would replace that meter's report.
std::vector<TOtherMeterDay> OtherMeterDays(const QString &sDir, const QString &sMeter,
    const QStringList &slDays, TDateTime dtFrom, TDateTime dtTo);

// The meter serial number a day folder's report.html names, or an empty text
// when there is no such report or it names none.
QString ReportMeter(const QString &sDayDir);

// Why an export folder cannot be used (empty, or not a full path), or an empty
// text when it can.
QString ExportDirProblem(const QString &sDir);

// Day folders of the export folder that hold a report: plain folders (not
// hidden, not links) named like "YYYY-MM-DD" (ten characters, "-" as the 5th
// and 8th; the others are not tested) with a "report.html" in them, sorted in
// ascending text order, case ignored.
QStringList GetReportDays(const QString &sDir);

// Rewrites "Noise Reports.html" of the export folder from the reports on disk,
// or deletes it when there are none. Raises EDlvError when it cannot write.
void ExportIndex(const QString &sDir);

// One run over the days slDays of meter sMeter (day folder names in list
// order; those outside the range are passed over), each loaded into fs, which
// holds the last of them afterwards. Status lines as the export dialog lists
// them: a day label per day, a line per recording not copied with the reason,
// "Skipped: " and the reason for a day not written, "Finished" (followed by
// what was left out, when anything was) or "EXPORT CANCELLED" at the end.
// Raises EDlvError for an unusable export folder (nothing written) and when
// the index page cannot be written. pCharts may be null (no images: tests of
// the pages alone).
class TExportRun
{
public:
    TExportRun(const TExportOptions &opt, TFileSys630 &fs, const QString &sMeter,
        const QStringList &slDays, IExportCharts *pCharts, IExportProgress &progress);

    TExportResult Run();

private:
    class TDayGate;
    void ExportDay(const QString &sDate, const TDayLoadResult &result, TExportResult &r);
    bool CreateDayFolders(); // the day's staging folder, charts (with HTML), wav
    void WriteDay(); // the day's files into sDayDir, raising on failure
    void PutDayInPlace(); // the staging folder becomes the day folder
    int ExportWavFiles(TExportResult &r);
    void ExportHtml();
    void ExportCsv();
    void SavePrfChart();
    void SaveEvtChart(int i);
    void ExportPrfCsv();
    void ExportEvtCsv();
    QString ChartPath(const QString &sName) const; // sName plus the images' suffix

    TExportOptions m_opt;
    TFileSys630 &m_fs;
    QString m_sMeter;
    QStringList m_slDays;
    IExportCharts *m_pCharts;
    IExportProgress &m_progress;
    QString sDir; // export folder without a trailing separator
    QString sDayDir; // folder the day is being written into (its staging folder)
    QString m_sFinalDir; // the day's folder in the export folder
    QString m_sDayLabel;
    bool m_bStop = false; // a folder failure: no further day
    QByteArray m_abCsv; // time-history.csv of each day, its memory kept
    void ExportAssessment(const QString &sDir);
    TSurveyDay m_surveyDay; // periods.csv of each day: its seconds, the memory kept
    QStringList m_slExported; // days put in place (YYYY-MM-DD), in order
    QStringList m_slLeftOut; // days of the range not written
    TDateTime m_dtFirstExported = NoDate, m_dtLastExported = NoDate;
    std::unique_ptr<TExportWorkbook> m_pBook; // while a run writes one
};

// Writes ab to sPath atomically (a temporary file beside it, then a rename),
// without a sync; raises EDlvError naming the file and the reason when it
// cannot, leaving any earlier file as it was.
void WriteExportFile(const QString &sPath, const QByteArray &ab);

} // namespace dlv
