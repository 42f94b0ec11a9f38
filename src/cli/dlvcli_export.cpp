// dalvane-cli export: the export dialog's run without a window, over a data
// folder and a meter, writing the same folders and files.
#include "dlvcli.h"

#include "dlverror.h"
#include "dlvexport_run.h"
#include "dlvfiles.h"
#include "dlvfilesys630.h"
#include "dlvprofile.h"
#include "dlvutils.h"

#include <QDir>
#include <memory>

namespace dlv::cli {

namespace {

int Usage(QTextStream &err, const QString &sWhy)
{
    err << "export: " << sWhy << '\n'
        << "usage: dalvane-cli export DATA_DIR SERIAL --from YYYY-MM-DD --to YYYY-MM-DD --out DIR\n"
        << "                          [--no-html] [--no-csv] [--rate SECONDS] [--replace]\n"
        << "                          [--images bmp|png] [--no-wait]\n"
        << "                          [--xlsx [--periods D,E,N] [--exclude none|LIST]]\n"
        << "  SECONDS: the day chart's rate, 1 (default), 300, 900 or 3600\n"
        << "  --replace: replace day folders that hold another meter's reports\n"
        << "  --xlsx: also the Excel workbook dalvane-SERIAL-FROM-TO.xlsx in DIR\n"
        << "  --no-wait: exit 3 rather than wait for another export into DIR or a\n"
        << "             download into DATA_DIR\n";
    return kExitUsage;
}

// The dialog's status list as lines on stdout: a line is printed once it is
// final (when the next one is added), so each appears once with its last text.
class TCliProgress : public IExportProgress
{
public:
    explicit TCliProgress(QTextStream &out)
        : m_out(out)
    {
    }
    void AddStat(const QString &s) override
    {
        Flush();
        if (s.isEmpty())
            return;
        m_sPending = s;
        m_bPending = true;
    }
    void SetStat(const QString &s) override
    {
        if (m_bPending)
            m_sPending = s;
    }
    bool Cancelled() const override { return false; }
    void FoldersFailed(const QString &sDayDir) override { sFailedDir = sDayDir; }
    void Flush()
    {
        if (m_bPending) {
            m_out << m_sPending << '\n';
            m_out.flush();
        }
        m_bPending = false;
    }

