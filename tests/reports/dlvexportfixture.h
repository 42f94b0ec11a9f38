#pragma once
// Fixture days for the export tests, written with the meter-file writers into
// a temporary data folder, and recorders for the run's status lines and chart
// requests.

#include "dlvexport_run.h"
#include "dlvfiles.h"
#include "dlvfilesys630.h"
#include "dlvmeterfiles.h"
#include "dlvtesthome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace dlv::test {

inline const QString kMeter = QStringLiteral("1234567");

// A data folder with days of one meter:
// - 20160315: calibrations before and after the run, a time history
//   09:00:00..09:00:30 with a gap at 09:00:05 and a tie level, a voice note
//   (entry 0) and three events: 1 reported with recording R001E003.WAV and a
//   note full of markup, 2 reported without recording, 3 not reported (with
//   recording R001E004.WAV);
// - 20160316: no calibration, no time history, one reported event with a
//   recording (levels unknown);
// - 20160317: a time history and one event, not reported.
// AddPlainDay writes further simple days.
class TExportData
{
public:
    TExportData()
    {
        WriteFullDay();
        WriteNoHistoryDay();
        WriteNoReportDay();
    }
    QString Base() const { return m_dir.path() + QLatin1Char('/'); }
    QString DayDir(const QString &sDate) const { return Base() + kMeter + '/' + sDate + '/'; }
    // The meter's day folders in the order of the day list.
    QStringList Days() const
    {
        return TDLVFileSys([this] { return Base(); }).GetMonths(kMeter);
    }

    // A day with a run at 10:00:00, ten seconds of levels and one reported
    // event with a recording.
    void AddPlainDay(const QString &sDate)
    {
        const QDate d = QDate::fromString(sDate, QStringLiteral("yyyyMMdd"));
        const QString s = Dir(sDate);
        WriteBinFile(s + "R001.BIN",
            MakeRunHeader(1, kMeter, QStringLiteral("632A"), QDateTime(d, QTime(10, 0, 0))));
        std::vector<TPrfRecord> aRec;
        for (int k = 0; k < 10; ++k)
            aRec.push_back(PrfAt(36000 + k, 50.0 + k, 60.0 + k));
        WritePrfFile(s + "R001.PRF", aRec, false);
        WriteEvtFile(s + "R001.EVT", 0, { EvtAt(36002, 3, 1) });
        WriteToneWav(s + "R001E001.WAV", 0.2, 440.0);
    }
    // A plain day whose run header loads but holds a calibration date with
    // month 13: the report's calibration line raises while the day is written.
    void AddBadCalibrationDay(const QString &sDate)
    {
        AddPlainDay(sDate);
        const QDate d = QDate::fromString(sDate, QStringLiteral("yyyyMMdd"));
        TBinFile bin
            = MakeRunHeader(1, kMeter, QStringLiteral("632A"), QDateTime(d, QTime(10, 0, 0)));
        SetCalibration(bin, false, QDateTime(d, QTime(9, 50, 0)));
        bin.abyPreCalDate[1] = 0x13;
        WriteBinFile(Dir(sDate) + "R001.BIN", bin);
    }
    // A day folder whose run header cannot be read.
    void AddBrokenDay(const QString &sDate)
    {
        WriteFile(Dir(sDate) + "R001.BIN", QByteArray("short"));
    }

private:
    QString Dir(const QString &sDate)
    {
        const QString s = DayDir(sDate);
        QDir().mkpath(s);
        return s;
    }
    static QDateTime At(int nDay, int h, int m, int s)
    {
        return QDateTime(QDate(2016, 3, nDay), QTime(h, m, s));
    }
    // Sets notes and report flags the way the event list saves them.
    void Annotate(const QString &sDate, const std::vector<std::pair<QString, bool>> &aNotes)
    {
        const QString sBase = Base();
        TFileSys630 fs([sBase] { return sBase; });
        fs.LoadBin(kMeter, sDate);
        fs.LoadProfiles();
        fs.LoadEvents();
        for (size_t i = 0; i < aNotes.size() && i < size_t(fs.EventCount()); ++i) {
            fs.aevt[i].sNotes = aNotes[i].first;
            fs.aevt[i].bReport = aNotes[i].second;
        }
        fs.SaveEvtNotes();
    }
    void WriteFullDay()
    {
        const QString s = Dir(QStringLiteral("20160315"));
        TBinFile bin = MakeRunHeader(1, kMeter, QStringLiteral("632A"), At(15, 8, 59, 30));
        SetCalibration(bin, false, At(15, 8, 50, 0));
        SetCalibration(bin, true, At(15, 10, 0, 0));
        WriteBinFile(s + "R001.BIN", bin);
        std::vector<TPrfRecord> aRec;
        for (int k = 0; k <= 30; ++k) {
            if (k == 5)
                continue; // a second without levels
            const double flLeq = k == 12 ? 45.25 : 40.0 + k * 0.5 + (k % 3) / 320.0;
            aRec.push_back(PrfAt(32400 + k, flLeq, flLeq + 7.8));
        }
        WritePrfFile(s + "R001.PRF", aRec, false);
        WriteEvtFile(
            s + "R001.EVT", 2, { EvtAt(32410, 5, 3), EvtAt(32420, 3, 0), EvtAt(32426, 2, 4) });
        WriteToneWav(s + "R001NOTE.WAV", 0.3, 300.0);
        WriteToneWav(s + "R001E003.WAV", 0.5, 440.0);
        WriteToneWav(s + "R001E004.WAV", 0.4, 660.0);
        Annotate(QStringLiteral("20160315"),
            { { QStringLiteral("spoken note"), false },
                { QStringLiteral("<b>Truck</b> & \"reversing\" <script>alert(1)</script>"), true },
                { QString(), true }, { QStringLiteral("not for the client"), false } });
    }
    void WriteNoHistoryDay()
    {
        const QString s = Dir(QStringLiteral("20160316"));
        WriteBinFile(
            s + "R002.BIN", MakeRunHeader(2, kMeter, QStringLiteral("633"), At(16, 7, 0, 0)));
        WriteEvtFile(s + "R002.EVT", 0, { EvtAt(25300, 4, 1) });
        WriteToneWav(s + "R002E001.WAV", 0.25, 500.0);
        Annotate(QStringLiteral("20160316"), { { QStringLiteral("a < b"), true } });
    }
    void WriteNoReportDay()
    {
        const QString s = Dir(QStringLiteral("20160317"));
        WriteBinFile(
            s + "R001.BIN", MakeRunHeader(1, kMeter, QStringLiteral("632A"), At(17, 12, 0, 0)));
        WritePrfFile(s + "R001.PRF", { PrfAt(43200, 55.5, 61.0), PrfAt(43201, 56.0, 62.5) }, false);
        WriteEvtFile(s + "R001.EVT", 0, { EvtAt(43200, 2, 1) });
        WriteToneWav(s + "R001E001.WAV", 0.2, 440.0);
        Annotate(QStringLiteral("20160317"), { { QString(), false } });
    }

