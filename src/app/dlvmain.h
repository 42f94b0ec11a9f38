#pragma once

#include <QMainWindow>
#include <QRect>
#include <QStringList>

#include "dlvcfg.h"
#include "dlvplot.h"
#include "dlvreporthost.h"
#include <memory>

class QAction;
class QActionGroup;
class QComboBox;
class QFileSystemWatcher;
class QFrame;
class QHBoxLayout;
class QVBoxLayout;
class QLabel;
class QListWidget;
class QMenu;
class QPagedPaintDevice;
class QPushButton;
class QTimer;
class QToolButton;
class QWidget;

namespace dlv {

class TChartEvt;
class TChartPrf;
class TDayView;
class TDLVFileSys;
struct TEvent;
class TFileSys630;
class TformAbout;
class TformDataFolders;
class TformExport;
class TformVerify;
struct TVerifyResult;
class TformDownload;
class TformHelp;
class TformPrinting;
class TGridEvents;
class TJob;
class TMediaPlayer;
class TSoundPanel;
class TMeterWatch;
class TStatsStrip;
class TformSummary;
enum class TMPBtnType;

// The main window: meter and day selection, the day view (time-history chart,
// meter details, event list, event chart and player) and the menus. One
// instance (formMain) for the program's run. It owns the settings store, the
// data folder tree, the meter watch and the day view (which owns the day
// measurement). Closing it stops its background work first: it waits for that,
// drawing, and closes when the work has stopped. Main thread only.
//
// The implementation is split by concern: dlvmain.cpp (frame, start-up,
// shut-down, menus), dlvmain_nav.cpp (meters, days, LoadDay, meter details),
// dlvmain_prf.cpp (time-history chart), dlvmain_events.cpp (event list),
// dlvmain_evtchart.cpp (event chart and playback), dlvmain_sound.cpp (what
// the event sounded like), dlvmain_meter.cpp (meter detection and download),
// dlvmain_reports.cpp (print, PDF and clipboard), dlvmain_verify.cpp (the
// check of the recordings).
class TformMain : public QMainWindow, public IReportHost
{
    Q_OBJECT

    // The day on show (measurement, selection, rate, level parameter). First
    // of the members: the public fields below refer into it.
    std::unique_ptr<TDayView> m_pDayView;

public:
    // Creating the window runs FormCreate. pCfg: a loaded-or-not store the
    // window takes over (tests pass their own); null creates the real one.
    explicit TformMain(std::unique_ptr<TCfg> pCfg = nullptr, QWidget *pParent = nullptr);
    ~TformMain() override; // FormDestroy

    // Windows created after the main window (program entry).
    void SetDownloadForm(TformDownload *p); // dlvmain_meter.cpp
    void SetHelpForm(TformHelp *p) { formHelp = p; }
    void SetDataFoldersForm(TformDataFolders *p) { formDataFolders = p; }
    void SetAboutForm(TformAbout *p) { formAbout = p; }
    void SetExportForm(TformExport *p) { formExport = p; }

    // The report host (dlvmain_nav.cpp).
    const TDayView &DayView() const override { return *m_pDayView; }
    QString ShownMeter() const override;
    QStringList DayNames() const override;
    int SelectedDayRow() const override;

    // Navigation (dlvmain_nav.cpp)
    void ShowMeters();
    void ShowFolders() override;
    // True when the day's run headers were read and the day is shown; false
    // when they could not be (the measurement and the view stay on the day
    // they held) or a loading step raised an error (shown to the user).
    bool LoadDay(int nListIndex) override;
    // Shows item iEvt of the loaded day beside the list: its chart, its
    // recording in the player (dlvmain_events.cpp).
    void LoadSelectedEvent(int iEvt) override;

    // The printed report of the loaded day onto a printer (or any paged
    // device), and the same report as a PDF file; false with the reason in
    // sError (dlvmain_reports.cpp).
    bool PrintReport(QPagedPaintDevice &dev, QString &sError);
    bool ExportPdf(const QString &sPath, QString &sError);
    // "DLV <meter> <day label>" of the loaded day.
    QString ReportTitle() const;

    // Placement rule of FormShow: the stored normal position is applied only
    // when every bound holds (strictly).
    static bool PlacementRestorable(
        int nLeft, int nTop, int nWidth, int nHeight, int nScreenWidth, int nScreenHeight);

