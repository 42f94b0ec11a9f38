#include "dlvexport_xlsx.h"
#include "dlvsurvey.h"

#include "dlvreportsound.h"
#include "dlvsound.h"

#include "dlverror.h"
#include "dlvexport_csv.h"
#include "dlvfilesys630.h"
#include "dlvutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>
#include <xlsxwriter.h>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace dlv {

namespace {

// Excel keeps at most this many characters in a cell.
constexpr qsizetype kMaxCellChars = 32767;

// The value of a level as the CSV files and the summary print it: FormatLevel's
// digits read back, so a tie rounds the same way everywhere.
double LevelValue(double fl)
{
    char ac[kLevelChars];
    const int n = FormatLevelAscii(fl, ac);
    qint64 nTenths = 0;
    bool bMinus = false;
    for (int i = 0; i < n; ++i) {
        if (ac[i] == '-')
            bMinus = true;
        else if (ac[i] >= '0' && ac[i] <= '9')
            nTenths = nTenths * 10 + (ac[i] - '0');
    }
    return (bMinus ? -double(nTenths) : double(nTenths)) / 10.0;
}

QByteArray CellText(const QString &s)
{
    return s.left(kMaxCellChars).toUtf8();
}

// libxlsxwriter prints "[ERROR] ..." lines of its own on the error stream
// when it fails; the program says what failed in its own words (EDlvError),
// so the error stream is closed to the library while it opens and closes a
// workbook.
class TQuietStderr
{
public:
    TQuietStderr()
    {
#ifdef Q_OS_UNIX
        std::fflush(stderr);
        m_fdSaved = ::dup(STDERR_FILENO);
        const int fdNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (m_fdSaved >= 0 && fdNull >= 0)
            ::dup2(fdNull, STDERR_FILENO);
        if (fdNull >= 0)
            ::close(fdNull);
#endif
    }
    ~TQuietStderr()
    {
#ifdef Q_OS_UNIX
        const int nErr = errno;
        if (m_fdSaved >= 0) {
            std::fflush(stderr);
            ::dup2(m_fdSaved, STDERR_FILENO);
            ::close(m_fdSaved);
        }
        errno = nErr;
#endif
    }
    TQuietStderr(const TQuietStderr &) = delete;
    TQuietStderr &operator=(const TQuietStderr &) = delete;

private:
    int m_fdSaved = -1;
};

} // namespace

QString WorkbookFileName(const QString &sMeter, double dtFrom, double dtTo)
{
    return QStringLiteral("dalvane-%1-%2-%3.xlsx")
        .arg(sMeter, IsoDateStr(dtFrom), IsoDateStr(dtTo));
}

struct TExportWorkbook::TImpl
{
    lxw_workbook *pBook = nullptr;
    lxw_worksheet *pSummary = nullptr;
    lxw_worksheet *pEvents = nullptr;
    lxw_worksheet *pPeriods = nullptr;
    lxw_format *pHead = nullptr;
    lxw_format *pLevel = nullptr;
    lxw_format *pTime = nullptr;
    lxw_format *pDate = nullptr;
    lxw_format *pPercent = nullptr;
    lxw_format *pDateTime = nullptr;
    QString sPath; // the workbook, as messages name it
    QString sTemp; // the file libxlsxwriter writes
    QByteArray abTemp;
    QByteArray abTempDir;
    TSummaryOptions opt;
    TLevelStats statsDay;
    TLevelStats statsAll;
    TDayExclusions excl;
    lxw_row_t nSummaryRow = 1;
    lxw_row_t nEventRow = 1;
    lxw_row_t nPeriodRow = 1;
    TSurveyDay surveyDay; // the day's seconds as the period table counts them
    std::vector<TPeriodRow> aPeriodRows;

    explicit TImpl(const TSummaryOptions &opt)
        : opt(opt)
        , statsDay(opt.periods)
        , statsAll(opt.periods)
    {
    }
    ~TImpl()
    {
        if (pBook)
            lxw_workbook_free(pBook);
        if (!sTemp.isEmpty())
            QFile::remove(sTemp);
    }

