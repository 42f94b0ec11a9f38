// dalvane-cli's command table: a command line read by a command's entry, the
// usage written from it, and every command's help and usage errors.
#include "dlvcli.h"
#include "dlvtestcli.h"

#include <gtest/gtest.h>

using namespace dlv;
using dlv::test::RunCli;

namespace {

QString CheckSmall(const QString &s)
{
    return s == QLatin1String("big") ? QStringLiteral("too big '%1'").arg(s) : QString();
}

// A command as a new one is declared: arguments, a required option, a switch,
// an option with a check and one shown within another's brackets.
const cli::TCommandDef &Sample()
{
    static const cli::TCommandDef def {
        QStringLiteral("sample"),
        { cli::ArgDataDir(), cli::ArgSerial() },
        {
            cli::OptDate(QStringLiteral("--from")),
            { QStringLiteral("--size"), QStringLiteral("N"), QStringLiteral("how big"),
                &CheckSmall },
            { QStringLiteral("--all"), {}, QStringLiteral("everything") },
            cli::OptPeriods(QStringLiteral("--all")),
        },
        { QStringLiteral("a sample command") },
        nullptr,
    };
    return def;
}

} // namespace

TEST(CliArgs, ReadsTheCommandLineByTheTable)
{
    const struct
    {
        const char *pWhat;
        QStringList slArgs;
        const char *pWhy; // empty: good
    } cases[] = {
        { "options anywhere", { "--all", "d", "--from", "2016-03-15", "1234567" }, "" },
        { "last of repeated wins",
            { "d", "1234567", "--from", "2016-03-14", "--from", "2016-03-15" }, "" },
        { "required missing", { "d", "1234567" }, "--from is required" },
        { "unknown option", { "d", "1234567", "--from", "2016-03-15", "--x" },
            "unknown option '--x'" },
        { "value missing", { "d", "1234567", "--from" }, "--from needs a value" },
        { "value empty", { "d", "1234567", "--size", "", "--from", "2016-03-15" },
            "--size needs a value" },
        { "value checked", { "d", "1234567", "--size", "big", "--from", "2016-03-15" },
            "too big 'big'" },
        { "shared check", { "d", "1234567", "--from", "2016-3-15" },
            "'2016-3-15' is not a date YYYY-MM-DD" },
        { "too few", { "d", "--from", "2016-03-15" }, "expected DATA_DIR SERIAL" },
        { "too many", { "d", "1234567", "x", "--from", "2016-03-15" }, "expected DATA_DIR SERIAL" },
        { "empty argument", { "", "1234567", "--from", "2016-03-15" }, "expected DATA_DIR SERIAL" },
        { "argument checked", { "d", "../x", "--from", "2016-03-15" },
            "'../x' is not a meter folder name" },
    };
    for (const auto &c : cases) {
        cli::TArgs args;
        EXPECT_EQ(cli::ReadArgs(Sample(), c.slArgs, args), QLatin1String(c.pWhy)) << c.pWhat;
    }
    cli::TArgs args;
    ASSERT_TRUE(cli::ReadArgs(Sample(),
        { "d", "1234567", "--from", "2016-03-14", "--all", "--from", "2016-03-15", "--periods",
            "6,18,22" },
        args)
                    .isEmpty());
    EXPECT_EQ(args.slArgs, QStringList({ "d", "1234567" }));
    EXPECT_EQ(cli::DateOf(args, QStringLiteral("--from")), QDate(2016, 3, 15));
    EXPECT_TRUE(args.Has(QStringLiteral("--all")));
    EXPECT_FALSE(args.Has(QStringLiteral("--size")));
    EXPECT_EQ(cli::PeriodsOf(args), (TStatsPeriods { 6, 18, 22 }));
    EXPECT_EQ(cli::DataDirOf(args), QStringLiteral("d/"));
}

TEST(CliArgs, UsageIsWrittenFromTheTable)
{
    // The synopsis up to column 79, the description beside it when there is
    // room, else below it.
    EXPECT_EQ(cli::UsageLines(Sample()).toStdString(),
        "  sample DATA_DIR SERIAL --from YYYY-MM-DD [--size N] [--all [--periods D,E,N]]\n"
        "                                           a sample command\n");
    EXPECT_EQ(cli::CommandUsage(Sample()).toStdString(),
        std::string("usage: dalvane-cli sample DATA_DIR SERIAL --from YYYY-MM-DD [--size N]\n"
                    "                          [--all [--periods D,E,N]]\n"
                    "  --from YYYY-MM-DD  the first day of the range\n"
                    "  --size N           how big\n"
                    "  --all              everything\n"
                    "  --periods D,E,N    the hours the day, evening and night begin "
                    "(default 7,19,23)\n"));
}

// Every command: COMMAND --help lists each option of its entry and exits 0; a
// bad option is a usage error that names it, then shows the usage.
TEST(CliArgs, EveryCommandHasHelpAndUsageErrors)
{
    for (const cli::TCommandDef &def : cli::Commands()) {
        SCOPED_TRACE(def.sName.toStdString());
        const auto help = RunCli({ def.sName, QStringLiteral("--help") });
        EXPECT_EQ(help.nRc, cli::kExitOk);
        EXPECT_TRUE(help.sOut.startsWith(QStringLiteral("usage: dalvane-cli ") + def.sName));
        for (const cli::TOptionDef &o : def.aOptions)
            EXPECT_TRUE(help.sOut.contains(QStringLiteral("\n  ") + o.sName))
                << o.sName.toStdString();
        EXPECT_TRUE(cli::UsageText().contains(QStringLiteral("\n  ") + def.sName + ' '));

        const auto bad = RunCli({ def.sName, QStringLiteral("--bogus") });
        EXPECT_EQ(bad.nRc, cli::kExitUsage);
        EXPECT_TRUE(bad.sOut.isEmpty());
        EXPECT_EQ(
            bad.sErr.section('\n', 0, 0), def.sName + QStringLiteral(": unknown option '--bogus'"));
        EXPECT_TRUE(bad.sErr.section('\n', 1, 1)
                        .startsWith(QStringLiteral("usage: dalvane-cli ") + def.sName));
    }
}
