#include "dlvfilesys630.h"

#include "dlvcsv.h"
#include "dlvenergy.h"
#include "dlverror.h"
#include "dlvfileopen.h"
#include "dlvutils.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace dlv {

namespace {

// Interval lengths in seconds of the run header's byPrfSecs code.
constexpr int kPrfSecs[16]
    = { 0, 1, 2, 5, 10, 15, 20, 30, 60, 120, 300, 600, 900, 1200, 1800, 3600 };

constexpr int kEvtHeaderLen = sizeof(TEvtHeaderFile);
constexpr int kEvtRecordLen = sizeof(TEvtRecordFile);

const QString kEvtxName = QStringLiteral("evtx.csv");
const QString kEvtxHeader = QStringLiteral("Event,Notes,Report");

// Reads up to nLen bytes, going on after short reads until the file ends or
// fails; returns how many bytes arrived. Callers only ever look at that many.
qint64 ReadUpTo(QFile &f, char *p, qint64 nLen)
{
    qint64 nGot = 0;
    while (nGot < nLen) {
        const qint64 n = f.read(p + nGot, nLen - nGot);
        if (n <= 0)
            break;
        nGot += n;
    }
    return nGot;
}

[[noreturn]] void ThrowOpenError(const QString &sPath, const QString &sWhy)
{
    throw EDlvError(
        QStringLiteral("Cannot open file \"%1\". %2").arg(QDir::toNativeSeparators(sPath), sWhy));
}

// The files of a day folder are opened only when they are regular files (a
// FIFO or device named like a run file would block or never end); a link to a
// regular file is read like the file.
bool OpenDayFile(QFile &f, const QString &sPath, QString *psError = nullptr)
{
    return OpenRegularFile(f, sPath, TFollowLinks::Yes, psError);
}

[[noreturn]] void ThrowBcdError(uint8_t by, const QString &sFile)
{
    throw EDlvError(QStringLiteral("'%1' is not a valid BCD value in \"%2\"")
                        .arg(QStringLiteral("%1").arg(by, 2, 16, QLatin1Char('0')).toUpper(),
                            QDir::toNativeSeparators(sFile)));
}

// "hh:nn:ss" of the hours, minutes and seconds of nSec (nSec >= 0).
QString HmsText(int nSec)
{
    char ac[32];
    const int n
        = std::snprintf(ac, sizeof ac, "%02d:%02d:%02d", nSec / 3600, nSec % 3600 / 60, nSec % 60);
    return QString::fromLatin1(ac, n);
}

} // namespace

int TEvent::StartSec() const
{
    // "hh:nn:ss"; an hour above 99 (a time stamp far past midnight in a damaged
    // file) gives a longer text, read the same way.
    const qsizetype nLen = sStart.size();
    const qsizetype nHourLen = nLen - 6;
    auto digits = [this](qsizetype nFrom, qsizetype nCount, bool &bOk) {
        int n = 0;
        for (qsizetype i = nFrom; i < nFrom + nCount; ++i) {
            const QChar c = sStart[i];
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
                bOk = false;
                return 0;
            }
            n = n * 10 + (c.unicode() - '0');
        }
        return n;
    };
    bool bOk = nHourLen >= 2 && nHourLen <= 6;
    int nH = 0, nM = 0, nS = 0;
    if (bOk) {
        nH = digits(0, nHourLen, bOk);
        nM = digits(nHourLen + 1, 2, bOk);
        nS = digits(nHourLen + 4, 2, bOk);
    }
    if (!bOk)
        throw EDlvError(QStringLiteral("'%1' is not a valid time").arg(sStart));
    return nH * 3600 + nM * 60 + nS;
}

QStringList SplitCalibrations(const QString &sCalibrations)
{
    return TCsvFile::SplitDelimited(sCalibrations, QLatin1Char(';'));
}

QString RunFileName(int nRun, QLatin1String sSuffix)
{
    char ac[32];
    const int n = std::snprintf(ac, sizeof ac, "R%03d", nRun);
    return QString::fromLatin1(ac, n) + sSuffix;
}