    void Check(lxw_error err) const
    {
        if (err != LXW_NO_ERROR)
            throw EDlvError(
                QStringLiteral("Cannot write the workbook %1: %2")
                    .arg(QDir::toNativeSeparators(sPath), QString::fromUtf8(lxw_strerror(err))));
    }
    lxw_format *Format(const char *pNumFormat)
    {
        lxw_format *p = workbook_add_format(pBook);
        format_set_num_format(p, pNumFormat);
        return p;
    }
    lxw_worksheet *Sheet(
        const QString &sName, const QStringList &slHead, std::initializer_list<double> aWidth)
    {
        lxw_worksheet *p = workbook_add_worksheet(pBook, sName.toUtf8().constData());
        if (!p)
            throw EDlvError(QStringLiteral("Cannot add the sheet %1 to the workbook").arg(sName));
        lxw_col_t nCol = 0;
        for (double flWidth : aWidth) {
            Check(worksheet_set_column(p, nCol, nCol, flWidth, nullptr));
            ++nCol;
        }
        for (qsizetype i = 0; i < slHead.size(); ++i)
            Check(
                worksheet_write_string(p, 0, lxw_col_t(i), slHead[i].toUtf8().constData(), pHead));
        worksheet_freeze_panes(p, 1, 0);
        return p;
    }
    void Text(lxw_worksheet *p, lxw_row_t nRow, lxw_col_t nCol, const QString &s)
    {
        if (!s.isEmpty())
            Check(worksheet_write_string(p, nRow, nCol, CellText(s).constData(), nullptr));
    }
    // A level with one decimal; an empty cell when there is none.
    void Level(lxw_worksheet *p, lxw_row_t nRow, lxw_col_t nCol, double fl)
    {
        if (!IsNoLevel(fl))
            Check(worksheet_write_number(p, nRow, nCol, LevelValue(fl), pLevel));
    }
    // A line of the summary: its fields as the summary command prints them.
    void SummaryRow(const QString &sLabel, double dtDay, const TStatsFigures &fig)
    {
        const QStringList sl = SummaryLine(sLabel, fig).split(QLatin1Char(','));
        const lxw_row_t nRow = nSummaryRow++;
        if (dtDay != NoDate)
            Check(worksheet_write_number(pSummary, nRow, 0, dtDay, pDate));
        else
            Text(pSummary, nRow, 0, sLabel);
        for (qsizetype i = 1; i < sl.size(); ++i) {
            if (sl[i].isEmpty())
                continue;
            const double fl = sl[i].toDouble();
            if (i == 1)
                Check(worksheet_write_number(pSummary, nRow, 1, fl / 100.0, pPercent));
            else
                Check(worksheet_write_number(pSummary, nRow, lxw_col_t(i), fl, pLevel));
        }
    }
};

