#include "dlvapp.h"
#include "dlvcfg.h"
#include "dlvfilesys630.h"
#include "dlvfolders.h"
#include "dlvmain.h"
#include "dlvmainprobe.h"
#include "dlvtesthome.h"
#include "dlvverify.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QThread>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>

using dlv::Probe;
using dlv::TCfg;
using dlv::TformMain;
using dlv::test::SettingsStore;
using dlv::test::TTempHome;

namespace {

void StorePlacement(int x, int y, int cx, int cy, bool bMax)
{
    QSettings s = SettingsStore();
    s.setValue("xwin", x);
    s.setValue("ywin", y);
    s.setValue("cxwin", cx);
    s.setValue("cywin", cy);
    s.setValue("maximised", bMax ? 1 : 0);
}

// The placement the window stored at exit is the one given.
void ExpectStoredPlacement(int x, int y, int cx, int cy, bool bMax)
{
    QSettings s = SettingsStore();
    EXPECT_EQ(s.value("xwin").toInt(), x);
    EXPECT_EQ(s.value("ywin").toInt(), y);
    EXPECT_EQ(s.value("cxwin").toInt(), cx);
    EXPECT_EQ(s.value("cywin").toInt(), cy);
    EXPECT_EQ(s.value("maximised").toInt(), bMax ? 1 : 0);
}

QSize Screen()
{
    return QGuiApplication::primaryScreen()->geometry().size();
}

// The menu tree as text: one line per item, indented by depth; separators "-".
void DumpMenu(const QMenu *pMenu, int nDepth, QStringList &sl)
{
    for (QAction *p : pMenu->actions()) {
        QString sLine = QString(nDepth * 2, ' ');
        if (p->isSeparator()) {
            sl << sLine + "-";
            continue;
        }
        sLine += p->text();
        if (p->isCheckable())
            sLine += p->actionGroup() ? " (radio)" : " (check)";
        sl << sLine;
        if (p->menu())
            DumpMenu(p->menu(), nDepth + 1, sl);
    }
}

} // namespace

TEST(MainPlacement, RestoresOnlyWhenEveryBoundHoldsStrictly)
{
    const int W = 1280, H = 800;
    const struct
    {
        int x, y, cx, cy;
        bool bRestore;
        const char *why;
    } cases[] = {
        { 100, 100, 900, 600, true, "all bounds hold" },
        { 100, 100, 760, 600, false, "width exactly 760" },
        { 100, 100, 761, 600, true, "width 761" },
        { 100, 100, 900, 460, false, "height exactly 460" },
        { 100, 100, 900, 461, true, "height 461" },
        { 0, 100, 900, 600, false, "left 0" },
        { 100, 0, 900, 600, false, "top 0" },
        { -5, 100, 900, 600, false, "left negative" },
        { 380, 100, 900, 600, false, "right edge equals the screen width" },
        { 379, 100, 900, 600, true, "right edge one short of the screen width" },
        { 100, 200, 900, 600, false, "bottom edge equals the screen height" },
        { -1, -1, -1, -1, false, "first run" },
        { 2147483000, 100, 900, 600, false, "huge left must not overflow" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(TformMain::PlacementRestorable(c.x, c.y, c.cx, c.cy, W, H), c.bRestore) << c.why;
}

TEST(MainPlacement, FirstRunOpensAtTheDesignedPlace)
{
    TTempHome home;
    {
        TformMain form(std::make_unique<TCfg>());
        form.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(form.windowTitle(), "Quorvex - Dalvane");
        EXPECT_EQ(form.pos(), QPoint(0, 0));
        EXPECT_EQ(form.centralWidget()->size(), QSize(928, 546));
        EXPECT_FALSE(form.isMaximized());
    }
    // Closing in the normal state stores the window's outer placement.
    QSettings s = SettingsStore();
    EXPECT_EQ(s.value("xwin").toInt(), 0);
    EXPECT_EQ(s.value("ywin").toInt(), 0);
    EXPECT_GE(s.value("cxwin").toInt(), 928);
    EXPECT_EQ(s.value("maximised").toInt(), 0);
}

TEST(MainPlacement, StoredPlacementIsRestored)
{
    TTempHome home;
    const QSize sz = Screen();
    const int cx = 761, cy = 461;
    ASSERT_GT(sz.width(), cx + 2);
    ASSERT_GT(sz.height(), cy + 2);
    StorePlacement(1, 1, cx, cy, false);
    TformMain form(std::make_unique<TCfg>());
    form.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(form.frameGeometry(), QRect(1, 1, cx, cy));
}

TEST(MainPlacement, MaximisedCloseKeepsTheNormalPosition)
{
    TTempHome home;
    StorePlacement(1, 1, 761, 461, true);
    {
        TformMain form(std::make_unique<TCfg>());
        form.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(form.isMaximized());
        form.close();
    }
    ExpectStoredPlacement(1, 1, 761, 461, true);
}

// Started maximised, the window takes its stored normal placement when it is
// restored, frame included, and stores that same placement at exit: a cycle of
// maximised start, restore and exit neither moves nor grows the window.
TEST(MainPlacement, MaximisedStartRestoresToTheStoredPlacementWithoutDrift)
{
    TTempHome home;
    const int x = 20, y = 30, cx = 770, cy = 470; // restorable on an 800 x 600 screen
    StorePlacement(x, y, cx, cy, true);
    for (int nCycle = 0; nCycle < 2; ++nCycle) {
        SCOPED_TRACE(nCycle);
        {
            TformMain form(std::make_unique<TCfg>());
            form.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
            ASSERT_TRUE(form.isMaximized());
            form.showNormal();
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return form.frameGeometry() == QRect(x, y, cx, cy); }, 5000))
                << "frame at " << form.frameGeometry().x() << "," << form.frameGeometry().y()
                << " size " << form.frameGeometry().width() << "x" << form.frameGeometry().height();
            form.setWindowState(form.windowState() | Qt::WindowMaximized);
            QCoreApplication::processEvents();
            form.close();
        }
        ExpectStoredPlacement(x, y, cx, cy, true);
    }
    // Closed in the normal state after such a start: the placement as shown.
    {
        TformMain form(std::make_unique<TCfg>());
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.showNormal();
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return form.frameGeometry() == QRect(x, y, cx, cy); }, 5000));
        form.close();
    }
    ExpectStoredPlacement(x, y, cx, cy, false);
}

