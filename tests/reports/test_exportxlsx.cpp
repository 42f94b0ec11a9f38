// The export's Excel workbook read back by another program (openpyxl, run as a
// process): its sheets, each second of a day with its time and levels,
// events with numbers, booleans and texts of the right kinds, notes that look
// like formulas kept as text, the summary as the summary command counts it;
// and a run that ends early leaves no workbook.
#include "dlvexport_run.h"
#include "dlvexportfixture.h"
#include "dlvexporttest.h"
#include "dlvreportsound.h"
#include "dlvsound.h"
#include "dlvstats.h"
#include "dlvsurvey.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace dlv;
using namespace dlv::test;

namespace {

// Prints the workbook as JSON lines: {"sheet", "freeze", "filter"} for each
// sheet, then one line per row, each cell [data type, value] (times and
// dates as ISO text).
const char *kReader = R"py(
import json, re, sys, zipfile, openpyxl
wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
z = zipfile.ZipFile(sys.argv[1])
for n, ws in enumerate(wb.worksheets):
    xml = z.read("xl/worksheets/sheet%d.xml" % (n + 1)).decode()
    pane = re.search(r'<pane [^>]*topLeftCell="([A-Z0-9]+)"[^>]*state="frozen"', xml)
    filt = re.search(r'<autoFilter ref="([A-Z0-9:]+)"', xml)
    print(json.dumps({
    "sheet" : ws.title, "freeze" : pane.group(1) if pane else None,
        "filter" : filt.group(1) if filt else None}))
    for row in ws.iter_rows():
        print(json.dumps([[c.data_type, c.value if c.value is None or isinstance(c.value, (bool, int, float, str)) else c.value.isoformat()] for c in row]))
)py";

struct TSheet
{
    QString sName;
    QString sFreeze;
    QString sFilter;
    std::vector<QJsonArray> aRows;
    // Cell (nRow, nCol), both from 0; [null, null] beyond the row.
    QJsonArray Cell(size_t nRow, qsizetype nCol) const
    {
        if (nRow >= aRows.size() || nCol >= aRows[nRow].size())
            return QJsonArray { QJsonValue(), QJsonValue() };
        return aRows[nRow][nCol].toArray();
    }
    QString Type(size_t nRow, qsizetype nCol) const { return Cell(nRow, nCol)[0].toString(); }
    QJsonValue Value(size_t nRow, qsizetype nCol) const { return Cell(nRow, nCol)[1]; }
};

// The workbook's sheets, or a failure naming what went wrong.
testing::AssertionResult ReadWorkbook(const QString &sPath, std::vector<TSheet> &aSheets)
{
    // The system's interpreter, which python3-openpyxl serves, before any
    // other one on the path.
    const QString sPython = QFileInfo::exists(QStringLiteral("/usr/bin/python3"))
        ? QStringLiteral("/usr/bin/python3")
        : QStringLiteral("python3");
    QProcess proc;
    proc.start(sPython, { QStringLiteral("-c"), QLatin1String(kReader), sPath });
    if (!proc.waitForFinished(120000) || proc.exitCode() != 0)
        return testing::AssertionFailure()
            << "python3 with openpyxl could not read the workbook (install python3-openpyxl): "
            << proc.readAllStandardError().toStdString();
    const QList<QByteArray> aLines = proc.readAllStandardOutput().split('\n');
    for (const QByteArray &ab : aLines) {
        if (ab.isEmpty())
            continue;
        const QJsonDocument doc = QJsonDocument::fromJson(ab);
        if (doc.isObject()) {
            const QJsonObject o = doc.object();
            aSheets.push_back(
                { o["sheet"].toString(), o["freeze"].toString(), o["filter"].toString(), {} });
        } else if (!aSheets.empty()) {
            aSheets.back().aRows.push_back(doc.array());
        }
    }
    return testing::AssertionSuccess();
}

