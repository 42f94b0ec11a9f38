// The Periods view and the Assessment window show what dalvane-cli periods
// and assess give for the same days; the assessment follows its inputs, is
// saved and opened again, and its page is written as a PDF.
#include "dlvassesswin.h"
#include "dlvcli.h"
#include "dlvmeterfiles.h"
#include "dlvperiods.h"
#include "dlvtestcli.h"
#include "dlvtestday.h"
#include "dlvutils.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace dlv {
namespace {

const QString kMeter = QStringLiteral("1234567");

// Three days: a quiet night (about 36 dB), a busier day (about 46 dB) and a
// fan at 55 dB from 09:00 to 17:00 of 2016-03-15 (events at 10:00 and
// 14:30); a residual hour 18:00-19:00 at the day's usual level.
double SurveyLevel(int nDay, int s)
{
    const double flHour = s / 3600.0;
    const bool bNight = flHour < 7.0 || flHour >= 23.0;
    double fl = bNight ? 36.0 + 2.0 * std::sin(flHour) : 46.0 + 3.0 * std::sin(flHour / 2.0);
    fl += double((s * 7919 + nDay * 31) % 64) / 32.0; // wobble of 0 .. 2 dB
    if (nDay == 0 && flHour >= 9.0 && flHour < 17.0)
        fl = 55.0 + double(s % 16) / 16.0;
    return std::round(fl * 320.0) / 320.0;
}

class TSurveyWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        for (int d = 0; d < 3; ++d) {
            const QDate date = QDate(2016, 3, 15).addDays(d);
            test::TTestRun run;
            run.tStart = QTime(0, 0, 0);
            run.nFrom = 0;
            run.nTo = 86399;
            run.fnLevel = [d](int s) { return SurveyLevel(d, s); };
            if (d == 0)
                run.aEvents = { EvtAt(10 * 3600, 20, 0), EvtAt(14 * 3600 + 1800, 40, 0) };
            test::WriteTestDay(Base() + kMeter + QLatin1Char('/')
                    + date.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('/'),
                kMeter, date, { run });
        }
    }
    QString Base() const { return m_dir.path() + QLatin1Char('/'); }
    // With DLV_SCREENSHOTS set, a picture of the window for a person to look at.
    static void Shot(QWidget &w, const char *pName)
    {
        const QByteArray ab = qgetenv("DLV_SCREENSHOTS");
        if (!ab.isEmpty())
            w.grab().save(QString::fromLocal8Bit(ab) + QLatin1Char('/') + QLatin1String(pName));
    }
    QTemporaryDir m_dir;
};

TEST_F(TSurveyWindows, PeriodsViewShowsTheCommandsTable)
{
    const QString sBase = Base();
    TformPeriods form([sBase] { return sBase; }, [] { return kMeter; });
    form.resize(1100, 800);
    form.show();
    form.SetRange(QDate(2016, 3, 15), QDate(2016, 3, 17));
    QSignalSpy spy(&form, &TformPeriods::periodsFinished);
    form.Start();
    ASSERT_TRUE(spy.wait(60000));
    const test::TCliResult r
        = test::RunCli({ QStringLiteral("periods"), Base(), kMeter, QStringLiteral("--from"),
            QStringLiteral("2016-03-15"), QStringLiteral("--to"), QStringLiteral("2016-03-17") });
    ASSERT_EQ(r.nRc, cli::kExitOk) << r.sErr.toStdString();
    EXPECT_EQ(PeriodCsv(form.Table()), r.sOut);
    QAbstractItemModel *pModel = form.Grid()->model();
    ASSERT_EQ(pModel->rowCount(), 3 * 96);
    // 09:00 of the first day: the fan.
    EXPECT_EQ(pModel->index(36, 0).data().toString(), QStringLiteral("2016-03-15 09:00"));
    EXPECT_TRUE(pModel->index(36, 2).data().toString().startsWith(QStringLiteral("55.")));
    Shot(form, "periods-view.png");
    const QString sCsv = Base() + QStringLiteral("periods.csv");
    ASSERT_TRUE(form.SaveCsv(sCsv));
    QFile f(sCsv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), r.sOut);
}