    TDLVFileSys *FileSys() const { return filesys.get(); }
    TMeterWatch *MeterWatch() const { return slm.get(); }
    // Asked to close while background work ran: the window waits, drawing,
    // for the work to stop ("Stopping the download..."), then closes.
    bool Stopping() const { return m_bClosing && isVisible(); }

signals:
    // The window has closed (after its background work stopped).
    void Closed();

protected:
    void showEvent(QShowEvent *pEvent) override; // FormShow
    void resizeEvent(QResizeEvent *pEvent) override; // FormResize
    void moveEvent(QMoveEvent *pEvent) override;
    void changeEvent(QEvent *pEvent) override;
    void closeEvent(QCloseEvent *pEvent) override;

private:
    friend class TMainProbe;

    // The loaded day as the concern files use it.
    TFileSys630 *fs630 = nullptr; // the day view's measurement; null once FormDestroy ran
    const QStringList *slMonths = nullptr; // belongs to filesys
    int &iEvtSel; // the day view's selected item, -1 for none

    // Controls, named as in the design. Tests reach them through TMainProbe.
    QWidget *panelBtns = nullptr;
    QWidget *panelFolderMenu = nullptr;
    QLabel *lblTxtMeter = nullptr;
    QComboBox *comboMeters = nullptr;
    QWidget *panelPrfBtns = nullptr;
    QPushButton *btnMeterDetails = nullptr;
    QToolButton *btnZoomOut = nullptr;
    QWidget *panelSlmCnx = nullptr;
    QLabel *ledSlmCnx = nullptr;
    QLabel *lblConnected = nullptr;
    QWidget *panelFolders = nullptr;
    QListWidget *listboxFolders = nullptr;
    QWidget *panelMain = nullptr;
    // In the day panel's place while no day is shown: what to do next (choose
    // a day; where recordings come from), or why the chosen day cannot be read.
    QLabel *lblDayHint = nullptr;
    QWidget *panelNoise = nullptr;
    QWidget *panelMeter = nullptr;
    QListWidget *listMeterDetails = nullptr;
    QWidget *panelPrf = nullptr;
    QLabel *panelPrfHead = nullptr;
    TChartPrf *chartPrf = nullptr;
    TStatsStrip *panelStats = nullptr;
    QWidget *panelEvents = nullptr;
    QLabel *panelEvtHeadEvt = nullptr;
    QLabel *panelEvtHeadTH = nullptr;
    TGridEvents *gridEvents = nullptr;
    TMediaPlayer *mplayer = nullptr;
    TChartEvt *chartEvt = nullptr;
    TSoundPanel *panelSound = nullptr; // dlvmain_sound.cpp
    QTimer *timerWav = nullptr;

    // Menus
    QMenu *menuFile = nullptr;
    QAction *menuDataFolders = nullptr;
    QAction *menuVerify = nullptr;
    QAction *menuExport = nullptr;
    QAction *menuitemPrint = nullptr;
    QAction *menuExportPdf = nullptr;
    QAction *menuitemExit = nullptr;
    QMenu *menuEdit = nullptr;
    QMenu *menuCopyToClip = nullptr;
    QMenu *menuCopyTH = nullptr;
    QAction *menuCopyTHChart = nullptr;
    QAction *menuCopyTHTbl = nullptr;
    QAction *menuCopyEvents = nullptr;
    QMenu *menuCopyEvt = nullptr;
    QAction *menuCopyEvtTH = nullptr;
    QAction *menuCopyEvtTbl = nullptr;
    QMenu *menuView = nullptr;
    QMenu *menuTHRate = nullptr;
    QActionGroup *groupTHRate = nullptr;
    QAction *menuTH1s = nullptr;
    QAction *menuTH5m = nullptr;
    QAction *menuTH15m = nullptr;
    QAction *menuTH1h = nullptr;
    QAction *menuSLMDetails = nullptr;
    QMenu *menuEvtParam = nullptr;
    QActionGroup *groupEvtParam = nullptr;
    QAction *menuEvtLAeq = nullptr;
    QAction *menuEvtLAFmax = nullptr;
    QAction *menuPlayStop = nullptr; // Ctrl+Space: plays or stops the shown item's recording
    QAction *menuSummary = nullptr;
    QMenu *menuItemHelp = nullptr;
    QAction *menuHelpOverview = nullptr;
    QMenu *menuHelpSlm = nullptr;
    QAction *menuHelpSlmConfig = nullptr;
    QAction *menuHelpDownload = nullptr;
    QMenu *menuHelpUI = nullptr;
    QAction *menuHelpTH = nullptr;
    QAction *menuHelpEvents = nullptr;
    QAction *menuHelpStats = nullptr;
    QMenu *menuReports = nullptr;
    QAction *menuHelpPrint = nullptr;
    QAction *menuHelpClipboard = nullptr;
    QAction *menuHelpHTML = nullptr;
    QAction *menuHelpCSV = nullptr;
    QAction *menuHelpFileMan = nullptr;
    QAction *menuHelpGlossary = nullptr;
    QAction *menuHelpAbout = nullptr;

