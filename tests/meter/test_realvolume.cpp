// A real labelled volume: an ext4 image labelled like a meter, loop-mounted.
// Needs root and loop devices; skipped with the reason where they are missing.
// The image holds no recordings and is mounted briefly: other programs
// looking for a meter on this machine may see it, and must have nothing to
// download from it.
#include "dlvmeter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

using dlv::TSystemVolumeSource;
using dlv::TVolume;

namespace {

int RunProgram(const QString &sProgram, const QStringList &slArgs, QString *psOutput = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(sProgram, slArgs);
    if (!p.waitForFinished(30000))
        return -1;
    if (psOutput)
        *psOutput = QString::fromLocal8Bit(p.readAll()).trimmed();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// An empty ext4 image labelled ZOD-632A and its mount point; unmounted and
// removed at the end whatever happens.
class RealVolume : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "loop-mounting an image needs root";
        if (QStandardPaths::findExecutable("mkfs.ext4").isEmpty()
            && !QFileInfo::exists("/usr/sbin/mkfs.ext4") && !QFileInfo::exists("/sbin/mkfs.ext4"))
            GTEST_SKIP() << "mkfs.ext4 is not installed";
        m_sImage = m_dir.filePath("meter.img");
        m_sMount = m_dir.filePath("mnt");
        QDir().mkpath(m_sMount);
        QString sOut;
        if (RunProgram("mkfs.ext4", { "-q", "-F", "-L", "ZOD-632A", m_sImage, "8M" }, &sOut) != 0)
            GTEST_SKIP() << "mkfs.ext4 failed: " << sOut.toStdString();
    }
    void TearDown() override
    {
        if (m_bMounted)
            Unmount();
    }

    bool Mount(QString &sWhy)
    {
        m_bMounted = RunProgram("mount", { "-o", "loop", m_sImage, m_sMount }, &sWhy) == 0;
        return m_bMounted;
    }
    void Unmount()
    {
        if (RunProgram("umount", { m_sMount }) != 0)
            RunProgram("umount", { "-l", m_sMount });
        m_bMounted = false;
    }

    QTemporaryDir m_dir;
    QString m_sImage;
    QString m_sMount;
    bool m_bMounted = false;
};

TEST_F(RealVolume, SystemSourceReadsTheLabelAndDetectionFindsIt)
{
    TSystemVolumeSource source;
    const bool bMeterAlready = !dlv::FindMeterDrive(source.Volumes()).isEmpty();

    QString sWhy;
    if (!Mount(sWhy))
        GTEST_SKIP() << "mounting the image is not permitted here: " << sWhy.toStdString();

    // The label straight from the device, as no /dev/disk/by-label exists.
    const QStorageInfo si(m_sMount);
    ASSERT_EQ(si.rootPath(), m_sMount);
    EXPECT_EQ(TSystemVolumeSource::DeviceLabel(si.device()), "ZOD-632A");
    const std::vector<TVolume> aVolumes = source.Volumes();
    const auto it = std::find_if(
        aVolumes.begin(), aVolumes.end(), [&](const TVolume &v) { return v.sRoot == m_sMount; });
    ASSERT_NE(it, aVolumes.end());
    EXPECT_EQ(it->sLabel, "ZOD-632A");
    EXPECT_TRUE(std::is_sorted(aVolumes.begin(), aVolumes.end(),
        [](const TVolume &a, const TVolume &b) { return a.sRoot < b.sRoot; }));

    if (bMeterAlready)
        GTEST_SKIP() << "another meter volume is mounted on this machine";
    // Found as the meter's drive, and a download that finds nothing to copy.
    EXPECT_EQ(dlv::FindMeterDrive(aVolumes), m_sMount + "/");
    const dlv::TMeterDownload r = dlv::DownloadMeter(
        m_sMount + "/", m_dir.filePath("data") + "/", m_dir.filePath("home"), nullptr);
    EXPECT_FALSE(r.bSelected);
    EXPECT_TRUE(r.sProblems.isEmpty()) << r.sProblems.toStdString();

    Unmount();
    EXPECT_TRUE(dlv::FindMeterDrive(source.Volumes()).isEmpty());
}

TEST(VolumeLabel, NoLabelForWhatIsNoBlockDevice)
{
    EXPECT_TRUE(TSystemVolumeSource::DeviceLabel("tmpfs").isEmpty());
    EXPECT_TRUE(TSystemVolumeSource::DeviceLabel("/dev/no-such-device").isEmpty());
    EXPECT_TRUE(TSystemVolumeSource::DeviceLabel("").isEmpty());
}

} // namespace
