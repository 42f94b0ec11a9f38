#pragma once

#include <QMutex>
#include <QString>
#include <functional>
#include <memory>

class QSettings;

namespace dlv {

// The program's settings, kept in the per-user store (QSettings, organisation
// "Quorvex", application "dlv", native format: on Windows the registry key
// HKCU\Software\Quorvex\dlv). One instance, created and loaded by the main
// window first thing and saved and destroyed by it last; reached through Cfg.
// Written on the main thread only. BaseDir() may be read from any thread (the
// download reads it); the web identity is a copy of fixed values.
class TCfg
{
public:
    static constexpr const char *kDefaultWebServer = "https://www.quorvex.com/";

    // Failures the user must see ("Failed to read registry", "Failed to create
    // folder: ..."). The GUI installs a message box; the default only logs.
    using TErrorFn = std::function<void(const QString &)>;
    static void SetErrorReporter(TErrorFn fn);

    explicit TCfg(const QString &sWebServer = QString::fromLatin1(kDefaultWebServer));
    ~TCfg();
    TCfg(const TCfg &) = delete;
    TCfg &operator=(const TCfg &) = delete;

    bool Load();
    void Save();
    void SetWinPos(int x, int y, int cx, int cy);

    int WinLeft() const { return xWin; }
    int WinTop() const { return yWin; }
    int WinWidth() const { return cxWin; }
    int WinHeight() const { return cyWin; }
    bool Maximised() const { return bMaximised; }
    void SetMaximised(bool b) { bMaximised = b; }

    const QString &DLVDir() const { return sDLVDir; }
    QString BaseDir() const; // thread-safe copy
    void SetBaseDir(const QString &sValue);
    const QString &ProgDir() const { return sProgDir; }
    const QString &ExportDir() const { return sExportDir; }
    void SetExportDir(const QString &s) { sExportDir = s; }
    // The export's chart image format, "bmp" (the default) or "png".
    const QString &ExportImages() const { return sExportImages; }
    void SetExportImages(const QString &s) { sExportImages = s; }
    // The export's "Excel workbook" box as last used.
    bool ExportXlsx() const { return bExportXlsx; }
    void SetExportXlsx(bool b) { bExportXlsx = b; }
    // What the Summary window leaves out, as dalvane-cli summary names it
    // ("none", "events", "reported"); the export's workbook counts the same.
    const QString &SummaryExclusion() const { return sSumExclude; }
    void SetSummaryExclusion(const QString &s) { sSumExclude = s; }

    // Seconds per point of the time-history chart as stored. PrfRate() is the
    // value to compute with: a stored value other than 1, 300, 900 or 3600 is
    // taken as 1, so it is never used as a divisor unchecked.
    int PrfPeriod() const { return nPrfPeriod; }
    int PrfRate() const;
    void SetPrfPeriod(int n) { nPrfPeriod = n; }
    const QString &EvtParam() const { return sEvtParam; }
    void SetEvtParam(const QString &s) { sEvtParam = s; }
    // Listening gain of the player in dB (0, 10, 20 or 30); playback only.
    int ListeningGain() const { return nListenGain; }
    void SetListeningGain(int nDb);
    const QString &LastMeter() const { return sLastMeter; }
    void SetLastMeter(const QString &s) { sLastMeter = s; }
    // The Summary window's hours of day, evening and night ("7,19,23") and
    // its night ("same" or "following"), as stored; the window checks them.
    const QString &SummaryPeriods() const { return sSumPeriods; }
    void SetSummaryPeriods(const QString &s) { sSumPeriods = s; }
    const QString &SummaryNight() const { return sSumNight; }
    void SetSummaryNight(const QString &s) { sSumNight = s; }

    // Choices remembered from one session to the next: which event seconds
    // the statistics strip leaves out (0 none, 1 events, 2 reported events),
    // the folder last used for a PDF (Export as PDF, print to a file) and
    // for a CSV file (the Summary's table), and whether the last print went
    // to a file. An empty folder: none used yet.
    int StatsExclusion() const { return nStatsExclusion; }
    void SetStatsExclusion(int n) { nStatsExclusion = n; }
    const QString &PdfDir() const { return sPdfDir; }
    void SetPdfDir(const QString &s) { sPdfDir = s; }
    const QString &CsvDir() const { return sCsvDir; }
    void SetCsvDir(const QString &s) { sCsvDir = s; }
    bool PrintToFile() const { return bPrintToFile; }
    void SetPrintToFile(bool b) { bPrintToFile = b; }

    const QString &User() const { return sUser; }
    const QString &Pwd() const { return sPwd; }
    const QString &WebServer() const { return sWebServer; }

    // Path of the backing store (the settings file on Linux).
    QString StoreLocation() const;

    // The program folder derived from the executable's folder (with its
    // trailing separator): a build-output folder Win32/Debug or Win32/Release
    // gives the project folder two levels up.
    static QString DeriveProgDir(const QString &sExeDir);
    // The program folder as the program uses it: the derived folder when it
    // holds "help/" (a build tree, a copy unpacked anywhere), otherwise the
    // installed data folder sInstalledData (relative to the executable's
    // folder, as "../share/dalvane") when that one holds "help/". An installed
    // copy keeps its executables and its pages apart; only these pages are
    // read from there, nothing is ever written to either folder.
    static QString FindProgDir(const QString &sExeDir, const QString &sInstalledData);

private:
    QString ReadStrValue(const QString &sName, const QString &sDefault) const;
    int ReadIntValue(const QString &sName, int nDefault) const;
    bool ReadBoolValue(const QString &sName, bool bDefault) const;
    bool StoreUsable() const;
    void SetAsideBrokenStore();
    void ReportError(const QString &sMessage) const;

    std::unique_ptr<QSettings> reg;
    bool bOpen = false;
    int xWin = 0;
    int yWin = 0;
    int cxWin = 0;
    int cyWin = 0;
    bool bMaximised = false;
    QString sDLVDir;
    QString sBaseDir;
    mutable QMutex m_mxBaseDir;
    QString sProgDir;
    QString sExportDir;
    QString sExportImages = QStringLiteral("bmp");
    bool bExportXlsx = false;
    QString sSumExclude = QStringLiteral("none");
    int nPrfPeriod = 300;
    QString sEvtParam;
    QString sLastMeter;
    int nListenGain = 0;
    QString sSumPeriods;
    QString sSumNight;
    int nStatsExclusion = 0;
    QString sPdfDir;
    QString sCsvDir;
    bool bPrintToFile = false;
    QString sUser;
    QString sPwd;
    QString sWebServer;
    QString m_sFixedWebServer;
};

// The one global instance; set by the main window while it exists.
extern TCfg *Cfg;

// The folder a file dialog starts in for a kind of file: sLastDir, the one
// last used for that kind, while it exists; otherwise the user's documents
// folder.
QString StartFolder(const QString &sLastDir);

} // namespace dlv
