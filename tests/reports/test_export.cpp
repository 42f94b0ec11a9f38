// The export run on fixture days: the files of each day compared byte for byte
// with committed references, the status lines, the index page across runs,
// cancel, folder failures, unreadable days and unusable export folders.
#include "dlverror.h"
#include "dlvexport_csv.h"
#include "dlvexport_pages.h"
#include "dlvexport_run.h"
#include "dlvexportfixture.h"
#include "dlvexporttest.h"
#include "dlvtesthome.h"
#include "dlvutils.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace dlv;
using namespace dlv::test;

namespace {

const QString kRefDir = QStringLiteral(DLV_EXPORT_REF_DIR);

TDateTime Day(int nDay)
{
    return EncodeDateTime(2016, 3, nDay);
}

TExportOptions Options(const QString &sDir, int nFrom, int nTo)
{
    TExportOptions opt;
    opt.sDir = sDir;
    opt.dtFrom = Day(nFrom);
    opt.dtTo = Day(nTo);
    opt.nRate = 300;
    opt.dtToday = EncodeDateTime(2016, 4, 1);
    return opt;
}

TExportResult RunExport(const TExportData &data, const TExportOptions &opt,
    TStatusRecorder &progress, TChartRecorder *pCharts = nullptr)
{
    const QString sBase = data.Base();
    auto pFs = std::make_unique<TFileSys630>([sBase] { return sBase; });
    TChartRecorder charts;
    TExportRun run(opt, *pFs, kMeter, data.Days(), pCharts ? pCharts : &charts, progress);
    return run.Run();
}

// time-history.csv is 86 401 lines; its reference holds the header and the
// lines of the seconds with a level. Every other line must be the time and
// two empty fields.
QByteArray SparseTimeHistory(const QByteArray &ab, QString &sWhy)
{
    const QList<QByteArray> aLines = ab.split('\n');
    if (aLines.size() != 86402 || !aLines.last().isEmpty()) {
        sWhy = QStringLiteral("%1 lines").arg(aLines.size() - 1);
        return {};
    }
    QByteArray abSparse = aLines[0] + '\n';
    for (int s = 0; s < 86400; ++s) {
        const QByteArray &sLine = aLines[s + 1];
        const QByteArray sTime = QStringLiteral("%1:%2:%3")
                                     .arg(s / 3600, 2, 10, QLatin1Char('0'))
                                     .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
                                     .arg(s % 60, 2, 10, QLatin1Char('0'))
                                     .toLatin1();
        if (!sLine.startsWith(sTime + ',') || !sLine.endsWith('\r')) {
            sWhy = QString::fromLatin1("line %1: %2").arg(s + 2).arg(QString::fromLatin1(sLine));
            return {};
        }
        if (sLine != sTime + ",,\r")
            abSparse += sLine + '\n';
    }
    return abSparse;
}

// Compares an exported file with its reference (DLV_WRITE_REFS=1 writes the
// references instead, for review before they are committed).
void ExpectSameAsRef(const QString &sFile, const QString &sRef)
{
    SCOPED_TRACE(sRef.toStdString());
    QByteArray ab = ReadFile(sFile);
    ASSERT_TRUE(QFileInfo(sFile).isFile()) << sFile.toStdString();
    if (sFile.endsWith(QLatin1String("time-history.csv"))) {
        QString sWhy;
        ab = SparseTimeHistory(ab, sWhy);
        ASSERT_FALSE(ab.isEmpty()) << sWhy.toStdString();
    }
    // The references do not change with the program's version.
    ab.replace(" v" + ReportVersion().toUtf8() + " on ", " v@VERSION@ on ");
    const QString sRefPath = kRefDir + QLatin1Char('/') + sRef;
    if (qEnvironmentVariableIntValue("DLV_WRITE_REFS")) {
        WriteFile(sRefPath, ab);
        return;
    }
    const QByteArray abRef = ReadFile(sRefPath);
    ASSERT_FALSE(abRef.isEmpty()) << "missing reference " << sRefPath.toStdString();
    EXPECT_EQ(ab.toStdString(), abRef.toStdString());
}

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

TEST(ExportRun, DaysMatchTheirReferencesFileByFile)
{
    TExportData data;
    QTemporaryDir out;
    TStatusRecorder progress;
    TChartRecorder charts;
    const TExportResult r = RunExport(data, Options(out.path() + "/", 15, 17), progress, &charts);
    EXPECT_EQ(r.nDays, 3);
    EXPECT_FALSE(r.bCancelled);
    EXPECT_FALSE(r.bFoldersFailed);

    EXPECT_EQ(Files(out.path()),
        QStringList({ "2016-03-15/charts/evt1.bmp", "2016-03-15/charts/evt2.bmp",
            "2016-03-15/charts/th.bmp", "2016-03-15/events.csv", "2016-03-15/periods.csv",
            "2016-03-15/report.html", "2016-03-15/sound.csv", "2016-03-15/time-history.csv",
            "2016-03-15/wav/R001E003.WAV", "2016-03-16/charts/evt0.bmp", "2016-03-16/charts/th.bmp",
            "2016-03-16/events.csv", "2016-03-16/periods.csv", "2016-03-16/report.html",
            "2016-03-16/sound.csv", "2016-03-16/time-history.csv", "2016-03-16/wav/R002E001.WAV",
            "2016-03-17/charts/th.bmp", "2016-03-17/events.csv", "2016-03-17/periods.csv",
            "2016-03-17/report.html", "2016-03-17/sound.csv", "2016-03-17/time-history.csv",
            "Noise Reports.html" }));
    for (const char *pDay : { "2016-03-15", "2016-03-16", "2016-03-17" }) {
        for (const char *pFile :
            { "report.html", "events.csv", "time-history.csv", "sound.csv", "periods.csv" })
            ExpectSameAsRef(
                out.path() + '/' + pDay + '/' + pFile, QString::fromLatin1(pDay) + '/' + pFile);
    }
    ExpectSameAsRef(out.path() + "/Noise Reports.html", QStringLiteral("Noise Reports.html"));
    // The recordings are copies of the day's own files.
    EXPECT_EQ(ReadFile(out.path() + "/2016-03-15/wav/R001E003.WAV"),
        ReadFile(data.DayDir("20160315") + "R001E003.WAV"));
    EXPECT_EQ(ReadFile(out.path() + "/2016-03-16/wav/R002E001.WAV"),
        ReadFile(data.DayDir("20160316") + "R002E001.WAV"));

    // Images in the order of the page, the day chart at the chosen rate.
    EXPECT_EQ(charts.slCalls,
        QStringList({ "th 20160315 300 4", "evt 20160315 1", "evt 20160315 2", "th 20160316 300 1",
            "evt 20160316 0", "th 20160317 300 1" }));

    EXPECT_EQ(progress.slLines,
        QStringList({ "Tue Mar 15, 2016", "  Audio files", "    1 WAV files", "  HTML report",
            "    Time history chart", "    2 events exported", "  CSV report", "    Time history",
            "    2 events exported", "Wed Mar 16, 2016", "  Audio files", "    1 WAV files",
            "  HTML report", "    Time history chart", "    1 events exported", "  CSV report",
            "    Time history", "    1 events exported", "Thu Mar 17, 2016", "  Audio files",
            "    0 WAV files", "  HTML report", "    Time history chart", "    0 events exported",
            "  CSV report", "    Time history", "    0 events exported", "Finished" }));
    // The lines overwritten in place count the day's entries, voice notes too.
    const QStringList slFirstDay = progress.slLog.mid(0, progress.slLog.indexOf("+  CSV report"));
    EXPECT_EQ(slFirstDay,
        QStringList({ "+Tue Mar 15, 2016", "+  Audio files", "+    WAV file",
            "=    Audio file 1 of 4", "=    Audio file 2 of 4", "=    Audio file 3 of 4",
            "=    Audio file 4 of 4", "=    1 WAV files", "+  HTML report",
            "+    Time history chart", "+    Events", "=    Event 1 of 4", "=    Event 2 of 4",
            "=    Event 3 of 4", "=    Event 4 of 4", "=    2 events exported" }));
}

TEST(ExportRun, FormatsUntickedStillCopyRecordingsAndExportingAgainReplaces)
{
    TExportData data;
    QTemporaryDir out;
    {
        TStatusRecorder progress;
        TExportOptions opt = Options(out.path(), 15, 15);
        opt.bHtml = opt.bCsv = false;
        RunExport(data, opt, progress);
        EXPECT_EQ(Files(out.path()), QStringList({ "2016-03-15/wav/R001E003.WAV" }));
        EXPECT_EQ(progress.slLines,
            QStringList({ "Tue Mar 15, 2016", "  Audio files", "    1 WAV files", "Finished" }));
    }
    // Same day again with HTML only: the recording is replaced, a stale file
    // that the run does not write again stays.
    WriteFile(out.path() + "/2016-03-15/wav/R001E003.WAV", "stale");
    WriteFile(out.path() + "/2016-03-15/charts/evt3.bmp", "old image");
    TStatusRecorder progress;
    TExportOptions opt = Options(out.path(), 15, 15);
    opt.bCsv = false;
    RunExport(data, opt, progress);
    EXPECT_EQ(ReadFile(out.path() + "/2016-03-15/wav/R001E003.WAV"),
        ReadFile(data.DayDir("20160315") + "R001E003.WAV"));
    EXPECT_EQ(ReadFile(out.path() + "/2016-03-15/charts/evt3.bmp"), "old image");
    EXPECT_FALSE(QFileInfo::exists(out.path() + "/2016-03-15/events.csv"));
    EXPECT_TRUE(QFileInfo::exists(out.path() + "/Noise Reports.html"));
}

TEST(ExportRun, RangeSelectsDaysBothEndsIncluded)
{
    TExportData data;
    struct Case
    {
        int nFrom, nTo;
        QStringList slDays;
    } cases[] = {
        { 15, 17, { "2016-03-15", "2016-03-16", "2016-03-17" } }, { 16, 16, { "2016-03-16" } },
        { 16, 30, { "2016-03-16", "2016-03-17" } }, { 18, 30, {} }, { 17, 15, {} }, // From after To
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nFrom * 100 + c.nTo);
        QTemporaryDir out;
        TStatusRecorder progress;
        RunExport(data, Options(out.path(), c.nFrom, c.nTo), progress);
        EXPECT_EQ(QDir(out.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), c.slDays);
        if (c.slDays.isEmpty()) {
            EXPECT_EQ(progress.slLines, QStringList({ "Finished" }));
        }
    }
}

