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

int CmdExport(const TArgs &args, QTextStream &out, QTextStream &err)
{
    TExportOptions opt;
    opt.bHtml = !args.Has(QStringLiteral("--no-html"));
    opt.bCsv = !args.Has(QStringLiteral("--no-csv"));
    opt.bReplaceOtherMeter = args.Has(QStringLiteral("--replace"));
    opt.bXlsx = args.Has(QStringLiteral("--xlsx"));
    opt.bWait = !args.Has(QStringLiteral("--no-wait"));
    opt.nRate = RateOf(args);
    if (args.Has(QStringLiteral("--images")))
        opt.images = *ParseChartImages(args.Value(QStringLiteral("--images")));
    opt.summary.periods = PeriodsOf(args);
    opt.summary.exclusion = ExclusionOf(args);
    if (args.Has(QStringLiteral("--assess")))
        opt.sAssessFile = QDir::current().absoluteFilePath(args.Value(QStringLiteral("--assess")));
    for (const auto &[sOption, pdt] : { std::pair { QStringLiteral("--from"), &opt.dtFrom },
             std::pair { QStringLiteral("--to"), &opt.dtTo } }) {
        const QDate d = DateOf(args, sOption);
        *pdt = EncodeDateTime(d.year(), d.month(), d.day());
    }
    const QString sSerial = args.slArgs[1];
    // On the command line a relative folder means one in the current folder.
    opt.sDir = QDir::current().absoluteFilePath(args.Value(QStringLiteral("--out")));

    std::unique_ptr<IExportCharts> pCharts;
    if (opt.bHtml) {
        // The chart images are drawn by dalvane-draw, which gives its factory.
        const TExportChartsFn fnCharts = ExportCharts();
        if (!fnCharts)
            return RunDrawTool(QStringList { QStringLiteral("export") } + args.slRaw, out, err);
        pCharts = fnCharts();
    }
    const QString sBase = DataDirOf(args);
    const TBaseDirFn fnBase = [sBase] { return sBase; };
    const QStringList slDays = TDLVFileSys(fnBase).GetMonths(sSerial);
    // Another meter's reports in the export folder are replaced only when
    // asked: nothing is written otherwise.
    if (!opt.bReplaceOtherMeter) {
        const std::vector<TOtherMeterDay> aOther
            = OtherMeterDays(opt.sDir, sSerial, slDays, opt.dtFrom, opt.dtTo);
        for (const TOtherMeterDay &d : aOther)
            err << "export: " << QDir::toNativeSeparators(opt.sDir + QLatin1Char('/') + d.sDay)
                << " holds the report of meter " << d.sMeter << ", not of meter " << sSerial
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
        TExportRun run(opt, *pFs, sSerial, slDays, pCharts.get(), progress);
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