namespace {

constexpr size_t kHugePage = size_t(2) << 20;

} // namespace

void *TFileSys630::operator new(size_t nSize)
{
#if defined(__linux__)
    const size_t nBlock = (nSize + kHugePage - 1) / kHugePage * kHugePage;
    void *p = std::aligned_alloc(kHugePage, nBlock);
    if (!p)
        throw std::bad_alloc();
    (void)madvise(p, nBlock, MADV_HUGEPAGE); // a hint: plain pages without it
    return p;
#else
    return ::operator new(nSize);
#endif
}

void TFileSys630::operator delete(void *p) noexcept
{
#if defined(__linux__)
    std::free(p);
#else
    ::operator delete(p);
#endif
}

QString RecordingFileName(int nRun, int nRecording)
{
    char ac[32];
    const int n = std::snprintf(ac, sizeof ac, "R%03dE%03d.WAV", nRun, nRecording);
    return QString::fromLatin1(ac, n);
}

TFileSys630::TFileSys630(TBaseDirFn fnBaseDir)
    : m_fnBaseDir(std::move(fnBaseDir))
{
    std::memset(aflLeq.data(), 0xFF, sizeof(double) * kSlots);
    std::memset(aflMax.data(), 0xFF, sizeof(double) * kSlots);
}

QString TFileSys630::BaseDir() const
{
    return m_fnBaseDir ? m_fnBaseDir() : QString();
}

QString TFileSys630::DayFolder() const
{
    return WithTrailingSep(BaseDir()) + sMeter + QLatin1Char('/') + sDate + QLatin1Char('/');
}

bool TFileSys630::LoadBin(const QString &sMeterName, const QString &sDateName)
{
    sMeter = sMeterName;
    sDate = sDateName;
    abinfile.clear();
    const QString sDir = DayFolder();
    // One listing gives both the count of plain *.BIN files and the files in
    // name order, so the two can never disagree while a download is writing.
    // The pattern matches regardless of letter case, as everywhere else.
    QStringList slNames;
    QDirIterator it(sDir, QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        it.next();
        const QString sName = it.fileName();
        if (sName.endsWith(QLatin1String(".BIN"), Qt::CaseInsensitive))
            slNames.append(sName);
    }
    std::sort(slNames.begin(), slNames.end(), [](const QString &s1, const QString &s2) {
        const int n = s1.compare(s2, Qt::CaseInsensitive);
        return n != 0 ? n < 0 : s1 < s2;
    });
    abinfile.reserve(static_cast<size_t>(slNames.size()));
    bool bAllWhole = true;
    for (const QString &sName : slNames) {
        QFile f;
        QString sWhy;
        if (!OpenDayFile(f, sDir + sName, &sWhy))
            ThrowOpenError(sDir + sName, sWhy);
        TBinFile bin;
        std::memset(&bin, 0, sizeof bin);
        if (ReadUpTo(f, reinterpret_cast<char *>(&bin), sizeof bin)
            < static_cast<qint64>(sizeof bin)) {
            // A short header fails the load but is not kept: a half-read
            // record would hand garbage run numbers and dates to the readers.
            bAllWhole = false;
            continue;
        }
        abinfile.push_back(bin);
    }
    return !slNames.isEmpty() && bAllWhole;
}

QString TFileSys630::Model() const
{
    if (abinfile.empty())
        return QString();
    // One byte per character; bytes above 127 are taken as Latin-1, which maps
    // each byte value to the character of the same code.
    const uint8_t *p = abinfile.front().abyModelNum;
    int n = 0;
    while (n < 4 && p[n] != 0)
        ++n;
    return QStringLiteral("ZEV") + QString::fromLatin1(reinterpret_cast<const char *>(p), n);
}

QStringList TFileSys630::CalibrationLabels() const
{
    QStringList slLabels;
    const QString sDir = DayFolder();
    auto add = [&slLabels, &sDir](const uint8_t *aby, int nRun) {
        const QString sLabel
            = DayTimeLabel(BcdToDateTime(aby, 6, sDir + RunFileName(nRun, QLatin1String(".BIN"))));
        if (!slLabels.contains(sLabel, Qt::CaseInsensitive))
            slLabels.append(sLabel);
    };
    for (auto it = abinfile.rbegin(); it != abinfile.rend(); ++it) {
        if (it->byPreCalValid == 1)
            add(it->abyPreCalDate, it->wRunNumber);
        if (it->byPostCalValid == 1)
            add(it->abyPostCalDate, it->wRunNumber);
    }
    return slLabels;
}