    QTemporaryDir m_dir;
};

// The status list as the dialog would show it, and every change to it.
class TStatusRecorder : public IExportProgress
{
public:
    void AddStat(const QString &s) override
    {
        if (s.isEmpty())
            slLines.clear();
        else
            slLines << s;
        slLog << "+" + s;
        if (fnOnAdd)
            fnOnAdd(s);
    }
    void SetStat(const QString &s) override
    {
        if (!slLines.isEmpty())
            slLines.last() = s;
        slLog << "=" + s;
    }
    bool Cancelled() const override { return bCancel; }
    void FoldersFailed(const QString &sDayDir) override { slFailed << sDayDir; }

    QStringList slLines;
    QStringList slLog;
    QStringList slFailed;
    bool bCancel = false;
    std::function<void(const QString &)> fnOnAdd;
};

// Writes a small text file for every chart image asked for, naming what it
// would show, so the tests see which images were made and when.
class TChartRecorder : public IExportCharts
{
public:
    void SaveDayChart(const TFileSys630 &day, int nRate, const QString &sPath) override
    {
        slCalls << QStringLiteral("th %1 %2 %3").arg(day.Date()).arg(nRate).arg(day.EventCount());
        WriteFile(sPath, "day chart");
    }
    void SaveEventChart(const TFileSys630 &day, int iEvt, const QString &sPath) override
    {
        slCalls << QStringLiteral("evt %1 %2").arg(day.Date()).arg(iEvt);
        WriteFile(sPath, "event chart");
    }
    QStringList slCalls;
};

} // namespace dlv::test
