#pragma once

#include "dlvfiles.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace dlv {

#pragma pack(push, 1)
// Run header, R<nnn>.BIN: exactly one 128-byte record, little-endian integers,
// packed-BCD dates (two-digit years mean 2000 + yy), one byte per character.
// Offsets in bytes; fields not used by Dalvane are carried and ignored.
struct TBinFile
{
    uint16_t wSumRecSiz; //   0  2  not read
    uint16_t wRunRecSiz; //   2  2  not read
    uint16_t wPrfRecSiz; //   4  2  not read
    uint16_t wMrkRecSiz; //   6  2  not read
    uint8_t abyRunStart[7]; //   8  7  BCD run start yy mm dd hh nn ss, 7th byte ms
    uint8_t byRepeat; //  15  1  not read
    uint8_t byPeriodMins; //  16  1  not read
    uint8_t byPrfSecs; //  17  1  time-history interval code (1 = one second)
    uint16_t wUserLn; //  18  2  not read
    uint8_t byBandwidth; //  20  1  not read
    uint8_t byPeriodLns; //  21  1  not read
    uint8_t byPrfLns; //  22  1  1: .PRF records are 28 bytes, else 18
    uint8_t bySyncPerPrf; //  23  1  not read
    uint8_t abyModelNum[4]; //  24  4  model characters, zero-terminated if short
    uint8_t byFWIssue; //  28  1  not read
    uint8_t byFWProto; //  29  1  not read
    uint16_t wRunNumber; //  30  2  run number: names R<nnn>.PRF/.EVT/.WAV
    uint8_t abySerNum[7]; //  32  7  serial number, ASCII digits (download only)
    uint8_t byMicResponse; //  39  1  not read
    uint8_t byThreshold; //  40  1  not read
    uint8_t byOctFWgt; //  41  1  not read
    uint8_t byOctTConst; //  42  1  not read
    uint8_t byLdenStuffing[9]; //  43  9  not read
    uint8_t byRecallStuffing[12]; //  52 12  not read
    uint16_t wPreCalRef; //  64  2  not read
    int16_t nPreCalDrift; //  66  2  not read
    int8_t nPreCalPotPos; //  68  1  not read
    uint8_t byPreCalPotVal; //  69  1  not read
    uint8_t byPreCalGain; //  70  1  not read
    uint8_t byPreCalValid; //  71  1  exactly 1: abyPreCalDate holds a check
    uint8_t abyPreCalDate[6]; //  72  6  BCD calibration check before the run
    uint16_t wPostCalRef; //  78  2  not read
    int16_t nPostCalDrift; //  80  2  not read
    int8_t nPostCalPotPos; //  82  1  not read
    uint8_t byPostCalPotVal; //  83  1  not read
    uint8_t byPostCalGain; //  84  1  not read
    uint8_t byPostCalValid; //  85  1  exactly 1: abyPostCalDate holds a check
    uint8_t abyPostCalDate[6]; //  86  6  BCD calibration check after the run
    uint32_t dwPerRunCount; //  92  4  not read
    uint32_t dwPrfRecCount; //  96  4  not read
    uint32_t dwMrkRecCount; // 100  4  not read
    uint8_t abyLoggingTime[4]; // 104  4  not read
    uint8_t abyPauseTime[4]; // 108  4  not read
    uint32_t dwOverloadTime; // 112  4  not read
    uint8_t byOverloadFlags; // 116  1  not read
    uint8_t byValidLden; // 117  1  not read
    uint16_t wLdn; // 118  2  not read
    uint16_t wLden; // 120  2  not read
    uint16_t wCnel; // 122  2  not read
    uint8_t byRange; // 124  1  not read
    uint8_t byLnTC; // 125  1  not read
    uint8_t abyUnused[2]; // 126  2  not read
};
#pragma pack(pop)
static_assert(sizeof(TBinFile) == 128, "TBinFile is the 128-byte .BIN record");

