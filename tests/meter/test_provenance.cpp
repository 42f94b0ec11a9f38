// Provenance: the manifest the download writes beside the archive copies, and
// dalvane-cli verify's findings against a real download.
#include "dlvcli.h"
#include "dlvdownload.h"
#include "dlvmetertest.h"
#include "dlvprovenance.h"
#include "dlvtestcli.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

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
// it still check, and verify names the torn line.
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
    const auto r = Verify();
    EXPECT_EQ(r.nRc, dlv::cli::kExitFalse);
    const QStringList slLines = r.sOut.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(slLines.size(), 2) << r.sOut.toStdString();
    EXPECT_EQ(slLines.at(0),
        QStringLiteral("manifest-damaged %1:%2")
            .arg(QDir::toNativeSeparators(sManifest))
            .arg(QDir(DataDay()).entryList(QDir::Files).size() + 1));
}

// Each way a forged file or a damaged manifest could pass for a recording in
// order. Only copies listed in their folder's manifest are trusted; anything
// else is named and the check exits 1.
TEST_F(Provenance, OnlyListedArchiveCopiesAreTrusted)
{
    const QString sPrf = QStringLiteral("R002.PRF");
    const QString sManifest
        = ArchiveDay() + QLatin1Char('/') + QString::fromLatin1(dlv::kManifestName);
    auto native = [](const QString &s) { return QDir::toNativeSeparators(s); };
    auto flipByte = [](const QString &sPath) {
        QByteArray aby = ReadAll(sPath);
        aby[aby.size() / 2] = char(aby[aby.size() / 2] ^ 0x01);
        QFile::setPermissions(sPath, QFile::ReadOwner | QFile::WriteOwner);
        return WriteAll(sPath, aby);
    };
    // The manifest's lines, their line ends and all.
    auto manifestLines = [&] {
        QList<QByteArray> a = ReadAll(sManifest).split('\n');
        a.removeLast();
        return a;
    };
    // The name a manifest line lists.
    auto lineName = [](const QByteArray &line) { return QString::fromUtf8(line.mid(66)); };

    const struct
    {
        const char *pName;
        // Changes the downloaded day; returns the lines verify must print.
        std::function<QStringList()> fnSetUp;
    } cases[] = {
        { "a modified data file with a forged newest copy beside its original",
            [&] {
                const QString sData = DataDay() + QLatin1Char('/') + sPrf;
                const QString sForged = ArchiveDay() + QStringLiteral("/29991231235959999-") + sPrf;
                EXPECT_TRUE(flipByte(sData));
                EXPECT_TRUE(WriteAll(sForged, ReadAll(sData)));
                return QStringList { QStringLiteral("modified ") + native(sData),
                    QStringLiteral("unverified ") + native(sForged) };
            } },
        { "the manifest moved away, a data file and its copy changed alike",
            [&] {
                const QString sData = DataDay() + QLatin1Char('/') + sPrf;
                const QString sCopy
                    = ArchiveDay() + QLatin1Char('/') + ArchiveCopies(sPrf).value(0);
                EXPECT_TRUE(QFile::rename(sManifest, tmp.path() + QStringLiteral("/moved")));
                EXPECT_TRUE(flipByte(sData));
                EXPECT_TRUE(flipByte(sCopy));
                return QStringList { QStringLiteral("manifest-missing ") + native(sManifest),
                    QStringLiteral("unverified ") + native(sCopy),
                    QStringLiteral("unverified ") + native(sData) };
            } },
        { "a copy whose line was removed",
            [&] {
                QList<QByteArray> aLines = manifestLines();
                const QString sCopy = lineName(aLines.takeFirst());
                EXPECT_TRUE(WriteAll(sManifest, aLines.join('\n') + '\n'));
                const QString sOriginal = sCopy.mid(18);
                return QStringList {
                    QStringLiteral("unverified ") + native(ArchiveDay() + QLatin1Char('/') + sCopy),
                    QStringLiteral("unverified ") + native(DataDay() + QLatin1Char('/') + sOriginal)
                };
            } },
        { "a truncated last line",
            [&] {
                QList<QByteArray> aLines = manifestLines();
                const QString sCopy = lineName(aLines.last());
                aLines.last().truncate(40);
                EXPECT_TRUE(WriteAll(sManifest, aLines.join('\n')));
                return QStringList { QStringLiteral("manifest-damaged %1:%2")
                                         .arg(native(sManifest))
                                         .arg(aLines.size()),
                    QStringLiteral("unverified ")
                        + native(ArchiveDay() + QLatin1Char('/') + sCopy) };
            } },
        { "a NUL in a line",
            [&] {
                QList<QByteArray> aLines = manifestLines();
                const QString sCopy = lineName(aLines.at(1));
                aLines[1][70] = '\0';
                EXPECT_TRUE(WriteAll(sManifest, aLines.join('\n') + '\n'));
                return QStringList { QStringLiteral("manifest-damaged %1:2").arg(native(sManifest)),
                    QStringLiteral("unverified ")
                        + native(ArchiveDay() + QLatin1Char('/') + sCopy) };
            } },
        { "CRLF line ends",
            [&] {
                const QList<QByteArray> aLines = manifestLines();
                EXPECT_TRUE(WriteAll(sManifest, aLines.join("\r\n") + "\r\n"));
                QStringList sl;
                for (int i = 1; i <= aLines.size(); ++i)
                    sl << QStringLiteral("manifest-damaged %1:%2").arg(native(sManifest)).arg(i);
                return sl;
            } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pName);
        ASSERT_TRUE(QDir(Data()).removeRecursively());
        ASSERT_TRUE(QDir(ArchiveHome()).removeRecursively());
        Download();
        ASSERT_EQ(Verify().nRc, dlv::cli::kExitOk);
        const QStringList slExpected = c.fnSetUp();
        const auto r = Verify();
        EXPECT_EQ(r.nRc, dlv::cli::kExitFalse) << r.sOut.toStdString();
        const QStringList slLines = r.sOut.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &s : slExpected)
            EXPECT_TRUE(slLines.contains(s)) << s.toStdString() << "\n" << r.sOut.toStdString();
    }
}