TExportWorkbook::TExportWorkbook(const QString &sPath, const TSummaryOptions &opt)
    : m_p(std::make_unique<TImpl>(opt))
    , m_sPath(sPath)
{
    TImpl &w = *m_p;
    w.sPath = sPath;
    // The temporary file lies beside the workbook, so putting it in place is
    // a rename within one folder.
    {
        QTemporaryFile tmp(QFileInfo(sPath).absolutePath()
            + QStringLiteral("/.dalvane-%1-XXXXXX.xlsx").arg(QCoreApplication::applicationPid()));
        tmp.setAutoRemove(false);
        if (!tmp.open())
            throw EDlvError(QStringLiteral("Cannot write %1: %2")
                                .arg(QDir::toNativeSeparators(sPath), tmp.errorString()));
        w.sTemp = tmp.fileName();
    }
    w.abTemp = QFile::encodeName(w.sTemp);
    lxw_workbook_options options {};
    options.constant_memory = LXW_TRUE;
    // The sheets' rows wait in temporary files (about 13 MB a day) until the
    // workbook is closed: in the export folder, which has room for the
    // workbook, rather than in a /tmp that may live in memory. They are
    // unlinked as soon as they are made, so nothing of them stays behind.
    w.abTempDir = QFile::encodeName(QFileInfo(sPath).absolutePath());
    options.tmpdir = w.abTempDir.data();
    {
        const TQuietStderr quiet;
        w.pBook = workbook_new_opt(w.abTemp.constData(), &options);
    }
    if (!w.pBook)
        throw EDlvError(
            QStringLiteral("Cannot write %1: out of memory").arg(QDir::toNativeSeparators(sPath)));
    w.pHead = workbook_add_format(w.pBook);
    format_set_bold(w.pHead);
    w.pLevel = w.Format("0.0");
    w.pTime = w.Format("hh:mm:ss");
    w.pDate = w.Format("yyyy-mm-dd");
    w.pPercent = w.Format("0.0%");

    QStringList slSummaryHead = SummaryHeaderLine().split(QLatin1Char(','));
    w.pSummary
        = w.Sheet(QStringLiteral("Summary"), slSummaryHead, { 12, 10, 8, 8, 9, 8, 8, 8, 8, 8, 8 });
    w.pEvents = w.Sheet(QStringLiteral("Events"),
        { QStringLiteral("Date"), QStringLiteral("Start"), QStringLiteral("Kind"),
            QStringLiteral("Duration (s)"), QStringLiteral("LAeq dB(A)"),
            QStringLiteral("LAFmax dB(A)"), QStringLiteral("Recording"), QStringLiteral("Notes"),
            QStringLiteral("Reported"), QStringLiteral("Tonal bands"), QStringLiteral("Impulse P"),
            QStringLiteral("Impulse adjustment dB"), QStringLiteral("Tone Hz (reference method)"),
            QStringLiteral("\u0394Lta dB (reference method)"),
            QStringLiteral("Kt dB (reference method)") },
        { 12, 10, 11, 12, 11, 13, 16, 40, 10, 24, 10, 22, 26, 27, 24 });
    // The period table at T = 15 minutes, counted as the summary counts.
    w.pPeriods = w.Sheet(
        QStringLiteral("Periods"), PeriodColumnHeadings(), { 17, 11, 12, 13, 13, 13, 13, 8 });
    w.pDateTime = w.Format("yyyy-mm-dd hh:mm");
}

TExportWorkbook::~TExportWorkbook() = default;