#pragma pack(push, 1)
// Time-history record, R<nnn>.PRF: a plain sequence of these without a
// header, one per second of the run. 18 bytes, or 28 (TPrfRecordLong) when
// the run header's byPrfLns is 1; the first 18 bytes are the same in both.
// Little-endian words, packed-BCD time stamps; levels in 1/320 dB (32000 is
// 100.0 dB, the largest is 65535 / 320 = 204.796875 dB).
struct TPrfRecordFile
{
    uint8_t byHour; //   0  1  BCD hour of the time stamp
    uint8_t byMin; //   1  1  BCD minute
    uint8_t bySec; //   2  1  BCD second
    uint8_t abyUnused1[3]; //   3  3  not read
    uint16_t wLeq; //   6  2  A-weighted equivalent level of the second, 1/320 dB
    uint8_t abyUnused2[2]; //   8  2  not read
    uint16_t wMax; //  10  2  A-weighted fast maximum level of the second, 1/320 dB
    uint8_t abyUnused3[6]; //  12  6  not read
};
struct TPrfRecordLong
{
    TPrfRecordFile rec; //   0 18  as above
    uint8_t abyUnused[10]; //  18 10  not read
};

// Event file, R<nnn>.EVT: this 32-byte header, then 44-byte records.
struct TEvtHeaderFile
{
    uint8_t abyUnused1[8]; //   0  8  not read
    uint16_t wRecCount; //   8  2  number of records that follow (as announced)
    uint8_t abyUnused2[9]; //  10  9  not read
    uint8_t byLeadSecs; //  19  1  lead time, seconds: every event of the file
                        //         starts this much before its time stamp and
                        //         lasts this much longer
    uint8_t abyUnused3[12]; //  20 12  not read
};
struct TEvtRecordFile
{
    uint8_t byHour; //   0  1  BCD hour of the event's time stamp
    uint8_t byMin; //   1  1  BCD minute
    uint8_t bySec; //   2  1  BCD second
    uint8_t byUnused1; //   3  1  not read
    uint8_t byDurHours; //   4  1  BCD hours of the duration
    uint8_t byDurMins; //   5  1  BCD minutes of the duration
    uint8_t byDurSecs; //   6  1  BCD seconds of the duration
    uint8_t abyUnused2[3]; //   7  3  not read
    uint16_t wRecording; //  10  2  recording number: R<nnn>E<mmm>.WAV; 0 = none
    uint8_t abyUnused3[32]; //  12 32  not read
};
#pragma pack(pop)
static_assert(sizeof(TPrfRecordFile) == 18, "TPrfRecordFile is the 18-byte .PRF record");
static_assert(sizeof(TPrfRecordLong) == 28, "TPrfRecordLong is the 28-byte .PRF record");
static_assert(offsetof(TPrfRecordFile, wLeq) == 6 && offsetof(TPrfRecordFile, wMax) == 10,
    "level words of the .PRF record");
static_assert(sizeof(TEvtHeaderFile) == 32, "TEvtHeaderFile is the 32-byte .EVT header");
static_assert(
    offsetof(TEvtHeaderFile, wRecCount) == 8 && offsetof(TEvtHeaderFile, byLeadSecs) == 19,
    "fields of the .EVT header");
static_assert(sizeof(TEvtRecordFile) == 44, "TEvtRecordFile is the 44-byte .EVT record");
static_assert(
    offsetof(TEvtRecordFile, byDurHours) == 4 && offsetof(TEvtRecordFile, wRecording) == 10,
    "fields of the .EVT record");

// Length in bytes of the run's .PRF records.
inline int PrfRecordLength(const TBinFile &bin)
{
    return bin.byPrfLns == 1 ? int(sizeof(TPrfRecordLong)) : int(sizeof(TPrfRecordFile));
}

enum class TEventType : uint8_t { etEvent = 0, etVoiceNotes = 1 };

// One noise event or voice note of the loaded day. sStart ("hh:nn:ss") is also
// the key that joins the entry to its row of evtx.csv.
struct TEvent
{
    TEventType evttype = TEventType::etEvent;
    QString sStart;
    int32_t nDuration = 0;
    double flLAeq = -1.0;
    double flLAFMax = -1.0;
    QString sWavFile;
    QString sNotes;
    bool bReport = true;

    // Start as seconds of the day; throws EDlvError when sStart is not a time.
    int StartSec() const;
};

// The day measurement: run headers, per-second levels and the events of one
// day of one meter. The main window owns the one instance and refills it in
// place on every day load (never copied, never reallocated: the arrays are
// part of the object). It is not shared between threads: any thread may load
// days into an instance of its own (the export, the summary and dalvane-cli do).
class TFileSys630
{
public:
    static constexpr int kSlots = 86401; // seconds 0..86400 (86400 only for 24:00:00)
    static constexpr int kMaxEvents = 1001; // events and voice notes of one day
    // .PRF files are read in chunks of this many bytes: a multiple of both
    // record lengths (18 and 28), so a chunk holds whole records only.
    static constexpr qint64 kPrfChunk = 252 * 1040;
    static_assert(
        kPrfChunk % sizeof(TPrfRecordFile) == 0 && kPrfChunk % sizeof(TPrfRecordLong) == 0);