// --seal lists the copies made before manifests were kept, and only those
// whose bytes are their data file's; it says which.
TEST_F(Provenance, SealListsOnlyCopiesEqualToTheirDataFile)
{
    const QString sManifest
        = ArchiveDay() + QLatin1Char('/') + QString::fromLatin1(dlv::kManifestName);
    const QString sPrf = QStringLiteral("R002.PRF");
    const QString sDataPrf = DataDay() + QLatin1Char('/') + sPrf;
    const QString sCopyPrf = ArchiveDay() + QLatin1Char('/') + ArchiveCopies(sPrf).value(0);
    const QByteArray abyPrf = ReadAll(sDataPrf);
    ASSERT_TRUE(QFile::remove(sManifest));
    QByteArray aby = abyPrf;
    aby[5] = char(aby[5] ^ 0x10);
    ASSERT_TRUE(WriteAll(sDataPrf, aby));

    const auto r = Verify({ QStringLiteral("--seal") });
    EXPECT_EQ(r.nRc, dlv::cli::kExitFalse);
    const QStringList slLines = r.sOut.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList slData = QDir(DataDay()).entryList(QDir::Files);
    EXPECT_EQ(
        slLines.filter(QRegularExpression(QStringLiteral("^sealed "))).size(), slData.size() - 1)
        << r.sOut.toStdString();
    EXPECT_FALSE(slLines.contains(QStringLiteral("sealed ") + QDir::toNativeSeparators(sCopyPrf)));
    EXPECT_TRUE(
        slLines.contains(QStringLiteral("unverified ") + QDir::toNativeSeparators(sCopyPrf)))
        << r.sOut.toStdString();
    EXPECT_TRUE(
        slLines.contains(QStringLiteral("unverified ") + QDir::toNativeSeparators(sDataPrf)));
    EXPECT_FALSE(r.sOut.contains(QStringLiteral("manifest-missing"))) << r.sOut.toStdString();
    const TCheck check = Sha256sumCheck(ArchiveDay());
    EXPECT_EQ(check.nRc, 0) << check.sOut.toStdString();

    // The data file as it came off the meter: its copy is sealed too, and
    // the day is in order without --seal.
    ASSERT_TRUE(WriteAll(sDataPrf, abyPrf));
    const auto r2 = Verify({ QStringLiteral("--seal") });
    EXPECT_EQ(r2.nRc, dlv::cli::kExitOk) << r2.sOut.toStdString();
    EXPECT_TRUE(r2.sOut.startsWith(QStringLiteral("sealed ") + QDir::toNativeSeparators(sCopyPrf)))
        << r2.sOut.toStdString();
    const auto r3 = Verify();
    EXPECT_EQ(r3.nRc, dlv::cli::kExitOk) << r3.sOut.toStdString();
    EXPECT_EQ(ReadManifest(ArchiveDay()).size(), slData.size());
}