TEST(ExportRun, IndexListsReportsOfEveryRunAndGoesWhenNoneIsLeft)
{
    TExportData data;
    QTemporaryDir out;
    const QString sIndex = out.path() + "/Noise Reports.html";
    TStatusRecorder p1;
    RunExport(data, Options(out.path(), 15, 15), p1);
    EXPECT_EQ(ReadFile(sIndex), PageBytes(IndexLines({ "2016-03-15" })));

    // Folders of the day shape without a report, or hidden, are not listed;
    // one that is no calendar date is, under its own name.
    QDir().mkpath(out.path() + "/2016-03-20");
    WriteFile(out.path() + "/2016-13-45/report.html", "x");
    WriteFile(out.path() + "/.016-03-21/report.html", "x");
    WriteFile(out.path() + "/2016-03-2/report.html", "x");
    TStatusRecorder p2;
    RunExport(data, Options(out.path(), 17, 17), p2);
    EXPECT_EQ(GetReportDays(out.path()), QStringList({ "2016-03-15", "2016-03-17", "2016-13-45" }));
    const QByteArray abIndex = ReadFile(sIndex);
    EXPECT_EQ(abIndex, PageBytes(IndexLines({ "2016-03-15", "2016-03-17", "2016-13-45" })));
    EXPECT_TRUE(abIndex.contains("<li><a href=\"2016-03-17/report.html\">Thu Mar 17, 2016</a></li>"
                                 "\r\n"));
    EXPECT_TRUE(abIndex.contains("<li><a href=\"2016-13-45/report.html\">2016-13-45</a></li>"));

    // With no report left the index is deleted, also by a run that writes
    // no report itself.
    for (const char *p : { "2016-03-15", "2016-03-17", "2016-13-45" })
        QFile::remove(out.path() + '/' + p + "/report.html");
    TStatusRecorder p3;
    TExportOptions opt = Options(out.path(), 16, 16);
    opt.bHtml = false;
    RunExport(data, opt, p3);
    EXPECT_FALSE(QFileInfo::exists(sIndex));
}