TEST_F(TSurveyWindows, AssessmentFollowsItsInputsAndIsSavedAndPrinted)
{
    const QString sBase = Base();
    TformAssess form([sBase] { return sBase; }, [] { return kMeter; });
    form.resize(1000, 900);
    form.show();
    TAssessInput in;
    in.aSpecific = *ParseSpanList(u"2016-03-15T09:00/2016-03-15T17:00");
    in.aResidual = *ParseSpanList(u"2016-03-16T09:00/2016-03-16T17:00");
    in.aBackground = *ParseSpanList(u"2016-03-16T07:00/2016-03-17T23:00");
    in.tonal = { TCorrectionInput::Mode::Chosen, 2.0 };
    QSignalSpy spy(&form, &TformAssess::assessed);
    form.SetInput(in);
    ASSERT_TRUE(spy.wait(60000));
    EXPECT_EQ(form.Grid()->rowCount(), 8); // 09:00 .. 16:00, one hour each

    // The same figures as the command.
    const test::TCliResult r = test::RunCli({ QStringLiteral("assess"), Base(), kMeter,
        QStringLiteral("--specific"), QStringLiteral("2016-03-15T09:00/2016-03-15T17:00"),
        QStringLiteral("--residual"), QStringLiteral("2016-03-16T09:00/2016-03-16T17:00"),
        QStringLiteral("--background"), QStringLiteral("2016-03-16T07:00/2016-03-17T23:00"),
        QStringLiteral("--tonal"), QStringLiteral("2") });
    ASSERT_EQ(r.nRc, cli::kExitOk) << r.sErr.toStdString();
    const TAssessment &a = form.Assessment();
    EXPECT_TRUE(r.sOut.contains(QStringLiteral("\"rating\":%1,").arg(FormatLevelPoint(a.flRating))))
        << r.sOut.toStdString();
    EXPECT_TRUE(form.ResultLabel()->text().contains(QStringLiteral("BS 4142")));
    EXPECT_TRUE(form.ResultLabel()->text().contains(a.sVerdict.toHtmlEscaped()));
    Shot(form, "assessment-window.png");

    // A changed input: the figures follow at once, without reading again.
    const double flRating = a.flRating;
    auto *pOther = form.findChild<QComboBox *>(QStringLiteral("comboOther"));
    ASSERT_NE(pOther, nullptr);
    pOther->setCurrentIndex(1);
    EXPECT_FALSE(form.IsReading());
    EXPECT_DOUBLE_EQ(form.Assessment().flRating, flRating + 3.0);

    // A bad period says why and keeps the figures.
    auto *pSpecific = form.findChild<QLineEdit *>(QStringLiteral("editSpecific"));
    pSpecific->setText(QStringLiteral("2016-03-15T09:00/2016-03-15T08:00"));
    EXPECT_TRUE(form.ProblemLabel()->text().contains(QStringLiteral("FROM is not before TO")));
    pSpecific->setText(QStringLiteral("2016-03-15T09:00/2016-03-15T17:00"));
    EXPECT_TRUE(form.ProblemLabel()->text().isEmpty());

    // Saved, opened again: the same inputs; after the data changed, it says so.
    const QString sFile = Base() + QStringLiteral("fan.dlvassess");
    QString sWhy;
    ASSERT_TRUE(form.SaveFile(sFile, &sWhy)) << sWhy.toStdString();
    const QString sPdf = Base() + QStringLiteral("assessment.pdf");
    ASSERT_TRUE(form.SavePdf(sPdf, &sWhy)) << sWhy.toStdString();
    QFile pdf(sPdf);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
    if (!qEnvironmentVariableIsEmpty("DLV_SCREENSHOTS"))
        form.SavePdf(qEnvironmentVariable("DLV_SCREENSHOTS") + QStringLiteral("/assessment.pdf"));

    QFile prf(Base() + kMeter + QStringLiteral("/20160316/R001.PRF"));
    ASSERT_TRUE(prf.open(QIODevice::ReadWrite));
    prf.seek(prf.size() - 3);
    prf.write("\x02", 1);
    prf.close();
    TformAssess again([sBase] { return sBase; }, [] { return kMeter; });
    QSignalSpy spyAgain(&again, &TformAssess::assessed);
    ASSERT_TRUE(again.OpenFile(sFile, &sWhy)) << sWhy.toStdString();
    ASSERT_TRUE(spyAgain.wait(60000));
    EXPECT_EQ(again.Input()->aSpecific, in.aSpecific);
    EXPECT_EQ(again.Input()->other.flDb, 3.0);
    EXPECT_EQ(again.Changed(), QStringList { QStringLiteral("20160316/R001.PRF changed") });
    EXPECT_TRUE(again.ResultLabel()->text().contains(QStringLiteral("The data changed")));
}

} // namespace
} // namespace dlv