// A sealed file changed afterwards and copied into the archive under a later
// stamp: the seal leaves the forged copy unlisted and the file stays
// modified, whatever copies sit beside its listed one.
TEST_F(Provenance, SealNeverListsACopyBesideAListedOne)
{
    ASSERT_EQ(Verify({ QStringLiteral("--seal") }).nRc, dlv::cli::kExitOk);
    const QString sPrf = QStringLiteral("R001.PRF");
    const QString sDataPrf = DataDay() + QLatin1Char('/') + sPrf;
    QByteArray aby = ReadAll(sDataPrf);
    ASSERT_FALSE(aby.isEmpty());
    aby[3] = char(aby[3] ^ 0x01);
    ASSERT_TRUE(WriteAll(sDataPrf, aby));
    const QString sForged = ArchiveDay() + QStringLiteral("/29991231235959999-") + sPrf;
    ASSERT_TRUE(QFile::copy(sDataPrf, sForged));
    const QByteArray abyManifest = ReadAll(ArchiveDay() + QStringLiteral("/SHA256SUMS"));

    const auto r = Verify({ QStringLiteral("--seal") });
    EXPECT_EQ(r.nRc, dlv::cli::kExitFalse) << r.sOut.toStdString();
    EXPECT_FALSE(r.sOut.contains(QStringLiteral("sealed "))) << r.sOut.toStdString();
    const QStringList slLines = r.sOut.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_TRUE(slLines.contains(QStringLiteral("modified ") + QDir::toNativeSeparators(sDataPrf)))
        << r.sOut.toStdString();
    EXPECT_TRUE(slLines.contains(QStringLiteral("unverified ") + QDir::toNativeSeparators(sForged)))
        << r.sOut.toStdString();
    EXPECT_EQ(ReadAll(ArchiveDay() + QStringLiteral("/SHA256SUMS")), abyManifest);
    EXPECT_EQ(Verify().nRc, dlv::cli::kExitFalse);
}