// Each later showing (an export run hides and shows the window) goes back to the
// placement stored at start-up, since the store is written only at exit.
TEST(MainPlacement, EveryShowReturnsToTheStartUpPlacement)
{
    TTempHome home;
    StorePlacement(1, 1, 761, 461, false);
    TformMain form(std::make_unique<TCfg>());
    form.show();
    QCoreApplication::processEvents();
    form.move(5, 5);
    form.hide();
    form.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(form.frameGeometry().topLeft(), QPoint(1, 1));
}

TEST(MainMenus, TheMenuBarHoldsEveryItemInOrder)
{
    TTempHome home;
    TformMain form(std::make_unique<TCfg>());
    QStringList sl;
    for (QAction *p : form.menuBar()->actions()) {
        sl << p->text();
        DumpMenu(p->menu(), 1, sl);
    }
    const QStringList slExpected = {
        "&File",
        "  &Data Folders",
        "  &Verify Recordings...",
        "  -",
        "  &Export",
        "  &Print",
        "  Export as PD&F...",
        "  -",
        "  E&xit",
        "&Edit",
        "  &Copy to Clipboard",
        "    Daily &Time History",
        "      &Chart (graphic)",
        "      &Table of Sound Levels (text)",
        "    &List of Events",
        "    Current &Event",
        "      &Chart (graphic)",
        "      &Table of Sound Levels (text)",
        "&View",
        "  &Time History Rate",
        "    1 second (radio)",
        "    5 minutes (radio)",
        "    15 minutes (radio)",
        "    1 hour (radio)",
        "  &Sound Meter Details (check)",
        "  &Event Parameter",
        "    LAeq dB (radio)",
        "    LAFmax dB (radio)",
        "  &Play / Stop Recording",
        "  -",
        "  S&ummary...",
        "  Pe&riods...",
        "  &Assessment (BS 4142)...",
        "&Help",
        "  &Overview",
        "  &Sound Level Meter",
        "    &Meter Configuration",
        "    &Downloading Measurements",
        "  &User Interface",
        "    &Time History Graph",
        "    &Events",
        "    Noise &Statistics",
        "  &Reports",
        "    &Printing Reports",
        "    &Clipboard",
        "    Export to &HTML",
        "    Export to CS&V",
        "  &File Management",
        "  &Glossary",
        "  -",
        "  &About",
    };
    EXPECT_EQ(sl.join('\n').toStdString(), slExpected.join('\n').toStdString());
}

