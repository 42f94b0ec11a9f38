// dalvane-cli export run as the user runs it, with no display and no platform
// chosen: its status lines, exit codes, and the same files and bytes as the
// run the dialog makes in the program.
#include "dlvexport_run.h"
#include "dlvexportcharts.h"
#include "dlvexportfixture.h"
#include "dlvexporttest.h"
#include "dlvtestcliprocess.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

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

TEST(CliExport, RecordingsNotCopiedOnAFullDiskAreNamedAndTheExitIsThree)
{
    // A file size limit stands in for a full disk: writes beyond it fail with
    // the system's own reason, as they do on a disk that is full.
    TExportData data;
    WriteFile(data.DayDir("20160315") + "R001E003.WAV", QByteArray(2 << 20, 'x'));
    QTemporaryDir out;
    QProcess proc;
    proc.setChildProcessModifier([] {
        ::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit lim = { 1 << 20, 1 << 20 };
        ::setrlimit(RLIMIT_FSIZE, &lim);
    });
    proc.start(QStringLiteral(DLV_CLI_PATH),
        { "export", data.Base(), kMeter, "--from", "2016-03-15", "--to", "2016-03-16", "--out",
            out.path(), "--no-html", "--no-csv" });
    ASSERT_TRUE(proc.waitForFinished(120000));
    const QString sOut = QString::fromUtf8(proc.readAllStandardOutput());
    const QString sErr = QString::fromUtf8(proc.readAllStandardError());
    EXPECT_EQ(proc.exitCode(), 3) << sErr.toStdString();
    EXPECT_EQ(sOut.split('\n'),
        QStringList({ "Tue Mar 15, 2016", "  Audio files", "    0 WAV files, 1 not copied",
            "      Not copied: R001E003.WAV: File too large", "Wed Mar 16, 2016", "  Audio files",
            "    1 WAV files", "Not complete: 1 recording(s) not copied", "Finished", "" }));
    EXPECT_TRUE(sErr.contains("not complete: 1 recording(s) not copied")) << sErr.toStdString();
    EXPECT_FALSE(sErr.contains("Unknown error"));
    EXPECT_EQ(Files(out.path()), QStringList({ "2016-03-16/wav/R002E001.WAV" }));
}

// An event names a recording the day folder never held: the export says so
// and is complete (exit 0); a recording there that cannot be copied keeps
// exit 3 (above).
TEST(CliExport, RecordingNotInTheDayFolderIsSaidAndTheExitIsZero)
{
    TExportData data;
    ASSERT_TRUE(QFile::remove(data.DayDir("20160315") + "R001E003.WAV"));
    QTemporaryDir out;
    const TCliRun run = RunCliProcess({ "export", data.Base(), kMeter, "--from", "2016-03-15",
        "--to", "2016-03-15", "--out", out.path(), "--no-html", "--no-csv" });
    EXPECT_EQ(run.nExit, 0) << run.sErr.toStdString();
    EXPECT_EQ(run.sOut.split('\n'),
        QStringList({ "Tue Mar 15, 2016", "  Audio files", "    0 WAV files",
            "      No recording in the day folder: R001E003.WAV", "Finished", "" }));
    EXPECT_TRUE(run.sErr.isEmpty()) << run.sErr.toStdString();
}

TEST(CliExport, AnotherMetersDayIsReplacedOnlyWithReplace)
{
    // Meter 7654321's report of Mar 15 lies in the export folder.
    TExportData data;
    QTemporaryDir out;
    const QStringList slRange
        = { "--from", "2016-03-15", "--to", "2016-03-15", "--out", out.path(), "--no-csv" };
    ASSERT_EQ(RunCliProcess(QStringList { "export", data.Base(), kMeter } + slRange).nExit, 0);
    QByteArray abOther = ReadFile(out.path() + "/2016-03-15/report.html");
    abOther.replace("#1234567", "#7654321");
    WriteFile(out.path() + "/2016-03-15/report.html", abOther);
    EXPECT_EQ(ReportMeter(out.path() + "/2016-03-15"), "7654321");

    const TCliRun refused = RunCliProcess(QStringList { "export", data.Base(), kMeter } + slRange);
    EXPECT_EQ(refused.nExit, 3);
    EXPECT_TRUE(refused.sErr.contains("2016-03-15") && refused.sErr.contains("7654321")
        && refused.sErr.contains("1234567") && refused.sErr.contains("--replace"))
        << refused.sErr.toStdString();
    EXPECT_TRUE(refused.sOut.isEmpty());
    EXPECT_EQ(ReadFile(out.path() + "/2016-03-15/report.html"), abOther);

    const TCliRun replaced
        = RunCliProcess(QStringList { "export", data.Base(), kMeter, "--replace" } + slRange);
    EXPECT_EQ(replaced.nExit, 0) << replaced.sErr.toStdString();
    EXPECT_EQ(ReportMeter(out.path() + "/2016-03-15"), kMeter);
    // The same meter again: replaced without a question.
    EXPECT_EQ(RunCliProcess(QStringList { "export", data.Base(), kMeter } + slRange).nExit, 0);
}