    void FormCreate();
    void MeterStatusChange(int nSlmStat); // dlvmain_meter.cpp
    void ShowMeterDetails(); // dlvmain_nav.cpp
    // The day view's parts, each filled from the day view.
    void PlotProfile(); // dlvmain_prf.cpp
    void ShowPrfMarkers(); // dlvmain_prf.cpp
    void ShowEvents(); // dlvmain_events.cpp
    void PlotEvent(int iEvt); // into the event chart, its cursor reset (dlvmain_evtchart.cpp)
    void UpdateMenus();
    void AdjustEventsPanel();
    void FormShow();
    void FormDestroy();
    void ApplyStoredPlacement();
    // Notes the window's outer placement while it is shown in the normal state.
    void NoteNormalPlacement();
    void CreateControls();
    void CreateMenus();

    // Handlers
    void menuitemExitClick();
    void menuHelpAboutClick();
    void LoadHelp(); // every topic item of the Help menu
    void comboMetersChange(); // dlvmain_nav.cpp
    void listboxFoldersClick(); // dlvmain_nav.cpp
    void KeepShownDaySelected(); // dlvmain_nav.cpp
    void menuDataFoldersClick(); // dlvmain_nav.cpp
    // The data folder as another program changes it: watched, and the lists
    // read again keeping what is shown (dlvmain_nav.cpp).
    void WatchDataFolder();
    void RefreshFolders();
    void menuVerifyClick(); // dlvmain_verify.cpp
    // The meter details' line on whether the loaded day's files are their
    // archived originals, checked by a job (dlvmain_verify.cpp).
    void CheckDayOriginals();
    void ShowDayOriginals(const QString &sMeter, const QString &sDate, const TVerifyResult &result);
    void StopDayOriginalsCheck();
    // Stops the background work of the window and its windows (the summary,
    // the check of the recordings, the originals check) and waits for it
    // (dlvmain_verify.cpp): the way the window is taken down.
    void StopJobs();
    // The way the window closes: asks the same work and the meter's jobs to
    // stop without waiting; true while some of it still runs, and the window
    // closes itself when the last has stopped (JobStopped) (dlvmain_meter.cpp).
    bool RequestStopJobs();
    bool JobsRunning() const;
    void JobStopped();
    void ShowStopping();
    void btnMeterDetailsClick(); // dlvmain_nav.cpp
    void PrfPeriodClick(QAction *pItem); // dlvmain_prf.cpp
    void DayViewRateChanged(); // dlvmain_prf.cpp
    void chartPrfZoom(); // dlvmain_prf.cpp
    void btnZoomOutClick(); // dlvmain_prf.cpp
    void chartPrfUndoZoom(); // dlvmain_prf.cpp
    void menuSummaryClick(); // dlvmain_prf.cpp
    void ToggleEvtParam(); // dlvmain_events.cpp
    void CommitEvtNotes(); // dlvmain_events.cpp
    // The day view's changes that the window follows (dlvmain_events.cpp).
    void DayViewLevelParamChanged();
    void DayViewReportChanged();
    // A failed save of the notes and flags, shown naming the file and the
    // reason.
    void DayViewSaveFailed(const QString &sPath, const QString &sWhy);
    void SetNotesEditing(bool bOn); // dlvmain_events.cpp
    void gridEventsSelectCell(int nCol, int nRow); // dlvmain_events.cpp
    void gridEventsKeyDown(int nKey); // dlvmain_events.cpp
    void gridEventsExit(); // dlvmain_events.cpp
    void gridEventsMouseDown(int nCol, int nRow); // dlvmain_events.cpp
    void gridEventsFixedCellClick(int nCol); // dlvmain_events.cpp
    void menuEvtParamClick(); // dlvmain_events.cpp
    // The day's item i; null without a measurement or when i is none of its
    // items (dlvmain_events.cpp).
    const TEvent *EventAt(int i) const;
    void menuPlayStopClick(); // dlvmain_evtchart.cpp
    void mplayerClick(TMPBtnType btn); // dlvmain_evtchart.cpp
    void gridEventsDblClick(); // dlvmain_evtchart.cpp
    void SyncPlayCursor(bool bPlay); // dlvmain_evtchart.cpp
    void timerWavTimer(); // dlvmain_evtchart.cpp
    void MoveEvtCursor(qint64 nPos); // dlvmain_evtchart.cpp
    void chartEvtMouseDown(int nX); // dlvmain_evtchart.cpp
    // What the selected event sounded like (dlvmain_sound.cpp).
    void CreateSoundPanel(QVBoxLayout *pPlace);
    void ShowEventSound(int iEvt);
    void UpdateSoundSpan();
    void menuitemPrintClick(); // dlvmain_reports.cpp
    void menuExportPdfClick(); // dlvmain_reports.cpp
    void menuExportHtmlClick(); // dlvmain_reports.cpp
    void menuitemCopyPrfClick(); // dlvmain_reports.cpp
    void menuitemCopyPrfLevelsClick(); // dlvmain_reports.cpp
    void menuitemCopyEvtClick(); // dlvmain_reports.cpp
    void menuitemEvtChartCopyClick(); // dlvmain_reports.cpp
    void menuitemEvtLevelCopyClick(); // dlvmain_reports.cpp
    TformPrinting *PrintingForm(); // dlvmain_reports.cpp
    void StartMeterWatch(); // dlvmain_meter.cpp
    void StopMeterWatch(); // dlvmain_meter.cpp

