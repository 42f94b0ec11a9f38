// The download progress window on its own.
#include "dlvdownloadwindow.h"
#include "dlvutils.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using dlv::TformDownload;

namespace {

TEST(FormDownload, DesignedWindow)
{
    TformDownload form;
    EXPECT_EQ(form.windowTitle(), "Dalvane");
    const Qt::WindowFlags f = form.windowFlags();
    EXPECT_TRUE(f & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(f & Qt::CustomizeWindowHint);
    EXPECT_TRUE(f & Qt::WindowTitleHint);
    EXPECT_FALSE(f
        & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
            | Qt::WindowSystemMenuHint));
    EXPECT_EQ(form.size(), QSize(260, 107));
    EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "fixed border";
    EXPECT_EQ(form.lblDirDate->geometry(), QRect(8, 12, 244, form.lblDirDate->height()));
    EXPECT_TRUE(form.lblDirDate->font().bold());
    EXPECT_TRUE(form.lblDirDate->alignment() & Qt::AlignHCenter);
    EXPECT_EQ(form.lblFileProgress->text(), "Transferring");
    EXPECT_EQ(form.lblFileProgress->pos(), QPoint(8, 39));
    EXPECT_EQ(form.progressFile->geometry(), QRect(69, 36, 183, 17));
    EXPECT_EQ(form.btnCancel->text(), "Cancel");
    EXPECT_EQ(form.btnCancel->geometry(), QRect(177, 74, 75, 25));
    EXPECT_EQ(form.timerClose->interval(), 1000);
    EXPECT_FALSE(form.timerClose->isActive());
    // The assertion's message says clearing WA_QuitOnClose means closing this window, even as the
    // last visible one, never makes the application quit.
    EXPECT_FALSE(form.testAttribute(Qt::WA_QuitOnClose)) << "never keeps the program alive";
}

// ShowDownload shows the form in its plain starting state: the generic label text, no file bar or
// its label, and no cancel recorded.
TEST(FormDownload, ShownFreshCentredOnTheMainWindow)
{
    QMainWindow main;
    main.setGeometry(100, 80, 900, 600);
    main.show();
    TformDownload form(&main);
    form.ShowDownload();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.lblDirDate->text(), "Checking for new recordings");
    EXPECT_FALSE(form.lblFileProgress->isVisible());
    EXPECT_FALSE(form.progressFile->isVisible());
    EXPECT_FALSE(form.Cancelled());
    // Centres are compared with a tolerance of 2 pixels in total, allowing for rounding when a
    // frame's width or height is odd.
    const QPoint ptDelta = form.frameGeometry().center() - main.frameGeometry().center();
    EXPECT_LE(ptDelta.manhattanLength(), 2);
}

TEST(FormDownload, ProgressShowsTheDayAndTheFilesOfThatDay)
{
    TformDownload form;
    form.ShowDownload();
    // The expected text comes from the same date helpers, so the test does not depend on the date
    // format, and the assert keeps two empty strings from matching.
    const QString sDay = dlv::DayLabel(dlv::DirNameToDate("20160315"));
    ASSERT_FALSE(sDay.isEmpty());

    // One file: the day only.
    form.ShowProgress(0, 1, "20160315");
    EXPECT_EQ(form.lblDirDate->text(), sDay);
    EXPECT_FALSE(form.progressFile->isVisible());
    EXPECT_FALSE(form.lblFileProgress->isVisible());

    // Three files: maximum 2, position 0, 1, 2.
    for (int i = 0; i < 3; ++i) {
        form.ShowProgress(i, 3, "20160316");
        EXPECT_EQ(form.progressFile->maximum(), 2);
        EXPECT_EQ(form.progressFile->value(), i);
    }
    EXPECT_EQ(form.lblDirDate->text(), dlv::DayLabel(dlv::DirNameToDate("20160316")));
    EXPECT_TRUE(form.progressFile->isVisible());
    EXPECT_TRUE(form.lblFileProgress->isVisible());

    // Once shown, bar and label stay for the rest of the download.
    form.ShowProgress(0, 1, "20160317");
    EXPECT_TRUE(form.progressFile->isVisible());
    // A folder name with more after the date shows its date.
    form.ShowProgress(0, 1, "20160318x");
    EXPECT_EQ(form.lblDirDate->text(), dlv::DayLabel(dlv::DirNameToDate("20160318")));

    // The next download starts over.
    form.hide();
    form.ShowDownload();
    EXPECT_EQ(form.lblDirDate->text(), "Checking for new recordings");
    EXPECT_FALSE(form.progressFile->isVisible());
}

