#pragma once

// The main window's controls and day fields as the tests reach them: the
// window keeps them private and befriends this probe. Each member refers to
// the window's own, under the same name, so a test reads
// Probe(form).gridEvents->... where it would have read form->gridEvents.
// The day on show itself is public: form->DayView().

#include "dlvdayview.h"
#include "dlvmain.h"

#include <memory>

namespace dlv {

class TMainProbe
{
public:
    explicit TMainProbe(TformMain &w)
        : window(w)
        , fs630(w.fs630)
        , slMonths(w.slMonths)
        , panelBtns(w.panelBtns)
        , panelFolderMenu(w.panelFolderMenu)
        , lblTxtMeter(w.lblTxtMeter)
        , comboMeters(w.comboMeters)
        , panelPrfBtns(w.panelPrfBtns)
        , btnMeterDetails(w.btnMeterDetails)
        , btnZoomOut(w.btnZoomOut)
        , panelSlmCnx(w.panelSlmCnx)
        , ledSlmCnx(w.ledSlmCnx)
        , lblConnected(w.lblConnected)
        , panelFolders(w.panelFolders)
        , listboxFolders(w.listboxFolders)
        , panelMain(w.panelMain)
        , lblDayHint(w.lblDayHint)
        , panelNoise(w.panelNoise)
        , panelMeter(w.panelMeter)
        , listMeterDetails(w.listMeterDetails)
        , panelPrf(w.panelPrf)
        , panelPrfHead(w.panelPrfHead)
        , chartPrf(w.chartPrf)
        , panelStats(w.panelStats)
        , panelEvents(w.panelEvents)
        , panelEvtHeadEvt(w.panelEvtHeadEvt)
        , panelEvtHeadTH(w.panelEvtHeadTH)
        , gridEvents(w.gridEvents)
        , mplayer(w.mplayer)
        , chartEvt(w.chartEvt)
        , panelSound(w.panelSound)
        , timerWav(w.timerWav)
        , menuFile(w.menuFile)
        , menuDataFolders(w.menuDataFolders)
        , menuVerify(w.menuVerify)
        , menuExport(w.menuExport)
        , menuitemPrint(w.menuitemPrint)
        , menuExportPdf(w.menuExportPdf)
        , menuitemExit(w.menuitemExit)
        , menuEdit(w.menuEdit)
        , menuCopyToClip(w.menuCopyToClip)
        , menuCopyTH(w.menuCopyTH)
        , menuCopyTHChart(w.menuCopyTHChart)
        , menuCopyTHTbl(w.menuCopyTHTbl)
        , menuCopyEvents(w.menuCopyEvents)
        , menuCopyEvt(w.menuCopyEvt)
        , menuCopyEvtTH(w.menuCopyEvtTH)
        , menuCopyEvtTbl(w.menuCopyEvtTbl)
        , menuView(w.menuView)
        , menuTHRate(w.menuTHRate)
        , groupTHRate(w.groupTHRate)
        , menuTH1s(w.menuTH1s)
        , menuTH5m(w.menuTH5m)
        , menuTH15m(w.menuTH15m)
        , menuTH1h(w.menuTH1h)
        , menuSLMDetails(w.menuSLMDetails)
        , menuEvtParam(w.menuEvtParam)
        , groupEvtParam(w.groupEvtParam)
        , menuEvtLAeq(w.menuEvtLAeq)
        , menuEvtLAFmax(w.menuEvtLAFmax)
        , menuPlayStop(w.menuPlayStop)
        , menuSummary(w.menuSummary)
        , menuItemHelp(w.menuItemHelp)
        , menuHelpOverview(w.menuHelpOverview)
        , menuHelpSlm(w.menuHelpSlm)
        , menuHelpSlmConfig(w.menuHelpSlmConfig)
        , menuHelpDownload(w.menuHelpDownload)
        , menuHelpUI(w.menuHelpUI)
        , menuHelpTH(w.menuHelpTH)
        , menuHelpEvents(w.menuHelpEvents)
        , menuHelpStats(w.menuHelpStats)
        , menuReports(w.menuReports)
        , menuHelpPrint(w.menuHelpPrint)
        , menuHelpClipboard(w.menuHelpClipboard)
        , menuHelpHTML(w.menuHelpHTML)
        , menuHelpCSV(w.menuHelpCSV)
        , menuHelpFileMan(w.menuHelpFileMan)
        , menuHelpGlossary(w.menuHelpGlossary)
        , menuHelpAbout(w.menuHelpAbout)
    {
    }