TEST(ExportRun, CancelDuringTheThirdOfFiveDaysFinishesThatDayOnly)
{
    TExportData data;
    data.AddPlainDay("20160318");
    data.AddPlainDay("20160319");
    QTemporaryDir out;
    TStatusRecorder progress;
    progress.fnOnAdd = [&progress](const QString &s) {
        if (s == QLatin1String("Thu Mar 17, 2016"))
            progress.bCancel = true;
    };
    const TExportResult r = RunExport(data, Options(out.path(), 1, 31), progress);
    EXPECT_TRUE(r.bCancelled);
    EXPECT_EQ(r.nDays, 3);
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
        QStringList({ "2016-03-15", "2016-03-16", "2016-03-17" }));
    for (const char *p : { "report.html", "events.csv", "time-history.csv", "charts/th.bmp" })
        EXPECT_TRUE(QFileInfo::exists(out.path() + "/2016-03-17/" + p)) << p;
    EXPECT_EQ(progress.slLines.last(), "EXPORT CANCELLED");
    EXPECT_EQ(progress.slLines.mid(progress.slLines.size() - 3),
        QStringList({ "    Time history", "    0 events exported", "EXPORT CANCELLED" }));
    // The index is still rewritten.
    EXPECT_EQ(ReadFile(out.path() + "/Noise Reports.html"),
        PageBytes(IndexLines({ "2016-03-15", "2016-03-16", "2016-03-17" })));
}