TEST(FormDownload, CancelOnlyAsksAndEscapeDoesNotClose)
{
    TformDownload form;
    int nRequests = 0;
    // The counter records each emission of CancelRequested.
    QObject::connect(&form, &TformDownload::CancelRequested, [&] { ++nRequests; });
    form.ShowDownload();
    // The first click records the cancel and emits the request once, but the window stays visible
    // until the download ends.
    QTest::mouseClick(form.btnCancel, Qt::LeftButton);
    EXPECT_TRUE(form.Cancelled());
    EXPECT_EQ(nRequests, 1);
    EXPECT_TRUE(form.isVisible()) << "stays until the download reports its end";
    // A second click in the same download neither emits again nor clears the flag.
    QTest::mouseClick(form.btnCancel, Qt::LeftButton);
    EXPECT_TRUE(form.Cancelled());
    EXPECT_EQ(nRequests, 1) << "asked once per download";

    form.hide();
    form.ShowDownload();
    EXPECT_FALSE(form.Cancelled()) << "every download starts uncancelled";
    // Escape follows the Cancel path: it sets Cancelled and emits the request, and it leaves the
    // window shown.
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.Cancelled()) << "Escape acts as Cancel";
    EXPECT_EQ(nRequests, 2);
    // QWidget::close returns false when the close is refused, so the window stays visible.
    EXPECT_FALSE(form.close()) << "the user cannot close it";
    EXPECT_TRUE(form.isVisible());
}

TEST(FormDownload, HidesOneSecondAfterFinished)
{
    TformDownload form;
    form.ShowDownload();
    // Finished starts timerClose, whose interval is 1000 ms; the window hides when it fires, and
    // the 5000 ms wait leaves a margin.
    form.Finished();
    EXPECT_TRUE(form.timerClose->isActive());
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 5000));
    EXPECT_FALSE(form.timerClose->isActive());

    // Shown again before the timer fired: the pending close is dropped and
    // the window starts over.
    form.ShowDownload();
    form.ShowProgress(1, 3, "20160316");
    form.Finished();
    // A new ShowDownload before the timer fires stops the timer, so the pending hide cannot close
    // the new download's window.
    form.ShowDownload();
    EXPECT_FALSE(form.timerClose->isActive());
    EXPECT_EQ(form.lblDirDate->text(), "Checking for new recordings");
    EXPECT_FALSE(form.progressFile->isVisible());
}

// A download that could not copy everything: the window says what, where and
// why, and stays until closed; the next download starts with the plain window.
TEST(FormDownload, ProblemsStayUpUntilClosed)
{
    TformDownload form;
    form.ShowDownload();
    form.ShowProgress(1, 3, "20160316");
    const QString sSummary = "1 file could not be copied.\nCannot copy R001.PRF into /data/1234567/"
                             "20160316: No space left on device.";
    // Once problems are reported, Finished does not start the close timer.
    form.ShowProblems(sSummary);
    form.Finished();
    EXPECT_FALSE(form.timerClose->isActive());
    // The wait runs past the 1000 ms interval, showing that no hide happens on its own.
    QTest::qWait(1200);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.lblProblems->isVisible());
    EXPECT_EQ(form.lblProblems->text(), sSummary);
    EXPECT_FALSE(form.progressFile->isVisible());
    // The button becomes Close, and the problem label has to fit inside the window above it.
    EXPECT_EQ(form.btnCancel->text(), "Close");
    EXPECT_TRUE(form.rect().contains(form.btnCancel->geometry()));
    EXPECT_TRUE(form.rect().contains(form.lblProblems->geometry()));
    EXPECT_LE(form.lblProblems->geometry().bottom(), form.btnCancel->geometry().top());
    // Clicking Close hides the window without recording a cancel.
    QTest::mouseClick(form.btnCancel, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.Cancelled()) << "closing is no cancel";

    // ShowDownload restores the designed size, the button text and the button geometry, so the
    // next Finished starts the timer again.
    form.ShowDownload();
    EXPECT_EQ(form.size(), QSize(260, 107));
    EXPECT_EQ(form.btnCancel->text(), "Cancel");
    EXPECT_EQ(form.btnCancel->geometry(), QRect(177, 74, 75, 25));
    EXPECT_FALSE(form.lblProblems->isVisible());
    form.Finished();
    EXPECT_TRUE(form.timerClose->isActive());
}

// Counts the activations of a window.
class TActivationSpy : public QObject
{
public:
    // The number of WindowActivate events seen on the watched window.
    int nActivated = 0;
    bool eventFilter(QObject *, QEvent *pEvent) override
    {
        if (pEvent->type() == QEvent::WindowActivate)
            ++nActivated;
        // Returning false passes the event on to the widget unchanged.
        return false;
    }
};

// While shown, the form takes activation back after another window gets it.
TEST(FormDownload, TakesTheFocusBackWhileShown)
{
    QWidget other;
    TActivationSpy spy;
    other.installEventFilter(&spy);
    other.show();
    TformDownload form;
    form.ShowDownload();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    other.activateWindow();
    // The spy confirms that the other window really was activated, so the next check shows the
    // form took activation back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return spy.nActivated > 0; }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.isActiveWindow(); }, 2000));

    // Hidden, it lets go.
    form.hide();
    other.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&other));
    // The short wait gives a late reactivation by the hidden form time to show up.
    QTest::qWait(50);
    EXPECT_TRUE(other.isActiveWindow());
}

} // namespace
