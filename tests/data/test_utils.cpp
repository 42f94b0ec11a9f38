// Date values, labels, packed-BCD decoding, file counting and the one level
// formatter.
#include "dlverror.h"
#include "dlvtesthome.h"
#include "dlvutils.h"

#include <QDate>
#include <QDir>
#include <QLocale>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace dlv;

namespace {

// The day and month names the labels must use: the user's own locale.
QString Names(int nDayOfWeek, int nMonth)
{
    const QLocale loc = QLocale::system();
    return loc.dayName(nDayOfWeek, QLocale::ShortFormat) + QLatin1Char(' ')
        + loc.monthName(nMonth, QLocale::ShortFormat);
}

bool EnglishNames()
{
    return QLocale::system().dayName(6, QLocale::ShortFormat) == QLatin1String("Sat");
}

} // namespace

TEST(DateValues, EncodeCountsDaysFrom30December1899)
{
    EXPECT_EQ(EncodeDateTime(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDateTime(1900, 1, 1), 2.0);
    EXPECT_EQ(EncodeDateTime(2016, 3, 15), 42444.0);
    EXPECT_DOUBLE_EQ(EncodeDateTime(2016, 3, 15, 12, 0, 0), 42444.5);
    EXPECT_DOUBLE_EQ(EncodeDateTime(2016, 3, 15, 0, 0, 1), 42444.0 + 1.0 / 86400);
    EXPECT_EQ(EncodeDateTime(2016, 2, 30), NoDate);
    EXPECT_EQ(EncodeDateTime(2016, 3, 15, 24, 0, 0), NoDate);
}

TEST(DateValues, DirNameToDate)
{
    const TDateTime dt = EncodeDateTime(2016, 3, 15);
    struct Case
    {
        const char *p;
        TDateTime dt;
    } cases[] = {
        { "20160315", dt },
        { "2016-03-15", dt },
        { "2016/03/15", NoDate },
        { "160315", NoDate },
        { "", NoDate },
        { "20160230", NoDate },
        { "2016-02-30", NoDate },
        { "2016031a", NoDate },
        { "201603150", NoDate },
        { "2016-0315x", NoDate },
        { "20161301", NoDate },
        { "20160300", NoDate },
        { "+2016031", NoDate },
        { "20000101", EncodeDateTime(2000, 1, 1) },
    };
    for (const Case &c : cases)
        EXPECT_EQ(DirNameToDate(QString::fromLatin1(c.p)), c.dt) << c.p;
}

TEST(DateValues, IsoDateStr)
{
    EXPECT_EQ(IsoDateStr(EncodeDateTime(2016, 3, 15, 23, 59, 59)), QStringLiteral("2016-03-15"));
    EXPECT_EQ(IsoDateStr(EncodeDateTime(2001, 1, 2)), QStringLiteral("2001-01-02"));
}

TEST(DateLabels, DayAndDayTime)
{
    EXPECT_EQ(DayLabel(EncodeDateTime(2016, 3, 5)), Names(6, 3) + QStringLiteral(" 5, 2016"));
    const QString sDayTime = DayTimeLabel(EncodeDateTime(2016, 3, 5, 14, 7, 9));
    EXPECT_TRUE(sDayTime.startsWith(Names(6, 3) + QStringLiteral(" 5, 2016 14")))
        << sDayTime.toStdString();
    EXPECT_TRUE(sDayTime.endsWith(
        QStringLiteral("07") + sDayTime.mid(sDayTime.size() - 3, 1) + QStringLiteral("09")));
    if (EnglishNames()) {
        EXPECT_EQ(DayLabel(EncodeDateTime(2016, 3, 5)), QStringLiteral("Sat Mar 5, 2016"));
        EXPECT_EQ(DayLabel(EncodeDateTime(2016, 3, 15)), QStringLiteral("Tue Mar 15, 2016"));
        EXPECT_EQ(DayTimeLabel(EncodeDateTime(2016, 3, 5, 14, 7, 9)),
            QStringLiteral("Sat Mar 5, 2016 14:07:09"));
        EXPECT_EQ(DayTimeLabel(EncodeDateTime(2016, 3, 15, 9, 5, 0)),
            QStringLiteral("Tue Mar 15, 2016 09:05:00"));
    }
}

TEST(DateLabels, TimesThatAreNotExactInBinaryDoNotLoseASecond)
{
    // Every second of a day read back from its date-time value.
    for (int s = 0; s < 86400; s += 7) {
        const TDateTime dt = EncodeDateTime(2016, 3, 15, s / 3600, s / 60 % 60, s % 60);
        const QString sLabel = DayTimeLabel(dt);
        const QString sTime = sLabel.right(8);
        ASSERT_EQ(
            sTime.left(2).toInt() * 3600 + sTime.mid(3, 2).toInt() * 60 + sTime.right(2).toInt(), s)
            << sLabel.toStdString();
    }
}

TEST(Bcd, Decoding)
{
    const uint8_t aby[7] = { 0x16, 0x03, 0x15, 0x09, 0x05, 0x00, 0x50 };
    EXPECT_EQ(BcdToDateTime(aby, 6), EncodeDateTime(2016, 3, 15, 9, 5, 0));
    EXPECT_DOUBLE_EQ(BcdToDateTime(aby, 7), EncodeDateTime(2016, 3, 15, 9, 5, 0, 50));
    for (int n : { 0, 1, 5, 8, -1 })
        EXPECT_EQ(BcdToDateTime(aby, n), NoDate) << n;
    EXPECT_EQ(BcdByte(0x59), 59);
    EXPECT_EQ(BcdByte(0x99), 99);
    EXPECT_EQ(BcdByte(0x5A), -1);
    EXPECT_EQ(BcdByte(0xA5), -1);
}

TEST(Bcd, BadBytesAndImpossibleDatesRaise)
{
    struct Case
    {
        int nIndex;
        uint8_t by;
    } cases[] = { { 1, 0x13 }, { 1, 0x1A }, { 1, 0x00 }, { 2, 0x00 }, { 2, 0x32 }, { 3, 0x24 },
        { 4, 0x60 }, { 5, 0x60 }, { 0, 0xF0 }, { 5, 0x0F } };
    for (const Case &c : cases) {
        uint8_t aby[6] = { 0x16, 0x03, 0x15, 0x09, 0x05, 0x00 };
        aby[c.nIndex] = c.by;
        EXPECT_THROW(BcdToDateTime(aby, 6), EDlvError) << c.nIndex << " " << int(c.by);
    }
    const uint8_t abyLeap[6] = { 0x16, 0x02, 0x29, 0x00, 0x00, 0x00 };
    EXPECT_NO_THROW(BcdToDateTime(abyLeap, 6));
    const uint8_t abyNoLeap[6] = { 0x15, 0x02, 0x29, 0x00, 0x00, 0x00 };
    EXPECT_THROW(BcdToDateTime(abyNoLeap, 6), EDlvError);
}

TEST(Bcd, MessageShowsTheByteInCapitalsAndNamesTheFile)
{
    const struct
    {
        int nIndex;
        uint8_t by;
        const char *file;
        const char *message;
    } cases[] = {
        { 1, 0xfa, "/data/1234567/20160315/R001.BIN",
            "'FA' is not a valid BCD value in \"/data/1234567/20160315/R001.BIN\"" },
        { 2, 0x0b, "", "'0B' is not a valid BCD value" },
        { 3, 0x24, "/d/r001.bin", "Invalid date and time: 2016-03-15 24:05:00 in \"/d/r001.bin\"" },
    };
    for (const auto &c : cases) {
        uint8_t aby[6] = { 0x16, 0x03, 0x15, 0x09, 0x05, 0x00 };
        aby[c.nIndex] = c.by;
        try {
            BcdToDateTime(aby, 6, QString::fromLatin1(c.file));
            ADD_FAILURE() << c.message;
        } catch (const EDlvError &e) {
            EXPECT_EQ(e.Message(), QDir::toNativeSeparators(QString::fromLatin1(c.message)));
        }
    }
}

TEST(Files, CountFilesCountsPlainFilesOnly)
{
    QTemporaryDir dir;
    const QString s = dir.path() + QLatin1Char('/');
    dlv::test::WriteFile(s + QStringLiteral("R001.BIN"), "x");
    dlv::test::WriteFile(s + QStringLiteral("R002.BIN"), "x");
    dlv::test::WriteFile(s + QStringLiteral("R002.PRF"), "x");
    QDir().mkpath(s + QStringLiteral("X.BIN"));
    EXPECT_EQ(CountFiles(s + QStringLiteral("*.BIN")), 2);
    EXPECT_EQ(CountFiles(s + QStringLiteral("*.EVT")), 0);
    EXPECT_EQ(CountFiles(s + QStringLiteral("missing/*.BIN")), 0);
}

TEST(Files, WithTrailingSepAddsOneSeparatorAndKeepsAnEmptyPathEmpty)
{
    const struct
    {
        const char *pIn, *pOut;
    } cases[] = {
        { "", "" }, // not the root folder
        { "/", "/" },
        { "data", "data/" },
        { "/home/u/data", "/home/u/data/" },
        { "/home/u/data/", "/home/u/data/" },
        { "data//", "data//" },
        { "./", "./" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(WithTrailingSep(QString::fromLatin1(c.pIn)), QString::fromLatin1(c.pOut))
            << c.pIn;
    const QString sNative = QStringLiteral("data") + QDir::separator();
    EXPECT_EQ(WithTrailingSep(sNative), sNative);
}

TEST(Files, WithoutTrailingSepDropsThemAllButKeepsTheRoot)
{
    const struct
    {
        const char *pIn, *pOut;
    } cases[] = {
        { "", "" },
        { "/", "/" },
        { "//", "/" },
        { "data", "data" },
        { "/home/u/data/", "/home/u/data" },
        { "/home/u/data///", "/home/u/data" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(WithoutTrailingSep(QString::fromLatin1(c.pIn)), QString::fromLatin1(c.pOut))
            << c.pIn;
    EXPECT_EQ(WithoutTrailingSep(QStringLiteral("data") + QDir::separator()), "data");
}

TEST(LevelFormat, OneDecimalWithExactTiesAwayFromZero)
{
    const QString sDec = QLocale::system().decimalPoint();
    struct Case
    {
        double fl;
        const char *p;
    } cases[] = {
        { 67.25, "67.3" },
        { 67.75, "67.8" },
        { 67.35, "67.3" }, // 67.35 is below the tie in binary
        { 0.05, "0.1" },
        { 0.15, "0.1" },
        { 100.0, "100.0" },
        { -1.0, "-1.0" },
        { -0.25, "-0.3" },
        { 8000.0 / 320, "25.0" },
        { 8008.0 / 320, "25.0" },
        { 8016.0 / 320, "25.1" },
        { 8080.0 / 320, "25.3" },
        { 204.796875, "204.8" },
        { 0.0, "0.0" },
        { 1e-9, "0.0" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatLevel(c.fl), QString::fromLatin1(c.p).replace(QLatin1Char('.'), sDec))
            << c.p;
    EXPECT_TRUE(IsNoLevel(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_TRUE(IsNoLevel(-1.0));
    EXPECT_FALSE(IsNoLevel(0.0));
    EXPECT_FALSE(IsNoLevel(-1.0000001));
}

// The time separator of hh:nn:ss labels: the single mark a locale puts between
// hours and minutes, ":" where it puts none.
TEST(TimeSeparator, SingleMarkBetweenHoursAndMinutesElseColon)
{
    const struct
    {
        const char *pFormat;
        const char *pSep;
    } cases[] = {
        { "HH:mm", ":" },
        { "h:mm AP", ":" },
        { "H.mm", "." },
        { "HH 'h' mm", ":" }, // Canadian French: no space as separator
        { "HH'h'mm", ":" },
        { "HH mm", ":" },
        { "Ah:mm", ":" },
        { "mm:ss", ":" },
        { "", ":" },
        { "HH", ":" },
        { "HHmm", ":" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(TimeSeparatorOf(QString::fromLatin1(c.pFormat)), QString::fromLatin1(c.pSep))
            << c.pFormat;
    // Every locale Qt knows gives a mark a time can be read with.
    for (const QLocale &loc :
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyCountry)) {
        const QString s = TimeSeparatorOf(loc.timeFormat(QLocale::ShortFormat));
        EXPECT_TRUE(s == ":" || s == ".")
            << loc.name().toStdString() << " gives '" << s.toStdString() << "'";
    }
}

// One rule for a missing level in every list and report: "n/a"; an event
// none of whose seconds were measured has no LAeq and no LAFmax.
TEST(LevelFormat, NoLevelIsNaAndMachineOutputUsesADot)
{
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(LevelText(NaN), QStringLiteral("n/a"));
    EXPECT_EQ(LevelText(-1.0), QStringLiteral("n/a"));
    EXPECT_EQ(LevelText(-1.0, TDecimalPoint::dpDot), QStringLiteral("n/a"));
    EXPECT_EQ(LevelText(std::numeric_limits<double>::infinity()), QStringLiteral("n/a"));
    EXPECT_EQ(LevelText(67.25, TDecimalPoint::dpDot), QStringLiteral("67.3"));
    EXPECT_EQ(LevelText(67.25), FormatLevel(67.25));
    EXPECT_EQ(LevelText(-0.25, TDecimalPoint::dpDot), QStringLiteral("-0.3"));
    const struct
    {
        double flLAeq, flLAFMax;
        bool bLAFMax;
        double flWant; // NaN: no level
    } cases[] = {
        { 60.0, 70.0, false, 60.0 },
        { 60.0, 70.0, true, 70.0 },
        { -1.0, 0.0, false, NaN }, // outside the measured part of the day
        { -1.0, 0.0, true, NaN },
        { NaN, 0.0, true, NaN },
        { 0.0, 0.0, true, 0.0 },
    };
    for (const auto &c : cases) {
        const double fl = EventLevel(c.flLAeq, c.flLAFMax, c.bLAFMax);
        if (std::isnan(c.flWant))
            EXPECT_TRUE(std::isnan(fl)) << c.flLAeq << " " << c.bLAFMax;
        else
            EXPECT_EQ(fl, c.flWant) << c.flLAeq << " " << c.bLAFMax;
    }
}

// The digits writer behind FormatLevel, as the CSV export uses it: every level
// the meter can store (1/320 dB steps) and arbitrary values round as "%.1f"
// does, except exact ties, which go away from zero.
TEST(LevelFormat, AsciiDigitsOfEveryStoredStepAndOfArbitraryValues)
{
    char ac[kLevelChars];
    for (int n = 0; n <= 200 * 320; ++n) {
        // n / 320 is exact in binary when n is a multiple of 5; it is then a
        // tie when n / 32 ends in .5, and the tie goes up.
        std::string sWant;
        if (n % 5 == 0 && n % 32 == 16) {
            const int nTenths = (n + 16) / 32;
            sWant = std::to_string(nTenths / 10) + "." + std::to_string(nTenths % 10);
        } else {
            char acWant[64];
            std::snprintf(acWant, sizeof acWant, "%.1f", n / 320.0);
            sWant = acWant;
        }
        const int nLen = FormatLevelAscii(n / 320.0, ac);
        ASSERT_EQ(std::string(ac, size_t(nLen)), sWant) << n << "/320";
    }
    uint64_t nState = 88172645463325252ull;
    for (int i = 0; i < 200000; ++i) {
        nState ^= nState << 13;
        nState ^= nState >> 7;
        nState ^= nState << 17;
        const double fl = double(nState >> 11) / double(1ull << 53) * (i % 2 ? 150.0 : 1e8);
        char acWant[64];
        std::snprintf(acWant, sizeof acWant, "%.1f", fl);
        const int nLen = FormatLevelAscii(fl, ac);
        ASSERT_EQ(std::string(ac, size_t(nLen)), std::string(acWant)) << fl;
    }
    struct Case
    {
        double fl;
        const char *p;
    } cases[] = {
        { -0.0, "-0.0" },
        { -0.04, "-0.0" },
        { -1.0, "-1.0" },
        { 0.95, "0.9" }, // below the tie in binary
        { 9.95, "9.9" },
        { 99.95, "100.0" }, // above it
        { 12.25, "12.3" }, // an exact tie goes up
        { std::nextafter(12.25, 0.0), "12.2" }, // the doubles either side of it
        { std::nextafter(12.25, 13.0), "12.3" },
        { std::nextafter(12.35, 0.0), "12.3" }, // 12.35 is just below the tie
        { 999.94, "999.9" },
        { 999.95, "1000.0" }, // rounds out of the short texts
        { std::nextafter(1000.0, 0.0), "1000.0" },
        { 999999999.95, "1000000000.0" },
        { 1e9, "1000000000.0" },
        { std::numeric_limits<double>::quiet_NaN(), "NAN" },
        { -std::numeric_limits<double>::infinity(), "-INF" },
    };
    for (const Case &c : cases) {
        const int nLen = FormatLevelAscii(c.fl, ac);
        EXPECT_EQ(std::string(ac, size_t(nLen)), std::string(c.p)) << c.p;
    }
}