    // Selects item iEvt of the loaded day as a click in the list would,
    // without the click (-1: none); the day chart's markers follow.
    void SelectEvent(int iEvt) { window.m_pDayView->SetSelectedEvent(iEvt); }

    TformMain &window;
    TFileSys630 *&fs630;
    const QStringList *&slMonths;
    QWidget *&panelBtns;
    QWidget *&panelFolderMenu;
    QLabel *&lblTxtMeter;
    QComboBox *&comboMeters;
    QWidget *&panelPrfBtns;
    QPushButton *&btnMeterDetails;
    QToolButton *&btnZoomOut;
    QWidget *&panelSlmCnx;
    QLabel *&ledSlmCnx;
    QLabel *&lblConnected;
    QWidget *&panelFolders;
    QListWidget *&listboxFolders;
    QWidget *&panelMain;
    QLabel *&lblDayHint;
    QWidget *&panelNoise;
    QWidget *&panelMeter;
    QListWidget *&listMeterDetails;
    QWidget *&panelPrf;
    QLabel *&panelPrfHead;
    TChartPrf *&chartPrf;
    TStatsStrip *&panelStats;
    QWidget *&panelEvents;
    QLabel *&panelEvtHeadEvt;
    QLabel *&panelEvtHeadTH;
    TGridEvents *&gridEvents;
    TMediaPlayer *&mplayer;
    TChartEvt *&chartEvt;
    TSoundPanel *&panelSound;
    QTimer *&timerWav;
    QMenu *&menuFile;
    QAction *&menuDataFolders;
    QAction *&menuVerify;
    QAction *&menuExport;
    QAction *&menuitemPrint;
    QAction *&menuExportPdf;
    QAction *&menuitemExit;
    QMenu *&menuEdit;
    QMenu *&menuCopyToClip;
    QMenu *&menuCopyTH;
    QAction *&menuCopyTHChart;
    QAction *&menuCopyTHTbl;
    QAction *&menuCopyEvents;
    QMenu *&menuCopyEvt;
    QAction *&menuCopyEvtTH;
    QAction *&menuCopyEvtTbl;
    QMenu *&menuView;
    QMenu *&menuTHRate;
    QActionGroup *&groupTHRate;
    QAction *&menuTH1s;
    QAction *&menuTH5m;
    QAction *&menuTH15m;
    QAction *&menuTH1h;
    QAction *&menuSLMDetails;
    QMenu *&menuEvtParam;
    QActionGroup *&groupEvtParam;
    QAction *&menuEvtLAeq;
    QAction *&menuEvtLAFmax;
    QAction *&menuPlayStop;
    QAction *&menuSummary;
    QMenu *&menuItemHelp;
    QAction *&menuHelpOverview;
    QMenu *&menuHelpSlm;
    QAction *&menuHelpSlmConfig;
    QAction *&menuHelpDownload;
    QMenu *&menuHelpUI;
    QAction *&menuHelpTH;
    QAction *&menuHelpEvents;
    QAction *&menuHelpStats;
    QMenu *&menuReports;
    QAction *&menuHelpPrint;
    QAction *&menuHelpClipboard;
    QAction *&menuHelpHTML;
    QAction *&menuHelpCSV;
    QAction *&menuHelpFileMan;
    QAction *&menuHelpGlossary;
    QAction *&menuHelpAbout;
};

inline TMainProbe Probe(TformMain &w)
{
    return TMainProbe(w);
}
inline TMainProbe Probe(TformMain *p)
{
    return TMainProbe(*p);
}
inline TMainProbe Probe(const std::unique_ptr<TformMain> &p)
{
    return TMainProbe(*p);
}

} // namespace dlv