QString TFileSys630::Calibrations() const
{
    QString s;
    for (const QString &sLabel : CalibrationLabels()) {
        if (!s.isEmpty())
            s += QLatin1Char(';');
        QString sQuoted = sLabel;
        sQuoted.replace(QLatin1String("\""), QLatin1String("\"\""));
        s += QLatin1Char('"') + sQuoted + QLatin1Char('"');
    }
    return s;
}

bool TFileSys630::LoadProfiles()
{
    bHasProfile = false;
    if (!Loaded())
        return false;
    std::memset(aflLeq.data(), 0xFF, sizeof(double) * kSlots);
    std::memset(aflMax.data(), 0xFF, sizeof(double) * kSlots);
    for (size_t i = 0; i < abinfile.size(); ++i) {
        const uint8_t byCode = abinfile[i].byPrfSecs;
        if (byCode < 16 && kPrfSecs[byCode] == 1 && LoadRunProfile(static_cast<int>(i)))
            bHasProfile = true;
    }
    return bHasProfile;
}

bool TFileSys630::LoadRunProfile(int nIndex)
{
    const TBinFile &bin = abinfile[static_cast<size_t>(nIndex)];
    const QString sPath = DayFolder() + RunFileName(bin.wRunNumber, QLatin1String(".PRF"));
    const qint64 nRecLen = PrfRecordLength(bin);
    QFile f;
    if (!OpenDayFile(f, sPath))
        return false;
    m_abyBuf.resize(static_cast<size_t>(kPrfChunk));
    char *pBuf = m_abyBuf.data();
    double *pLeq = aflLeq.data();
    double *pMax = aflMax.data();
    bool bStored = false;
    for (;;) {
        const qint64 nGot = ReadUpTo(f, pBuf, kPrfChunk);
        const qint64 nWhole = nGot / nRecLen; // a trailing partial record is ignored
        const auto *p = reinterpret_cast<const uint8_t *>(pBuf);
        for (qint64 r = 0; r < nWhole; ++r, p += nRecLen) {
            TPrfRecordFile rec;
            std::memcpy(&rec, p, sizeof rec);
            const int nH = BcdByte(rec.byHour), nM = BcdByte(rec.byMin), nS = BcdByte(rec.bySec);
            if ((nH | nM | nS) < 0)
                return bStored; // ends this file only; earlier records stay and count
            const unsigned nSlot = static_cast<unsigned>(nH * 3600 + nM * 60 + nS);
            // Valid BCD can still name a second past 24:00:00 (hour 25, minute
            // 99): such a record has no slot and is skipped.
            if (nSlot > static_cast<unsigned>(kSlots - 1))
                continue;
            pLeq[nSlot] = qFromLittleEndian(rec.wLeq) / 320.0;
            pMax[nSlot] = qFromLittleEndian(rec.wMax) / 320.0;
            bStored = true;
        }
        if (nGot < kPrfChunk)
            break;
    }
    return true;
}

TEvent *TFileSys630::NextEvent()
{
    if (nEvents >= kMaxEvents)
        return nullptr; // the table is full: later entries are dropped
    return &aevt[static_cast<size_t>(nEvents++)];
}

void TFileSys630::LoadEvents()
{
    // The previous day's entries go back to their defaults; their strings keep
    // their buffers for the entries of this load.
    for (int i = 0; i < nEvents; ++i) {
        TEvent &e = aevt[static_cast<size_t>(i)];
        e.evttype = TEventType::etEvent;
        e.sStart.resize(0);
        e.nDuration = 0;
        e.flLAeq = -1.0;
        e.flLAFMax = -1.0;
        e.sWavFile.resize(0);
        e.sNotes.resize(0);
        e.bReport = true;
    }
    nEvents = 0;
    m_aSavedNotes.clear();
    const QString sDir = DayFolder();
    try {
        LoadRunsEvents(sDir);
    } catch (const EDlvError &) {
        FillEventLevels(); // the entries read before the fault keep their levels
        throw;
    }
    FillEventLevels();
    LoadEvtNotes();
    KeepSavedNotes();
}