TEST(CliOutput, EveryCommandThatCannotWriteItsOutputExitsThreeWithTheReason)
{
    // Standard output on a full device: the commands of dalvane-cli, and those
    // it hands to dalvane-draw (export with HTML), tell it and exit 3.
    TExportData data;
    QTemporaryDir out;
    const QString sBase = data.Base();
    const QStringList aCommands[] = {
        { "meters", sBase },
        { "days", sBase, kMeter },
        { "day", sBase, kMeter, "20160315" },
        { "levels", sBase, kMeter, "20160315" },
        { "summary", sBase, kMeter, "--from", "2016-03-15", "--to", "2016-03-17" },
        { "verify", sBase },
        { "export", sBase, kMeter, "--from", "2016-03-15", "--to", "2016-03-15", "--out",
            out.path() + "/a", "--no-html" },
        { "export", sBase, kMeter, "--from", "2016-03-15", "--to", "2016-03-15", "--out",
            out.path() + "/b" },
    };
    for (const QStringList &slArgs : aCommands) {
        SCOPED_TRACE(slArgs.join(' ').toStdString());
        QProcess proc;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        proc.setProcessEnvironment(env);
        proc.setStandardOutputFile(QStringLiteral("/dev/full"));
        proc.start(QStringLiteral(DLV_CLI_PATH), slArgs);
        ASSERT_TRUE(proc.waitForFinished(120000));
        const QString sErr = QString::fromUtf8(proc.readAllStandardError());
        EXPECT_EQ(proc.exitCode(), 3) << sErr.toStdString();
        EXPECT_TRUE(sErr.contains("cannot write the output: No space left on device"))
            << sErr.toStdString();
    }
}

TEST(CliExport, WorkbookWithoutTheDrawingHelperAndPngImagesThroughIt)
{
    TExportData data;
    QTemporaryDir bin, out;
    const QStringList slRange = { "--from", "2016-03-15", "--to", "2016-03-16" };

    // The workbook alone needs no drawing: dalvane-cli without dalvane-draw
    // beside it writes it.
    const QString sLone = bin.path() + "/dalvane-cli";
    ASSERT_TRUE(QFile::copy(QStringLiteral(DLV_CLI_PATH), sLone));
    QProcess proc;
    proc.start(sLone,
        QStringList { "export", data.Base(), kMeter, "--out", out.path() + "/book", "--xlsx",
            "--no-html", "--no-csv", "--exclude", "events" }
            + slRange);
    ASSERT_TRUE(proc.waitForFinished(120000));
    EXPECT_EQ(proc.exitCode(), 0) << proc.readAllStandardError().toStdString();
    EXPECT_TRUE(QString::fromUtf8(proc.readAllStandardOutput())
                    .contains("Excel workbook dalvane-1234567-2016-03-15-2016-03-16.xlsx\n"));
    EXPECT_EQ(Files(out.path() + "/book"),
        QStringList({ "2016-03-15/wav/R001E003.WAV", "2016-03-16/wav/R002E001.WAV",
            "dalvane-1234567-2016-03-15-2016-03-16.xlsx" }));

    const TCliRun run = RunCliProcess(QStringList { "export", data.Base(), kMeter, "--out",
                                          out.path() + "/png", "--images", "png", "--no-csv" }
        + slRange);
    ASSERT_EQ(run.nExit, 0) << run.sErr.toStdString();
    EXPECT_EQ(Files(out.path() + "/png"),
        QStringList({ "2016-03-15/charts/evt1.png", "2016-03-15/charts/evt2.png",
            "2016-03-15/charts/th.png", "2016-03-15/report.html", "2016-03-15/wav/R001E003.WAV",
            "2016-03-16/charts/evt0.png", "2016-03-16/charts/th.png", "2016-03-16/report.html",
            "2016-03-16/wav/R002E001.WAV", "Noise Reports.html" }));

    struct Case
    {
        QStringList slArgs;
        const char *pErr;
    } cases[] = {
        { { "--images", "gif" }, "bad --images 'gif'" },
        { { "--xlsx", "--periods", "7,6,23" }, "bad --periods '7,6,23'" },
        { { "--xlsx", "--exclude", "some" }, "bad --exclude 'some'" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pErr);
        const TCliRun bad = RunCliProcess(
            QStringList { "export", data.Base(), kMeter, "--out", out.path() + "/bad" } + slRange
            + c.slArgs);
        EXPECT_EQ(bad.nExit, 2);
        EXPECT_TRUE(bad.sErr.contains(QLatin1String(c.pErr))) << bad.sErr.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(out.path() + "/bad"));
}