    // Wiring of the day-view widgets, one per concern file.
    void ConnectNavigation(); // dlvmain_nav.cpp
    void ConnectPrfChart(); // dlvmain_prf.cpp
    void ConnectEvents(); // dlvmain_events.cpp
    void ConnectEvtChart(); // dlvmain_evtchart.cpp
    void ConnectReports(); // dlvmain_reports.cpp

    // Day-list text of a day folder (dlvmain_nav.cpp).
    static QString DayText(const QString &sFolder);
    // Hides the day panel and shows the hint in its place (dlvmain_nav.cpp).
    void HideDayView();
    // A day that could not be read: nothing of another day stays on screen,
    // the hint says which day and why; an error of a loading step (bBox) is
    // shown in a message box too (dlvmain_nav.cpp).
    void ShowDayFailure(int nListIndex, const QString &sWhy, bool bBox);

    std::unique_ptr<TCfg> m_pCfg;
    std::unique_ptr<TDLVFileSys> filesys;
    std::unique_ptr<TMeterWatch> slm;
    TformDownload *formDownload = nullptr;
    TformHelp *formHelp = nullptr;
    TformSummary *formSummary = nullptr; // made when first shown; a child
    TformDataFolders *formDataFolders = nullptr;
    TformAbout *formAbout = nullptr;
    TformExport *formExport = nullptr;
    TformVerify *formVerify = nullptr; // made at its first use, a child of the window
    TJob *m_pOriginalsJob = nullptr; // made at its first use, a child of the window
    TformPrinting *formPrinting = nullptr;
    TDayPlot m_dayPlot; // the last day plot shown, its buffers reused
    int nEvtCursor = -1;
    bool bEvtNotesEdited = false;
    bool m_bDestroyed = false;
    bool m_bClosing = false; // closed while work ran: waiting for it to stop
    QLabel *lblStopping = nullptr; // "Stopping the download..." meanwhile
    QFileSystemWatcher *watchFolders = nullptr; // the data folder and the meter's
    QTimer *timerFolders = nullptr; // reads them again once changes settle
    static constexpr int kFolderSettleMs = 500;
    QTimer *timerStopping = nullptr;
    // Started maximised with a stored normal placement: it is applied when the
    // window is first restored, once the window system knows the frame.
    bool m_bPlaceOnRestore = false;
    QRect m_rcNormalFrame; // outer placement last shown in the normal state
};

// The one main window, set while it exists.
extern TformMain *formMain;

} // namespace dlv