// The seal on an archive it cannot write: a read-only mount, and one full
// to its last byte. It says "cannot write", exits 3 and leaves the manifest
// as it was (none stays none).
TEST_F(Provenance, SealOnAFullOrReadOnlyArchiveLeavesTheManifestAsItWas)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    const QString sManifest = ArchiveDay() + QStringLiteral("/SHA256SUMS");
    const QByteArray abyManifest = ReadAll(sManifest);
    ASSERT_FALSE(abyManifest.isEmpty());
    // A copy made before manifests were kept: unlisted, so there is a line
    // to seal.
    const QStringList slLines = QString::fromUtf8(abyManifest).split('\n', Qt::SkipEmptyParts);
    const QString sKept = slLines.first() + QLatin1Char('\n');

    const struct
    {
        const char *why;
        bool bManifest; // a manifest with one line to keep, or none at all
        bool bReadOnly; // else full
    } cases[] = {
        { "read-only, manifest kept", true, true },
        { "full, manifest kept", true, false },
        { "full, no manifest", false, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        QTemporaryDir dirHome;
        const QString sHome = dirHome.path();
        const QString sArchive = sHome + QStringLiteral("/Quorvex/dlv");
        ASSERT_TRUE(QDir().mkpath(sArchive));
        if (QProcess::execute(QStringLiteral("mount"),
                { QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                    QStringLiteral("size=4m"), QStringLiteral("tmpfs"), sArchive })
            != 0)
            GTEST_SKIP() << "mounting a tmpfs is not permitted here";
        struct TUnmount
        {
            QString s;
            ~TUnmount()
            {
                QProcess::execute(QStringLiteral("umount"), { QStringLiteral("-l"), s });
            }
        } unmount { sArchive };
        const QString sDay = sArchive + QLatin1Char('/') + kSerial + QLatin1Char('/') + kDay;
        ASSERT_TRUE(QDir().mkpath(sDay));
        for (const QString &sCopy : QDir(ArchiveDay()).entryList(QDir::Files)) {
            if (sCopy != QStringLiteral("SHA256SUMS"))
                ASSERT_TRUE(QFile::copy(
                    ArchiveDay() + QLatin1Char('/') + sCopy, sDay + QLatin1Char('/') + sCopy));
        }
        if (c.bManifest)
            ASSERT_TRUE(WriteAll(sDay + QStringLiteral("/SHA256SUMS"), sKept.toUtf8()));
        if (c.bReadOnly) {
            ASSERT_EQ(QProcess::execute(QStringLiteral("mount"),
                          { QStringLiteral("-o"), QStringLiteral("remount,ro"), sArchive }),
                0);
        } else {
            // Fill the rest of the disk, to its last byte.
            const int fd = ::open(QFile::encodeName(sArchive + QStringLiteral("/fill")).constData(),
                O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ASSERT_GE(fd, 0);
            const QByteArray abyBlock(4096, 'f');
            while (::write(fd, abyBlock.constData(), size_t(abyBlock.size())) > 0) { }
            while (::write(fd, "f", 1) > 0) { }
            ::close(fd);
        }

        const auto r = RunCli({ QStringLiteral("verify"), Data(), QStringLiteral("--archive-dir"),
            sHome, QStringLiteral("--seal") });
        EXPECT_EQ(r.nRc, dlv::cli::kExitError) << r.sErr.toStdString();
        EXPECT_TRUE(r.sErr.contains(QStringLiteral("verify: cannot write ")
            + QDir::toNativeSeparators(sDay + QStringLiteral("/SHA256SUMS"))))
            << r.sErr.toStdString();
        EXPECT_FALSE(r.sErr.contains(QStringLiteral("cannot read"))) << r.sErr.toStdString();
        EXPECT_FALSE(r.sOut.contains(QStringLiteral("sealed "))) << r.sOut.toStdString();
        if (c.bManifest) {
            EXPECT_EQ(ReadAll(sDay + QStringLiteral("/SHA256SUMS")), sKept.toUtf8());
        } else {
            EXPECT_FALSE(QFileInfo::exists(sDay + QStringLiteral("/SHA256SUMS")));
            // So a later check still says what is wrong.
            const auto rLater = RunCli(
                { QStringLiteral("verify"), Data(), QStringLiteral("--archive-dir"), sHome });
            EXPECT_TRUE(rLater.sOut.contains(QStringLiteral("manifest-missing")))
                << rLater.sOut.toStdString();
        }
        EXPECT_EQ(QDir(sDay)
                      .entryList({ QStringLiteral("SHA256SUMS*") }, QDir::Files | QDir::Hidden)
                      .size(),
            c.bManifest ? 1 : 0)
            << "no temporary manifest left";
    }
}

// A download stopped between a file's archive copy and putting the data
// file in place leaves the data file's finished temporary: verify says the
// file is not yet downloaded, not that it went missing.
TEST_F(Provenance, FileNeverPlacedIsNotYetDownloadedRatherThanMissing)
{
    const QString sWav = QStringLiteral("R001E001.WAV");
    const QString sDataWav = DataDay() + QLatin1Char('/') + sWav;
    const QString sTemp = DataDay() + QStringLiteral("/.dlv0000abcd.part");
    ASSERT_TRUE(QFile::rename(sDataWav, sTemp));
    ASSERT_TRUE(TRecordingDownload::IsTempName(QFileInfo(sTemp).fileName()));
    const auto r = Verify();
    EXPECT_EQ(r.nRc, dlv::cli::kExitFalse);
    EXPECT_TRUE(r.sOut.contains(
        QStringLiteral("not-yet-downloaded ") + QDir::toNativeSeparators(sDataWav) + '\n'))
        << r.sOut.toStdString();
    EXPECT_TRUE(r.sOut.contains(QStringLiteral(", 1 not-yet-downloaded"))) << r.sOut.toStdString();
    // Gone without a trace of a copy under way: missing.
    ASSERT_TRUE(QFile::remove(sTemp));
    const auto rGone = Verify();
    EXPECT_TRUE(
        rGone.sOut.contains(QStringLiteral("missing ") + QDir::toNativeSeparators(sDataWav)))
        << rGone.sOut.toStdString();
    // The next download puts it in place.
    Download();
    EXPECT_EQ(Verify().nRc, dlv::cli::kExitOk);
}

// A line a stopped download or a failed write did not leave is written by
// the next download, for a copy whose bytes are the meter's file.
TEST_F(Provenance, DownloadAddsTheLineALostWriteLeftOut)
{
    const QString sManifest
        = ArchiveDay() + QLatin1Char('/') + QString::fromLatin1(dlv::kManifestName);
    const QString sKilled = QStringLiteral("R001.PRF"); // stopped between copy and line
    const QString sFull = QStringLiteral("R001.EVT"); // the line's write failed
    const QString sChanged = QStringLiteral("R002.EVT"); // grew on the meter since
    QList<QByteArray> aLines = ReadAll(sManifest).split('\n');
    aLines.removeLast();
    QStringList slUnlisted;
    for (const QString &sName : { sKilled, sFull, sChanged }) {
        const QString sCopy = ArchiveCopies(sName).value(0);
        slUnlisted << ArchiveDay() + QLatin1Char('/') + sCopy;
        aLines.removeIf([&](const QByteArray &l) { return l.endsWith(sCopy.toUtf8()); });
    }
    ASSERT_TRUE(WriteAll(sManifest, aLines.join('\n') + '\n'));
    ASSERT_TRUE(QFile::remove(DataDay() + QLatin1Char('/') + sKilled));
    ASSERT_TRUE(WriteAll(Drive() + kDay + QLatin1Char('/') + sChanged, QByteArray(16, '\x33'),
        QIODevice::WriteOnly | QIODevice::Append));
    QThread::msleep(5);

    TRecordingDownload dl(Drive(), Data(), ArchiveHome());
    dl.Run();
    QStringList slRelisted = dl.Result().slRelisted, slExpected = slUnlisted.mid(0, 2);
    slRelisted.sort();
    slExpected.sort();
    EXPECT_EQ(slRelisted.join(QLatin1Char('\n')).toStdString(),
        slExpected.join(QLatin1Char('\n')).toStdString());
    const QHash<QString, QByteArray> manifest = ReadManifest(ArchiveDay());
    EXPECT_TRUE(manifest.contains(QFileInfo(slUnlisted.at(0)).fileName()));
    EXPECT_TRUE(manifest.contains(QFileInfo(slUnlisted.at(1)).fileName()));
    EXPECT_FALSE(manifest.contains(QFileInfo(slUnlisted.at(2)).fileName()))
        << "not the bytes on the meter any more";
    const TCheck check = Sha256sumCheck(ArchiveDay());
    EXPECT_EQ(check.nRc, 0) << check.sOut.toStdString();

    // What is left is the copy of the old bytes of the grown file, and only
    // that.
    const auto r = Verify();
    EXPECT_EQ(r.nRc, dlv::cli::kExitFalse);
    EXPECT_EQ(r.sOut.split(QLatin1Char('\n'), Qt::SkipEmptyParts).first(),
        QStringLiteral("unverified ") + QDir::toNativeSeparators(slUnlisted.at(2)));
    EXPECT_TRUE(r.sOut.contains(QStringLiteral(", 1 unverified\n"))) << r.sOut.toStdString();
}

// verify and download take the archive itself or the folder above it, and
// say which archive they used.
TEST_F(Provenance, ArchiveDirIsTheArchiveOrTheFolderAboveIt)
{
    const QString sArchive = ArchiveHome() + QStringLiteral("/Quorvex/dlv");
    const QString sSaid = QStringLiteral("archive ") + QDir::toNativeSeparators(sArchive) + '\n';
    const auto rHome = Verify();
    EXPECT_EQ(rHome.nRc, dlv::cli::kExitOk);
    EXPECT_TRUE(rHome.sErr.contains(QStringLiteral("verify: ") + sSaid))
        << rHome.sErr.toStdString();
    for (const QString &sDir : { sArchive, sArchive + QLatin1Char('/') }) {
        const auto r
            = RunCli({ QStringLiteral("verify"), Data(), QStringLiteral("--archive-dir"), sDir });
        EXPECT_EQ(r.nRc, dlv::cli::kExitOk) << sDir.toStdString() << r.sOut.toStdString();
        EXPECT_EQ(r.sOut, rHome.sOut);
        EXPECT_TRUE(r.sErr.contains(QStringLiteral("verify: ") + sSaid)) << r.sErr.toStdString();
    }
    // A folder without an archive is said too.
    const auto rNone = RunCli({ QStringLiteral("verify"), Data(), QStringLiteral("--archive-dir"),
        tmp.path() + QStringLiteral("/nowhere") });
    EXPECT_TRUE(rNone.sErr.contains(QStringLiteral("(no such folder)")))
        << rNone.sErr.toStdString();

    QThread::msleep(5);
    ASSERT_TRUE(WriteAll(Drive() + kDay + QStringLiteral("/R001.EVT"), QByteArray(8, '\x44'),
        QIODevice::WriteOnly | QIODevice::Append));
    const auto rDl = RunCli(
        { QStringLiteral("download"), Drive(), Data(), QStringLiteral("--archive-dir"), sArchive });
    EXPECT_EQ(rDl.nRc, dlv::cli::kExitOk) << rDl.sErr.toStdString();
    EXPECT_TRUE(rDl.sErr.contains(QStringLiteral("download: ") + sSaid)) << rDl.sErr.toStdString();
    EXPECT_EQ(ArchiveCopies(QStringLiteral("R001.EVT")).size(), 2);
    EXPECT_FALSE(QFileInfo::exists(sArchive + QStringLiteral("/Quorvex")));
    EXPECT_EQ(Verify().nRc, dlv::cli::kExitOk);
}

// Lines fed in pieces of any size read the same as fed whole; each line
// that does not parse is named by its number.
TEST(Manifest, ParsesWholeLinesAndNamesTheDamagedOnes)
{
    const QByteArray h(64, 'a');
    const QByteArray H(64, 'B');
    const struct
    {
        QByteArray text;
        QStringList names;
        QList<int> damaged;
    } cases[] = {
        { "", {}, {} },
        { h + "  a.WAV\n", { "a.WAV" }, {} },
        { h + " *a.WAV\n" + H + "  b c\n", { "a.WAV", "b c" }, {} },
        { h + "  a.WAV\n" + h + "  b.WAV", { "a.WAV" }, { 2 } }, // torn
        { h + "  a.WAV\r\n" + h + "  b.WAV\n", { "b.WAV" }, { 1 } },
        { h + "  a" + QByteArray(1, '\0') + "b\n", {}, { 1 } },
        { "\\" + h + "  a\\nb\\\\c\n", { "a\nb\\c" }, {} },
        { "\\" + h + "  a\\qb\n" + "\\" + h + "  a\\\n", {}, { 1, 2 } },
        { h.left(63) + "  a\n\n" + h + " a\n", {}, { 1, 2, 3 } },
        { h + "  ../a\n", {}, { 1 } },
        { h + "  a\n" + h + "  a\n" + H + "  a\n", { "a" }, { 3 } },
        { h + "  " + QByteArray(9000, 'x') + "\n" + h + "  b\n", { "b" }, { 1 } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.left(80).toStdString());
        dlv::TManifestParser whole, bytes;
        whole.Feed(c.text.constData(), c.text.size());
        for (char ch : c.text)
            bytes.Feed(&ch, 1);
        const dlv::TManifest &mw = whole.Finish();
        const dlv::TManifest &mb = bytes.Finish();
        QStringList slNames = mw.mapLines.keys();
        slNames.sort();
        EXPECT_EQ(slNames, c.names);
        EXPECT_EQ(mw.anDamaged, c.damaged);
        EXPECT_EQ(mb.mapLines, mw.mapLines);
        EXPECT_EQ(mb.anDamaged, mw.anDamaged);
    }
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
