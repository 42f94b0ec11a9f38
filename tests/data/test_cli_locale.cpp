// dalvane-cli as a separate process under a German locale: what it prints for
// programs to read keeps "." as decimal point and "," between fields.
#include "dlvmeterfiles.h"
#include "dlvtesthome.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

using namespace dlv;

// The CLI runs as its own process so its locale comes from the environment this loop sets, not
// from the test process.
TEST(CliLocale, LevelsKeepADecimalPointUnderACommaLocale)
{
    test::TTempHome home;
    const QString sCli = QCoreApplication::applicationDirPath() + QStringLiteral("/dalvane-cli");
    if (!QFileInfo(sCli).isExecutable())
        GTEST_SKIP() << "dalvane-cli is not beside the test";
    const QString sData = home.Path() + QStringLiteral("/data/");
    const QString sDay = sData + QStringLiteral("1234567/20160315/");
    QDir().mkpath(sDay);
    ASSERT_TRUE(WriteBinFile(sDay + "R001.BIN",
        MakeRunHeader(1, QStringLiteral("1234567"), QStringLiteral("632A"),
            QDateTime(QDate(2016, 3, 15), QTime(0, 0)))));
    // There are 600 one-second records holding 42.5. At a rate of 300 seconds they fill intervals
    // 0 (00:00:00) and 1 (00:05:00). Interval 2 (00:10:00) has no records, so its value field is
    // expected empty.
    std::vector<TPrfRecord> a;
    for (int s = 0; s < 600; ++s)
        a.push_back(PrfAt(s, 42.5, 50.0));
    ASSERT_TRUE(WritePrfFile(sDay + "R001.PRF", a, false));

    // de_DE and fr_CA use a comma as decimal separator and C uses a point. Every locale must give
    // the same three lines.
    for (const char *pLocale : { "de_DE.UTF-8", "fr_CA.UTF-8", "C" }) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // LC_ALL overrides every LC_* category, and LANG is set as well, so no inherited variable
        // picks the locale.
        env.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(pLocale));
        env.insert(QStringLiteral("LANG"), QString::fromLatin1(pLocale));
        p.setProcessEnvironment(env);
        p.start(sCli,
            { QStringLiteral("levels"), QStringLiteral("--rate"), QStringLiteral("300"), sData,
                QStringLiteral("1234567"), QStringLiteral("20160315") });
        ASSERT_TRUE(p.waitForFinished(60000)) << pLocale;
        ASSERT_EQ(p.exitCode(), 0) << pLocale << p.readAllStandardError().toStdString();
        const QStringList sl = QString::fromUtf8(p.readAllStandardOutput()).split('\n');
        ASSERT_GE(sl.size(), 3) << pLocale;
        EXPECT_EQ(sl[0], QStringLiteral("0,00:00:00,42.5")) << pLocale;
        EXPECT_EQ(sl[1], QStringLiteral("1,00:05:00,42.5")) << pLocale;
        EXPECT_EQ(sl[2], QStringLiteral("2,00:10:00,")) << pLocale;
    }
}
