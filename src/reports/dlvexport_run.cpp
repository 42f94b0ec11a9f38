#include "dlvexport_run.h"
#include "dlvassessfile.h"
#include "dlvassessreport.h"
#include "dlvreportsound.h"
#include "dlvsurvey.h"

#include "dlverror.h"
#include "dlvexport_csv.h"
#include "dlvexport_pages.h"
#include "dlvfileopen.h"
#include "dlvfiles.h"
#include "dlvfilesys630.h"
#include "dlvfolderlock.h"
#include "dlvprofile.h"
#include "dlvutils.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>
#include <atomic>
#include <vector>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

namespace dlv {

namespace {

const QString kIndexName = QStringLiteral("Noise Reports.html");
const QString kReportName = QStringLiteral("report.html");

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

#ifdef Q_OS_UNIX
QString ErrnoText(int nErr)
{
    return qt_error_string(nErr);
}

// Writes all of the n bytes at p to fd; false with errno set when it cannot.
bool WriteAll(int fd, const char *p, qint64 n)
{
    while (n > 0) {
        const ssize_t nDone = ::write(fd, p, size_t(std::min<qint64>(n, 1 << 30)));
        if (nDone < 0 && errno == EINTR)
            continue;
        if (nDone <= 0) {
            if (nDone == 0)
                errno = EIO;
            return false;
        }
        p += nDone;
        n -= nDone;
    }
    return true;
}

// Closes fd; false with errno set when the close reports a failed write.
bool CloseChecked(int fd)
{
    // Linux closes the descriptor even when close fails, EINTR included.
    return ::close(fd) == 0 || errno == EINTR;
}

// Copies nSize bytes of fdIn to fdOut from their current offsets: a reflink
// where the file system can share the data, copy_file_range otherwise (done
// in the kernel), and a bounded buffer where neither applies. False with errno
// set when it cannot.
bool CopyBytes(int fdIn, int fdOut, qint64 nSize)
{
#ifdef FICLONE
    if (::ioctl(fdOut, FICLONE, fdIn) == 0)
        return true;
#endif
    qint64 nLeft = nSize;
#ifdef Q_OS_LINUX
    while (nLeft > 0) {
        const ssize_t n = ::copy_file_range(
            fdIn, nullptr, fdOut, nullptr, size_t(std::min<qint64>(nLeft, 1 << 30)), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && nLeft == nSize
            && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP
                || errno == EPERM))
            break; // not between these files: the buffer below
        if (n < 0)
            return false;
        if (n == 0)
            return true; // the file became shorter meanwhile: what is there
        nLeft -= n;
    }
#endif
    constexpr qint64 kBuffer = 256 * 1024;
    std::vector<char> ab(size_t(std::clamp<qint64>(nLeft, 1, kBuffer)));
    while (nLeft > 0) {
        const ssize_t n = ::read(fdIn, ab.data(), size_t(std::min<qint64>(nLeft, kBuffer)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!WriteAll(fdOut, ab.data(), n))
            return false;
        nLeft -= n;
    }
    return true;
}
#endif

// Copies a recording into sTo, a file that does not exist yet. Only a
// regular file is copied, never through a link (a link to a device or a FIFO
// would never end or never answer), and the copy takes the size the file had
// when it was opened. The reason when it cannot (nothing is left at sTo), or
// an empty text.
QString CopyRecording(const QString &sFrom, const QString &sTo)
{
    QFile in;
    QString sWhy;
    if (!OpenRegularFile(in, sFrom, TFollowLinks::No, &sWhy))
        return sWhy;
#ifdef Q_OS_UNIX
    const int fdIn = in.handle();
    struct stat st;
    if (::fstat(fdIn, &st) != 0)
        return ErrnoText(errno);
    const QByteArray abTo = QFile::encodeName(sTo);
    int fdOut = -1;
    do {
        fdOut = ::open(abTo.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fdOut < 0 && errno == EINTR);
    if (fdOut < 0)
        return ErrnoText(errno);
    bool bOk = CopyBytes(fdIn, fdOut, qint64(st.st_size));
    int nErr = bOk ? 0 : errno;
    if (!CloseChecked(fdOut) && bOk) {
        bOk = false;
        nErr = errno;
    }
    if (bOk)
        return QString();
    ::unlink(abTo.constData());
    return ErrnoText(nErr);
#else
    QFile out(sTo);
    if (!out.open(QIODevice::NewOnly | QIODevice::WriteOnly))
        return out.errorString();
    QByteArray ab(256 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(ab.data(), ab.size());
        if (n < 0) {
            sWhy = in.errorString();
            break;
        }
        if (n == 0)
            break;
        if (out.write(ab.constData(), n) != n) {
            sWhy = out.errorString();
            break;
        }
    }
    out.close();
    if (sWhy.isEmpty() && out.error() != QFileDevice::NoError)
        sWhy = out.errorString();
    if (!sWhy.isEmpty())
        out.remove();
    return sWhy;
#endif
}

// The hidden folder a day is written into before it replaces its day folder,
// named for the day and the run's process, so two runs never share one;
// GetReportDays never lists it.
QString StagingDir(const QString &sDir, const QString &sDay)
{
    return sDir + QStringLiteral("/.") + sDay + QLatin1Char('.')
        + QString::number(QCoreApplication::applicationPid()) + QStringLiteral(".exporting");
}

// What runs that ended part-way left in the export folder: staging folders
// (".YYYY-MM-DD.PID.exporting", or without a process of older runs),
// unfinished workbooks (".dalvane-PID-XXXXXX.xlsx", ".dalvane-XXXXXX.xlsx")
// and files being written (".NAME.PID-N.tmp"), each removed once the process that made it has
// ended. bHeld: this run holds the export folder's lock, so no other run of this process is in it.
void RemoveEndedLeftovers(const QString &sDir, bool bHeld)
{
    static const QRegularExpression reStaging(
        QStringLiteral("^\\.\\d{4}-\\d{2}-\\d{2}(?:\\.(\\d+))?\\.exporting$"));
    static const QRegularExpression reBook(
        QStringLiteral("^\\.dalvane-(?:(\\d+)-)?[A-Za-z0-9]{6}\\.xlsx$"));
    // WriteExportFile's temporary files (the index page's).
    static const QRegularExpression reTemp(QStringLiteral("^\\..+\\.(\\d+)-\\d+\\.tmp$"));
    const QFileInfoList aEntries = QDir(sDir).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &fi : aEntries) {
        const QString sName = fi.fileName();
        QRegularExpressionMatch m = reStaging.match(sName);
        const bool bStaging = m.hasMatch();
        if (!bStaging)
            m = reBook.match(sName);
        if (!m.hasMatch())
            m = reTemp.match(sName);
        if (!m.hasMatch())
            continue;
        // A leftover without a process is an older run's: gone with the lock
        // held, kept otherwise.
        const qint64 nPid = m.captured(1).isEmpty() ? (bHeld ? 0 : -1) : m.captured(1).toLongLong();
        if (nPid < 0 || !ProcessEnded(nPid, bHeld))
            continue;
        if (bStaging && fi.isDir() && !fi.isSymLink())
            QDir(fi.filePath()).removeRecursively();
        else if (!bStaging && (fi.isFile() || fi.isSymLink()))
            QFile::remove(fi.filePath());
    }
}

// Removes a folder the run made, with what it holds; links in it are removed,
// never followed.
void RemoveOwnFolder(const QString &sPath)
{
    const QFileInfo fi(sPath);
    if (fi.isSymLink() || (fi.exists() && !fi.isDir()))
        QFile::remove(sPath);
    else if (fi.exists())
        QDir(sPath).removeRecursively();
}

} // namespace

void WriteExportFile(const QString &sPath, const QByteArray &ab)
{
    auto fail = [&sPath](const QString &sWhy) {
        throw EDlvError(
            QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(sPath), sWhy));
    };
#ifdef Q_OS_UNIX
    // A temporary name beside the file, unique to this process, so that the
    // rename is within one folder and no reader ever sees half a file.
    static std::atomic<int> nSerial { 0 };
    const QFileInfo fi(sPath);
    const QByteArray abPath = QFile::encodeName(sPath);
    const QByteArray abTemp = QFile::encodeName(fi.path() + QStringLiteral("/.") + fi.fileName()
        + QStringLiteral(".%1-%2.tmp").arg(::getpid()).arg(nSerial++));
    int fd = -1;
    do {
        fd = ::open(abTemp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        fail(ErrnoText(errno));
    bool bOk = WriteAll(fd, ab.constData(), ab.size());
    int nErr = bOk ? 0 : errno;
    if (!CloseChecked(fd) && bOk) {
        bOk = false;
        nErr = errno;
    }
    if (bOk && ::rename(abTemp.constData(), abPath.constData()) != 0) {
        bOk = false;
        nErr = errno;
    }
    if (!bOk) {
        ::unlink(abTemp.constData());
        fail(ErrnoText(nErr));
    }
#else
    QSaveFile f(sPath);
    if (f.open(QIODevice::WriteOnly) && f.write(ab) == ab.size() && f.commit())
        return;
    const QString sWhy = f.errorString();
    f.cancelWriting();
    fail(sWhy);
#endif
}

QString ReportMeter(const QString &sDayDir)
{
    QFile f;
    if (!OpenRegularFile(f, sDayDir + QLatin1Char('/') + kReportName, TFollowLinks::No, nullptr))
        return QString();
    // The meter's line is near the top of the page: a bounded read, whatever
    // the file has become.
    const QByteArray ab = f.read(64 * 1024);
    const qsizetype i = ab.indexOf(QByteArrayLiteral("<p>Sound Level Meter: "));
    if (i < 0)
        return QString();
    const qsizetype nEnd = ab.indexOf(QByteArrayLiteral("</p>"), i);
    if (nEnd < 0)
        return QString();
    const qsizetype nHash = ab.lastIndexOf('#', nEnd);
    if (nHash < i)
        return QString();
    return QString::fromUtf8(ab.mid(nHash + 1, nEnd - nHash - 1)).trimmed();
}

std::vector<TOtherMeterDay> OtherMeterDays(const QString &sDir, const QString &sMeter,
    const QStringList &slDays, TDateTime dtFrom, TDateTime dtTo)
{
    std::vector<TOtherMeterDay> a;
    if (!ExportDirProblem(sDir).isEmpty())
        return a;
    const QString sBase = WithoutTrailingSep(sDir);
    for (const QString &sDate : DaysInRange(slDays, DateOf(dtFrom), DateOf(dtTo))) {
        const QString sDay = IsoDateStr(DirNameToDate(sDate));
        const QString sOther = ReportMeter(sBase + QLatin1Char('/') + sDay);
        if (!sOther.isEmpty() && sOther != sMeter)
            a.push_back({ sDay, sOther });
    }
    return a;
}

QString ChartImagesName(TChartImages images)
{
    return images == TChartImages::Png ? QStringLiteral("png") : QStringLiteral("bmp");
}

std::optional<TChartImages> ParseChartImages(QStringView sv)
{
    if (sv == QLatin1String("bmp"))
        return TChartImages::Bmp;
    if (sv == QLatin1String("png"))
        return TChartImages::Png;
    return std::nullopt;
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

// The run's hold on the day loop: the label line before each day, and no
// further day once the user cancelled or a day's folders failed.
class TExportRun::TDayGate : public IProgress
{
public:
    explicit TDayGate(TExportRun &run)
        : m_run(run)
    {
    }
    void Step(int nDone, int nCount, const QString &sDate) override
    {
        m_run.m_progress.Step(nDone, nCount, sDate);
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
    m_slExported.clear();
    m_slLeftOut.clear();
    // One run at a time in an export folder: a second one waits, or gives up
    // naming the holder. A folder that cannot be made or locked is left to
    // the days, which say why they cannot be written.
    TFolderLock lock(sDir, kExportFolderLockName);
    TFolderLock::TState lockState = TFolderLock::TState::Unavailable;
    if (MakePath(sDir)) {
        lockState = m_opt.bWait ? lock.Wait(
                        [this](const QString &sHolder) {
                            m_progress.AddStat(QStringLiteral(
                                "Waiting for another export into this folder (%1)...")
                                                   .arg(sHolder));
                        },
                        [this] { return m_progress.Cancelled(); })
                                : lock.TryLock();
    }
    if (lockState == TFolderLock::TState::Held)
        throw EDlvError(QStringLiteral("The export folder %1 is in use by another export: %2")
                            .arg(QDir::toNativeSeparators(sDir), lock.Holder()));
    if (lockState == TFolderLock::TState::Cancelled) {
        result.bCancelled = true;
        m_progress.AddStat(QStringLiteral("EXPORT CANCELLED"));
        return result;
    }
    RemoveEndedLeftovers(sDir, lockState == TFolderLock::TState::Locked);
    // The days are read only once no download is filling the data folder,
    // and none starts while they are read.
    std::unique_ptr<TFolderLock> pDataLock;
    const QString sDataDir = m_fs.BaseDir();
    if (!sDataDir.isEmpty()) {
        QString sHolder;
        bool bWaited = false;
        pDataLock = HoldDataFolder(
            sDataDir, m_opt.bWait ? TDataWait::Wait : TDataWait::NoWait,
            [this, &bWaited](const QString &sWho) {
                bWaited = true;
                m_progress.AddStat(
                    QStringLiteral("Waiting for the download into the data folder (%1)...")
                        .arg(sWho));
            },
            &sHolder, [this] { return m_progress.Cancelled(); });
        if (!pDataLock && !sHolder.isEmpty())
            throw EDlvError(
                QStringLiteral("A download into the data folder %1 is under way: %2")
                    .arg(QDir::toNativeSeparators(WithoutTrailingSep(sDataDir)), sHolder));
        if (!pDataLock) {
            result.bCancelled = true;
            m_progress.AddStat(QStringLiteral("EXPORT CANCELLED"));
            return result;
        }
        // The download may have brought days the list given did not have.
        if (bWaited)
            m_slDays = TDLVFileSys([sDataDir] { return sDataDir; }).GetMonths(m_sMeter);
    }
    TDayGate gate(*this);
    // An unfinished workbook goes however the run ends: its temporary file
    // with it.
    struct TDropBook
    {
        std::unique_ptr<TExportWorkbook> &p;
        ~TDropBook() { p.reset(); }
    } dropBook { m_pBook };
    m_pBook.reset();
    if (m_opt.bXlsx) {
        if (!MakePath(sDir))
            throw EDlvError(QStringLiteral("Cannot create the export folder %1")
                                .arg(QDir::toNativeSeparators(sDir)));
        m_pBook = std::make_unique<TExportWorkbook>(
            sDir + QLatin1Char('/') + WorkbookFileName(m_sMeter, m_opt.dtFrom, m_opt.dtTo),
            m_opt.summary);
    }
    ForEachDay(m_fs, m_sMeter, DaysInRange(m_slDays, DateOf(m_opt.dtFrom), DateOf(m_opt.dtTo)),
        &gate, [this, &result](const QString &sDate, const TFileSys630 &, const TDayLoadResult &r) {
            ExportDay(sDate, r, result);
        });
    if (!m_opt.sAssessFile.isEmpty() && !m_progress.Cancelled() && !m_bStop)
        ExportAssessment(sDir);
    // A cancelled run leaves no workbook: its name would promise the whole
    // range. Otherwise it holds the days exported, and its name and Summary
    // sheet say which: none exported, none written.
    if (m_pBook && !m_progress.Cancelled() && !m_bStop) {
        if (m_slExported.isEmpty()) {
            m_progress.AddStat(QStringLiteral("No Excel workbook: no day was exported"));
        } else {
            const QString sPath = sDir + QLatin1Char('/')
                + WorkbookFileName(m_sMeter, m_dtFirstExported, m_dtLastExported);
            m_progress.AddStat(QStringLiteral("Excel workbook ")
                + QDir::toNativeSeparators(QFileInfo(sPath).fileName()));
            try {
                m_pBook->Finish(sPath, m_slExported, m_slLeftOut);
            } catch (const std::exception &e) {
                m_progress.AddStat(QStringLiteral("  Not written: ") + ErrorText(e));
                result.bWorkbookFailed = true;
            }
        }
    }
    m_pBook.reset();
    ExportIndex(sDir);
    result.bCancelled = m_progress.Cancelled();
    if (result.nSkipped > 0 || result.nNotCopied > 0 || result.bWorkbookFailed) {
        // The export folder is not complete: said once more at the end.
        QStringList sl;
        if (result.nNotCopied > 0)
            sl << QStringLiteral("%1 recording(s) not copied").arg(result.nNotCopied);
        if (result.nSkipped > 0)
            sl << QStringLiteral("%1 day(s) skipped").arg(result.nSkipped);
        if (result.bWorkbookFailed)
            sl << QStringLiteral("no Excel workbook");
        m_progress.AddStat(QStringLiteral("Not complete: ") + sl.join(QLatin1String(", ")));
    }
    m_progress.AddStat(
        result.bCancelled ? QStringLiteral("EXPORT CANCELLED") : QStringLiteral("Finished"));
    return result;
}

void TExportRun::ExportAssessment(const QString &sDir)
{
    m_progress.AddStat(QStringLiteral("Assessment (BS 4142:2014+A1:2019)"));
    QString sWhy;
    const auto file = ReadAssessFile(m_opt.sAssessFile, &sWhy);
    if (file && file->sMeter != m_sMeter)
        sWhy = QStringLiteral("it assesses meter %1, not %2").arg(file->sMeter, m_sMeter);
    if (!file || !sWhy.isEmpty()) {
        m_progress.AddStat(QStringLiteral("Skipped: assessment %1: %2")
                               .arg(QDir::toNativeSeparators(m_opt.sAssessFile), sWhy));
        return;
    }
    const auto [dFrom, dTo] = AssessDates(file->in);
    const TSurveyData data = ReadSurvey(m_fs.BaseDir(), m_sMeter, dFrom, dTo, TSurveyOptions());
    std::vector<TEventCharacter> aEvents;
    if (file->in.tonal.mode == TCorrectionInput::Mode::Auto
        || file->in.impulsive.mode == TCorrectionInput::Mode::Auto)
        aEvents = AnalyseSpecificEvents(data, file->in.aSpecific);
    const TAssessment a = Assess(data, file->in, aEvents);
    const QStringList slChanged = ChangedFiles(file->hashes,
        HashFiles(data.sDataDir + m_sMeter + QLatin1Char('/'), AssessFilesRead(data, file->in)));
    WriteExportFile(sDir + QStringLiteral("/assessment.html"),
        AssessmentHtml(m_sMeter, file->in, a, slChanged).toUtf8());
    if (m_pBook)
        m_pBook->AddSheet(QStringLiteral("Assessment"), AssessmentSheetRows(m_sMeter, file->in, a));
    if (!slChanged.isEmpty())
        m_progress.AddStat(QStringLiteral("  The data changed since the assessment was saved: ")
            + slChanged.join(QStringLiteral(", ")));
}

void TExportRun::ExportDay(const QString &sDate, const TDayLoadResult &load, TExportResult &result)
{
    // A day that did not load would leave another day (or a part of this
    // one) in the measurement: it is skipped, never written under this day's
    // name.
    const QString sDay = IsoDateStr(DirNameToDate(sDate));
    if (!load.Ok()) {
        m_progress.AddStat(load.status == TDayLoadStatus::dlError
                ? QStringLiteral("  Skipped: ") + load.sError
                : QStringLiteral("  Skipped: no readable run header"));
        ++result.nSkipped;
        m_slLeftOut << sDay;
        return;
    }
    m_sFinalDir = sDir + QLatin1Char('/') + sDay;
    sDayDir = StagingDir(sDir, sDay);
    // Another meter's report is never replaced unasked.
    const QString sOther = ReportMeter(m_sFinalDir);
    if (!sOther.isEmpty() && sOther != m_sMeter && !m_opt.bReplaceOtherMeter) {
        m_progress.AddStat(
            QStringLiteral("  Skipped: the folder holds the report of meter %1").arg(sOther));
        ++result.nSkipped;
        m_slLeftOut << sDay;
        return;
    }
    if (!CreateDayFolders()) {
        RemoveOwnFolder(sDayDir);
        m_progress.AddStat(QStringLiteral("Export failed"));
        result.bFoldersFailed = true;
        m_bStop = true;
        m_progress.FoldersFailed(m_sFinalDir);
        m_slLeftOut << sDay;
        return;
    }
    const int nNotCopied = result.nNotCopied;
    try {
        ExportWavFiles(result);
        if (m_opt.bHtml)
            ExportHtml();
        if (m_opt.bCsv)
            ExportCsv();
        PutDayInPlace();
        ++result.nDays;
    } catch (const std::exception &e) {
        // What the day wrote goes: its folder keeps the day it held before.
        RemoveOwnFolder(sDayDir);
        result.nNotCopied = nNotCopied;
        m_progress.AddStat(QStringLiteral("  Skipped: ") + ErrorText(e));
        ++result.nSkipped;
        m_slLeftOut << sDay;
        return;
    }
    if (m_slExported.isEmpty())
        m_dtFirstExported = DirNameToDate(sDate);
    m_dtLastExported = DirNameToDate(sDate);
    m_slExported << sDay;
    // The workbook takes the days that were put in place, and only those.
    if (m_pBook) {
        m_progress.AddStat(QStringLiteral("  Excel workbook"));
        try {
            m_pBook->AddDay(m_fs);
        } catch (const std::exception &e) {
            // A workbook that refused a day is not whole: none is written.
            m_progress.AddStat(QStringLiteral("  Excel workbook not written: ") + ErrorText(e));
            m_pBook.reset();
            result.bWorkbookFailed = true;
        }
    }
}

bool TExportRun::CreateDayFolders()
{
    // Something other than a folder in the day folder's place is the user's:
    // it is never replaced.
    QStringList slPlaces { m_sFinalDir, m_sFinalDir + QStringLiteral("/wav") };
    if (m_opt.bHtml)
        slPlaces << m_sFinalDir + QStringLiteral("/charts");
    for (const QString &s : slPlaces) {
        const QFileInfo fi(s);
        if (fi.isSymLink() || (fi.exists() && !fi.isDir()))
            return false;
    }
    if (!MakePath(sDir))
        return false;
    // Left behind by a run that was stopped: the run's own.
    RemoveOwnFolder(sDayDir);
    if (!MakePath(sDayDir))
        return false;
    if (m_opt.bHtml && !MakePath(sDayDir + QStringLiteral("/charts")))
        return false;
    return MakePath(sDayDir + QStringLiteral("/wav"));
}

void TExportRun::PutDayInPlace()
{
    auto fail = [](const QString &sPath, const QString &sWhy) {
        throw EDlvError(
            QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(sPath), sWhy));
    };
    // A day exported for the first time: its folder in one step.
    if (!QFileInfo::exists(m_sFinalDir) && QDir().rename(sDayDir, m_sFinalDir))
        return;
    // Into the folder of an earlier export: each file replaces its namesake,
    // files this run does not write stay. Every place is checked first, so
    // the day is put in place whole or not at all; the recordings and images
    // go before the pages that show them.
    QStringList slFiles;
    for (const QString &sSub : { QStringLiteral("wav"), QStringLiteral("charts"), QString() }) {
        const QDir dir(sSub.isEmpty() ? sDayDir : sDayDir + QLatin1Char('/') + sSub);
        if (!dir.exists())
            continue;
        const QString sPrefix = sSub.isEmpty() ? QString() : sSub + QLatin1Char('/');
        if (!sSub.isEmpty()) {
            const QString sTarget = m_sFinalDir + QLatin1Char('/') + sSub;
            const QFileInfo fi(sTarget);
            if (fi.isSymLink() || (fi.exists() && !fi.isDir()))
                fail(sTarget, QStringLiteral("Not a folder"));
        }
        QStringList sl = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
        // The report last.
        if (sl.removeOne(kReportName))
            sl << kReportName;
        for (const QString &s : sl) {
            const QString sTarget = m_sFinalDir + QLatin1Char('/') + sPrefix + s;
            const QFileInfo fi(sTarget);
            if (fi.exists() && !fi.isSymLink() && !fi.isFile())
                fail(sTarget,
                    fi.isDir() ? QStringLiteral("Is a folder")
                               : QStringLiteral("Not a regular file"));
            slFiles << sPrefix + s;
        }
    }
    for (const QString &sSub : { QStringLiteral("wav"), QStringLiteral("charts") }) {
        if (QFileInfo(sDayDir + QLatin1Char('/') + sSub).isDir()
            && !MakePath(m_sFinalDir + QLatin1Char('/') + sSub))
            fail(m_sFinalDir + QLatin1Char('/') + sSub, QStringLiteral("Cannot create the folder"));
    }
    for (const QString &s : slFiles) {
        const QString sTarget = m_sFinalDir + QLatin1Char('/') + s;
#ifdef Q_OS_UNIX
        if (::rename(QFile::encodeName(sDayDir + QLatin1Char('/') + s).constData(),
                QFile::encodeName(sTarget).constData())
            != 0)
            fail(sTarget, qt_error_string(errno));
#else
        QFile::remove(sTarget);
        if (!QFile::rename(sDayDir + QLatin1Char('/') + s, sTarget))
            fail(sTarget, QStringLiteral("Cannot replace the file"));
#endif
    }
    RemoveOwnFolder(sDayDir);
}

int TExportRun::ExportWavFiles(TExportResult &result)
{
    const TFileSys630 &day = m_fs;
    m_progress.AddStat(QStringLiteral("  Audio files"));
    m_progress.AddStat(QStringLiteral("    WAV file"));
    const int nEvents = day.EventCount();
    int nCopied = 0;
    QStringList slFailed, slAbsent;
    for (int k = 0; k < nEvents; ++k) {
        m_progress.SetStat(QStringLiteral("    Audio file %1 of %2").arg(k + 1).arg(nEvents));
        const TEvent &evt = day.aevt[size_t(k)];
        if (IsReportedEvent(evt) && !evt.sWavFile.isEmpty()) {
            // Only a plain file name: a name with a path part must not reach
            // outside the day's folders.
            const bool bPlain = QFileInfo(evt.sWavFile).fileName() == evt.sWavFile;
            // A recording the meter never left in the day folder: the export
            // is as whole as the data. Anything there (a link that leads
            // nowhere among them) that cannot be copied is a failure.
            const QFileInfo fiFrom(day.DayFolder() + evt.sWavFile);
            if (bPlain && !fiFrom.exists() && !fiFrom.isSymLink()) {
                slAbsent << QStringLiteral("      No recording in the day folder: ") + evt.sWavFile;
                continue;
            }
            const QString sWhy = !bPlain ? QStringLiteral("not a plain file name")
                                         : CopyRecording(day.DayFolder() + evt.sWavFile,
                                             sDayDir + QStringLiteral("/wav/") + evt.sWavFile);
            if (sWhy.isEmpty())
                ++nCopied;
            else
                slFailed << QStringLiteral("      Not copied: %1: %2").arg(evt.sWavFile, sWhy);
        }
    }
    m_progress.SetStat(slFailed.isEmpty()
            ? QStringLiteral("    %1 WAV files").arg(nCopied)
            : QStringLiteral("    %1 WAV files, %2 not copied").arg(nCopied).arg(slFailed.size()));
    for (const QString &s : slAbsent + slFailed)
        m_progress.AddStat(s);
    result.nNotCopied += int(slFailed.size());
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
    slPage << DayChartLine(ChartImagesName(m_opt.images));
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
            slPage << EventChartLines(i, ChartImagesName(m_opt.images));
            ++nCount;
        }
    }
    m_progress.SetStat(QStringLiteral("    %1 events exported").arg(nCount));
    slPage << ReportFootLines(DayLabel(m_opt.dtToday == NoDate ? Today() : m_opt.dtToday));
    WriteExportFile(sDayDir + QLatin1Char('/') + kReportName, PageBytes(slPage));
}

void TExportRun::SavePrfChart()
{
    if (m_pCharts)
        m_pCharts->SaveDayChart(m_fs, SafePrfRate(m_opt.nRate), ChartPath(QStringLiteral("th")));
}

void TExportRun::SaveEvtChart(int i)
{
    if (m_pCharts)
        m_pCharts->SaveEventChart(m_fs, i, ChartPath(QStringLiteral("evt%1").arg(i)));
}

QString TExportRun::ChartPath(const QString &sName) const
{
    return sDayDir + QStringLiteral("/charts/") + sName + QLatin1Char('.')
        + ChartImagesName(m_opt.images);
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
    // Beside it, the day's period table at T = 15 minutes, as dalvane-cli
    // periods prints it, counted as the workbook's summary counts.
    TSurveyOptions opt;
    opt.exclusion = m_opt.summary.exclusion;
    TPeriodTable table;
    SurveyDayOf(day, DateOf(DirNameToDate(day.Date())), opt, m_surveyDay);
    AppendDayRows(m_surveyDay, 15, table.aRows);
    WriteExportFile(sDayDir + QStringLiteral("/periods.csv"), PeriodCsv(table).toUtf8());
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