TEST(ExportRun, FolderFailureStopsBeforeTheNextDayAndStillFinishes)
{
    TExportData data;
    QTemporaryDir out;
    // Day 16's charts folder cannot be created: a file has its name.
    WriteFile(out.path() + "/2016-03-16/charts", "in the way");
    TStatusRecorder progress;
    const TExportResult r = RunExport(data, Options(out.path(), 15, 17), progress);
    EXPECT_TRUE(r.bFoldersFailed);
    EXPECT_EQ(r.nDays, 1);
    EXPECT_EQ(progress.slFailed, QStringList({ out.path() + "/2016-03-16" }));
    EXPECT_EQ(progress.slLines.mid(progress.slLines.indexOf("Wed Mar 16, 2016")),
        QStringList({ "Wed Mar 16, 2016", "Export failed", "Finished" }));
    EXPECT_FALSE(QFileInfo::exists(out.path() + "/2016-03-16/wav"));
    EXPECT_FALSE(QFileInfo::exists(out.path() + "/2016-03-17"));
    EXPECT_EQ(
        ReadFile(out.path() + "/Noise Reports.html"), PageBytes(IndexLines({ "2016-03-15" })));

    // The export folder itself lies under a file.
    QTemporaryDir out2;
    WriteFile(out2.path() + "/file", "x");
    TStatusRecorder p2;
    const TExportResult r2 = RunExport(data, Options(out2.path() + "/file/reports", 15, 17), p2);
    EXPECT_TRUE(r2.bFoldersFailed);
    EXPECT_EQ(p2.slLines, QStringList({ "Tue Mar 15, 2016", "Export failed", "Finished" }));
}