void TFileSys630::KeepSavedNotes()
{
    m_aSavedNotes.resize(static_cast<size_t>(nEvents));
    for (int i = 0; i < nEvents; ++i) {
        const TEvent &evt = aevt[static_cast<size_t>(i)];
        m_aSavedNotes[static_cast<size_t>(i)] = { evt.sNotes, evt.bReport };
    }
}

void TFileSys630::LoadRunsEvents(const QString &sDir)
{
    for (const TBinFile &bin : abinfile) {
        if (nEvents >= kMaxEvents)
            break;
        const int nRun = bin.wRunNumber;
        const QString sNote = RunFileName(nRun, QLatin1String("NOTE.WAV"));
        if (QFileInfo::exists(sDir + sNote)) {
            const TDateTime dt = BcdToDateTime(
                bin.abyRunStart, 7, sDir + RunFileName(nRun, QLatin1String(".BIN")));
            const qint64 nMs = std::llround((dt - std::floor(dt)) * 86400000.0) % 86400000;
            TEvent *pe = NextEvent();
            if (pe == nullptr)
                break;
            TEvent &e = *pe;
            e.evttype = TEventType::etVoiceNotes;
            // The same literal ":" as the event starts, so a voice note and an
            // event of the same second share their key in evtx.csv.
            e.sStart = HmsText(static_cast<int>(nMs / 1000));
            e.nDuration = 0;
            e.flLAeq = 0.0;
            e.flLAFMax = 0.0;
            e.sWavFile = sNote;
            e.bReport = false;
        }
        LoadRunEvents(sDir + RunFileName(nRun, QLatin1String(".EVT")), nRun);
    }
}

void TFileSys630::FillEventLevels()
{
    if (!bHasProfile)
        return; // the levels stay "no value"
    // EventLAeq and EventLAFMax of each event, in one pass over the seconds
    // from its start to its end, once all the runs are read.
    for (int i = 0; i < nEvents; ++i) {
        TEvent &e = aevt[static_cast<size_t>(i)];
        if (e.evttype != TEventType::etEvent)
            continue;
        const int nStart = m_anStartSec[static_cast<size_t>(i)];
        EventLevels(nStart,
            static_cast<int>(
                std::min<qint64>(static_cast<qint64>(nStart) + e.nDuration, kSlots - 1)),
            e.flLAeq, e.flLAFMax);
    }
}

namespace {

// The slots an .EVT record covers: from its time stamp less the lead time to
// that plus its duration and the lead time. The lead time can reach back
// before midnight. The day has no slots there and "hh:nn:ss" no negative form,
// so such an event starts at 00:00:00 and is shortened by the seconds cut
// off; it still ends when the meter said. False on a byte that is not BCD
// (byBad names it).
bool EvtRecordSpan(
    const TEvtRecordFile &rec, int nLead, int &nStart, int &nDuration, uint8_t &byBad)
{
    const uint8_t aby[6]
        = { rec.byHour, rec.byMin, rec.bySec, rec.byDurHours, rec.byDurMins, rec.byDurSecs };
    int an[6];
    for (int i = 0; i < 6; ++i) {
        const uint8_t by = aby[i];
        an[i] = BcdByte(by);
        if (an[i] < 0) {
            byBad = by;
            return false;
        }
    }
    nStart = an[0] * 3600 + an[1] * 60 + an[2] - nLead;
    nDuration = an[3] * 3600 + an[4] * 60 + an[5] + nLead;
    if (nStart < 0) {
        nDuration += nStart;
        nStart = 0;
    }
    return true;
}

} // namespace