void TExportWorkbook::AddDay(const TFileSys630 &day)
{
    TImpl &w = *m_p;
    const double dtDay = DirNameToDate(day.Date());
    const QString sIso = IsoDateStr(dtDay);

    // The day's sheet: every second 00:00:00 .. 23:59:59.
    lxw_worksheet *pDay = w.Sheet(sIso,
        { QStringLiteral("Time"), QStringLiteral("LAeq dB(A)"), QStringLiteral("LAFmax dB(A)") },
        { 10, 11, 13 });
    for (int s = 0; s < kCsvSeconds; ++s) {
        const lxw_row_t nRow = lxw_row_t(s + 1);
        w.Check(worksheet_write_number(pDay, nRow, 0, s / 86400.0, w.pTime));
        w.Level(pDay, nRow, 1, day.aflLeq[size_t(s)]);
        w.Level(pDay, nRow, 2, day.aflMax[size_t(s)]);
    }

    // Its events and voice notes.
    for (int i = 0; i < day.EventCount(); ++i) {
        const TEvent &evt = day.aevt[size_t(i)];
        const lxw_row_t nRow = w.nEventRow++;
        w.Check(worksheet_write_number(w.pEvents, nRow, 0, dtDay, w.pDate));
        int nStart = -1;
        try {
            nStart = evt.StartSec();
        } catch (const EDlvError &) {
            nStart = -1;
        }
        if (nStart >= 0 && nStart < 86400)
            w.Check(worksheet_write_number(w.pEvents, nRow, 1, nStart / 86400.0, w.pTime));
        else
            w.Text(w.pEvents, nRow, 1, evt.sStart);
        w.Text(w.pEvents, nRow, 2,
            evt.evttype == TEventType::etEvent ? QStringLiteral("Event")
                                               : QStringLiteral("Voice note"));
        w.Check(worksheet_write_number(w.pEvents, nRow, 3, evt.nDuration, nullptr));
        // A voice note has no level of its own: its cells stay empty.
        if (evt.evttype == TEventType::etEvent) {
            w.Level(w.pEvents, nRow, 4, EventLevel(evt.flLAeq, evt.flLAFMax, false));
            w.Level(w.pEvents, nRow, 5, EventLevel(evt.flLAeq, evt.flLAFMax, true));
        }
        w.Text(w.pEvents, nRow, 6, evt.sWavFile);
        w.Text(w.pEvents, nRow, 7, evt.sNotes);
        w.Check(worksheet_write_boolean(w.pEvents, nRow, 8, IsReportedEvent(evt) ? 1 : 0, nullptr));
        // What an event's recording sounded like: its tonal bands (one-third-
        // octave method), the prominence and adjustment of its most prominent
        // impulse, and the reference method's tone, audibility and Kt.
        if (evt.evttype == TEventType::etEvent && !evt.sWavFile.isEmpty()) {
            TSoundAnalysis a;
            const QString sError = AnalyseEventSound(day, i, a);
            if (!sError.isEmpty()) {
                w.Text(w.pEvents, nRow, 9, QStringLiteral("Recording not analysed: ") + sError);
            } else {
                w.Text(w.pEvents, nRow, 9, TonalBandsText(a));
                if (a.impulse) {
                    w.Level(w.pEvents, nRow, 10, a.impulse->flProminence);
                    w.Level(w.pEvents, nRow, 11, a.impulse->flAdjustment);
                }
                // The reference method's tone; without one, its Kt is 0.
                if (a.tonalReference) {
                    w.Check(worksheet_write_number(
                        w.pEvents, nRow, 12, std::round(a.tonalReference->flHz), nullptr));
                    w.Level(w.pEvents, nRow, 13, a.tonalReference->flAudibility);
                }
                w.Level(
                    w.pEvents, nRow, 14, a.tonalReference ? a.tonalReference->flAdjustment : 0.0);
            }
        }
    }

    // Its rows of the period table.
    TSurveyOptions optSurvey;
    optSurvey.exclusion = w.opt.exclusion;
    SurveyDayOf(day, DateOf(dtDay), optSurvey, w.surveyDay);
    w.aPeriodRows.clear();
    AppendDayRows(w.surveyDay, 15, w.aPeriodRows);
    for (const TPeriodRow &row : w.aPeriodRows) {
        const lxw_row_t nRow = w.nPeriodRow++;
        w.Check(worksheet_write_number(
            w.pPeriods, nRow, 0, dtDay + SurveySecondOf(row.tStart) / 86400.0, w.pDateTime));
        w.Check(worksheet_write_number(
            w.pPeriods, nRow, 1, LevelValue(row.flCoverage) / 100.0, w.pPercent));
        lxw_col_t nCol = 2;
        for (const double fl : { row.flLAeq, row.flLAFmax, row.flL10, row.flL50, row.flL90 })
            w.Level(w.pPeriods, nRow, nCol++, fl);
        w.Check(worksheet_write_number(w.pPeriods, nRow, 7, row.nEvents, nullptr));
    }

    // Its summary line, counted as the summary command counts it.
    w.statsDay.Clear();
    if (day.HasProfile()) {
        std::span<const uint8_t> ex;
        if (!w.opt.exclusion.IsNone()) {
            w.excl = DayExclusions(day, w.opt.exclusion);
            ex = w.excl.abyReason;
        }
        w.statsDay.AddDay(day.aflLeq, day.aflMax, ex);
    } else {
        w.statsDay.AddUncovered(kStatsSeconds);
    }
    w.statsAll.Merge(w.statsDay);
    w.SummaryRow(sIso, dtDay, w.statsDay.Figures());
}

