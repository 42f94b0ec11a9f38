#include "dlvexport_run.h"
#include "dlvreportsound.h"

#include "dlverror.h"
#include "dlvexport_csv.h"
#include "dlvexport_pages.h"
#include "dlvfiles.h"
#include "dlvfilesys630.h"
#include "dlvprofile.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <algorithm>

namespace dlv {

namespace {

const QString kIndexName = QStringLiteral("Noise Reports.html");
const QString kReportName = QStringLiteral("report.html");

// The folder without trailing separators ("/" stays "/").
QString WithoutTrailingSep(const QString &sDir)
{
    QString s = QDir::fromNativeSeparators(sDir);
    while (s.size() > 1 && s.endsWith(QLatin1Char('/')))
        s.chop(1);
    return s;
}

TDateTime Today()
{
    const QDate d = QDate::currentDate();
    return EncodeDateTime(d.year(), d.month(), d.day());
}

bool MakePath(const QString &sDir)
{
    try {
        return QDir().mkpath(sDir) && QFileInfo(sDir).isDir();
    } catch (const std::exception &) {
        return false;
    }
}

// Copies a recording, replacing the target; false when it cannot (nothing is
// left half-written).
bool CopyRecording(const QString &sFrom, const QString &sTo)
{
    QFile in(sFrom);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray ab = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return false;
    QSaveFile out(sTo);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (out.write(ab) != ab.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

} // namespace

void WriteExportFile(const QString &sPath, const QByteArray &ab)
{
    QSaveFile f(sPath);
    if (f.open(QIODevice::WriteOnly) && f.write(ab) == ab.size() && f.commit())
        return;
    const QString sWhy = f.errorString();
    f.cancelWriting();
    throw EDlvError(
        QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(sPath), sWhy));
}

QString ExportDirProblem(const QString &sDir)
{
    if (sDir.trimmed().isEmpty())
        return QStringLiteral("Choose an export folder first.");
    if (QDir::isRelativePath(QDir::fromNativeSeparators(sDir)))
        return QStringLiteral("The export folder must be a full path, such as %1: %2")
            .arg(QDir::toNativeSeparators(QDir::homePath() + QStringLiteral("/Noise Reports")),
                sDir);
    return QString();
}

QStringList GetReportDays(const QString &sDir)
{
    QStringList sl;
    const QDir dir(WithoutTrailingSep(sDir));
    if (sDir.isEmpty() || !dir.exists())
        return sl;
    const QFileInfoList aInfo
        = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::NoSort);
    for (const QFileInfo &fi : aInfo) {
        const QString sName = fi.fileName();
        if (sName.size() != 10 || sName[4] != QLatin1Char('-') || sName[7] != QLatin1Char('-'))
            continue;
        if (fi.isHidden() || fi.isSymLink())
            continue;
        if (!QFileInfo(fi.filePath() + QLatin1Char('/') + kReportName).isFile())
            continue;
        sl << sName;
    }
    std::sort(sl.begin(), sl.end(), [](const QString &a, const QString &b) {
        const int n = a.compare(b, Qt::CaseInsensitive);
        return n != 0 ? n < 0 : a < b;
    });
    return sl;
}

void ExportIndex(const QString &sDir)
{
    const QString sPath = WithoutTrailingSep(sDir) + QLatin1Char('/') + kIndexName;
    const QStringList slDays = GetReportDays(sDir);
    if (slDays.isEmpty()) {
        // An index that cannot be deleted stays as it was.
        if (QFileInfo::exists(sPath))
            QFile::remove(sPath);
        return;
    }
    WriteExportFile(sPath, PageBytes(IndexLines(slDays)));
}

QStringList DaysInRange(const QStringList &slDays, TDateTime dtFrom, TDateTime dtTo)
{
    QStringList sl;
    for (const QString &s : slDays) {
        const TDateTime d = DirNameToDate(s);
        if (d != NoDate && d >= dtFrom && d <= dtTo)
            sl << s;
    }
    return sl;
}

// The run's hold on the day loop: the label line before each day, and no
// further day once the user cancelled or a day's folders failed.
class TExportRun::TDayGate : public IDayProgress
{
public:
    explicit TDayGate(TExportRun &run)
        : m_run(run)
    {
    }
    void DayProgress(int nDone, int nCount, const QString &sDate) override
    {
        m_run.m_progress.DayProgress(nDone, nCount, sDate);
        m_run.m_sDayLabel = DayLabel(DirNameToDate(sDate));
        m_run.m_progress.AddStat(m_run.m_sDayLabel);
    }
    bool Cancelled() const override { return m_run.m_bStop || m_run.m_progress.Cancelled(); }

private:
    TExportRun &m_run;
};

TExportRun::TExportRun(const TExportOptions &opt, TFileSys630 &fs, const QString &sMeter,
    const QStringList &slDays, IExportCharts *pCharts, IExportProgress &progress)
    : m_opt(opt)
    , m_fs(fs)
    , m_sMeter(sMeter)
    , m_slDays(slDays)
    , m_pCharts(pCharts)
    , m_progress(progress)
{
}

TExportResult TExportRun::Run()
{
    TExportResult result;
    const QString sProblem = ExportDirProblem(m_opt.sDir);
    if (!sProblem.isEmpty())
        throw EDlvError(sProblem);
    sDir = WithoutTrailingSep(m_opt.sDir);
    m_bStop = false;
    TDayGate gate(*this);
    ForEachDay(m_fs, m_sMeter, DaysInRange(m_slDays, m_opt.dtFrom, m_opt.dtTo), &gate,
        [this, &result](const QString &sDate, const TFileSys630 &, const TDayLoadResult &r) {
            ExportDay(sDate, r, result);
        });
    ExportIndex(sDir);
    result.bCancelled = m_progress.Cancelled();
    m_progress.AddStat(
        result.bCancelled ? QStringLiteral("EXPORT CANCELLED") : QStringLiteral("Finished"));
    return result;
}

void TExportRun::ExportDay(const QString &sDate, const TDayLoadResult &load, TExportResult &result)
{
    // A day that did not load would leave another day (or a part of this
    // one) in the measurement: it is skipped, never written under this day's
    // name.
    if (!load.Ok()) {
        m_progress.AddStat(load.status == TDayLoadStatus::dlError
                ? QStringLiteral("  Skipped: ") + load.sError
                : QStringLiteral("  Skipped: no readable run header"));
        ++result.nSkipped;
        m_progress.Yield();
        return;
    }
    sDayDir = sDir + QLatin1Char('/') + IsoDateStr(DirNameToDate(sDate));
    if (CreateDayFolders()) {
        ExportWavFiles();
        if (m_opt.bHtml)
            ExportHtml();
        if (m_opt.bCsv)
            ExportCsv();
        ++result.nDays;
    } else {
        m_progress.AddStat(QStringLiteral("Export failed"));
        result.bFoldersFailed = true;
        m_bStop = true;
        m_progress.FoldersFailed(sDayDir);
    }
    m_progress.Yield();
}

bool TExportRun::CreateDayFolders()
{
    if (!MakePath(sDayDir))
        return false;
    if (m_opt.bHtml && !MakePath(sDayDir + QStringLiteral("/charts")))
        return false;
    return MakePath(sDayDir + QStringLiteral("/wav"));
}

int TExportRun::ExportWavFiles()
{
    const TFileSys630 &day = m_fs;
    m_progress.AddStat(QStringLiteral("  Audio files"));
    m_progress.AddStat(QStringLiteral("    WAV file"));
    const int nEvents = day.EventCount();
    int nCopied = 0;
    // The day folder is listed once: a recording that is not there costs no
    // failed open (names compared without case, as the meter writes them in
    // capitals and some file systems ignore case).
    QSet<QString> setFiles;
    for (const QString &s : QDir(day.DayFolder()).entryList(QDir::Files | QDir::Hidden))
        setFiles.insert(s.toLower());
    for (int k = 0; k < nEvents; ++k) {
        m_progress.SetStat(QStringLiteral("    Audio file %1 of %2").arg(k + 1).arg(nEvents));
        const TEvent &evt = day.aevt[size_t(k)];
        // Only a plain file name: a name with a path part must not reach
        // outside the day's folders.
        if (IsReportedEvent(evt) && !evt.sWavFile.isEmpty()
            && setFiles.contains(evt.sWavFile.toLower())
            && QFileInfo(evt.sWavFile).fileName() == evt.sWavFile
            && CopyRecording(
                day.DayFolder() + evt.sWavFile, sDayDir + QStringLiteral("/wav/") + evt.sWavFile))
            ++nCopied;
        m_progress.Yield();
    }
    m_progress.SetStat(QStringLiteral("    %1 WAV files").arg(nCopied));
    return nCopied;
}

void TExportRun::ExportHtml()
{
    const TFileSys630 &day = m_fs;
    m_progress.AddStat(QStringLiteral("  HTML report"));
    QStringList slPage = ReportHeadLines(m_sDayLabel, day.Model(), day.Meter());
    slPage << CalibrationLines(day.CalibrationLabels());
    m_progress.AddStat(QStringLiteral("    Time history chart"));
    SavePrfChart();
    slPage << DayChartLine();
    m_progress.AddStat(QStringLiteral("    Events"));
    const int nEvents = day.EventCount();
    int nCount = 0;
    for (int i = 0; i < nEvents; ++i) {
        m_progress.SetStat(QStringLiteral("    Event %1 of %2").arg(i + 1).arg(nEvents));
        const TEvent &evt = day.aevt[size_t(i)];
        if (IsReportedEvent(evt)) {
            const bool bWav = !evt.sWavFile.isEmpty()
                && QFileInfo(evt.sWavFile).fileName() == evt.sWavFile
                && QFileInfo(sDayDir + QStringLiteral("/wav/") + evt.sWavFile).isFile();
            slPage << EventTextLines(i, evt, m_sDayLabel, bWav, EventSoundLine(day, i));
            SaveEvtChart(i);
            slPage << EventChartLines(i);
            ++nCount;
        }
        m_progress.Yield();
    }
    m_progress.SetStat(QStringLiteral("    %1 events exported").arg(nCount));
    slPage << ReportFootLines(DayLabel(m_opt.dtToday == NoDate ? Today() : m_opt.dtToday));
    WriteExportFile(sDayDir + QLatin1Char('/') + kReportName, PageBytes(slPage));
}

void TExportRun::SavePrfChart()
{
    if (m_pCharts)
        m_pCharts->SaveDayChart(
            m_fs, SafePrfRate(m_opt.nRate), sDayDir + QStringLiteral("/charts/th.bmp"));
}

void TExportRun::SaveEvtChart(int i)
{
    if (m_pCharts)
        m_pCharts->SaveEventChart(m_fs, i, sDayDir + QStringLiteral("/charts/evt%1.bmp").arg(i));
}

void TExportRun::ExportCsv()
{
    m_progress.AddStat(QStringLiteral("  CSV report"));
    ExportPrfCsv();
    ExportEvtCsv();
    // What the reported events' recordings sounded like.
    int nSound = 0;
    WriteExportFile(
        sDayDir + QStringLiteral("/sound.csv"), SoundCsv(m_fs, TCsvStyle::System(), nSound));
}

void TExportRun::ExportPrfCsv()
{
    const TFileSys630 &day = m_fs;
    m_progress.AddStat(QStringLiteral("    Time history"));
    TimeHistoryCsv(day.aflLeq, day.aflMax, TCsvStyle::System(), m_abCsv);
    WriteExportFile(sDayDir + QStringLiteral("/time-history.csv"), m_abCsv);
}

void TExportRun::ExportEvtCsv()
{
    const TFileSys630 &day = m_fs;
    m_progress.AddStat(QStringLiteral("    Events to CSV"));
    int nCount = 0;
    const QByteArray ab
        = EventsCsv(std::span<const TEvent>(day.aevt.data(), size_t(day.EventCount())),
            TCsvStyle::System(), nCount);
    WriteExportFile(sDayDir + QStringLiteral("/events.csv"), ab);
    m_progress.SetStat(QStringLiteral("    %1 events exported").arg(nCount));
}

} // namespace dlv