void TFileSys630::LoadRunEvents(const QString &sPath, int nRun)
{
    if (!QFileInfo::exists(sPath))
        return;
    QFile f;
    QString sWhy;
    if (!OpenDayFile(f, sPath, &sWhy))
        ThrowOpenError(sPath, sWhy);
    TEvtHeaderFile header;
    if (ReadUpTo(f, reinterpret_cast<char *>(&header), kEvtHeaderLen) < kEvtHeaderLen)
        return;
    const int nAnnounced = qFromLittleEndian(header.wRecCount);
    const int nLead = header.byLeadSecs;
    const qint64 nWant = static_cast<qint64>(nAnnounced) * kEvtRecordLen;
    m_abyBuf.resize(static_cast<size_t>(std::max<qint64>(nWant, kPrfChunk)));
    const qint64 nWhole = ReadUpTo(f, m_abyBuf.data(), nWant) / kEvtRecordLen;
    const auto *p = reinterpret_cast<const uint8_t *>(m_abyBuf.data());
    for (qint64 r = 0; r < nWhole && nEvents < kMaxEvents; ++r, p += kEvtRecordLen) {
        TEvtRecordFile rec;
        std::memcpy(&rec, p, sizeof rec);
        int nStart = 0, nDuration = 0;
        uint8_t byBad = 0;
        if (!EvtRecordSpan(rec, nLead, nStart, nDuration, byBad))
            ThrowBcdError(byBad, sPath);
        const int nRecording = qFromLittleEndian(rec.wRecording);
        TEvent *pe = NextEvent();
        if (pe == nullptr)
            break;
        TEvent &e = *pe;
        e.evttype = TEventType::etEvent;
        e.sStart = HmsText(nStart);
        m_anStartSec[static_cast<size_t>(nEvents - 1)] = nStart;
        e.nDuration = nDuration;
        if (nRecording != 0)
            e.sWavFile = RecordingFileName(nRun, nRecording);
        e.bReport = true;
    }
}

void TFileSys630::EventLevels(int nFirst, int nLast, double &flLAeq, double &flLAFMax) const
{
    if (!bHasProfile) {
        flLAeq = flLAFMax = -1.0;
        return;
    }
    TEnergyMean mean;
    double flMax = 0.0;
    const int nFrom = std::max(nFirst, 0), nTo = std::min(nLast, kSlots - 1);
    for (int s = nFrom; s <= nTo; ++s) {
        mean.Add(aflLeq[static_cast<size_t>(s)]);
        // NaN never compares greater and -1.0 never beats 0.0: a missing
        // level needs no test of its own here.
        const double flMx = aflMax[static_cast<size_t>(s)];
        flMax = flMx > flMax ? flMx : flMax;
    }
    flLAeq = mean.Count() > 0 ? mean.Mean() : -1.0;
    flLAFMax = flMax; // 0.0, not -1.0, when no second has a value
}

void TFileSys630::LoadEvtNotes()
{
    TCsvFile csv;
    if (nEvents == 0 || !csv.LoadFile(DayFolder() + kEvtxName))
        return;
    const int nEventIdx = csv.FieldIndex(QStringLiteral("Event"));
    const int nNotesIdx = csv.FieldIndex(QStringLiteral("Notes"));
    const int nReportIdx = csv.FieldIndex(QStringLiteral("Report"));
    if (nEventIdx < 0)
        return; // no Event field: every row reads an empty start, which no entry has
    // Entries by start text: a row changes every entry with its start.
    QHash<QString, QList<int>> mapStart;
    mapStart.reserve(nEvents);
    for (int i = 0; i < nEvents; ++i)
        mapStart[aevt[static_cast<size_t>(i)].sStart].append(i);
    // Rows in file order, so the last row of a start wins.
    QStringList slFields;
    const int nRecs = csv.RecCount();
    for (int r = 1; r < nRecs; ++r) {
        csv.SplitRecord(r, slFields);
        if (nEventIdx >= slFields.size())
            continue;
        const auto it = mapStart.constFind(slFields[nEventIdx]);
        if (it == mapStart.cend())
            continue;
        // A missing Notes field reads as empty, a missing Report field as on.
        const QString sNotes
            = nNotesIdx >= 0 && nNotesIdx < slFields.size() ? slFields[nNotesIdx] : QString();
        const bool bReport = !(nReportIdx >= 0 && nReportIdx < slFields.size()
            && slFields[nReportIdx] == QLatin1String("0"));
        for (const int i : it.value()) {
            aevt[static_cast<size_t>(i)].sNotes = sNotes;
            aevt[static_cast<size_t>(i)].bReport = bReport;
        }
    }
}