    QString sFailedDir;

private:
    QTextStream &m_out;
    QString m_sPending;
    bool m_bPending = false;
};

} // namespace

int CmdExport(const QStringList &slArgs, QTextStream &out, QTextStream &err)
{
    QStringList slPos;
    TExportOptions opt;
    QString sOut;
    bool bFrom = false, bTo = false;
    for (qsizetype i = 0; i < slArgs.size(); ++i) {
        const QString &s = slArgs[i];
        if (s == QLatin1String("--no-html")) {
            opt.bHtml = false;
            continue;
        }
        if (s == QLatin1String("--no-csv")) {
            opt.bCsv = false;
            continue;
        }
        if (s == QLatin1String("--replace")) {
            opt.bReplaceOtherMeter = true;
            continue;
        }
        if (s == QLatin1String("--xlsx")) {
            opt.bXlsx = true;
            continue;
        }
        if (s == QLatin1String("--no-wait")) {
            opt.bWait = false;
            continue;
        }
        if (!s.startsWith(QLatin1String("--"))) {
            slPos << s;
            continue;
        }
        if (s != QLatin1String("--from") && s != QLatin1String("--to")
            && s != QLatin1String("--out") && s != QLatin1String("--rate")
            && s != QLatin1String("--images") && s != QLatin1String("--periods")
            && s != QLatin1String("--exclude"))
            return Usage(err, QStringLiteral("unknown option '%1'").arg(s));
        if (i + 1 >= slArgs.size() || slArgs[i + 1].isEmpty())
            return Usage(err, QStringLiteral("%1 needs a value").arg(s));
        const QString &sValue = slArgs[++i];
        if (s == QLatin1String("--from") || s == QLatin1String("--to")) {
            const QDate d = ReadIsoDate(sValue);
            // 29 December 1899 is the one date whose value means "no date".
            const TDateTime dt
                = d.isValid() ? EncodeDateTime(d.year(), d.month(), d.day()) : NoDate;
            if (dt == NoDate)
                return Usage(err, QStringLiteral("'%1' is not a date YYYY-MM-DD").arg(sValue));
            (s == QLatin1String("--from") ? opt.dtFrom : opt.dtTo) = dt;
            (s == QLatin1String("--from") ? bFrom : bTo) = true;
        } else if (s == QLatin1String("--out")) {
            sOut = sValue;
        } else if (s == QLatin1String("--images")) {
            const auto images = ParseChartImages(sValue);
            if (!images)
                return Usage(err, QStringLiteral("bad --images '%1': bmp or png").arg(sValue));
            opt.images = *images;
        } else if (s == QLatin1String("--periods")) {
            const auto periods = ParsePeriods(sValue);
            if (!periods)
                return Usage(err,
                    QStringLiteral("bad --periods '%1': three increasing whole hours strictly "
                                   "between 0 and 24, such as 7,19,23")
                        .arg(sValue));
            opt.summary.periods = *periods;
        } else if (s == QLatin1String("--exclude")) {
            const auto ex = ParseExclusionList(sValue);
            if (!ex)
                return Usage(err,
                    QStringLiteral("bad --exclude '%1': none, or any of events, reported, "
                                   "marked, weather separated by commas")
                        .arg(sValue));
            opt.summary.exclusion = *ex;
        } else {
            bool bOk = false;
            opt.nRate = sValue.toInt(&bOk);
            if (!bOk || !IsPrfRate(opt.nRate))
                return Usage(err, QStringLiteral("bad rate '%1'").arg(sValue));
        }
    }
    if (slPos.size() != 2)
        return Usage(err, QStringLiteral("expected DATA_DIR SERIAL"));
    if (!bFrom || !bTo || sOut.isEmpty())
        return Usage(err, QStringLiteral("--from, --to and --out are required"));
    if (!TDLVFileSys::IsSerNumDir(slPos[1]))
        return Usage(err, QStringLiteral("'%1' is not a meter folder name").arg(slPos[1]));
    // On the command line a relative folder means one in the current folder.
    opt.sDir = QDir::current().absoluteFilePath(sOut);

    std::unique_ptr<IExportCharts> pCharts;
    if (opt.bHtml) {
        // The chart images are drawn by dalvane-draw, which gives its factory.
        const TExportChartsFn fnCharts = ExportCharts();
        if (!fnCharts)
            return RunDrawTool(QStringList { QStringLiteral("export") } + slArgs, out, err);
        pCharts = fnCharts();
    }
    const QString sBase = WithTrailingSep(slPos[0]);
    const TBaseDirFn fnBase = [sBase] { return sBase; };
    const QStringList slDays = TDLVFileSys(fnBase).GetMonths(slPos[1]);
    // Another meter's reports in the export folder are replaced only when
    // asked: nothing is written otherwise.
    if (!opt.bReplaceOtherMeter) {
        const std::vector<TOtherMeterDay> aOther
            = OtherMeterDays(opt.sDir, slPos[1], slDays, opt.dtFrom, opt.dtTo);
        for (const TOtherMeterDay &d : aOther)
            err << "export: " << QDir::toNativeSeparators(opt.sDir + QLatin1Char('/') + d.sDay)
                << " holds the report of meter " << d.sMeter << ", not of meter " << slPos[1]
                << '\n';
        if (!aOther.empty()) {
            err << "export: nothing was written; give --replace to replace those days, or "
                   "choose another folder\n";
            return kExitError;
        }
    }
    auto pFs = std::make_unique<TFileSys630>(fnBase);
    TCliProgress progress(out);
    try {
        TExportRun run(opt, *pFs, slPos[1], slDays, pCharts.get(), progress);
        const TExportResult r = run.Run();
        progress.Flush();
        if (r.bFoldersFailed) {
            err << "Failed to create export folders: "
                << QDir::toNativeSeparators(progress.sFailedDir) << '\n';
            return kExitError;
        }
        if (!r.Complete()) {
            // Status lines say which recording or day and why.
            err << "export: not complete:";
            if (r.nNotCopied > 0)
                err << ' ' << r.nNotCopied << " recording(s) not copied";
            if (r.nNotCopied > 0 && r.nSkipped > 0)
                err << ',';
            if (r.nSkipped > 0)
                err << ' ' << r.nSkipped << " day(s) skipped";
            err << '\n';
            return kExitError;
        }
    } catch (const EDlvError &e) {
        progress.Flush();
        err << e.Message() << '\n';
        return kExitError;
    }
    return kExitOk;
}

} // namespace dlv::cli
