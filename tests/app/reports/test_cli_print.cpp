// dalvane-cli print run as the user runs it, with no display and no platform
// chosen: the PDF of a day written by the meter-file writers.
#include "../../data/dlvdatafixture.h"
#include "dlvtestcliprocess.h"
#include "dlvutils.h"

#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace dlv;
using dlv::test::RunCliProcess;
using dlv::test::TCliRun;
using dlv::test::TDayFixture;

TEST(CliPrint, PdfOfADayWithoutADisplay)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    TDayFixture fx;
    fx.WriteRun(1, TDayFixture::At(8, 59, 30));
    std::vector<TPrfRecord> aPrf;
    for (int s = 9 * 3600; s < 10 * 3600; ++s)
        aPrf.push_back(PrfAt(s, 50.0 + s % 20, 60.0 + s % 20));
    ASSERT_TRUE(WritePrfFile(fx.Path(QStringLiteral("R001.PRF")), aPrf, false));
    ASSERT_TRUE(WriteEvtFile(fx.Path(QStringLiteral("R001.EVT")), 0,
        { EvtAt(9 * 3600 + 10, 5, 0), EvtAt(9 * 3600 + 600, 12, 0), EvtAt(9 * 3600 + 1200, 3, 0),
            EvtAt(9 * 3600 + 1800, 8, 0) }));
    const QString sPdf = fx.Base() + QStringLiteral("day.pdf");

    const TCliRun run = RunCliProcess({ QStringLiteral("print"), fx.Base(),
        QStringLiteral("1234567"), QStringLiteral("20160315"), QStringLiteral("--pdf"), sPdf });
    ASSERT_EQ(run.nExit, 0) << run.sErr.toStdString();

    QProcess proc;
    proc.start(QStringLiteral("pdftotext"), { sPdf, QStringLiteral("-") });
    ASSERT_TRUE(proc.waitForFinished(30000));
    const QString sText = QString::fromUtf8(proc.readAllStandardOutput());
    EXPECT_TRUE(sText.contains(
        QStringLiteral("Dalvane Report - ") + DayLabel(DirNameToDate(QStringLiteral("20160315")))));
    EXPECT_TRUE(sText.contains(QStringLiteral("Sound Level Meter: ZEV632A #1234567")));
    EXPECT_EQ(sText.count(QStringLiteral("Start Time:")), 4);
    EXPECT_TRUE(sText.contains(QStringLiteral("Duration: 12 seconds")));
}

TEST(CliPrint, BadArgumentsAndMissingDays)
{
    TDayFixture fx;
    const QString sPdf = fx.Base() + QStringLiteral("x.pdf");
    struct Case
    {
        const char *pName;
        QStringList slArgs;
        int nExit;
    } cases[] = {
        { "no --pdf",
            { QStringLiteral("print"), fx.Base(), QStringLiteral("1234567"),
                QStringLiteral("20160315") },
            2 },
        { "a serial that is no meter folder",
            { QStringLiteral("print"), fx.Base(), QStringLiteral("../x"),
                QStringLiteral("20160315"), QStringLiteral("--pdf"), sPdf },
            2 },
        { "a bad rate",
            { QStringLiteral("print"), fx.Base(), QStringLiteral("1234567"),
                QStringLiteral("20160315"), QStringLiteral("--pdf"), sPdf, QStringLiteral("--rate"),
                QStringLiteral("7") },
            2 },
        { "a day without run headers",
            { QStringLiteral("print"), fx.Base(), QStringLiteral("1234567"),
                QStringLiteral("20160315"), QStringLiteral("--pdf"), sPdf },
            1 },
    };
    for (const Case &c : cases) {
        const TCliRun run = RunCliProcess(c.slArgs);
        EXPECT_EQ(run.nExit, c.nExit) << c.pName << ": " << run.sErr.toStdString();
        EXPECT_FALSE(run.sErr.isEmpty()) << c.pName;
        EXPECT_FALSE(QFileInfo::exists(sPdf)) << c.pName;
    }
}