// Alt with a letter reaches one item of a menu: within each menu (and the
// menu bar) no two items share their underlined letter.
TEST(MainMenus, EveryAccessKeyOfAMenuIsItsOwn)
{
    TTempHome home;
    TformMain form(std::make_unique<TCfg>());
    auto key = [](const QString &s) {
        const qsizetype i = s.indexOf(QLatin1Char('&'));
        return i >= 0 && i + 1 < s.size() ? s.at(i + 1).toUpper() : QChar();
    };
    std::function<void(const QString &, const QList<QAction *> &)> check
        = [&](const QString &sWhere, const QList<QAction *> &aActions) {
              QMap<QChar, QString> map;
              for (QAction *p : aActions) {
                  const QChar c = key(p->text());
                  if (!c.isNull()) {
                      EXPECT_FALSE(map.contains(c))
                          << sWhere.toStdString() << ": " << map.value(c).toStdString() << " and "
                          << p->text().toStdString() << " share Alt+" << QString(c).toStdString();
                      map.insert(c, p->text());
                  }
                  if (p->menu())
                      check(p->text(), p->menu()->actions());
              }
          };
    check(QStringLiteral("the menu bar"), form.menuBar()->actions());
}

TEST(MainMenus, NothingLoadedDisablesTheDayCommands)
{
    TTempHome home;
    TformMain form(std::make_unique<TCfg>());
    form.show();
    QCoreApplication::processEvents();
    ASSERT_FALSE(Probe(form).fs630->Loaded());
    EXPECT_FALSE(Probe(form).menuitemPrint->isEnabled());
    EXPECT_FALSE(Probe(form).menuCopyToClip->menuAction()->isEnabled());
    EXPECT_FALSE(Probe(form).menuCopyEvt->menuAction()->isEnabled());
    EXPECT_FALSE(Probe(form).menuTHRate->menuAction()->isEnabled());
    EXPECT_FALSE(Probe(form).menuSLMDetails->isEnabled());
    EXPECT_FALSE(Probe(form).menuEvtParam->menuAction()->isEnabled());
    EXPECT_TRUE(Probe(form).menuDataFolders->isEnabled());
    EXPECT_TRUE(Probe(form).menuExport->isEnabled());
    EXPECT_TRUE(Probe(form).menuitemExit->isEnabled());
    EXPECT_TRUE(Probe(form).menuHelpAbout->isEnabled());
    // The day panel and the day buttons wait for a day.
    EXPECT_FALSE(Probe(form).panelMain->isVisible());
    EXPECT_FALSE(Probe(form).panelPrfBtns->isVisible());
    EXPECT_FALSE(Probe(form).panelSlmCnx->isVisible());
}

TEST(MainMenus, CheckMarksFollowTheStoredRateAndLevel)
{
    const struct
    {
        int nRate;
        const char *pszRateItem;
        const char *pszParam;
        const char *pszParamItem;
    } cases[] = {
        { 1, "menuTH1s", "laeq", "menuEvtLAeq" },
        { 300, "menuTH5m", "lafmax", "menuEvtLAFmax" },
        { 900, "menuTH15m", "laeq", "menuEvtLAeq" },
        { 3600, "menuTH1h", "laeq", "menuEvtLAeq" },
        { 42, nullptr, "loudness", nullptr },
        { 0, nullptr, "LAEQ", nullptr },
    };
    for (const auto &c : cases) {
        TTempHome home;
        {
            QSettings s = SettingsStore();
            s.setValue("prfper", c.nRate);
            s.setValue("evtparam", c.pszParam);
        }
        TformMain form(std::make_unique<TCfg>());
        for (QAction *p : Probe(form).groupTHRate->actions())
            EXPECT_EQ(p->isChecked(), c.pszRateItem && p->objectName() == c.pszRateItem)
                << c.nRate << " " << p->objectName().toStdString();
        for (QAction *p : Probe(form).groupEvtParam->actions())
            EXPECT_EQ(p->isChecked(), c.pszParamItem && p->objectName() == c.pszParamItem)
                << c.pszParam << " " << p->objectName().toStdString();
    }
}

TEST(MainExit, ExitClosesTheWindowAndSavesTheSettings)
{
    TTempHome home;
    {
        TformMain form(std::make_unique<TCfg>());
        form.show();
        QCoreApplication::processEvents();
        Probe(form).menuitemExit->trigger();
        // The window closes once its background work has stopped.
        for (int i = 0; i < 250 && form.isVisible(); ++i)
            QTest::qWait(20);
        EXPECT_FALSE(form.isVisible());
    }
    EXPECT_EQ(SettingsStore().value("prfper").toInt(), 1);
    EXPECT_EQ(SettingsStore().value("evtparam").toString(), "laeq");
}