TEST(ExportRun, DayWithUnreadableRunHeadersIsSkippedNotFilledWithThePreviousDay)
{
    TExportData data;
    data.AddBrokenDay("20160318");
    data.AddPlainDay("20160319");
    QTemporaryDir out;
    TStatusRecorder progress;
    const TExportResult r = RunExport(data, Options(out.path(), 17, 19), progress);
    EXPECT_EQ(r.nDays, 2);
    EXPECT_EQ(r.nSkipped, 1);
    EXPECT_FALSE(QFileInfo::exists(out.path() + "/2016-03-18"));
    const int i = progress.slLines.indexOf("Fri Mar 18, 2016");
    ASSERT_GE(i, 0);
    EXPECT_TRUE(progress.slLines[i + 1].startsWith("  Skipped: "))
        << progress.slLines[i + 1].toStdString();
    EXPECT_EQ(progress.slLines[i + 2], "Sat Mar 19, 2016");
    EXPECT_EQ(progress.slLines.last(), "Finished");
}

TEST(ExportRun, EmptyOrRelativeExportFolderIsRefusedBeforeAnythingIsWritten)
{
    TExportData data;
    for (const char *p : { "", "   ", "reports", "./reports", "../reports", "Noise Reports/" }) {
        SCOPED_TRACE(p);
        EXPECT_FALSE(ExportDirProblem(QString::fromLatin1(p)).isEmpty());
        TStatusRecorder progress;
        EXPECT_THROW(RunExport(data, Options(QString::fromLatin1(p), 15, 17), progress), EDlvError);
        EXPECT_TRUE(progress.slLines.isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists("reports"));
    EXPECT_TRUE(ExportDirProblem(QDir::tempPath()).isEmpty());
}

// Charts that raise for one day, as a chart that cannot be written does.
class TFailingCharts : public TChartRecorder
{
public:
    explicit TFailingCharts(const QString &sDate)
        : m_sDate(sDate)
    {
    }
    void SaveEventChart(const TFileSys630 &day, int iEvt, const QString &sPath) override
    {
        if (day.Date() == m_sDate)
            throw EDlvError(QStringLiteral("Cannot write %1: No space left on device").arg(sPath));
        TChartRecorder::SaveEventChart(day, iEvt, sPath);
    }

private:
    QString m_sDate;
};

// Every file under sDir with its bytes, to see a folder left exactly as it was.
QMap<QString, QByteArray> Snapshot(const QString &sDir)
{
    QMap<QString, QByteArray> map;
    QDirIterator it(sDir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString s = it.next();
        map.insert(QDir(sDir).relativeFilePath(s), ReadFile(s));
    }
    return map;
}

TEST(ExportRun, DayThatRaisesWhileWrittenIsSkippedAndTheRangeGoesOn)
{
    // Day 16 fails in three ways; days 15 and 17 are written whatever it does,
    // and so is the index page. A day folder is never left with a part of a
    // day: one exported before stays exactly as it was, a new one is not made.
    struct Case
    {
        const char *pWhat;
        bool bExportedBefore;
        std::function<void(TExportData &, const QString &sOut)> fnBreak;
        const char *pReason;
    } cases[] = {
        { "a chart image that cannot be written", true, [](TExportData &, const QString &) {},
            "No space left on device" },
        { "a folder in the report's place", false,
            [](TExportData &, const QString &sOut) {
                QDir().mkpath(sOut + "/2016-03-16/report.html");
            },
            "report.html: Is a folder" },
        { "an impossible calibration month", true,
            [](TExportData &data, const QString &) { data.AddBadCalibrationDay("20160316"); },
            "Invalid date" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pWhat);
        TExportData data;
        QTemporaryDir out;
        if (c.bExportedBefore) {
            TStatusRecorder first;
            RunExport(data, Options(out.path(), 16, 16), first);
        }
        c.fnBreak(data, out.path());
        const auto mapBefore = Snapshot(out.path() + "/2016-03-16");
        TStatusRecorder progress;
        TFailingCharts charts(std::string(c.pWhat).starts_with("a chart") ? "20160316" : "");
        const TExportResult r = RunExport(data, Options(out.path(), 15, 17), progress, &charts);
        EXPECT_EQ(r.nDays, 2);
        EXPECT_EQ(r.nSkipped, 1);
        EXPECT_FALSE(r.Complete());
        const int i = progress.slLines.indexOf("Wed Mar 16, 2016");
        const int j = progress.slLines.indexOf("Thu Mar 17, 2016");
        ASSERT_GE(i, 0);
        ASSERT_GT(j, i);
        const QString sSkipped = progress.slLines[j - 1];
        EXPECT_TRUE(sSkipped.startsWith("  Skipped: ") && sSkipped.contains(c.pReason))
            << sSkipped.toStdString();
        EXPECT_EQ(progress.slLines.mid(progress.slLines.size() - 2),
            QStringList({ "Not complete: 1 day(s) skipped", "Finished" }));
        EXPECT_EQ(Snapshot(out.path() + "/2016-03-16"), mapBefore);
        EXPECT_TRUE(QFileInfo::exists(out.path() + "/2016-03-17/report.html"));
        EXPECT_EQ(ReadFile(out.path() + "/Noise Reports.html"),
            PageBytes(IndexLines(c.bExportedBefore
                    ? QStringList { "2016-03-15", "2016-03-16", "2016-03-17" }
                    : QStringList { "2016-03-15", "2016-03-17" })));
        // Nothing of the run is left beside the day folders.
        EXPECT_EQ(
            QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList({ "2016-03-15", "2016-03-16", "2016-03-17", "Noise Reports.html" }));
    }
}

TEST(ExportRun, RecordingsThatCannotBeCopiedAreNamedWithTheReasonNeverReadOrWaitedFor)
{
    // The reported recording of day 15 is replaced by something that is not
    // a regular file; FIFOs and /dev/zero would block or never end if read.
    struct Case
    {
        const char *pWhat;
        std::function<bool(const QString &sPath)> fnMake;
        const char *pReason;
    } cases[] = {
        { "a folder", [](const QString &s) { return QFile::remove(s) && QDir().mkdir(s); },
            "Is a folder" },
        { "a broken link",
            [](const QString &s) { return QFile::remove(s) && QFile::link(s + ".gone", s); },
            "Is a link" },
        { "a link to /dev/zero",
            [](const QString &s) { return QFile::remove(s) && QFile::link("/dev/zero", s); },
            "Is a link" },
        { "a FIFO",
            [](const QString &s) {
                return QFile::remove(s) && ::mkfifo(QFile::encodeName(s).constData(), 0600) == 0;
            },
            "Not a regular file" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pWhat);
        TExportData data;
        ASSERT_TRUE(c.fnMake(data.DayDir("20160315") + "R001E003.WAV"));
        QTemporaryDir out;
        TStatusRecorder progress;
        const TExportResult r = RunExport(data, Options(out.path(), 15, 16), progress);
        EXPECT_EQ(r.nNotCopied, 1);
        EXPECT_EQ(r.nDays, 2);
        EXPECT_FALSE(r.Complete());
        EXPECT_EQ(progress.slLines.mid(1, 3),
            QStringList({ "  Audio files", "    0 WAV files, 1 not copied",
                QStringLiteral("      Not copied: R001E003.WAV: ") + c.pReason }));
        EXPECT_EQ(progress.slLines.mid(progress.slLines.size() - 2),
            QStringList({ "Not complete: 1 recording(s) not copied", "Finished" }));
        EXPECT_FALSE(QFileInfo::exists(out.path() + "/2016-03-15/wav/R001E003.WAV"));
        EXPECT_TRUE(QFileInfo::exists(out.path() + "/2016-03-16/wav/R002E001.WAV"));
        // The page offers no player for the recording that is not there.
        EXPECT_FALSE(ReadFile(out.path() + "/2016-03-15/report.html").contains("R001E003"));
    }
}

// An event naming a recording the day folder never held: the export is as
// whole as the data, and says which recording there was none of.
TEST(ExportRun, RecordingNotInTheDayFolderIsNamedAndTheExportIsComplete)
{
    TExportData data;
    ASSERT_TRUE(QFile::remove(data.DayDir("20160315") + "R001E003.WAV"));
    QTemporaryDir out;
    TStatusRecorder progress;
    const TExportResult r = RunExport(data, Options(out.path(), 15, 16), progress);
    EXPECT_EQ(r.nNotCopied, 0);
    EXPECT_TRUE(r.Complete());
    EXPECT_EQ(progress.slLines.mid(1, 3),
        QStringList({ "  Audio files", "    0 WAV files",
            "      No recording in the day folder: R001E003.WAV" }));
    EXPECT_EQ(progress.slLines.last(), "Finished");
    EXPECT_FALSE(progress.slLines.contains("Not complete: 1 recording(s) not copied"));
    EXPECT_TRUE(QFileInfo::exists(out.path() + "/2016-03-16/wav/R002E001.WAV"));
}

TEST(ExportRun, ExportedFilesKeepTheFolderDefaultPermissionsAndLeaveNoTemporaryFile)
{
    TExportData data;
    QTemporaryDir out;
    TStatusRecorder progress;
    RunExport(data, Options(out.path(), 15, 15), progress);
    const mode_t nMask = ::umask(022);
    ::umask(nMask);
    for (const char *p : { "Noise Reports.html", "2016-03-15/report.html", "2016-03-15/events.csv",
             "2016-03-15/wav/R001E003.WAV" }) {
        SCOPED_TRACE(p);
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(out.path() + '/' + p).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~nMask);
    }
    EXPECT_EQ(ReadFile(out.path() + "/2016-03-15/wav/R001E003.WAV"),
        ReadFile(data.DayDir("20160315") + "R001E003.WAV"));
    EXPECT_EQ(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList({ "2016-03-15", "Noise Reports.html" }));
}

