#pragma once
// The export's Excel workbook: one .xlsx file for a range of days of one
// meter, with a "Summary" sheet (the summary command's lines for the range),
// an "Events" sheet (every event and voice note of the range), a "Periods"
// sheet (the period table at T = 15 minutes, as dalvane-cli periods counts
// it) and one sheet
// per day ("YYYY-MM-DD") with its per-second levels. Written with
// libxlsxwriter in its constant-memory mode, so a month of days needs little
// memory: every sheet is written row by row as the days come in. Qt Core only;
// one thread at a time.
//
// Times are Excel times and dates Excel dates; levels are numbers with the
// value the CSV files and the summary print (one decimal, rounded by
// FormatLevel's rule), an empty cell where there is no level. Notes and other
// texts are always stored as text, so a note starting with "=" never becomes
// a formula.

#include "dlvstats.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace dlv {

class TFileSys630;

// "dalvane-SERIAL-YYYY-MM-DD-YYYY-MM-DD.xlsx" for the range dtFrom .. dtTo.
QString WorkbookFileName(const QString &sMeter, double dtFrom, double dtTo);

// One workbook being written. The file appears under its name only once
// Finish has succeeded (written to a temporary file beside it, then renamed
// over an existing one); an unfinished workbook (an error, a cancelled run)
// leaves nothing behind and an existing file untouched. The temporary file,
// ".dalvane-PID-XXXXXX.xlsx", names the process writing it, so the export
// run can remove one whose process was killed.
class TExportWorkbook
{
public:
    // Raises EDlvError when the file cannot be started.
    TExportWorkbook(const QString &sPath, const TSummaryOptions &opt);
    ~TExportWorkbook();
    TExportWorkbook(const TExportWorkbook &) = delete;
    TExportWorkbook &operator=(const TExportWorkbook &) = delete;

    // Adds a loaded day: its sheet, its events and its summary line. Days
    // come in date order. Raises EDlvError when libxlsxwriter refuses a cell.
    void AddDay(const TFileSys630 &day);
    // A sheet of text rows (the assessment's): cells that read as numbers
    // are written as numbers. Raises EDlvError as AddDay does.
    void AddSheet(const QString &sName, const std::vector<QStringList> &rows);
    // Writes the summary's "all" line and, below it, the days it holds
    // (slDays) and those of the range left out (slLeftOut), closes the
    // workbook and puts it in place under sPath (empty: the path it was
    // started with). Raises EDlvError naming the file when it cannot be
    // written.
    void Finish(const QString &sPath = QString(), const QStringList &slDays = {},
        const QStringList &slLeftOut = {});

    const QString &Path() const { return m_sPath; }

private:
    struct TImpl;
    std::unique_ptr<TImpl> m_p;
    QString m_sPath;
};

} // namespace dlv