QString Iso(int nSec)
{
    return QStringLiteral("%1:%2:%3")
        .arg(nSec / 3600, 2, 10, QLatin1Char('0'))
        .arg(nSec / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(nSec % 60, 2, 10, QLatin1Char('0'));
}

// Sets the note of entry i of a day the way the event list saves it.
void SetNote(const TExportData &data, const QString &sDate, int i, const QString &sNote)
{
    const QString sBase = data.Base();
    auto pFs = std::make_unique<TFileSys630>([sBase] { return sBase; });
    ASSERT_TRUE(LoadDayMeasurement(*pFs, kMeter, sDate).Ok());
    pFs->aevt[size_t(i)].sNotes = sNote;
    pFs->SaveEvtNotes();
}

TExportOptions WorkbookOptions(const QString &sDir)
{
    TExportOptions opt;
    opt.sDir = sDir;
    opt.dtFrom = EncodeDateTime(2016, 3, 15);
    opt.dtTo = EncodeDateTime(2016, 3, 17);
    opt.bHtml = false;
    opt.bCsv = false;
    opt.bXlsx = true;
    opt.summary.exclusion.bReported = true;
    return opt;
}

const char *kWorkbook = "dalvane-1234567-2016-03-15-2016-03-17.xlsx";

} // namespace