QString TFileSys630::EvtxPath() const
{
    return DayFolder() + kEvtxName;
}

bool TFileSys630::SaveEvtNotes(QString *psError)
{
    if (!Loaded() || IsPathLike(sMeter) || IsPathLike(sDate) || sDate.isEmpty()) {
        if (psError)
            *psError = QStringLiteral("No day is loaded.");
        return false;
    }
    // Another window or program may have saved notes of this day since it was
    // loaded here (two instances, two people on a shared folder). Under a
    // lock, the file is read again and only the entries changed here since
    // the load or the last save take this measurement's texts and flags; the
    // others take what the file holds now, so no one's notes are lost.
    const QString sPath = DayFolder() + kEvtxName;
    QLockFile lock(sPath + QStringLiteral(".lock"));
    if (!LockSharedFile(lock, psError))
        return false;
    QHash<QString, std::pair<QString, bool>> mapFile;
    {
        TCsvFile old;
        if (old.LoadFile(sPath)) {
            const int nEventIdx = old.FieldIndex(QStringLiteral("Event"));
            const int nNotesIdx = old.FieldIndex(QStringLiteral("Notes"));
            const int nReportIdx = old.FieldIndex(QStringLiteral("Report"));
            QStringList slFields;
            for (int r = 1; nEventIdx >= 0 && r < old.RecCount(); ++r) {
                old.SplitRecord(r, slFields);
                if (nEventIdx >= slFields.size())
                    continue;
                mapFile.insert(slFields[nEventIdx],
                    { nNotesIdx >= 0 && nNotesIdx < slFields.size() ? slFields[nNotesIdx]
                                                                    : QString(),
                        !(nReportIdx >= 0 && nReportIdx < slFields.size()
                            && slFields[nReportIdx] == QLatin1String("0")) });
            }
        }
    }
    std::vector<std::pair<QString, bool>> aNew(static_cast<size_t>(nEvents));
    for (int i = 0; i < nEvents; ++i) {
        const TEvent &evt = aevt[static_cast<size_t>(i)];
        const size_t k = static_cast<size_t>(i);
        const bool bKnown = k < m_aSavedNotes.size();
        const bool bNoteHere = !bKnown || evt.sNotes != m_aSavedNotes[k].first;
        const bool bFlagHere = !bKnown || evt.bReport != m_aSavedNotes[k].second;
        const auto it = mapFile.constFind(evt.sStart);
        aNew[k] = { bNoteHere || it == mapFile.cend() ? evt.sNotes : it->first,
            bFlagHere || it == mapFile.cend() ? evt.bReport : it->second };
    }
    // Built in memory and written in one go through QSaveFile: a save that
    // fails leaves the previous evtx.csv as it was, never a header-only file.
    TCsvFile csv;
    csv.NewFile(sPath, kEvtxHeader);
    const QString s1 = QStringLiteral("1"), s0 = QStringLiteral("0");
    for (int i = 0; i < nEvents; ++i) {
        const TEvent &evt = aevt[static_cast<size_t>(i)];
        const auto &note = aNew[static_cast<size_t>(i)];
        csv.AppendRec(QStringList { evt.sStart, note.first, note.second ? s1 : s0 });
    }
    if (!csv.SaveFile()) {
        if (psError)
            *psError = csv.ErrorString();
        return false;
    }
    // The measurement now holds what the file holds, the others' changes too.
    for (int i = 0; i < nEvents; ++i) {
        TEvent &evt = aevt[static_cast<size_t>(i)];
        evt.sNotes = aNew[static_cast<size_t>(i)].first;
        evt.bReport = aNew[static_cast<size_t>(i)].second;
    }
    m_aSavedNotes = std::move(aNew);
    return true;
}

} // namespace dlv
