// Provenance: the manifest the download writes beside the archive copies, and
// dalvane-cli verify's findings against a real download.
#include "dlvcli.h"
#include "dlvmeter.h"
#include "dlvmetertest.h"
#include "dlvprovenance.h"
#include "dlvtestcli.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using dlv::AppendManifestLine;
using dlv::ReadManifest;
using dlv::TRecordingDownload;
using dlv::test::RunCli;
using dlv::test::WriteRun;

namespace {

const QString kSerial = QStringLiteral("1234567");
const QString kDay = QStringLiteral("20250314");

// sha256sum -c in a folder: its exit code and output.
struct TCheck
{
    int nRc = -1;
    QString sOut;
};
TCheck Sha256sumCheck(const QString &sFolder)
{
    QProcess p;
    p.setWorkingDirectory(sFolder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("sha256sum"),
        { QStringLiteral("-c"), QString::fromLatin1(dlv::kManifestName) });
    p.waitForFinished(30000);
    return { p.exitCode(), QString::fromLocal8Bit(p.readAll()) };
}

QByteArray ReadAll(const QString &sPath)
{
    QFile f(sPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteAll(
    const QString &sPath, const QByteArray &aby, QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile f(sPath);
    return f.open(mode) && f.write(aby) == aby.size();
}

// A meter drive with one day of two runs, downloaded once into a data folder
// with its archive.
class Provenance : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        ASSERT_TRUE(QDir().mkpath(Drive() + kDay));
        WriteRun(Drive() + kDay, kSerial, 1, 2);
        WriteRun(Drive() + kDay, kSerial, 2, 1);
        Download();
    }
    QString Drive() const { return tmp.path() + QStringLiteral("/drive/"); }
    QString Data() const { return tmp.path() + QStringLiteral("/data/"); }
    QString ArchiveHome() const { return tmp.path() + QStringLiteral("/home"); }
    QString DataDay() const { return Data() + kSerial + QLatin1Char('/') + kDay; }
    QString ArchiveDay() const
    {
        return ArchiveHome() + QStringLiteral("/Quorvex/dlv/") + kSerial + QLatin1Char('/') + kDay;
    }
    void Download()
    {
        TRecordingDownload dl(Drive(), Data(), ArchiveHome());
        dl.Run();
    }
    dlv::test::TCliResult Verify(const QStringList &slMore = {})
    {
        return RunCli(QStringList { QStringLiteral("verify"), Data(),
                          QStringLiteral("--archive-dir"), ArchiveHome() }
            + slMore);
    }
    // The archive copies of one original name, oldest first.
    QStringList ArchiveCopies(const QString &sName) const
    {
        QStringList sl = QDir(ArchiveDay())
                             .entryList({ QStringLiteral("*-") + sName }, QDir::Files, QDir::Name);
        return sl;
    }

    QTemporaryDir tmp;
};

TEST_F(Provenance, DownloadWritesAManifestLineForEveryArchiveCopy)
{
    // Files of several pieces and of one, empty, and on either side of what
    // is read whole and hashed ahead (16 MB; beyond it a file is hashed piece
    // by piece while it is written).
    const struct
    {
        const char *name;
        int nSize;
    } bigger[] = { { "R003E001.WAV", (5 << 20) + 1234 }, { "R003E002.WAV", (200 << 10) + 7 },
        { "R003.MKR", 1000 }, { "R003.EPR", 0 }, { "R003E003.WAV", 16 << 20 },
        { "R003E004.WAV", (16 << 20) + 1 } };
    for (const auto &c : bigger) {
        QByteArray aby(c.nSize, 0);
        for (int i = 0; i < aby.size(); ++i)
            aby[i] = char(unsigned(i) * 131u + unsigned(i) / 977u);
        ASSERT_TRUE(WriteAll(Drive() + kDay + QLatin1Char('/') + c.name, aby));
    }
    Download();
    for (const auto &c : bigger) {
        const QByteArray aby = ReadAll(Drive() + kDay + QLatin1Char('/') + c.name);
        EXPECT_EQ(ReadAll(DataDay() + QLatin1Char('/') + c.name), aby) << c.name;
        EXPECT_EQ(ReadAll(ArchiveDay() + QLatin1Char('/') + ArchiveCopies(c.name).value(0)), aby)
            << c.name;
    }

    const QStringList slData = QDir(DataDay()).entryList(QDir::Files);
    ASSERT_FALSE(slData.isEmpty());
    const QHash<QString, QByteArray> manifest = ReadManifest(ArchiveDay());
    EXPECT_EQ(manifest.size(), slData.size());
    for (const QString &sName : slData)
        ASSERT_EQ(ArchiveCopies(sName).size(), 1) << sName.toStdString();

    const TCheck check = Sha256sumCheck(ArchiveDay());
    EXPECT_EQ(check.nRc, 0) << check.sOut.toStdString();
    EXPECT_EQ(check.sOut.count(QStringLiteral(": OK")), slData.size()) << check.sOut.toStdString();

    const auto r = Verify();
    EXPECT_EQ(r.nRc, dlv::cli::kExitOk) << r.sOut.toStdString() << r.sErr.toStdString();
    EXPECT_EQ(r.sOut,
        QStringLiteral("%1 files checked: %1 in order, 0 modified, 0 missing, 0 unarchived, "
                       "0 archive-damaged\n")
            .arg(slData.size()));
}

// Each way a day's files can stop being what came off the meter, and the one
// line verify gives for it.
TEST_F(Provenance, VerifyNamesEachKindOfChange)
{
    const QString sWav = QStringLiteral("R001E002.WAV");
    const QString sPrf = QStringLiteral("R002.PRF");
    ASSERT_TRUE(QFileInfo::exists(DataDay() + QLatin1Char('/') + sWav));
    ASSERT_TRUE(QFileInfo::exists(DataDay() + QLatin1Char('/') + sPrf));
    const QString sArchivedWav = ArchiveDay() + QLatin1Char('/') + ArchiveCopies(sWav).value(0);

    // A byte changed in a data file.
    QByteArray aby = ReadAll(DataDay() + QLatin1Char('/') + sWav);
    aby[aby.size() / 2] = char(aby[aby.size() / 2] ^ 0x01);
    ASSERT_TRUE(WriteAll(DataDay() + QLatin1Char('/') + sWav, aby));
    // A data file deleted.
    ASSERT_TRUE(QFile::remove(DataDay() + QLatin1Char('/') + sPrf));
    // A file copied in by hand.
    ASSERT_TRUE(WriteAll(DataDay() + QStringLiteral("/R009E001.WAV"), "RIFF by hand"));
    // An archive copy damaged (its manifest line is the original's).
    QByteArray abyArch = ReadAll(sArchivedWav);
    abyArch[10] = char(abyArch[10] ^ 0x40);
    QFile::setPermissions(sArchivedWav, QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_TRUE(WriteAll(sArchivedWav, abyArch));
    // The program's own notes file is not a meter file.
    ASSERT_TRUE(WriteAll(DataDay() + QStringLiteral("/evtx.csv"), "Start,Notes,Report\r\n"));

    const auto r = Verify();
    EXPECT_EQ(r.nRc, dlv::cli::kExitFalse);
    const QStringList slLines = r.sOut.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList slExpected {
        QStringLiteral("archive-damaged ") + QDir::toNativeSeparators(sArchivedWav),
        QStringLiteral("modified ") + QDir::toNativeSeparators(DataDay() + QLatin1Char('/') + sWav),
        QStringLiteral("unarchived ")
            + QDir::toNativeSeparators(DataDay() + QStringLiteral("/R009E001.WAV")),
        QStringLiteral("missing ") + QDir::toNativeSeparators(DataDay() + QLatin1Char('/') + sPrf),
    };
    ASSERT_EQ(slLines.size(), slExpected.size() + 1) << r.sOut.toStdString();
    for (const QString &s : slExpected)
        EXPECT_TRUE(slLines.contains(s)) << s.toStdString() << "\n" << r.sOut.toStdString();
    EXPECT_TRUE(slLines.last().contains(
        QStringLiteral("1 modified, 1 missing, 1 unarchived, 1 archive-damaged")))
        << slLines.last().toStdString();

    // --serial of another meter finds nothing to check.
    const auto rOther = Verify({ QStringLiteral("--serial"), QStringLiteral("7654321") });
    EXPECT_EQ(rOther.nRc, dlv::cli::kExitOk) << rOther.sOut.toStdString();
    EXPECT_TRUE(rOther.sOut.startsWith(QStringLiteral("0 files checked")))
        << rOther.sOut.toStdString();
}

TEST_F(Provenance, SecondDownloadOfAGrownFileAddsALineAndKeepsTheOld)
{
    const QString sEvt = QStringLiteral("R001.EVT");
    const QByteArray abyBefore = ReadManifest(ArchiveDay()).value(ArchiveCopies(sEvt).value(0));
    ASSERT_FALSE(abyBefore.isEmpty());
    QThread::msleep(5); // a new archive time stamp
    ASSERT_TRUE(WriteAll(Drive() + kDay + QLatin1Char('/') + sEvt, QByteArray(64, '\x11'),
        QIODevice::WriteOnly | QIODevice::Append));
    Download();

    const QStringList slCopies = ArchiveCopies(sEvt);
    ASSERT_EQ(slCopies.size(), 2);
    const QHash<QString, QByteArray> manifest = ReadManifest(ArchiveDay());
    EXPECT_EQ(manifest.value(slCopies.at(0)), abyBefore);
    EXPECT_NE(manifest.value(slCopies.at(1)), abyBefore);
    const TCheck check = Sha256sumCheck(ArchiveDay());
    EXPECT_EQ(check.nRc, 0) << check.sOut.toStdString();
    // The data file matches its newest original.
    EXPECT_EQ(Verify().nRc, dlv::cli::kExitOk);
}

// A crash while a line was written leaves it torn; the lines before and after
// it still check.
TEST_F(Provenance, TornManifestLineSpoilsOnlyItself)
{
    const QString sManifest
        = ArchiveDay() + QLatin1Char('/') + QString::fromLatin1(dlv::kManifestName);
    ASSERT_TRUE(WriteAll(sManifest, "0123abcd", QIODevice::WriteOnly | QIODevice::Append));
    QThread::msleep(5);
    ASSERT_TRUE(WriteAll(Drive() + kDay + QStringLiteral("/R002.EVT"), QByteArray(32, '\x22'),
        QIODevice::WriteOnly | QIODevice::Append));
    Download();

    const TCheck check = Sha256sumCheck(ArchiveDay());
    EXPECT_EQ(check.nRc, 0) << check.sOut.toStdString();
    EXPECT_FALSE(check.sOut.contains(QStringLiteral("FAILED"))) << check.sOut.toStdString();
    EXPECT_EQ(ReadManifest(ArchiveDay()).size(), QDir(DataDay()).entryList(QDir::Files).size() + 1);
    EXPECT_EQ(Verify().nRc, dlv::cli::kExitOk);
}

TEST(Manifest, NamesThatNeedEscapingReadBackAndCheck)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const struct
    {
        const char *name;
        QByteArray content;
    } cases[] = {
        { "20250314101010000-R001.WAV", "plain" },
        { "20250314101010001-back\\slash.WAV", "backslash" },
        { "20250314101010002-line\nbreak.WAV", "line break" },
        { "20250314101010003-two  spaces.WAV", "" },
    };
    QByteArray abyBuffer;
    for (const auto &c : cases) {
        const QString sName = QString::fromUtf8(c.name);
        ASSERT_TRUE(WriteAll(tmp.path() + QLatin1Char('/') + sName, c.content));
        const QByteArray abyHex
            = dlv::Sha256OfFile(tmp.path() + QLatin1Char('/') + sName, abyBuffer);
        ASSERT_EQ(abyHex.size(), 64);
        ASSERT_TRUE(AppendManifestLine(tmp.path(), sName, abyHex));
        EXPECT_EQ(ReadManifest(tmp.path()).value(sName), abyHex) << c.name;
    }
    const TCheck check = Sha256sumCheck(tmp.path());
    EXPECT_EQ(check.nRc, 0) << check.sOut.toStdString();
    EXPECT_EQ(check.sOut.count(QStringLiteral(": OK")), int(std::size(cases)))
        << check.sOut.toStdString();
}

TEST(VerifyCommand, UsageAndErrors)
{
    QTemporaryDir tmp;
    const struct
    {
        QStringList args;
        int nRc;
    } cases[] = {
        { { QStringLiteral("verify") }, dlv::cli::kExitUsage },
        { { QStringLiteral("verify"), tmp.path(), QStringLiteral("--serial") },
            dlv::cli::kExitUsage },
        { { QStringLiteral("verify"), tmp.path(), QStringLiteral("--serial"),
              QStringLiteral("12ab") },
            dlv::cli::kExitUsage },
        { { QStringLiteral("verify"), tmp.path(), QStringLiteral("--bogus") },
            dlv::cli::kExitUsage },
        { { QStringLiteral("verify"), tmp.path() + QStringLiteral("/none") },
            dlv::cli::kExitError },
    };
    for (const auto &c : cases) {
        const auto r = RunCli(c.args);
        EXPECT_EQ(r.nRc, c.nRc) << c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(r.sErr.isEmpty());
    }
}

} // namespace
