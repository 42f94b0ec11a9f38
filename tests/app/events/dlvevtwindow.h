#pragma once

// The real main window on a temporary data folder with one meter and one or
// more days written by the meter-file writers, for the event list, event
// chart and playback tests.

#include "dlvcfg.h"
#include "dlvchartevt.h"
#include "dlvfilesys630.h"
#include "dlvgridevents.h"
#include "dlvmain.h"
#include "dlvmainprobe.h"
#include "dlvmeterfiles.h"
#include "dlvplayer.h"
#include "dlvtestday.h"
#include "dlvtesthome.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace dlv::test {

inline const QString kMeter = QStringLiteral("1234567");

// Level of a second in the standard profile (0 for none).
inline double StdLevel(int nSec)
{
    if (nSec == 9 * 3600 + 62)
        return 0.0; // no record: a gap
    return 45.0 + (nSec % 13) * 2.5;
}

// One run's files in a day folder: by default a voice note at 08:59:30 and
// the standard profile from 09:00:00 to 09:10:00, recordings of one second.
struct TRunFiles : TTestRun
{
    TRunFiles()
    {
        tStart = QTime(8, 59, 30);
        bVoiceNote = true;
        nLead = 2;
        flWavSeconds = 1.0;
        bRecordings = true;
        nFrom = 9 * 3600;
        nTo = 9 * 3600 + 600;
        fnLevel = [](int s) {
            const double fl = StdLevel(s);
            return fl == 0.0 ? std::nan("") : fl;
        };
        flMaxAbove = 6.0;
    }
};

// The standard day: a voice note at 08:59:30 (item 0), then three events with
// lead time 2: 09:00:08 lasting 6 s with recording 1 (item 1), 09:01:00
// lasting 4 s (5 points) with recording 2 (item 2), 09:02:00 lasting 10 s
// without recording (item 3). Levels from 09:00:00 to 09:10:00, with a gap at
// 09:01:02.
inline TRunFiles StandardRun()
{
    TRunFiles run;
    run.aEvents = { { 9, 0, 10, 0, 0, 4, 1 }, { 9, 1, 2, 0, 0, 2, 2 }, { 9, 2, 2, 0, 0, 8, 0 } };
    return run;
}

class TEvtWindow
{
public:
    // How long a wait for a state of the window may take on a loaded machine.
    static constexpr int kWaitMs = 20000;

    explicit TEvtWindow(std::vector<std::pair<QString, TRunFiles>> aDays
        = { { QStringLiteral("20160315"), StandardRun() } })
    {
        m_sBase = home.Path() + QStringLiteral("/data/");
        for (const auto &[sDate, run] : aDays)
            WriteDay(sDate, run);
        form = std::make_unique<TformMain>(std::make_unique<TCfg>());
        Cfg->SetBaseDir(m_sBase);
        // Widget tests must not depend on a sound device; the audio tests
        // switch the backend back on.
        Probe(form).mplayer->SetBackendEnabled(false);
        form->show();
        // Focus changes (leaving the grid commits typed notes) and keys need
        // the window to be the active one: wait for it, however loaded the
        // machine is, and say so when it never comes.
        if (!QTest::qWaitForWindowExposed(form.get(), kWaitMs))
            ADD_FAILURE() << "the main window was never exposed";
        form->activateWindow();
        if (!QTest::qWaitForWindowActive(form.get(), kWaitMs))
            ADD_FAILURE() << "the main window never became active";
        form->ShowMeters();
        form->ShowFolders();
    }

    QString Day(const QString &sDate = QStringLiteral("20160315")) const
    {
        return m_sBase + kMeter + QLatin1Char('/') + sDate + QLatin1Char('/');
    }

    void WriteDay(const QString &sDate, const TRunFiles &run)
    {
        WriteTestDay(
            Day(sDate), kMeter, QDate::fromString(sDate, QStringLiteral("yyyyMMdd")), { run });
    }

    bool Load(int nIndex = 0)
    {
        const bool b = form->LoadDay(nIndex);
        QCoreApplication::processEvents();
        return b;
    }

    TGridEvents *Grid() const { return Probe(form).gridEvents; }
    TFileSys630 &Fs() const { return *Probe(form).fs630; }

    QModelIndex Cell(int nCol, int nRow) const { return Grid()->model()->index(nRow - 1, nCol); }
    QPoint CellCenter(int nCol, int nRow) const
    {
        return Grid()->visualRect(Cell(nCol, nRow)).center();
    }

    void Click(int nCol, int nRow, Qt::MouseButton btn = Qt::LeftButton)
    {
        QTest::mouseClick(Grid()->viewport(), btn, {}, CellCenter(nCol, nRow));
        QCoreApplication::processEvents();
    }
    // Moves the keyboard focus to p and waits until it is there.
    bool FocusTo(QWidget *p, Qt::FocusReason reason = Qt::TabFocusReason)
    {
        p->setFocus(reason);
        return QTest::qWaitFor([p] { return p->hasFocus(); }, kWaitMs);
    }
    void ClickHeading(int nCol)
    {
        QHeaderView *pHead = Grid()->horizontalHeader();
        QTest::mouseClick(pHead->viewport(), Qt::LeftButton, {},
            QPoint(pHead->sectionViewportPosition(nCol) + 5, pHead->height() / 2));
        QCoreApplication::processEvents();
    }
    // Keys go where the user's keys would: the widget with the focus (the
    // editor while a note is open).
    void Key(Qt::Key key)
    {
        QWidget *p = Grid()->Editor() ? Grid()->Editor() : Grid();
        QTest::keyClick(p, key);
        QCoreApplication::processEvents();
    }
    void Type(const QString &s)
    {
        ASSERT_NE(Grid()->Editor(), nullptr) << "no note open for typing";
        QTest::keyClicks(Grid()->Editor(), s);
        QCoreApplication::processEvents();
    }

    // evtx.csv as lines (without line ends); empty when there is no file.
    QStringList Evtx(const QString &sDate = QStringLiteral("20160315")) const
    {
        const QString s = QString::fromLocal8Bit(ReadFile(Day(sDate) + "evtx.csv"));
        QStringList sl = s.split(QLatin1Char('\n'));
        for (QString &sLine : sl)
            if (sLine.endsWith(QLatin1Char('\r')))
                sLine.chop(1);
        while (!sl.isEmpty() && sl.last().isEmpty())
            sl.removeLast();
        return sl;
    }
    bool EvtxExists(const QString &sDate = QStringLiteral("20160315")) const
    {
        return QFileInfo::exists(Day(sDate) + "evtx.csv");
    }

    // Index of the raised cursor bar of the window's event chart; -1 for none.
    int RaisedBar() const
    {
        TChartEvt *p = Probe(form).chartEvt;
        for (int i = 0; i < p->PointCount(); ++i)
            if (p->CursorBar(i) != 0.0)
                return i;
        return -1;
    }

    TTempHome home;
    std::unique_ptr<TformMain> form;

private:
    QString m_sBase;
};

} // namespace dlv::test
