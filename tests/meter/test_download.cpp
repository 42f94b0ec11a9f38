// The recording download without a thread: the folder, serial, extension and
// copy rules, the data and archive layout, progress, cancel, and copies that
// fail part-way.
#include "dlvcli.h"
#include "dlvmeter.h"
#include "dlvmeterfiles.h"
#include "dlvmetertest.h"
#include "dlvnames.h"
#include "dlvtestcli.h"
#include "dlvtesthome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using dlv::TDownloadProblem;
using dlv::TRecordingDownload;
using dlv::test::ArchiveCopyNames;
using dlv::test::FileNames;
using dlv::test::ReadFile;
using dlv::test::WriteRun;
using dlv::test::WriteRunHeader;
using dlv::test::WriteSized;

namespace {

const QString kSerial = QStringLiteral("1234567");

TEST(MeterLabel, FirstSevenCharactersAndModelLetter)
{
    const struct
    {
        const char *label;
        bool bMeter;
    } cases[] = {
        { "ROZ-633A", true },
        { "ZOD-632C", true },
        { "ZOD-632B", true },
        { "ZOD-632AXYZ", true },
        { "ROZ-633D", false },
        { "ZEV-634A", false },
        { "roz-633A", false },
        { "ZOD-632a", false },
        { "ROZ-633", false },
        { "", false },
        { " ZOD-632A", false },
        { "ZOD632AA", false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(dlv::IsMeterLabel(QString::fromLatin1(c.label)), c.bMeter) << c.label;
}

TEST(DateFolder, YearMonthDayRanges)
{
    const struct
    {
        const char *name;
        bool bDate;
    } cases[] = {
        { "20110101", true },
        { "20591231", true },
        { "20101231", true }, // a meter clock set wrong loses nothing
        { "20600101", true },
        { "20161301", false },
        { "20160100", false },
        { "20160132", false },
        { "20160131", true },
        { "20160231", true },
        { "2016ab01", false },
        { "20160101x", false }, // a folder the program would never list
        { "2016010", false },
        { "2016+101", false },
        { "2016 101", false },
        { "", false },
        { "R001.BIN", false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(TRecordingDownload::IsDateFolder(QString::fromLatin1(c.name)), c.bDate) << c.name;
}

// A run header's bytes with bytes 32..38 replaced, cut to nSize bytes.
QByteArray HeaderBytes(const QByteArray &abySerial, int nSize = 128)
{
    QByteArray aby = dlv::BinFileBytes(dlv::MakeRunHeader(
        1, QString(), QStringLiteral("632A"), QDateTime(QDate(2016, 3, 15), QTime(8, 0))));
    aby.replace(32, 7, abySerial.leftJustified(7, '\0', true));
    return aby.left(nSize);
}

TEST(BinSerial, DigitsUpToTheFirstZeroByte)
{
    const struct
    {
        QByteArray abySerial;
        int nSize;
        bool bOk;
        const char *serial;
    } cases[] = {
        { "1234567", 128, true, "1234567" },
        { QByteArray("12345\0\0", 7), 128, true, "12345" },
        { QByteArray("123\0"
                     "456",
              7),
            128, true, "123" },
        { "1234567", 39, true, "1234567" },
        { "1234567", 38, false, "" },
        { "", 128, false, "" },
        { "12a4567", 128, false, "12a4567" },
        { "-123456", 128, false, "-123456" },
        { " 123456", 128, false, " 123456" },
        { "..\\..\\x", 128, false, "..\\..\\x" },
    };
    QTemporaryDir dir;
    int i = 0;
    for (const auto &c : cases) {
        const QString sPath = dir.filePath(QStringLiteral("R%1.BIN").arg(++i));
        ASSERT_TRUE(dlv::test::WriteFile(sPath, HeaderBytes(c.abySerial, c.nSize)));
        QString sSerial = QStringLiteral("old");
        EXPECT_EQ(TRecordingDownload::ReadBinSerial(sPath, sSerial), c.bOk) << i;
        EXPECT_EQ(sSerial, QString::fromLatin1(c.serial)) << i;
    }
    QString sSerial = QStringLiteral("old");
    EXPECT_FALSE(TRecordingDownload::ReadBinSerial(dir.filePath("missing.BIN"), sSerial));
    EXPECT_TRUE(sSerial.isEmpty());
}

TEST(FolderSerial, FromTheFolderRunHeader)
{
    QTemporaryDir dir;
    const QString sNone = dir.filePath("none"), sOther = dir.filePath("other"),
                  sLower = dir.filePath("lower"), sGood = dir.filePath("good");
    ASSERT_TRUE(WriteSized(sNone + "/R001.PRF", 100));
    ASSERT_TRUE(WriteRunHeader(sOther + "/X001.BIN", kSerial));
    ASSERT_TRUE(WriteRunHeader(sLower + "/r001.bin", kSerial));
    ASSERT_TRUE(WriteRunHeader(sGood + "/R001.BIN", kSerial));
    QString sSerial = QStringLiteral("kept");
    EXPECT_FALSE(TRecordingDownload::ReadFolderSerial(sNone, sSerial));
    EXPECT_EQ(sSerial, "kept");
    EXPECT_FALSE(TRecordingDownload::ReadFolderSerial(sOther, sSerial));
    EXPECT_EQ(sSerial, "kept");
    // The meter's file system does not tell case apart.
    EXPECT_TRUE(TRecordingDownload::ReadFolderSerial(sLower, sSerial));
    EXPECT_EQ(sSerial, kSerial);
    EXPECT_TRUE(TRecordingDownload::ReadFolderSerial(sGood, sSerial));
    EXPECT_EQ(sSerial, kSerial);
}

TEST(CopyRule, RecordingExtensionsUpperCaseOnly)
{
    const struct
    {
        const char *name;
        bool bCopy;
    } cases[] = {
        { "R001.BIN", true },
        { "R001.EVT", true },
        { "R001.PRF", true },
        { "R001E001.WAV", true },
        { "R001.MKR", true },
        { "R001.EPR", true },
        { "R001NOTE.WAV", true },
        { "R001.bin", false },
        { "R001.Wav", false },
        { "R001.TXT", false },
        { "R001", false },
        { "R001.B", false },
        { "R001.BINX", true },
        { "R001.X.BIN", false },
        { ".BIN", true },
    };
    for (const auto &c : cases)
        EXPECT_EQ(TRecordingDownload::IsRecordingFile(QString::fromLatin1(c.name)), c.bCopy)
            << c.name;
}

TEST(CopyRule, MissingOrDifferentSize)
{
    QTemporaryDir src, dst;
    ASSERT_TRUE(WriteSized(src.filePath("R001.PRF"), 100, 'a'));
    const QFileInfo fi(src.filePath("R001.PRF"));
    EXPECT_TRUE(TRecordingDownload::NeedsCopy(dst.path(), fi)) << "missing";
    ASSERT_TRUE(WriteSized(dst.filePath("R001.PRF"), 99, 'a'));
    EXPECT_TRUE(TRecordingDownload::NeedsCopy(dst.path(), fi)) << "smaller";
    ASSERT_TRUE(WriteSized(dst.filePath("R001.PRF"), 101, 'a'));
    EXPECT_TRUE(TRecordingDownload::NeedsCopy(dst.path(), fi)) << "larger";
    ASSERT_TRUE(WriteSized(dst.filePath("R001.PRF"), 100, 'b'));
    EXPECT_FALSE(TRecordingDownload::NeedsCopy(dst.path(), fi)) << "same size, other bytes";
}

// A drive, a data folder and an archive home in one temporary folder.
class Download : public ::testing::Test
{
protected:
    QTemporaryDir m_dir;
    QString Drive() const { return m_dir.filePath("drive"); }
    QString Data() const { return m_dir.filePath("data") + "/"; }
    QString Home() const { return m_dir.filePath("home"); }
    QString DayData(const QString &sDay, const QString &sSerial = kSerial) const
    {
        return Data() + sSerial + "/" + sDay;
    }
    QString DayArchive(const QString &sDay, const QString &sSerial = kSerial) const
    {
        return Home() + "/Quorvex/dlv/" + sSerial + "/" + sDay;
    }
    TRecordingDownload Make() const { return TRecordingDownload(Drive(), Data(), Home()); }
    bool RunOnce() const
    {
        TRecordingDownload dl = Make();
        return dl.Run();
    }
};

TEST_F(Download, FilesDatedFoldersBySerialAndDayWithArchiveCopies)
{
    const QStringList slDay1 = WriteRun(Drive() + "/20160101", kSerial, 1, 2);
    const QStringList slDay2 = WriteRun(Drive() + "/20160102", kSerial, 1, 1)
        + WriteRun(Drive() + "/20160102", kSerial, 2, 0);
    ASSERT_EQ(slDay1.size(), 7);
    // Never copied: other extensions, lower case, folders that are no day or
    // have no usable run header.
    ASSERT_TRUE(WriteSized(Drive() + "/20160101/R001.TXT", 10));
    ASSERT_TRUE(WriteRunHeader(Drive() + "/20160101/r009.bin", kSerial));
    WriteRun(Drive() + "/notadate", kSerial, 1);
    ASSERT_TRUE(WriteSized(Drive() + "/20160103/R001.PRF", 100));
    WriteRun(Drive() + "/20160104", QStringLiteral("12a"), 1);
    ASSERT_TRUE(dlv::test::WriteFile(Drive() + "/20160105/R001.BIN", HeaderBytes("1234567", 38)));
    ASSERT_TRUE(WriteSized(Drive() + "/20160106", 10)); // a plain file

    const QDateTime dtBefore = QDateTime::currentDateTime().addMSecs(-1);
    EXPECT_TRUE(RunOnce());
    const QDateTime dtAfter = QDateTime::currentDateTime().addMSecs(1);

    EXPECT_EQ(QDir(Data()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList { kSerial });
    EXPECT_EQ(QDir(Data() + kSerial).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        (QStringList { "20160101", "20160102" }));
    QStringList slSorted1 = slDay1, slSorted2 = slDay2;
    slSorted1.sort();
    slSorted2.sort();
    // No temporary files left behind either (FileNames lists hidden files).
    EXPECT_EQ(FileNames(DayData("20160101")), slSorted1);
    EXPECT_EQ(FileNames(DayData("20160102")), slSorted2);
    for (const QString &s : slDay1)
        EXPECT_EQ(ReadFile(DayData("20160101") + "/" + s), ReadFile(Drive() + "/20160101/" + s));

    // One archive copy per file copied: 17-digit local time stamp, "-", name.
    const QRegularExpression re(QStringLiteral("^(\\d{17})-(.+)$"));
    QStringList slArchived;
    for (const QString &s : ArchiveCopyNames(DayArchive("20160101"))) {
        const auto m = re.match(s);
        ASSERT_TRUE(m.hasMatch()) << s.toStdString();
        const QDateTime dt = QDateTime::fromString(m.captured(1), "yyyyMMddhhmmsszzz");
        EXPECT_TRUE(dt >= dtBefore && dt <= dtAfter) << s.toStdString();
        slArchived << m.captured(2);
        EXPECT_EQ(ReadFile(DayArchive("20160101") + "/" + s),
            ReadFile(Drive() + "/20160101/" + m.captured(2)));
    }
    slArchived.sort();
    EXPECT_EQ(slArchived, slSorted1);
    EXPECT_EQ(ArchiveCopyNames(DayArchive("20160102")).size(), slDay2.size());

    EXPECT_EQ(TRecordingDownload::ArchiveName(
                  "R001.BIN", QDateTime(QDate(2016, 3, 5), QTime(7, 8, 9, 12))),
        "20160305070809012-R001.BIN");
}

TEST_F(Download, LaterDownloadsCopyOnlyMissingAndResizedFiles)
{
    WriteRun(Drive() + "/20160101", kSerial, 1, 2);
    ASSERT_TRUE(RunOnce());
    const QString sPrf = "/20160101/R001.PRF";
    const QByteArray abyOldPrf = ReadFile(Drive() + sPrf);

    EXPECT_FALSE(RunOnce()) << "nothing new";
    EXPECT_EQ(ArchiveCopyNames(DayArchive("20160101")).size(), 7);

    // Same size, other bytes: not copied. Grown: copied again with a second
    // archive copy beside the first. Deleted from the data folder: copied again.
    QThread::msleep(2);
    ASSERT_TRUE(WriteSized(Drive() + "/20160101/R001.MKR", 16, 'z'));
    ASSERT_TRUE(WriteSized(Drive() + "/20160101/R001.PRF", abyOldPrf.size() + 18, 'g'));
    ASSERT_TRUE(QFile::remove(DayData("20160101") + "/R001.EVT"));
    EXPECT_TRUE(RunOnce());
    EXPECT_EQ(ReadFile(DayData("20160101") + "/R001.MKR"), QByteArray(16, 'm'));
    EXPECT_EQ(ReadFile(DayData("20160101") + "/R001.PRF"), ReadFile(Drive() + sPrf));
    EXPECT_TRUE(QFileInfo::exists(DayData("20160101") + "/R001.EVT"));

    QStringList slPrf
        = QDir(DayArchive("20160101")).entryList({ "*-R001.PRF" }, QDir::Files, QDir::Name);
    ASSERT_EQ(slPrf.size(), 2);
    EXPECT_LT(slPrf[0], slPrf[1]);
    EXPECT_EQ(ReadFile(DayArchive("20160101") + "/" + slPrf[0]), abyOldPrf);
    EXPECT_EQ(ReadFile(DayArchive("20160101") + "/" + slPrf[1]), ReadFile(Drive() + sPrf));
    EXPECT_EQ(QDir(DayArchive("20160101")).entryList({ "*-R001.EVT" }, QDir::Files).size(), 2);
    EXPECT_EQ(QDir(DayArchive("20160101")).entryList({ "*-R001.MKR" }, QDir::Files).size(), 1);
}

TEST_F(Download, EachFolderUnderItsOwnSerialNumber)
{
    WriteRun(Drive() + "/20160102", "7654321", 1, 0);
    WriteRun(Drive() + "/20160101", kSerial, 1, 0);
    WriteRun(Drive() + "/20160103", "12345", 1, 0);
    EXPECT_TRUE(RunOnce());
    EXPECT_TRUE(QFileInfo(DayData("20160101")).isDir());
    EXPECT_TRUE(QFileInfo(DayData("20160102", "7654321")).isDir());
    EXPECT_TRUE(QFileInfo(DayData("20160103", "12345")).isDir());
    EXPECT_EQ(ArchiveCopyNames(DayArchive("20160102", "7654321")).size(), 5);
}

struct TProgressCall
{
    QString sDir;
    int nFile;
    int nCount;
    bool operator==(const TProgressCall &o) const = default;
};

TEST_F(Download, ProgressPerFileBeforeEachCopyInFolderOrder)
{
    // Written out of order: the folders are copied in ascending name order.
    WriteRun(Drive() + "/20160103", kSerial, 1, 0); // 5 files
    WriteRunHeader(Drive() + "/20160102/R001.BIN", kSerial); // 1 file
    WriteRun(Drive() + "/20160101", kSerial, 1, 0); // nothing new
    ASSERT_TRUE(dlv::test::WriteFile(DayData("20160101") + "/keep", {}));
    for (const QString &s : FileNames(Drive() + "/20160101"))
        ASSERT_TRUE(QFile::copy(Drive() + "/20160101/" + s, DayData("20160101") + "/" + s));

    TRecordingDownload dl = Make();
    std::vector<TProgressCall> aCalls;
    int nCopied = 0;
    dlv::test::TFnProgress progress;
    dl.SetProgress(&progress);
    progress.fnStep = [&](int i, int n, const QString &s) {
        EXPECT_EQ(nCopied, int(aCalls.size())) << "progress comes before the copy";
        aCalls.push_back({ s, i, n });
    };
    dl.fnFileCopied = [&](const QString &, const QString &, bool bOk) {
        EXPECT_TRUE(bOk);
        ++nCopied;
    };
    EXPECT_TRUE(dl.Run());
    const std::vector<TProgressCall> aExpected = {
        { "20160102", 0, 1 },
        { "20160103", 0, 5 },
        { "20160103", 1, 5 },
        { "20160103", 2, 5 },
        { "20160103", 3, 5 },
        { "20160103", 4, 5 },
    };
    EXPECT_EQ(aCalls, aExpected);
    EXPECT_EQ(nCopied, 6);
}

TEST_F(Download, CancelStopsBeforeTheNextFileOrFolder)
{
    WriteRun(Drive() + "/20160101", kSerial, 1, 0); // 5 files
    WriteRun(Drive() + "/20160102", kSerial, 1, 0); // 5 files

    const struct
    {
        int nCancelAt;
        int nDay1;
        int nDay2;
        const char *why;
    } cases[] = {
        { 1, 2, 0, "after the second file's progress: that file is still copied" },
        { 4, 5, 0, "at the last file of a folder: the next folder is not started" },
        { 0, 1, 0, "at the first file" },
    };
    for (const auto &c : cases) {
        QDir(Data()).removeRecursively();
        QDir(Home()).removeRecursively();
        TRecordingDownload dl = Make();
        std::atomic<bool> bCancel { false };
        int nCalls = 0;
        dlv::test::TFnProgress progress;
        dl.SetProgress(&progress);
        progress.fnCancelled = [&] { return bCancel.load(); };
        progress.fnStep = [&](int, int, const QString &) {
            if (nCalls++ == c.nCancelAt)
                bCancel = true;
        };
        EXPECT_TRUE(dl.Run()) << c.why;
        EXPECT_EQ(FileNames(DayData("20160101")).size(), c.nDay1) << c.why;
        EXPECT_EQ(FileNames(DayData("20160102")).size(), c.nDay2) << c.why;
        EXPECT_EQ(ArchiveCopyNames(DayArchive("20160101")).size(), c.nDay1) << c.why;
        // What was copied stays; the next download copies the rest.
        EXPECT_TRUE(RunOnce());
        EXPECT_EQ(FileNames(DayData("20160101")).size(), 5) << c.why;
        EXPECT_EQ(FileNames(DayData("20160102")).size(), 5) << c.why;
    }

    // Cancelled during the scan: nothing is copied.
    QDir(Data()).removeRecursively();
    TRecordingDownload dl = Make();
    dlv::test::TFnProgress progress;
    progress.fnCancelled = [] { return true; };
    dl.SetProgress(&progress);
    EXPECT_FALSE(dl.Run());
    EXPECT_FALSE(QFileInfo::exists(Data()));
}

TEST_F(Download, NothingCopiedWithoutADataFolderOrWhenItsFolderCannotBeMade)
{
    WriteRun(Drive() + "/20160101", kSerial, 1, 0);
    WriteRun(Drive() + "/20160102", "7654321", 1, 0);
    TRecordingDownload dlNoBase(Drive(), QString(), Home());
    EXPECT_FALSE(dlNoBase.Run());
    EXPECT_FALSE(QFileInfo::exists(Home()));

    // A plain file where the meter's folder should be: that day is skipped,
    // the other meter's day is still copied.
    ASSERT_TRUE(WriteSized(Data() + kSerial, 3));
    EXPECT_TRUE(RunOnce());
    EXPECT_EQ(ReadFile(Data() + kSerial), QByteArray(3, 'x'));
    EXPECT_EQ(FileNames(DayData("20160102", "7654321")).size(), 5);
}

TEST_F(Download, ArchiveCopyNeverReplacesAFile)
{
    using TStatus = TRecordingDownload::TCopyStatus;
    TRecordingDownload dl = Make();
    ASSERT_TRUE(WriteSized(m_dir.filePath("a"), 10, 'a'));
    ASSERT_TRUE(WriteSized(m_dir.filePath("b"), 5, 'b'));
    EXPECT_EQ(
        dl.CopyFileSafely(m_dir.filePath("a"), m_dir.filePath("b"), false), TStatus::NotReplaced);
    EXPECT_EQ(ReadFile(m_dir.filePath("b")), QByteArray(5, 'b'));
    EXPECT_EQ(dl.CopyFileSafely(m_dir.filePath("a"), m_dir.filePath("b"), true), TStatus::Ok);
    EXPECT_EQ(ReadFile(m_dir.filePath("b")), QByteArray(10, 'a'));
    QString sWhy;
    EXPECT_EQ(dl.CopyFileSafely(m_dir.filePath("missing"), m_dir.filePath("c"), true, &sWhy),
        TStatus::SourceFailed);
    EXPECT_EQ(sWhy, "No such file or directory");
    EXPECT_EQ(FileNames(m_dir.path()), (QStringList { "a", "b" }));
}

// Every data file has an archive copy of the same bytes.
void ExpectEveryDataFileArchived(const QString &sDataDay, const QString &sArchiveDay)
{
    const QStringList slArchive = FileNames(sArchiveDay);
    for (const QString &s : FileNames(sDataDay)) {
        if (s == "evtx.csv")
            continue;
        const QStringList sl = slArchive.filter(
            QRegularExpression("^\\d{17}-" + QRegularExpression::escape(s) + "$"));
        ASSERT_FALSE(sl.isEmpty()) << "no archive copy of " << s.toStdString();
        EXPECT_EQ(ReadFile(sArchiveDay + "/" + sl.last()), ReadFile(sDataDay + "/" + s));
    }
}

// The meter volume is untrusted input: anything that is not a regular file
// or a real folder of the volume is skipped and reported, never followed,
// never read. A hang (FIFO, device) is caught by the test time-out.
TEST_F(Download, HostileVolumeEntriesAreSkippedAndReported)
{
    const QString sDay = Drive() + "/20160101";
    const QStringList slRun = WriteRun(sDay, kSerial, 1, 1);
    const QString sOutside = m_dir.filePath("outside");
    ASSERT_TRUE(WriteSized(sOutside + "/passwd", 100, 'p'));
    WriteRun(sOutside + "/day", kSerial, 3, 1);
    const QString sLong = "R001" + QString(242, 'L') + ".WAV"; // 250 characters
    ASSERT_TRUE(WriteSized(sDay + "/" + sLong, 300, 'w'));

    enum TKind {
        kLink,
        kFifo,
    };
    const struct
    {
        QString sName; // in the day folder, or a folder of the root
        TKind kind;
        QString sTarget;
        const char *reason;
    } cases[] = {
        { "/20160101/R001E002.WAV", kLink, sOutside + "/passwd", "Is a link" },
        { "/20160101/R001E003.WAV", kLink, "/dev/zero", "Is a link" },
        { "/20160101/R001E004.WAV", kLink, "/dev/urandom", "Is a link" },
        { "/20160101/R002.EVT", kFifo, QString(), "Not a regular file" },
        { "/20160101/R003.BIN", kLink, "/dev/null", "Is a link" },
        { "/20160102", kLink, sOutside + "/day", "Is a link" },
    };
    for (const auto &c : cases) {
        const QString sPath = Drive() + c.sName;
        if (c.kind == kLink)
            ASSERT_TRUE(QFile::link(c.sTarget, sPath)) << c.sName.toStdString();
        else
            ASSERT_EQ(::mkfifo(QFile::encodeName(sPath).constData(), 0600), 0);
    }

    TRecordingDownload dl = Make();
    std::vector<TDownloadProblem> aReported;
    dl.fnProblem = [&](const TDownloadProblem &p) { aReported.push_back(p); };
    EXPECT_TRUE(dl.Run());

    QStringList slExpected = slRun;
    slExpected << sLong;
    slExpected.sort();
    EXPECT_EQ(FileNames(DayData("20160101")), slExpected);
    EXPECT_FALSE(QFileInfo::exists(DayData("20160102")));
    EXPECT_EQ(ReadFile(DayData("20160101") + "/" + sLong), QByteArray(300, 'w'));
    for (const auto &c : cases) {
        const auto it = std::find_if(aReported.begin(), aReported.end(), [&](const auto &p) {
            return p.kind == TDownloadProblem::TKind::Skipped && p.sPath == Drive() + c.sName;
        });
        ASSERT_NE(it, aReported.end()) << c.sName.toStdString();
        EXPECT_EQ(it->sReason, c.reason) << c.sName.toStdString();
    }
    // The long name fits the data folder but not the archive's time stamp in
    // front of it: the data copy is made, the missing archive copy reported.
    const auto itLong = std::find_if(aReported.begin(), aReported.end(),
        [](const auto &p) { return p.kind == TDownloadProblem::TKind::ArchiveFailed; });
    ASSERT_NE(itLong, aReported.end());
    EXPECT_EQ(itLong->sPath, DayData("20160101") + "/" + sLong);
    EXPECT_EQ(aReported.size(), std::size(cases) + 1);
    EXPECT_EQ(dl.Result().nNotCopied, 0);
    EXPECT_EQ(ArchiveCopyNames(DayArchive("20160101")).size(), slRun.size());
    const QString sSummary = dlv::DownloadSummary(dl.Result(), 20);
    EXPECT_TRUE(sSummary.contains("Is a link")) << sSummary.toStdString();
    EXPECT_TRUE(sSummary.contains("File name too long")) << sSummary.toStdString();

    // The CLI names each and still counts the download as whole... except
    // for the archive copy that could not be made.
    QDir(Data()).removeRecursively();
    const dlv::test::TCliResult r = dlv::test::RunCli(
        { "download", Drive(), m_dir.filePath("data"), "--archive-dir", Home() });
    EXPECT_EQ(r.nRc, dlv::cli::kExitError);
    EXPECT_TRUE(r.sErr.contains("skipped " + Drive() + "/20160101/R001E003.WAV: Is a link"))
        << r.sErr.toStdString();
    EXPECT_TRUE(r.sErr.contains("skipped " + Drive() + "/20160101/R002.EVT: Not a regular file"))
        << r.sErr.toStdString();
    EXPECT_TRUE(r.sErr.contains("no archive copy of")) << r.sErr.toStdString();
}

// A data folder that cannot be written: nothing is copied, and the download
// says which folder and why (dalvane-cli exits 3).
TEST_F(Download, UnwritableDataFolderIsReportedWithFolderAndReason)
{
    WriteRun(Drive() + "/20160101", kSerial, 1, 0);
    WriteRun(Drive() + "/20160102", kSerial, 1, 0);
    const QString sReadOnly = m_dir.filePath("ro");
    QDir().mkpath(sReadOnly);
    bool bReadOnly = false;
    if (::geteuid() == 0) {
        // Root writes through permissions: a read-only mount it is.
        bReadOnly
            = QProcess::execute("mount", { "-t", "tmpfs", "-o", "ro,size=64k", "tmpfs", sReadOnly })
            == 0;
    } else {
        bReadOnly = ::chmod(QFile::encodeName(sReadOnly).constData(), 0555) == 0;
    }
    struct TUndo
    {
        QString s;
        ~TUndo()
        {
            QProcess::execute("umount", { "-l", s });
            ::chmod(QFile::encodeName(s).constData(), 0755);
        }
    } undo { sReadOnly };

    const struct
    {
        QString sData;
        QString sFolder; // named in the message
        const char *reason;
        bool bRun;
    } cases[] = {
        { m_dir.filePath("file-in-the-way"), m_dir.filePath("file-in-the-way") + "/" + kSerial,
            "Not a directory", true },
        { sReadOnly, sReadOnly + "/" + kSerial,
            ::geteuid() == 0 ? "Read-only file system" : "Permission denied", bReadOnly },
    };
    ASSERT_TRUE(WriteSized(m_dir.filePath("file-in-the-way"), 3));
    for (const auto &c : cases) {
        if (!c.bRun)
            continue;
        SCOPED_TRACE(c.sData.toStdString());
        TRecordingDownload dl(Drive(), c.sData, Home());
        EXPECT_FALSE(dl.Run());
        EXPECT_EQ(dl.Result().nNotCopied, 10);
        ASSERT_FALSE(dl.Result().aProblems.empty());
        EXPECT_EQ(dl.Result().aProblems.front().kind, TDownloadProblem::TKind::FolderFailed);
        EXPECT_EQ(dl.Result().aProblems.front().sPath, c.sFolder);
        EXPECT_EQ(dl.Result().aProblems.front().sReason, c.reason);
        EXPECT_EQ(dlv::DownloadSummary(dl.Result()),
            QString("10 files could not be copied.\nCannot create the folder %1: %2.")
                .arg(c.sFolder, c.reason));

        const dlv::test::TCliResult r
            = dlv::test::RunCli({ "download", Drive(), c.sData, "--archive-dir", Home() });
        EXPECT_EQ(r.nRc, dlv::cli::kExitError);
        EXPECT_TRUE(r.sOut.isEmpty());
        EXPECT_TRUE(r.sErr.contains("cannot create folder " + c.sFolder + ": " + c.reason))
            << r.sErr.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(Home() + "/Quorvex/dlv/" + kSerial))
        << "no empty archive folders";
}

// Before a file counts as copied, its data copy, its archive copy, the
// manifest line and the new names in both folders are on the disk, the
// archive's before the data file gets its name.
TEST_F(Download, EveryCopyIsOnTheDiskBeforeItIsReported)
{
    const QStringList slRun = WriteRun(Drive() + "/20160101", kSerial, 1, 2);
    TRecordingDownload dl = Make();
    QStringList slSynced;
    dl.fnSynced = [&](const QString &s) { slSynced << QDir::cleanPath(s); };
    const QString sArchive = QDir::cleanPath(DayArchive("20160101"));
    const QString sData = QDir::cleanPath(DayData("20160101"));
    int nReported = 0;
    dl.fnFileCopied = [&](const QString &, const QString &sTarget, bool bOk) {
        ASSERT_TRUE(bOk);
        ++nReported;
        const QString sName = QFileInfo(sTarget).fileName();
        const QStringList slCopies = ArchiveCopyNames(sArchive).filter(
            QRegularExpression("^[0-9]{17}-" + QRegularExpression::escape(sName) + "$"));
        ASSERT_EQ(slCopies.size(), 1) << sName.toStdString();
        const qsizetype nData = slSynced.lastIndexOf(QDir::cleanPath(sTarget));
        const qsizetype nCopy = slSynced.lastIndexOf(sArchive + "/" + slCopies.first());
        const qsizetype nLine = slSynced.lastIndexOf(sArchive + "/SHA256SUMS");
        const qsizetype nArchiveFolder = slSynced.lastIndexOf(sArchive);
        const qsizetype nDataFolder = slSynced.lastIndexOf(sData);
        EXPECT_GE(nData, 0) << sName.toStdString();
        EXPECT_GE(nCopy, 0) << sName.toStdString();
        EXPECT_GT(nLine, nCopy) << sName.toStdString();
        EXPECT_GT(nArchiveFolder, nLine) << sName.toStdString();
        EXPECT_GT(nDataFolder, nArchiveFolder) << sName.toStdString();
        EXPECT_GT(nDataFolder, nData) << sName.toStdString();
        EXPECT_EQ(nDataFolder, slSynced.size() - 1) << "nothing left to sync when reported";
    };
    dl.Run();
    EXPECT_EQ(nReported, slRun.size());
}

// An archive copy that cannot be made keeps its data file from appearing:
// the next download copies both.
TEST_F(Download, NoDataFileWithoutItsArchiveCopy)
{
    const QStringList slRun = WriteRun(Drive() + "/20160101", kSerial, 1, 1);
    // A plain file where the archive's day folder goes, then a write that
    // fails half-way through the archive copies (the folder made read-only
    // by the copy hook is not enough for root, so a file takes its place).
    ASSERT_TRUE(WriteSized(DayArchive("20160101"), 1));
    TRecordingDownload dl = Make();
    EXPECT_TRUE(dl.Run());
    EXPECT_EQ(dl.Result().nCopied, 0);
    EXPECT_EQ(dl.Result().nNotCopied, slRun.size());
    EXPECT_FALSE(QFileInfo::exists(DayData("20160101"))) << "the empty day folder is removed";
    // Said once for the day, not again for each of its files.
    ASSERT_EQ(dl.Result().aProblems.size(), 1u);
    EXPECT_EQ(dl.Result().aProblems.front().kind, TDownloadProblem::TKind::FolderFailed);
    EXPECT_EQ(dl.Result().aProblems.front().sPath, DayArchive("20160101"));

    // Archive copies that fail from the third file on, once their data is
    // written: the archive's temporary file is taken away under the copy, so
    // its rename fails.
    ASSERT_TRUE(QFile::remove(DayArchive("20160101")));
    TRecordingDownload dl2 = Make();
    QStringList slFiles;
    dl2.fnCopyProgress = [&](const QString &sSource, const QString &, qint64, qint64) {
        if (!slFiles.contains(sSource))
            slFiles << sSource;
        if (slFiles.size() < 3)
            return;
        const QDir dir(DayArchive("20160101"));
        for (const QString &s : dir.entryList(QDir::Files | QDir::Hidden)) {
            if (TRecordingDownload::IsTempName(s))
                QFile::remove(dir.filePath(s));
        }
    };
    EXPECT_TRUE(dl2.Run());
    EXPECT_EQ(dl2.Result().nCopied, 2);
    EXPECT_EQ(dl2.Result().nNotCopied, slRun.size() - 2);
    EXPECT_EQ(FileNames(DayData("20160101")).size(), 2);
    ExpectEveryDataFileArchived(DayData("20160101"), DayArchive("20160101"));

    EXPECT_TRUE(RunOnce());
    QStringList slSorted = slRun;
    slSorted.sort();
    EXPECT_EQ(FileNames(DayData("20160101")), slSorted);
    ExpectEveryDataFileArchived(DayData("20160101"), DayArchive("20160101"));
}

// Copies keep the meter file's time; a meter file newer than its copy is
// copied again even at the same size, and a copy newer than the meter's file
// (made before copies kept the time) is left alone.
TEST_F(Download, CopiesKeepTheMeterTimeAndNewerMeterFilesAreCopied)
{
    WriteRun(Drive() + "/20160101", kSerial, 1, 0);
    const QString sSource = Drive() + "/20160101/R001.MKR";
    const QString sData = DayData("20160101") + "/R001.MKR";
    const QDateTime dtMeter = QDateTime(QDate(2016, 1, 1), QTime(9, 30, 2, 500));
    auto setTime = [](const QString &sPath, const QDateTime &dt) {
        QFile f(sPath);
        return f.open(QIODevice::ReadWrite) && f.setFileTime(dt, QFileDevice::FileModificationTime);
    };
    ASSERT_TRUE(setTime(sSource, dtMeter));
    ASSERT_TRUE(RunOnce());
    EXPECT_EQ(QFileInfo(sData).lastModified(), dtMeter);
    const QStringList slArchive
        = QDir(DayArchive("20160101")).entryList({ "*-R001.MKR" }, QDir::Files);
    ASSERT_EQ(slArchive.size(), 1);
    EXPECT_EQ(QFileInfo(DayArchive("20160101") + "/" + slArchive[0]).lastModified(), dtMeter);

    const struct
    {
        int nMeterSecs; // the meter's file time against the first one
        int nDataSecs; // the data copy's time
        bool bCopied;
    } cases[] = {
        { 0, 0, false }, { 1, 0, false }, // within the two seconds of a FAT time stamp
        { 3600, 0, true },
        { 3600, 7200, false }, // a copy made when copies took the time of the copy
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(WriteSized(sSource, 16, char('a' + c.nMeterSecs % 26)));
        ASSERT_TRUE(setTime(sSource, dtMeter.addSecs(c.nMeterSecs)));
        ASSERT_TRUE(WriteSized(sData, 16, 'Z'));
        ASSERT_TRUE(setTime(sData, dtMeter.addSecs(c.nDataSecs)));
        EXPECT_EQ(RunOnce(), c.bCopied) << c.nMeterSecs << " " << c.nDataSecs;
        EXPECT_EQ(ReadFile(sData) == ReadFile(sSource), c.bCopied);
    }
}

// A file rewritten at the same size while it is copied is copied again; one
// that keeps changing is reported and left for the next download.
TEST_F(Download, FileChangingDuringItsCopyIsCopiedAgain)
{
    const struct
    {
        int nRewrites;
        bool bCopied;
    } cases[] = {
        { 1, true },
        { 100, false },
    };
    for (const auto &c : cases) {
        QDir(Data()).removeRecursively();
        QDir(Home()).removeRecursively();
        WriteRun(Drive() + "/20160101", kSerial, 1, 0);
        const QString sSource = Drive() + "/20160101/R001.EPR";
        ASSERT_TRUE(WriteSized(sSource, 5 << 20, 'o')); // three chunks
        TRecordingDownload dl = Make();
        int nRewrites = 0;
        char c0 = 'a';
        dl.fnCopyProgress = [&](const QString &sFrom, const QString &, qint64 nDone, qint64) {
            if (sFrom != sSource || nDone != 2 << 20 || nRewrites >= c.nRewrites)
                return;
            ++nRewrites;
            // Rewritten in place at the same size, as a meter would, a
            // little later (file times move in clock ticks).
            QThread::msleep(20);
            QFile f(sSource);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            f.write(QByteArray(5 << 20, c0++));
        };
        EXPECT_TRUE(dl.Run());
        const QString sData = DayData("20160101") + "/R001.EPR";
        if (c.bCopied) {
            EXPECT_EQ(ReadFile(sData), ReadFile(sSource));
            EXPECT_TRUE(dl.Result().aProblems.empty());
        } else {
            EXPECT_FALSE(QFileInfo::exists(sData));
            ASSERT_EQ(dl.Result().aProblems.size(), 1u);
            EXPECT_EQ(dl.Result().aProblems[0].sReason, "The file changed while it was copied");
        }
        EXPECT_EQ(FileNames(DayData("20160101")).filter(QRegularExpression("^\\.")), QStringList())
            << "no temporary files left";
        ExpectEveryDataFileArchived(DayData("20160101"), DayArchive("20160101"));
    }
}

// Cancel is seen between the chunks of a large file; what a killed download
// left behind is removed by the next one (only names of its own pattern).
TEST_F(Download, CancelBetweenChunksAndStaleTemporaryFiles)
{
    WriteRun(Drive() + "/20160101", kSerial, 1, 0);
    ASSERT_TRUE(WriteSized(Drive() + "/20160101/R001E001.WAV", 9 << 20, 'w'));
    TRecordingDownload dl = Make();
    bool bCancel = false;
    int nChunks = 0;
    dlv::test::TFnProgress progress;
    progress.fnCancelled = [&] { return bCancel; };
    dl.SetProgress(&progress);
    dl.fnCopyProgress = [&](const QString &sFrom, const QString &, qint64, qint64) {
        if (sFrom.endsWith("R001E001.WAV")) {
            ++nChunks;
            bCancel = true;
        }
    };
    dl.Run();
    EXPECT_TRUE(dl.Result().bCancelled);
    EXPECT_EQ(nChunks, 1);
    EXPECT_FALSE(QFileInfo::exists(DayData("20160101") + "/R001E001.WAV"));
    EXPECT_TRUE(dl.Result().aProblems.empty()) << "a cancel is no failure";

    const struct
    {
        const char *name;
        bool bRemoved;
    } cases[] = {
        { ".dlv0123abcd.part", true },
        { ".dlvzzzzzzzz.part", true },
        { ".dlv0123abc.part", false },
        { ".dlv0123ABCD.part", false },
        { ".R001.PRF.x1y2.part", false },
        { "notes.txt", false },
    };
    ASSERT_TRUE(QDir().mkpath(DayArchive("20160101")));
    for (const auto &c : cases) {
        EXPECT_EQ(TRecordingDownload::IsTempName(c.name), c.bRemoved) << c.name;
        ASSERT_TRUE(WriteSized(DayData("20160101") + "/" + c.name, 10));
        ASSERT_TRUE(WriteSized(DayArchive("20160101") + "/" + c.name, 10));
    }
    EXPECT_TRUE(RunOnce());
    for (const auto &c : cases) {
        EXPECT_NE(QFileInfo::exists(DayData("20160101") + "/" + c.name), c.bRemoved) << c.name;
        EXPECT_NE(QFileInfo::exists(DayArchive("20160101") + "/" + c.name), c.bRemoved) << c.name;
    }
    EXPECT_EQ(ReadFile(DayData("20160101") + "/R001E001.WAV"), QByteArray(9 << 20, 'w'));
}

// The meter pulled out mid-download: the download stops at once, removes the
// day folders it made and left empty, and counts the files not copied.
TEST_F(Download, MeterPulledOutStopsAtOnce)
{
    const struct
    {
        int nPullAt; // progress call (over both days) at which the meter goes
        int nCopied;
        int nNotCopied;
        bool bDay2Folder;
    } cases[] = {
        { 2, 2, 8, false }, // during day 1: day 2 is never started
        { 5, 5, 5, false }, // at day 2's first file: its new folder is removed
        { 7, 7, 3, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.nPullAt);
        QDir(Data()).removeRecursively();
        QDir(Home()).removeRecursively();
        QDir(Drive()).removeRecursively();
        QDir(Drive() + "-pulled").removeRecursively();
        WriteRun(Drive() + "/20160101", kSerial, 1, 0); // 5 files
        WriteRun(Drive() + "/20160102", kSerial, 1, 0); // 5 files
        TRecordingDownload dl = Make();
        int nCalls = 0, nFailed = 0;
        dlv::test::TFnProgress progress;
        dl.SetProgress(&progress);
        progress.fnStep = [&](int, int, const QString &) {
            if (nCalls++ == c.nPullAt) {
                ASSERT_TRUE(QDir().rename(Drive(), Drive() + "-pulled"));
            }
        };
        dl.fnFileCopied = [&](const QString &, const QString &, bool bOk) { nFailed += !bOk; };
        EXPECT_TRUE(dl.Run());
        EXPECT_TRUE(dl.Result().bVolumeGone);
        EXPECT_EQ(nFailed, 1) << "one failure tells, the rest is not tried";
        EXPECT_EQ(dl.Result().nCopied, c.nCopied);
        EXPECT_EQ(dl.Result().nNotCopied, c.nNotCopied);
        EXPECT_EQ(QFileInfo::exists(DayData("20160102")), c.bDay2Folder);
        EXPECT_EQ(QFileInfo::exists(DayArchive("20160102")), c.bDay2Folder);
        EXPECT_TRUE(dlv::DownloadSummary(dl.Result())
                        .startsWith(QString("The meter was disconnected during the download: %1 "
                                            "files not copied.")
                                        .arg(c.nNotCopied)))
            << dlv::DownloadSummary(dl.Result()).toStdString();
    }
}

// A data folder on a file system too small for the recordings: each copy
// fails part-way (no space left).
TEST_F(Download, CopyFailingPartWayLeavesNoFileThatLooksComplete)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    const QString sMount = m_dir.filePath("small");
    QDir().mkpath(sMount);
    if (QProcess::execute("mount", { "-t", "tmpfs", "-o", "size=256k", "tmpfs", sMount }) != 0)
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    struct TUnmount
    {
        QString s;
        ~TUnmount() { QProcess::execute("umount", { "-l", s }); }
    } unmount { sMount };

    const QString sData = sMount + "/";
    const QString sDay = sData + kSerial + "/20160101";
    WriteRunHeader(Drive() + "/20160101/R001.BIN", kSerial);
    ASSERT_TRUE(WriteSized(Drive() + "/20160101/R001E001.WAV", 1 << 20, 'n'));
    ASSERT_TRUE(WriteSized(Drive() + "/20160101/R001E002.WAV", 1 << 20, 'n'));
    // An older, shorter copy of one of them is already there.
    ASSERT_TRUE(WriteSized(sDay + "/R001E001.WAV", 1000, 'o'));

    std::vector<std::pair<QString, bool>> aCopies;
    for (int nRun = 0; nRun < 2; ++nRun) {
        TRecordingDownload dl(Drive(), sData, Home());
        dl.fnFileCopied = [&](const QString &, const QString &sTarget, bool bOk) {
            aCopies.emplace_back(QFileInfo(sTarget).fileName(), bOk);
        };
        EXPECT_TRUE(dl.Run()) << "selected for copying, copied or not";
        EXPECT_EQ(ReadFile(sDay + "/R001E001.WAV"), QByteArray(1000, 'o'));
        EXPECT_FALSE(QFileInfo::exists(sDay + "/R001E002.WAV"));
        EXPECT_EQ(FileNames(sDay), (QStringList { "R001.BIN", "R001E001.WAV" }))
            << "no temporary files left";
        EXPECT_EQ(ArchiveCopyNames(DayArchive("20160101")).size(), 1) << "only the header";
    }
    int nFailed = 0;
    for (const auto &[s, bOk] : aCopies)
        nFailed += bOk ? 0 : 1;
    EXPECT_EQ(nFailed, 4) << "both recordings tried again at the next download";
}

// dalvane-cli download

int Cli(const QStringList &sl, QString &sOut, QString &sErr)
{
    dlv::test::TCliResult r = dlv::test::RunCli(QStringList { "download" } + sl);
    sOut = std::move(r.sOut);
    sErr = std::move(r.sErr);
    return r.nRc;
}

TEST_F(Download, CliUsageErrors)
{
    QDir().mkpath(Drive());
    const QStringList cases[] = {
        {},
        { Drive() },
        { Drive(), Data(), "extra" },
        { Drive(), Data(), "--archive-dir" },
        { Drive(), Data(), "--bogus" },
        { "", Data() },
    };
    for (const QStringList &sl : cases) {
        QString sOut, sErr;
        EXPECT_EQ(Cli(sl, sOut, sErr), dlv::cli::kExitUsage) << sl.join(' ').toStdString();
        EXPECT_TRUE(sOut.isEmpty());
        EXPECT_FALSE(sErr.isEmpty());
    }
    QString sOut, sErr;
    EXPECT_EQ(Cli({ m_dir.filePath("nowhere"), Data() }, sOut, sErr), dlv::cli::kExitError);
    EXPECT_FALSE(QFileInfo::exists(Data()));
}

TEST_F(Download, CliPrintsOneLinePerFileCopied)
{
    const QStringList sl = WriteRun(Drive() + "/20160101", kSerial, 1, 1);
    QString sOut, sErr;
    ASSERT_EQ(Cli({ Drive(), m_dir.filePath("data"), "--archive-dir", Home() }, sOut, sErr),
        dlv::cli::kExitOk)
        << sErr.toStdString();
    QStringList slLines = sOut.split('\n', Qt::SkipEmptyParts);
    slLines.sort();
    QStringList slExpected;
    for (const QString &s : sl)
        slExpected << QDir::toNativeSeparators(DayData("20160101") + "/" + s);
    slExpected.sort();
    EXPECT_EQ(slLines, slExpected);
    EXPECT_EQ(ArchiveCopyNames(DayArchive("20160101")).size(), sl.size());

    sOut.clear();
    EXPECT_EQ(Cli({ Drive(), m_dir.filePath("data"), "--archive-dir", Home() }, sOut, sErr),
        dlv::cli::kExitOk);
    EXPECT_TRUE(sOut.isEmpty()) << "nothing new";
}

// A day whose first run header is damaged, or with a stray file of the run
// header pattern beside it, is filed by any header that can be read; a day
// none of whose headers can be read stays on the meter, and the user is told
// which day and why, in the download's text and by dalvane-cli (exit 1).
TEST_F(Download, DayFiledByAnyReadableRunHeaderOrSaidToBeLeftOut)
{
    const struct
    {
        const char *why;
        std::function<void(const QString &)> fnSpoil; // on the drive's day folder
        bool bFiled;
    } cases[] = {
        { "first header cut to 20 bytes",
            [](const QString &sDay) { QFile::resize(sDay + "/R001.BIN", 20); }, true },
        { "stray header-like file",
            [](const QString &sDay) {
                WriteSized(sDay + QString::fromUtf8("/R001 \u00e9.BIN"), 300, 'z');
                WriteSized(sDay + "/R000.BIN", 10, 'z');
            },
            true },
        { "every header damaged",
            [](const QString &sDay) {
                QFile::resize(sDay + "/R001.BIN", 20);
                QFile::resize(sDay + "/R002.BIN", 0);
            },
            false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        QTemporaryDir dir;
        const QString sDrive = dir.filePath("drive"), sData = dir.filePath("data");
        const QString sDay = sDrive + "/20160101";
        const QStringList slRun2 = WriteRun(sDay, kSerial, 2, 2);
        WriteRun(sDay, kSerial, 1, 1);
        c.fnSpoil(sDay);

        QString sOut, sErr;
        const int nRc = Cli({ sDrive, sData, "--archive-dir", dir.filePath("home") }, sOut, sErr);
        const QString sDayData = sData + "/" + kSerial + "/20160101";
        if (c.bFiled) {
            EXPECT_EQ(nRc, dlv::cli::kExitOk) << sErr.toStdString();
            for (const QString &sName : slRun2)
                EXPECT_TRUE(QFileInfo::exists(sDayData + "/" + sName)) << sName.toStdString();
            EXPECT_FALSE(sErr.contains("not downloaded")) << sErr.toStdString();
            continue;
        }
        EXPECT_EQ(nRc, dlv::cli::kExitFalse) << sErr.toStdString();
        EXPECT_TRUE(sOut.isEmpty()) << sOut.toStdString();
        EXPECT_FALSE(QFileInfo::exists(sDayData));
        EXPECT_TRUE(sErr.contains("day not downloaded " + QDir::toNativeSeparators(sDay)
            + ": No run header can be read (R00"))
            << sErr.toStdString();
        // The download window's text names the day too.
        TRecordingDownload dl(sDrive, sData, dir.filePath("home"));
        dl.Run();
        EXPECT_EQ(dl.Result().slDaysSkipped, QStringList { "20160101" });
        EXPECT_TRUE(dl.Result().HasProblems());
        const QString sSummary = dlv::DownloadSummary(dl.Result());
        EXPECT_TRUE(sSummary.startsWith("The day 20160101 was not downloaded: No run header"))
            << sSummary.toStdString();
    }
    // An empty day folder, or one of other files only, says nothing.
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("drive/20160102"));
    WriteSized(dir.filePath("drive/20160103/notes.txt"), 10);
    QString sOut, sErr;
    EXPECT_EQ(
        Cli({ dir.filePath("drive"), dir.filePath("data"), "--archive-dir", dir.filePath("home") },
            sOut, sErr),
        dlv::cli::kExitOk)
        << sErr.toStdString();
}

// File names a drive can hold that are not plain text: bytes that are not
// UTF-8, and a line break. Each is named by its bytes, on one line, by the
// download and by verify; none is passed over in silence.
TEST_F(Download, OddFileNamesAreSaidByTheirBytesOnOneLine)
{
    WriteRun(Drive() + "/20160101", kSerial, 1, 1);
    auto writeRaw = [](const QByteArray &abPath) {
        QFile f;
        const int fd = ::open(abPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << abPath.toStdString();
        ASSERT_EQ(::write(fd, "RIFF", 4), 4);
        ::close(fd);
    };
    const QByteArray abDay = QFile::encodeName(Drive() + "/20160101/");
    writeRaw(abDay
        + "R001E0\xff"
          "1.WAV");
    writeRaw(abDay + "R001E00\n2.WAV");

    QString sOut, sErr;
    EXPECT_EQ(Cli({ Drive(), m_dir.filePath("data"), "--archive-dir", Home() }, sOut, sErr),
        dlv::cli::kExitError)
        << sErr.toStdString();
    EXPECT_TRUE(sErr.contains("cannot copy " + Drive() + "/20160101/R001E0\\xff1.WAV to "
        + DayData("20160101") + "/R001E0\\xff1.WAV: The name is not valid UTF-8\n"))
        << sErr.toStdString();
    const QStringList slOut = sOut.split('\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(slOut.contains(DayData("20160101") + "/R001E00\\n2.WAV")) << sOut.toStdString();
    for (const QString &sLine : slOut)
        EXPECT_TRUE(sLine.startsWith(DayData("20160101") + "/")) << sLine.toStdString();
    EXPECT_TRUE(QFileInfo::exists(DayData("20160101") + "/R001E00\n2.WAV"));

    // verify names a data file that is not UTF-8 by its bytes, as unarchived.
    writeRaw(QFile::encodeName(DayData("20160101") + "/R") + "\xff.BIN");
    const dlv::test::TCliResult r
        = dlv::test::RunCli({ "verify", m_dir.filePath("data"), "--archive-dir", Home() });
    EXPECT_EQ(r.nRc, dlv::cli::kExitFalse) << r.sOut.toStdString() << r.sErr.toStdString();
    EXPECT_TRUE(r.sOut.contains("unarchived " + DayData("20160101") + "/R\\xff.BIN\n"))
        << r.sOut.toStdString();
    for (const QString &sLine : r.sOut.split('\n', Qt::SkipEmptyParts))
        EXPECT_TRUE(sLine.startsWith("unarchived ") || sLine.contains(" files checked: "))
            << sLine.toStdString();
}

// The one rule for printing a name: escapes, and nothing else changed.
TEST(PrintableNames, EscapesOnlyWhatCannotBePrintedOnOneLine)
{
    const struct
    {
        QByteArray ab;
        const char *expected;
        bool bText; // reachable by the program's file functions
    } cases[] = {
        { "R001E001.WAV", "R001E001.WAV", true },
        { "R001E0\xff"
          "1.WAV",
            "R001E0\\xff1.WAV", false },
        { "a\nb\tc\rd", "a\\nb\\tc\\rd", true }, { "back\\slash", "back\\\\slash", true },
        { "\x01\x7f", "\\x01\\x7f", true },
        { "caf\xc3\xa9", "caf\xc3\xa9", true }, // UTF-8 stays as it is
        { "\xc3", "\\xc3", false }, // cut short
        { "\xc0\xaf", "\\xc0\\xaf", false }, // overlong
        { "\xed\xa0\x80", "\\xed\\xa0\\x80", false }, // a surrogate
        { "\xc2\x85", "\\xc2\\x85", true }, // a C1 line break
    };
    for (const auto &c : cases) {
        EXPECT_EQ(dlv::PrintableBytes(c.ab), QString::fromUtf8(c.expected)) << c.expected;
        EXPECT_EQ(dlv::NameIsText(c.ab), c.bText) << c.expected;
    }
}

TEST_F(Download, CliArchivesInTheUsersApplicationFolderByDefault)
{
    dlv::test::TTempHome home;
    WriteRun(Drive() + "/20160101", kSerial, 1, 0);
    QString sOut, sErr;
    ASSERT_EQ(Cli({ Drive(), m_dir.filePath("data") }, sOut, sErr), dlv::cli::kExitOk);
    EXPECT_EQ(dlv::DefaultArchiveHome(), home.Path() + "/.local/share");
    EXPECT_EQ(
        ArchiveCopyNames(home.Path() + "/.local/share/Quorvex/dlv/" + kSerial + "/20160101").size(),
        5);
}

} // namespace