void TExportWorkbook::AddSheet(const QString &sName, const std::vector<QStringList> &rows)
{
    TImpl &w = *m_p;
    lxw_worksheet *p = w.Sheet(sName, {}, { 34, 14, 12, 60 });
    for (size_t r = 0; r < rows.size(); ++r) {
        for (qsizetype c = 0; c < rows[r].size(); ++c) {
            bool bNumber = false;
            const double fl = rows[r][c].toDouble(&bNumber);
            if (bNumber)
                w.Check(worksheet_write_number(p, lxw_row_t(r), lxw_col_t(c), fl, nullptr));
            else
                w.Text(p, lxw_row_t(r), lxw_col_t(c), rows[r][c]);
        }
    }
}

void TExportWorkbook::Finish(
    const QString &sPath, const QStringList &slDays, const QStringList &slLeftOut)
{
    TImpl &w = *m_p;
    if (!sPath.isEmpty())
        m_sPath = w.sPath = sPath;
    w.SummaryRow(QStringLiteral("all"), NoDate, w.statsAll.Figures());
    // What was counted, below the table.
    const lxw_row_t nRow = w.nSummaryRow + 1;
    w.Text(w.pSummary, nRow, 0, QStringLiteral("periods"));
    w.Text(w.pSummary, nRow, 1, PeriodsText(w.opt.periods));
    w.Text(w.pSummary, nRow + 1, 0, QStringLiteral("exclude"));
    w.Text(w.pSummary, nRow + 1, 1, ExclusionListText(w.opt.exclusion));
    // Which days of the range it holds, and which it does not.
    if (!slDays.isEmpty()) {
        w.Text(w.pSummary, nRow + 2, 0, QStringLiteral("days"));
        w.Text(w.pSummary, nRow + 2, 1, slDays.join(QStringLiteral(", ")));
        w.Text(w.pSummary, nRow + 3, 0, QStringLiteral("left out"));
        w.Text(w.pSummary, nRow + 3, 1,
            slLeftOut.isEmpty() ? QStringLiteral("none") : slLeftOut.join(QStringLiteral(", ")));
    }
    w.Check(worksheet_autofilter(w.pEvents, 0, 0, std::max<lxw_row_t>(w.nEventRow - 1, 1), 14));

    lxw_workbook *pBook = w.pBook;
    w.pBook = nullptr; // closing frees it, whatever the outcome
    errno = 0;
    lxw_error err = LXW_NO_ERROR;
    {
        const TQuietStderr quiet;
        err = workbook_close(pBook);
    }
    // The system's reason where there is one (a full disk), rather than the
    // library's guess.
    if (err != LXW_NO_ERROR && errno != 0)
        throw EDlvError(QStringLiteral("Cannot write %1: %2")
                            .arg(QDir::toNativeSeparators(m_sPath), qt_error_string(errno)));
    w.Check(err);
    // As a QSaveFile commits: the bytes on the disk before the name moves to
    // them. The temporary file is private (0600); the workbook gets the
    // permissions of the file it replaces, or those of a new document.
    {
        QFile f(w.sTemp);
        if (!f.open(QIODevice::ReadWrite))
            throw EDlvError(QStringLiteral("Cannot write %1: %2")
                                .arg(QDir::toNativeSeparators(m_sPath), f.errorString()));
#ifdef Q_OS_UNIX
        ::fsync(f.handle());
#endif
        f.close();
        const QFileInfo fiOld(m_sPath);
        f.setPermissions(fiOld.exists()
                ? fiOld.permissions()
                : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                    | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(w.abTemp.toStdString()),
        std::filesystem::path(QFile::encodeName(m_sPath).toStdString()), ec);
    if (ec)
        throw EDlvError(
            QStringLiteral("Cannot write %1: %2")
                .arg(QDir::toNativeSeparators(m_sPath), QString::fromLocal8Bit(ec.message())));
    w.sTemp.clear();
}

} // namespace dlv