    explicit TFileSys630(TBaseDirFn fnBaseDir);
    TFileSys630(const TFileSys630 &) = delete;
    TFileSys630 &operator=(const TFileSys630 &) = delete;

    // The object is about 1.5 MB, nearly all of it the level arrays that
    // every load writes whole. Made on the heap it lies in one block asked
    // to be backed by huge pages where the system offers them: a fresh
    // process then pays one page fault for it instead of hundreds (a command
    // that shows one day spends a good part of its time on those).
    static void *operator new(size_t nSize);
    static void operator delete(void *p) noexcept;

    bool LoadBin(const QString &sMeter, const QString &sDate);
    bool Loaded() const { return !sMeter.isEmpty(); }
    const QString &Meter() const { return sMeter; }
    const QString &Date() const { return sDate; }
    QString Model() const;
    QString Calibrations() const; // throws EDlvError on a bad calibration date
    // The labels Calibrations joins, in its order; throws as it does.
    QStringList CalibrationLabels() const;

    // Reads every run's one-second time history into aflLeq / aflMax. The
    // day holds the seconds read: a record whose time is not BCD ends its
    // file, and the seconds before it stay and count. HasProfile is true when
    // a run's file was read whole or gave at least one second, so every
    // figure of the day (the chart, its levels, the summary, the exports)
    // shows the same seconds.
    bool LoadProfiles();
    bool HasProfile() const { return bHasProfile; }

    void LoadEvents(); // throws EDlvError on bad BCD
    int EventCount() const { return nEvents; }
    // Rewrites the day's evtx.csv atomically; false (and the old file kept) when
    // it cannot be written, with the reason in *psError when given. Under a
    // lock (evtx.csv.lock), the file is read again first: the entries whose
    // note or flag changed here since the load or the last save are written
    // as they are here, the others as the file holds them now (saved meanwhile
    // by another window or program), and this measurement takes those too.
    // Entries that share a start share their row, as on loading.
    bool SaveEvtNotes(QString *psError = nullptr);
    // The day's evtx.csv (data folder + meter + day + file name).
    QString EvtxPath() const;

    // Data folder + meter + separator + date + separator.
    QString DayFolder() const;
    // The data folder, as the function given at construction names it now.
    QString BaseDir() const;
    const std::vector<TBinFile> &BinFiles() const { return abinfile; }

    std::array<double, kSlots> aflLeq;
    std::array<double, kSlots> aflMax;
    std::array<TEvent, kMaxEvents> aevt;

private:
    // True when the run's file was read to its end, or up to a record that
    // is not BCD after at least one second was stored.
    bool LoadRunProfile(int nIndex);
    void LoadRunsEvents(const QString &sDir);
    void LoadRunEvents(const QString &sPath, int nRun);
    void FillEventLevels();
    TEvent *NextEvent(); // the next free slot, counted; nullptr when the table is full
    void LoadEvtNotes();
    void KeepSavedNotes(); // the notes and flags as loaded or saved, for the next save
    void EventLevels(int nFirst, int nLast, double &flLAeq, double &flLAFMax) const;

    TBaseDirFn m_fnBaseDir;
    QString sMeter;
    QString sDate;
    std::vector<TBinFile> abinfile;
    bool bHasProfile = false;
    int32_t nEvents = 0;
    std::vector<char> m_abyBuf; // read buffer, kept between loads
    // Each entry's note and flag as last loaded or saved: what a save tells
    // apart as changed here.
    std::vector<std::pair<QString, bool>> m_aSavedNotes;
    std::array<int, kMaxEvents> m_anStartSec {}; // LoadRunEvents: each event's start in seconds
};

// The names of a run's files, as the meter writes them: "R%3.3d" + sSuffix
// (".BIN", ".PRF", ".EVT", "NOTE.WAV") and "R%3.3dE%3.3d.WAV" for an event
// recording.
QString RunFileName(int nRun, QLatin1String sSuffix);
QString RecordingFileName(int nRun, int nRecording);

// Splits the text of TFileSys630::Calibrations into its labels, in order (at
// each ";" outside double quotes, quotes removed).
QStringList SplitCalibrations(const QString &sCalibrations);

} // namespace dlv
