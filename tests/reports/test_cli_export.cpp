// dalvane-cli export run as the user runs it, with no display and no platform
// chosen: its status lines, exit codes, and the same files and bytes as the
// run the dialog makes in the program.
#include "dlvexport_run.h"
#include "dlvexportcharts.h"
#include "dlvexportfixture.h"
#include "dlvexporttest.h"
#include "dlvtestcliprocess.h"

#include <QDirIterator>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace dlv;
using namespace dlv::test;

namespace {

QStringList Files(const QString &sDir)
{
    QStringList sl;
    QDirIterator it(sDir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        sl << QDir(sDir).relativeFilePath(it.next());
    sl.sort();
    return sl;
}

} // namespace

TEST(CliExport, SameFilesAndBytesAsTheProgramsRunWithoutADisplay)
{
    TExportData data;
    QTemporaryDir outCli, outRun;
    const TCliRun run = RunCliProcess({ "export", data.Base(), kMeter, "--from", "2016-03-15",
        "--to", "2016-03-17", "--out", outCli.path(), "--rate", "300" });
    ASSERT_EQ(run.nExit, 0) << run.sErr.toStdString();
    // The status lines, each once with its last text.
    EXPECT_EQ(run.sOut.split('\n'),
        QStringList({ "Tue Mar 15, 2016", "  Audio files", "    1 WAV files", "  HTML report",
            "    Time history chart", "    2 events exported", "  CSV report", "    Time history",
            "    2 events exported", "Wed Mar 16, 2016", "  Audio files", "    1 WAV files",
            "  HTML report", "    Time history chart", "    1 events exported", "  CSV report",
            "    Time history", "    1 events exported", "Thu Mar 17, 2016", "  Audio files",
            "    0 WAV files", "  HTML report", "    Time history chart", "    0 events exported",
            "  CSV report", "    Time history", "    0 events exported", "Finished", "" }));

    // The run of the program (the dialog's), in this process.
    TExportOptions opt;
    opt.sDir = outRun.path();
    opt.dtFrom = EncodeDateTime(2016, 3, 15);
    opt.dtTo = EncodeDateTime(2016, 3, 17);
    opt.nRate = 300;
    const QString sBase = data.Base();
    auto pFs = std::make_unique<TFileSys630>([sBase] { return sBase; });
    TExportCharts charts;
    TStatusRecorder progress;
    TExportRun(opt, *pFs, kMeter, data.Days(), &charts, progress).Run();

    const QStringList slFiles = Files(outRun.path());
    ASSERT_EQ(Files(outCli.path()), slFiles);
    EXPECT_TRUE(slFiles.contains("2016-03-15/charts/th.bmp"));
    for (const QString &sFile : slFiles) {
        EXPECT_TRUE(ReadFile(outCli.path() + '/' + sFile) == ReadFile(outRun.path() + '/' + sFile))
            << sFile.toStdString();
    }
}

TEST(CliExport, UsageErrorsExitTwoAndFailedRunsThree)
{
    TExportData data;
    QTemporaryDir out;
    const QString sOut = out.path();
    const QStringList slRange = { "--from", "2016-03-15", "--to", "2016-03-17" };
    struct Case
    {
        const char *pWhat;
        QStringList slArgs;
        int nExit;
        const char *pErr;
    } cases[] = {
        { "no out", QStringList { "export", data.Base(), kMeter } + slRange, 2, "--out" },
        { "no range", { "export", data.Base(), kMeter, "--out", sOut }, 2, "--from" },
        { "bad date",
            { "export", data.Base(), kMeter, "--from", "2016-3-15", "--to", "2016-03-17", "--out",
                sOut },
            2, "2016-3-15" },
        { "impossible date",
            { "export", data.Base(), kMeter, "--from", "2016-02-30", "--to", "2016-03-17", "--out",
                sOut },
            2, "2016-02-30" },
        { "no meter name", QStringList { "export", data.Base(), "../x", "--out", sOut } + slRange,
            2, "meter folder" },
        { "unknown option",
            QStringList { "export", data.Base(), kMeter, "--out", sOut, "--pdf" } + slRange, 2,
            "--pdf" },
        { "bad rate",
            QStringList { "export", data.Base(), kMeter, "--out", sOut, "--rate", "7" } + slRange,
            2, "rate" },
        // The export folder lies under a file: no day folder can be made.
        { "folders",
            QStringList { "export", data.Base(), kMeter, "--out", sOut + "/file/x" } + slRange, 3,
            "Failed to create export folders" },
    };
    WriteFile(sOut + "/file", "x");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pWhat);
        const TCliRun run = RunCliProcess(c.slArgs);
        EXPECT_EQ(run.nExit, c.nExit) << run.sErr.toStdString();
        EXPECT_TRUE(run.sErr.contains(QLatin1String(c.pErr))) << run.sErr.toStdString();
    }

    // A relative folder is one in the current folder; without HTML no chart
    // is drawn and no report is listed, so no index page is left.
    QProcess proc;
    proc.setWorkingDirectory(sOut);
    proc.start(QStringLiteral(DLV_CLI_PATH),
        QStringList { "export", data.Base(), kMeter, "--out", "rel", "--no-html" } + slRange);
    ASSERT_TRUE(proc.waitForFinished(120000));
    EXPECT_EQ(proc.exitCode(), 0) << proc.readAllStandardError().toStdString();
    EXPECT_EQ(Files(sOut + "/rel"),
        QStringList({ "2016-03-15/events.csv", "2016-03-15/sound.csv",
            "2016-03-15/time-history.csv", "2016-03-15/wav/R001E003.WAV", "2016-03-16/events.csv",
            "2016-03-16/sound.csv", "2016-03-16/time-history.csv", "2016-03-16/wav/R002E001.WAV",
            "2016-03-17/events.csv", "2016-03-17/sound.csv", "2016-03-17/time-history.csv" }));
}