// The window carries the menu entry's icon in every size drawn for it: the
// pictures are compiled into a static library, where a resource that is not
// pulled into the program is silently missing.
TEST(MainApplication, WindowIconHasEverySizeOfTheMenuEntry)
{
    dlv::InitApplication(*qApp);
    const QIcon icon = QApplication::windowIcon();
    const QList<QSize> aSizes = icon.availableSizes();
    for (const int n : { 16, 24, 32, 48, 64, 128, 256 }) {
        EXPECT_TRUE(aSizes.contains(QSize(n, n))) << n;
        EXPECT_EQ(icon.pixmap(QSize(n, n)).size(), QSize(n, n)) << n;
    }
    EXPECT_EQ(QGuiApplication::desktopFileName(), "dalvane");
}

// The window system adds the application's display name to every caption
// that does not end with it, once one is set: the help window's caption would
// read "Dalvane Help - Dalvane". The program sets none, so the display name
// follows the application's name.
TEST(MainApplication, CaptionsAreTheWindowsOwn)
{
    dlv::InitApplication(*qApp);
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Dalvane");
    QCoreApplication::setApplicationName(QStringLiteral("Other"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Other")
        << "a display name of its own is set";
    QCoreApplication::setApplicationName(QStringLiteral("Dalvane"));
}

namespace {

// True once process nPid has its handler for SIGTERM in place (read from
// /proc), so a signal sent then is the program's to handle.
bool WaitForQuitHandler(qint64 nPid)
{
    for (int i = 0; i < 300; ++i) {
        QFile f(QStringLiteral("/proc/%1/status").arg(nPid));
        if (f.open(QIODevice::ReadOnly)) {
            for (const QByteArray &ab : f.readAll().split('\n')) {
                if (ab.startsWith("SigCgt:")
                    && (ab.mid(7).trimmed().toULongLong(nullptr, 16) & (1ULL << (SIGTERM - 1))))
                    return true;
            }
        }
        QThread::msleep(50);
    }
    return false;
}

} // namespace

TEST(MainExit, QuitSignalsEndTheRealProgramAsExitDoesEvenWithAMessageBoxOpen)
{
    // The program itself on the offscreen platform: idle, and with the
    // start-up message box of a settings store that cannot be read open.
    struct Case
    {
        const char *pWhat;
        int nSignal;
        bool bBox;
    } cases[] = {
        { "SIGTERM", SIGTERM, false },
        { "SIGINT", SIGINT, false },
        { "SIGHUP", SIGHUP, false },
        { "SIGTERM with a message box open", SIGTERM, true },
        { "SIGHUP with a message box open", SIGHUP, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pWhat);
        TTempHome home;
        if (c.bBox) {
            ASSERT_TRUE(dlv::test::WriteFile(home.Path() + "/notadir", "x"));
            home.SetConfigDir(home.Path() + "/notadir/config");
        }
        QProcess proc;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        proc.setProcessEnvironment(env);
        proc.start(QStringLiteral(DLV_APP_PATH), QStringList());
        ASSERT_TRUE(proc.waitForStarted(30000));
        ASSERT_TRUE(WaitForQuitHandler(proc.processId()));
        QThread::msleep(1500); // the window, or the message box, is up
        ::kill(pid_t(proc.processId()), c.nSignal);
        const bool bEnded = proc.waitForFinished(20000);
        if (!bEnded) {
            proc.kill();
            proc.waitForFinished();
        }
        ASSERT_TRUE(bEnded) << "still running 20 s after the signal";
        EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(proc.exitCode(), 0) << proc.readAllStandardError().toStdString();
        // Ended through the window's own shut-down: the settings were saved.
        if (!c.bBox)
            EXPECT_EQ(SettingsStore().value("prfper").toInt(), 1);
    }
}

TEST(MainApplication, DialogsHaveNoMinimiseOrMaximiseButton)
{
    TTempHome home;
    TformMain form(std::make_unique<TCfg>());
    dlv::TformDataFolders folders;
    dlv::TformVerify verify;
    Probe(form).menuSummary->trigger();
    QWidget *pSummary = nullptr;
    for (QWidget *p : QApplication::topLevelWidgets())
        if (p->inherits("dlv::TformSummary"))
            pSummary = p;
    ASSERT_NE(pSummary, nullptr);
    const struct
    {
        QWidget *p;
        const char *pszName;
    } cases[] = {
        { &folders, "Data Folders" },
        { &verify, "Verify Recordings" },
        { pSummary, "Summary" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pszName);
        const Qt::WindowFlags fl = c.p->windowFlags();
        EXPECT_FALSE(fl & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(fl & Qt::WindowMaximizeButtonHint);
        EXPECT_TRUE(fl & Qt::WindowCloseButtonHint);
        EXPECT_TRUE(fl & Qt::WindowTitleHint);
    }
    pSummary->close();
}