TEST(ExportWorkbook, ReadBackSheetsLevelsEventsAndSummary)
{
    TExportData data;
    SetNote(data, QStringLiteral("20160317"), 0, QStringLiteral("=HYPERLINK(\"x\")"));
    SetNote(data, QStringLiteral("20160316"), 0, QStringLiteral("@SUM(A1)"));
    // A control character (a paste from elsewhere) must not make the sheet's
    // XML unreadable: it is stored in the format's escaped form, which Excel
    // shows as the character (the reader here leaves it escaped).
    SetNote(data, QStringLiteral("20160315"), 3, QStringLiteral("tab\there\x01"));
    QTemporaryDir out;
    const QString sBase = data.Base();
    auto pFs = std::make_unique<TFileSys630>([sBase] { return sBase; });
    TStatusRecorder progress;
    TExportRun(WorkbookOptions(out.path()), *pFs, kMeter, data.Days(), nullptr, progress).Run();
    EXPECT_TRUE(progress.slLines.contains(QStringLiteral("Excel workbook ") + kWorkbook))
        << progress.slLines.join(QLatin1Char('|')).toStdString();
    // Nothing else beside it: no temporary file left over.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden),
        QStringList({ QString::fromLatin1(kWorkbook) }));

    // Readable as any other exported file, not private as a temporary file.
    EXPECT_TRUE(QFileInfo(out.path() + '/' + kWorkbook).permissions() & QFileDevice::ReadOther);

    std::vector<TSheet> aSheets;
    ASSERT_TRUE(ReadWorkbook(out.path() + '/' + kWorkbook, aSheets));
    QStringList slNames;
    for (const TSheet &sh : aSheets)
        slNames << sh.sName;
    ASSERT_EQ(slNames,
        QStringList({ "Summary", "Events", "Periods", "2016-03-15", "2016-03-16", "2016-03-17" }));
    for (const TSheet &sh : aSheets)
        EXPECT_EQ(sh.sFreeze, "A2") << sh.sName.toStdString();

    // Every second of each day, its time and its levels as time-history.csv
    // has them; an empty cell where there is no level.
    for (size_t d = 0; d < 3; ++d) {
        const TSheet &sh = aSheets[3 + d];
        SCOPED_TRACE(sh.sName.toStdString());
        ASSERT_TRUE(LoadDayMeasurement(*pFs, kMeter, data.Days()[qsizetype(d)]).Ok());
        ASSERT_EQ(sh.aRows.size(), 86401u);
        EXPECT_EQ(sh.Value(0, 0), "Time");
        EXPECT_EQ(sh.Value(0, 1), "LAeq dB(A)");
        EXPECT_EQ(sh.Value(0, 2), "LAFmax dB(A)");
        int nBad = 0;
        for (int s = 0; s < 86400 && nBad < 5; ++s) {
            const size_t r = size_t(s) + 1;
            const bool bTime = sh.Type(r, 0) == "d" && sh.Value(r, 0).toString() == Iso(s);
            bool bLevels = true;
            for (int c : { 1, 2 }) {
                const double fl = (c == 1 ? pFs->aflLeq : pFs->aflMax)[size_t(s)];
                if (IsNoLevel(fl))
                    bLevels = bLevels && sh.Value(r, c).isNull();
                else
                    bLevels = bLevels && sh.Type(r, c) == "n"
                        && sh.Value(r, c).toDouble() == FormatLevelPoint(fl).toDouble();
            }
            if (!bTime || !bLevels) {
                ++nBad;
                ADD_FAILURE() << "row " << r << ": "
                              << QJsonDocument(sh.aRows[r]).toJson().toStdString();
            }
        }
    }
    // The fixture's tie (45.25 at 09:00:12) and gap (09:00:05).
    const TSheet &day15 = aSheets[3];
    EXPECT_EQ(day15.Value(32412 + 1, 1).toDouble(), 45.3);
    EXPECT_TRUE(day15.Value(32405 + 1, 1).isNull());
    EXPECT_TRUE(day15.Value(32405 + 1, 2).isNull());

    // Events: every entry of the range, voice notes too.
    const TSheet &evts = aSheets[1];
    EXPECT_EQ(evts.sFilter, "A1:O7");
    ASSERT_EQ(evts.aRows.size(), 7u);
    const QStringList slHead = { "Date", "Start", "Kind", "Duration (s)", "LAeq dB(A)",
        "LAFmax dB(A)", "Recording", "Notes", "Reported", "Tonal bands", "Impulse P",
        "Impulse adjustment dB", "Tone Hz (reference method)", "\u0394Lta dB (reference method)",
        "Kt dB (reference method)" };
    for (qsizetype c = 0; c < slHead.size(); ++c)
        EXPECT_EQ(evts.Value(0, c).toString(), slHead[c]);
    // Date, kind, recording, notes and report flag of each row; its start,
    // duration and levels those of the loaded entry.
    struct Row
    {
        const char *pDate;
        int iEvt;
        const char *pKind, *pWav, *pNotes;
        bool bReported;
    } rows[] = {
        { "20160315", 0, "Voice note", "R001NOTE.WAV", "spoken note", false },
        { "20160315", 1, "Event", "R001E003.WAV",
            "<b>Truck</b> & \"reversing\" <script>alert(1)</script>", true },
        { "20160315", 2, "Event", "", "", true },
        { "20160315", 3, "Event", "R001E004.WAV", "tab\there_x0001_", false },
        { "20160316", 0, "Event", "R002E001.WAV", "@SUM(A1)", true },
        { "20160317", 0, "Event", "R001E001.WAV", "=HYPERLINK(\"x\")", false },
    };
    size_t r = 0;
    for (const Row &row : rows) {
        ++r;
        SCOPED_TRACE(r);
        ASSERT_TRUE(LoadDayMeasurement(*pFs, kMeter, row.pDate).Ok());
        const TEvent &evt = pFs->aevt[size_t(row.iEvt)];
        EXPECT_EQ(evts.Type(r, 0), "d");
        EXPECT_EQ(evts.Value(r, 0).toString(),
            IsoDateStr(DirNameToDate(row.pDate)) + QStringLiteral("T00:00:00"));
        EXPECT_EQ(evts.Type(r, 1), "d");
        EXPECT_EQ(evts.Value(r, 1).toString(), Iso(evt.StartSec()));
        EXPECT_EQ(evts.Value(r, 2).toString(), row.pKind);
        EXPECT_EQ(evts.Type(r, 3), "n");
        EXPECT_EQ(evts.Value(r, 3).toDouble(), evt.nDuration);
        // Levels as numbers with the lists' one decimal; none on a day
        // without a time history, and none for a voice note, which has no
        // level of its own (never 0.0).
        for (int c : { 4, 5 }) {
            const double fl = EventLevel(evt.flLAeq, evt.flLAFMax, c == 5);
            if (IsNoLevel(fl) || evt.evttype == TEventType::etVoiceNotes) {
                EXPECT_TRUE(evts.Value(r, c).isNull()) << c;
            } else {
                EXPECT_EQ(evts.Type(r, c), "n") << c;
                EXPECT_EQ(evts.Value(r, c).toDouble(), FormatLevelPoint(fl).toDouble()) << c;
            }
        }
        EXPECT_EQ(evts.Value(r, 6).toString(), row.pWav);
        // Texts stay text, even one that reads like a formula.
        if (*row.pNotes)
            EXPECT_EQ(evts.Type(r, 7), "s");
        EXPECT_EQ(evts.Value(r, 7).toString(), row.pNotes);
        EXPECT_EQ(evts.Type(r, 8), "b");
        EXPECT_EQ(evts.Value(r, 8), QJsonValue(row.bReported));
        // An event's recording: its tonal bands as text, its impulse's P and
        // adjustment as numbers; nothing for a voice note or no recording.
        TSoundAnalysis a;
        const QString sError = AnalyseEventSound(*pFs, row.iEvt, a);
        if (QLatin1String(row.pKind) != QLatin1String("Event") || !*row.pWav) {
            for (int c : { 9, 10, 11, 12, 13, 14 })
                EXPECT_TRUE(evts.Value(r, c).isNull()) << c;
        } else if (!sError.isEmpty()) {
            EXPECT_EQ(evts.Value(r, 9).toString(), "Recording not analysed: " + sError);
        } else {
            const QString sTones = TonalBandsText(a);
            if (sTones.isEmpty())
                EXPECT_TRUE(evts.Value(r, 9).isNull());
            else
                EXPECT_EQ(evts.Value(r, 9).toString(), sTones);
            for (int c : { 10, 11 }) {
                if (!a.impulse) {
                    EXPECT_TRUE(evts.Value(r, c).isNull()) << c;
                    continue;
                }
                const double fl = c == 10 ? a.impulse->flProminence : a.impulse->flAdjustment;
                EXPECT_EQ(evts.Type(r, c), "n") << c;
                EXPECT_EQ(evts.Value(r, c).toDouble(), FormatLevelPoint(fl).toDouble()) << c;
            }
            // The reference method: its tone and audibility when it found one,
            // its Kt always (0 without a tone).
            const std::optional<TTonalReference> &t = a.tonalReference;
            EXPECT_EQ(evts.Value(r, 12).isNull(), !t);
            EXPECT_EQ(evts.Value(r, 13).isNull(), !t);
            if (t) {
                EXPECT_EQ(evts.Value(r, 12).toDouble(), std::round(t->flHz));
                EXPECT_EQ(
                    evts.Value(r, 13).toDouble(), FormatLevelPoint(t->flAudibility).toDouble());
            }
            EXPECT_EQ(evts.Value(r, 14).toDouble(),
                t ? FormatLevelPoint(t->flAdjustment).toDouble() : 0.0);
        }
    }
    EXPECT_TRUE(evts.Value(5, 4).isNull()) << "no time history on 2016-03-16";

    // Summary: the summary command's lines for the same days and choices,
    // levels as numbers, coverage as a fraction shown in percent.
    TSummaryOptions so;
    so.exclusion.bReported = true;
    const QStringList slCsv
        = SummaryCsv(SummariseDays(*pFs, kMeter, data.Days(), so)).split('\n', Qt::SkipEmptyParts);
    const TSheet &sum = aSheets[0];
    ASSERT_GE(sum.aRows.size(), size_t(slCsv.size()));
    for (qsizetype i = 0; i < slCsv.size(); ++i) {
        SCOPED_TRACE(slCsv[i].toStdString());
        const QStringList sl = slCsv[i].split(',');
        for (qsizetype c = 0; c < sl.size(); ++c) {
            const QJsonValue v = sum.Value(size_t(i), c);
            if (i == 0 || (c == 0 && sl[c] == "all"))
                EXPECT_EQ(v.toString(), sl[c]) << c;
            else if (c == 0)
                EXPECT_EQ(v.toString(), sl[c] + "T00:00:00");
            else if (sl[c].isEmpty())
                EXPECT_TRUE(v.isNull()) << c;
            else
                EXPECT_NEAR(v.toDouble() * (c == 1 ? 100.0 : 1.0), sl[c].toDouble(), 1e-9) << c;
        }
    }
    EXPECT_EQ(sum.Value(size_t(slCsv.size()) + 1, 1).toString(), "7,19,23");
    EXPECT_EQ(sum.Value(size_t(slCsv.size()) + 2, 1).toString(), "reported");

    // Periods: the period table at 15 minutes of the same days and choice,
    // as dalvane-cli periods prints it.
    TSurveyOptions po;
    po.exclusion.bReported = true;
    const QStringList slPeriods = PeriodCsv(
        MakePeriodTable(data.Base(), kMeter, QDate(2016, 3, 15), QDate(2016, 3, 17), 15, po))
                                      .split('\n', Qt::SkipEmptyParts);
    const TSheet &per = aSheets[2];
    ASSERT_EQ(per.aRows.size(), size_t(slPeriods.size()));
    EXPECT_EQ(per.Value(0, 0).toString(), "Start");
    for (qsizetype i = 1; i < slPeriods.size(); ++i) {
        SCOPED_TRACE(slPeriods[i].toStdString());
        const QStringList sl = slPeriods[i].split(',');
        EXPECT_EQ(per.Value(size_t(i), 0).toString(), QString(sl[0]).replace(' ', 'T') + ":00");
        for (qsizetype c = 1; c < sl.size(); ++c) {
            const QJsonValue v = per.Value(size_t(i), c);
            if (sl[c].isEmpty())
                EXPECT_TRUE(v.isNull()) << c;
            else
                EXPECT_NEAR(v.toDouble() * (c == 1 ? 100.0 : 1.0), sl[c].toDouble(), 1e-9) << c;
        }
    }
}