TEST(ExportRun, AnotherMetersDayIsSkippedUnlessReplacingIsAsked)
{
    TExportData data;
    QTemporaryDir out;
    const QByteArray abOther = "<p>Sound Level Meter: 633 #7654321</p>";
    WriteFile(out.path() + "/2016-03-16/report.html", abOther);
    const auto aOther = OtherMeterDays(out.path(), kMeter, data.Days(), Day(15), Day(17));
    ASSERT_EQ(aOther.size(), 1u);
    EXPECT_EQ(aOther[0].sDay, "2016-03-16");
    EXPECT_EQ(aOther[0].sMeter, "7654321");
    EXPECT_TRUE(OtherMeterDays(out.path(), "7654321", data.Days(), Day(15), Day(17)).empty());

    TStatusRecorder progress;
    TExportResult r = RunExport(data, Options(out.path(), 15, 17), progress);
    EXPECT_EQ(r.nDays, 2);
    EXPECT_EQ(r.nSkipped, 1);
    EXPECT_TRUE(
        progress.slLines.contains("  Skipped: the folder holds the report of meter 7654321"));
    EXPECT_EQ(ReadFile(out.path() + "/2016-03-16/report.html"), abOther);

    TExportOptions opt = Options(out.path(), 15, 17);
    opt.bReplaceOtherMeter = true;
    TStatusRecorder again;
    r = RunExport(data, opt, again);
    EXPECT_TRUE(r.Complete());
    EXPECT_EQ(ReportMeter(out.path() + "/2016-03-16"), kMeter);
}
