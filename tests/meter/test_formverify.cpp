// The Verify Recordings window on a downloaded day: the check runs off the
// main thread, lists what is not in order, and Cancel or closing the window
// ends it.
#include "dlvdownload.h"
#include "dlvmetertest.h"
#include "dlvverify.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using dlv::TformVerify;

namespace {

const QString kSerial = QStringLiteral("1234567");

// nDays downloaded days; one data file of the first day changed afterwards.
struct TVerifyFixture
{
    explicit TVerifyFixture(int nDays)
    {
        for (int i = 0; i < nDays; ++i) {
            const QString sDay = QDate(2025, 3, 1).addDays(i).toString(QStringLiteral("yyyyMMdd"));
            QDir().mkpath(Drive() + sDay);
            dlv::test::WriteRun(Drive() + sDay, kSerial, 1, 1);
        }
        dlv::TRecordingDownload(Drive(), Data() + QLatin1Char('/'), Home()).Run();
        QFile f(Data() + QStringLiteral("/1234567/20250301/R001.EVT"));
        if (f.open(QIODevice::Append))
            f.write("x");
    }
    QString Drive() const { return tmp.path() + QStringLiteral("/drive/"); }
    QString Data() const { return tmp.path() + QStringLiteral("/data"); }
    QString Home() const { return tmp.path() + QStringLiteral("/home"); }
    QTemporaryDir tmp;
};

TEST(FormVerify, ListsWhatIsNotInOrder)
{
    TVerifyFixture fx(3);
    TformVerify form;
    QSignalSpy spy(&form, &TformVerify::finished);
    form.Run(fx.Data(), fx.Home());
    EXPECT_TRUE(form.isVisible());
    ASSERT_TRUE(spy.wait(20000));
    EXPECT_FALSE(form.Running());
    ASSERT_EQ(form.listFindings->topLevelItemCount(), 1);
    EXPECT_EQ(form.listFindings->topLevelItem(0)->text(0), QStringLiteral("Modified"));
    EXPECT_TRUE(form.listFindings->topLevelItem(0)->text(1).endsWith(
        QDir::toNativeSeparators(QStringLiteral("20250301/R001.EVT"))));
    EXPECT_EQ(form.lblStatus->text(), QStringLiteral("Some recordings are not in order:"));
    EXPECT_TRUE(form.lblCounts->text().contains(QStringLiteral("1 modified")));
    EXPECT_FALSE(form.btnCancel->isEnabled());

    // A second run starts afresh.
    form.Run(fx.Data(), fx.Home());
    ASSERT_TRUE(spy.wait(20000));
    EXPECT_EQ(form.listFindings->topLevelItemCount(), 1);
}

// The manifest's findings read in words, and a manifest that cannot be read
// is listed with its reason.
TEST(FormVerify, ListsManifestFindingsAndUnreadableManifests)
{
    TVerifyFixture fx(2);
    const QString sArchive = fx.Home() + QStringLiteral("/Quorvex/dlv/1234567/");
    // Day 1: a copy dropped in without a line. Day 2: the manifest is a
    // folder.
    QFile::copy(fx.Data() + QStringLiteral("/1234567/20250301/R001.EVT"),
        sArchive + QStringLiteral("20250301/29991231235959999-R001.EVT"));
    QFile::remove(sArchive + QStringLiteral("20250302/SHA256SUMS"));
    ASSERT_TRUE(QDir().mkpath(sArchive + QStringLiteral("20250302/SHA256SUMS")));
    TformVerify form;
    QSignalSpy spy(&form, &TformVerify::finished);
    form.Run(fx.Data(), fx.Home());
    ASSERT_TRUE(spy.wait(20000));
    QStringList slFindings;
    for (int i = 0; i < form.listFindings->topLevelItemCount(); ++i)
        slFindings << form.listFindings->topLevelItem(i)->text(0);
    EXPECT_TRUE(slFindings.contains(QStringLiteral("Modified")))
        << slFindings.join(',').toStdString();
    EXPECT_TRUE(slFindings.contains(QStringLiteral("No checksum")))
        << slFindings.join(',').toStdString();
    EXPECT_TRUE(slFindings.contains(QStringLiteral("Cannot read")))
        << slFindings.join(',').toStdString();
    EXPECT_EQ(form.lblStatus->text(), QStringLiteral("Some recordings are not in order:"));
}

TEST(FormVerify, CancelAndCloseEndTheCheck)
{
    TVerifyFixture fx(40);
    {
        TformVerify form;
        QSignalSpy spy(&form, &TformVerify::finished);
        form.Run(fx.Data(), fx.Home());
        QTest::mouseClick(form.btnCancel, Qt::LeftButton);
        ASSERT_TRUE(spy.wait(20000));
        EXPECT_FALSE(form.Running());
        EXPECT_TRUE(form.lblStatus->text().startsWith(QStringLiteral("Cancelled"))
            || form.lblStatus->text() == QStringLiteral("Some recordings are not in order:"))
            << form.lblStatus->text().toStdString();
    }
    {
        // Closing (or destroying) the window while it checks waits for the
        // worker instead of leaving it behind.
        TformVerify form;
        form.Run(fx.Data(), fx.Home());
        form.close();
        // The close asks the check to stop; the window goes once it has.
        for (int i = 0; i < 500 && form.Running(); ++i)
            QTest::qWait(20);
        EXPECT_FALSE(form.Running());
    }
}

} // namespace