TEST(ExportWorkbook, ACancelledRunLeavesNoWorkbookAndKeepsAnEarlierOne)
{
    TExportData data;
    QTemporaryDir out;
    const QString sPath = out.path() + '/' + kWorkbook;
    WriteFile(sPath, "earlier workbook");
    const QString sBase = data.Base();
    auto pFs = std::make_unique<TFileSys630>([sBase] { return sBase; });
    TStatusRecorder progress;
    progress.fnOnAdd = [&progress](const QString &s) {
        if (s == QLatin1String("  Excel workbook"))
            progress.bCancel = true;
    };
    const TExportResult r
        = TExportRun(WorkbookOptions(out.path()), *pFs, kMeter, data.Days(), nullptr, progress)
              .Run();
    EXPECT_TRUE(r.bCancelled);
    EXPECT_EQ(r.nDays, 1);
    EXPECT_EQ(ReadFile(sPath), "earlier workbook");
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden),
        QStringList({ QString::fromLatin1(kWorkbook) }));
}

// A workbook holds the days that were exported, and only those: its name
// runs from the first of them to the last and its Summary sheet lists them
// and the days left out; a run that exported no day writes none.
TEST(ExportWorkbook, HoldsOnlyTheDaysExportedAndSaysWhich)
{
    TExportData data;
    data.AddBrokenDay(QStringLiteral("20160314"));
    data.AddBrokenDay(QStringLiteral("20160320"));
    QTemporaryDir out;
    const QString sBase = data.Base();
    auto pFs = std::make_unique<TFileSys630>([sBase] { return sBase; });
    TExportOptions opt = WorkbookOptions(out.path());
    opt.dtFrom = EncodeDateTime(2016, 3, 14);
    opt.dtTo = EncodeDateTime(2016, 3, 31);
    TStatusRecorder progress;
    const TExportResult r = TExportRun(opt, *pFs, kMeter, data.Days(), nullptr, progress).Run();
    EXPECT_EQ(r.nDays, 3);
    EXPECT_EQ(r.nSkipped, 2);
    EXPECT_EQ(QDir(out.path()).entryList({ "*.xlsx" }, QDir::Files | QDir::Hidden),
        QStringList { QString::fromLatin1(kWorkbook) });
    std::vector<TSheet> aSheets;
    ASSERT_TRUE(ReadWorkbook(out.path() + '/' + kWorkbook, aSheets));
    ASSERT_FALSE(aSheets.empty());
    const TSheet &sum = aSheets.front();
    QStringList slLabels;
    for (size_t nRow = 0; nRow < sum.aRows.size(); ++nRow) {
        if (sum.Value(nRow, 0).toString() == "days")
            EXPECT_EQ(sum.Value(nRow, 1).toString(), "2016-03-15, 2016-03-16, 2016-03-17");
        if (sum.Value(nRow, 0).toString() == "left out")
            EXPECT_EQ(sum.Value(nRow, 1).toString(), "2016-03-14, 2016-03-20");
        slLabels << sum.Value(nRow, 0).toString();
    }
    EXPECT_TRUE(slLabels.contains("days") && slLabels.contains("left out"))
        << slLabels.join(", ").toStdString();
    QStringList slSheets;
    for (const TSheet &s : aSheets)
        slSheets << s.sName;
    EXPECT_EQ(slSheets,
        QStringList({ "Summary", "Events", "Periods", "2016-03-15", "2016-03-16", "2016-03-17" }));

    // Every day left out: no workbook at all, and the status says why.
    QTemporaryDir outNone;
    opt.sDir = outNone.path();
    opt.dtFrom = opt.dtTo = EncodeDateTime(2016, 3, 14);
    TStatusRecorder progressNone;
    const TExportResult rNone
        = TExportRun(opt, *pFs, kMeter, data.Days(), nullptr, progressNone).Run();
    EXPECT_EQ(rNone.nDays, 0);
    EXPECT_FALSE(rNone.Complete());
    EXPECT_TRUE(progressNone.slLines.contains("No Excel workbook: no day was exported"))
        << progressNone.slLines.join('\n').toStdString();
    EXPECT_EQ(QDir(outNone.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}
