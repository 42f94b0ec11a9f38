#pragma once

#include "dlvfiles.h"
#include "dlvfolderlock.h"
#include "dlvprogress.h"

#include <QByteArray>
#include <QDateTime>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace dlv {

class TSha256;

// Keeps two downloads (two windows, or the window and dalvane-cli) out of one
// data folder: a lock file in it (QLockFile), freed when the holder ends,
// however it ends. A plain object, one per download; the lock is released
// when it is destroyed.
class TDownloadLock
{
public:
    // The data folder's lock, which its readers share (HoldDataFolder).
    static constexpr const char *kLockName = kDataFolderLockName;
    explicit TDownloadLock(const QString &sBaseDir);
    ~TDownloadLock();
    TDownloadLock(const TDownloadLock &) = delete;
    TDownloadLock &operator=(const TDownloadLock &) = delete;

    enum class TState {
        Locked, // this object holds the lock
        Held, // another download holds it: Holder() says which
        Unavailable, // no lock can be made there (a read-only data folder)
    };
    // Takes the lock without waiting. Creates the data folder when missing.
    TState TryLock();
    // "process 1234 (dalvane-cli) on host", after TryLock returned Held.
    QString Holder() const { return m_sHolder; }

private:
    QString m_sFolder;
    QString m_sHolder;
    bool m_bMadeFolder = false;
    std::unique_ptr<TFolderLock> m_pLock;
};

// The folder under which archive copies are kept (followed by Quorvex/dlv/):
// the user's roaming application-data folder.
QString DefaultArchiveHome();

// Something the download could not do, with the reason: an entry of the meter
// volume it skipped (a link, a FIFO, a device), a file it could not copy, a
// folder it could not create, an archive copy it could not make.
// Its paths are printable (PrintablePath: one line, odd bytes escaped).
struct TDownloadProblem
{
    enum class TKind {
        Skipped, // sPath: the entry on the volume
        CopyFailed, // sPath: the file on the volume; sTarget: its data copy
        FolderFailed, // sPath: the folder that could not be created
        ArchiveFailed, // sPath: the data copy; sTarget: the archive copy
        ManifestFailed, // sPath: the archive copy whose checksum line was not written
        // sPath: a day folder of the volume that was not downloaded, as none
        // of its run headers can be read to say which meter recorded it
        DaySkipped,
    };
    TKind kind = TKind::CopyFailed;
    QString sPath;
    QString sTarget;
    QString sReason;
};

// What one download did.
struct TDownloadResult
{
    bool bSelected = false; // a file was selected for copying (status bit 4)
    int nCopied = 0;
    // Files that were to be copied and were not: failed copies, and once the
    // volume went away, every file still to copy.
    int nNotCopied = 0;
    bool bVolumeGone = false; // the meter was pulled out: the download stopped
    bool bCancelled = false;
    std::vector<TDownloadProblem> aProblems;
    // Archive copies that had no manifest line and got theirs, their bytes
    // being those of the file on the meter (a line lost to a full disk or a
    // stopped download).
    QStringList slRelisted;
    // Day folders of the volume (YYYYMMDD) holding recordings that were not
    // downloaded, as no run header of theirs could be read (DaySkipped).
    QStringList slDaysSkipped;
    // Anything the user must hear about: not copied, not created, skipped.
    bool HasProblems() const { return bVolumeGone || !aProblems.empty(); }
};

// The text the download window shows about a download with problems: what
// could not be done, where and why, one line per folder and reason (at most
// nMaxLines, then a count of the rest). Empty when there is nothing to say.
QString DownloadSummary(const TDownloadResult &r, int nMaxLines = 6);

// One download of a meter drive's recordings into the data folder, filed by
// serial number and day, with a time-stamped archive copy of every file copied.
// A plain object, created for one download by whoever runs it (the main
// window's download job, dalvane-cli download, the benchmarks) and used on
// that thread only; its hooks and its progress are called on that thread too.
// With an archive each copy hashes every piece on that thread as it writes it:
// the object starts no thread of its own.
//
// The meter volume is untrusted: any USB stick labelled like the meter is
// taken for it. Only real folders and regular files of the volume are read
// (links, FIFOs and devices are skipped and reported), never more than a
// file's size is copied, and a data file appears only once its archive copy
// exists.
class TManifestAppender;

class TRecordingDownload
{
public:
    // sDriveRoot: the meter drive's root folder. sBaseDir: the data folder (the
    // value of BaseDir when the download starts). sArchiveHome: the folder that
    // receives Quorvex/dlv/...; empty means no archive copies.
    TRecordingDownload(
        const QString &sDriveRoot, const QString &sBaseDir, const QString &sArchiveHome);
    ~TRecordingDownload();
    TRecordingDownload(TRecordingDownload &&) noexcept;

    // How far the download got and whether to stop (may be null; kept by
    // the caller for as long as the download runs). Cancelled is asked between
    // directory entries, before every folder and file, and between the chunks
    // of a copy (a copy cancelled part-way leaves nothing behind; one whose
    // first chunk is its whole file always ends). Step is called before each
    // file is copied with the file's index among its day folder's files to
    // copy, their count and the day folder's name.
    void SetProgress(IProgress *pProgress) { m_pProgress = pProgress; }
    // Called after each data copy with its source, target and outcome.
    std::function<void(const QString &sSource, const QString &sTarget, bool bOk)> fnFileCopied;
    // Called for each problem as it happens (also kept in Result()).
    std::function<void(const TDownloadProblem &problem)> fnProblem;
    // Called by CopyFileSafely after every chunk written (to the target and,
    // with one, to the archive copy): bytes done of the bytes to copy.
    std::function<void(const QString &sSource, const QString &sTarget, qint64 nDone, qint64 nTotal)>
        fnCopyProgress;
    // Called after each sync to the disk with what was synced: a data copy
    // (its name, synced before it got it), an archive copy, a manifest, a
    // folder (after a rename into it).
    std::function<void(const QString &sPath)> fnSynced;

    // Scans the drive for dated folders, then copies the new and changed
    // recording files of each into BaseDir/serial/folder. Returns true when at
    // least one file was selected for copying, copied or not (status bit 4).
    bool Run();
    const TDownloadResult &Result() const { return m_result; }

    // The folder name test: a day folder's name (IsDayFolderName), so that
    // every folder the download fetches is one the program lists.
    static bool IsDateFolder(const QString &sName);
    // The serial number of the first run header (R*.BIN, a regular file) in
    // the folder that can be read.
    static bool ReadFolderSerial(const QString &sFolder, QString &sSerial);
    // The serial number of one run header: bytes 32..38, up to the first zero
    // byte; it names a folder, so it must be one to seven ASCII digits. On
    // failure sSerial holds the text read (empty when nothing could be read).
    // Only a regular file is read (no link).
    static bool ReadBinSerial(const QString &sFile, QString &sSerial);
    // The copy rule: the target is missing, its size differs, or the meter's
    // file is newer (copies keep the meter's time; a two-second margin covers
    // file systems that store times in two-second steps).
    static bool NeedsCopy(const QString &sDestination, const QFileInfo &entry);
    // The extension test: the four characters from the first "." are one of
    // the recording extensions, upper case.
    static bool IsRecordingFile(const QString &sName);

    // Copies the recording files of the drive's day folder sDay, listed in
    // aEntries, that NeedsCopy selects into sDestination.
    void CopyFolderFiles(
        const QString &sDay, const QFileInfoList &aEntries, const QString &sDestination);

    // How a copy ended.
    enum class TCopyStatus {
        Ok,
        SourceFailed, // the source could not be opened or read
        TargetFailed, // the temporary file could not be written or renamed
        Changed, // the source changed during the copy, twice
        Cancelled,
        NotReplaced, // bReplace false and the target exists
    };
    // The one copy routine. Copies the regular file sSource (never through a
    // link) to sTarget through a temporary file beside the target that is
    // renamed onto it at the end, so a copy that fails part-way never leaves
    // a file that looks complete. Copies the size the file has when opened,
    // in chunks (fnCopyProgress after each, a cancel between them); when the
    // source's size or time changed meanwhile it copies once more. The copy
    // keeps the source's modification time. bReplace false keeps an existing
    // target (the copy then fails). The reason of a failure goes to *psWhy.
    //
    // With sArchiveFolder (an existing folder) the same bytes, read once off
    // the source, also become a time-stamped archive copy there, hashed on
    // the way for the folder's manifest. The archive copy and its manifest
    // line are complete before the target appears; when the archive copy
    // fails, so does the copy ("No archive copy: ...").
    TCopyStatus CopyFileSafely(const QString &sSource, const QString &sTarget, bool bReplace,
        QString *psWhy = nullptr, const QString &sArchiveFolder = QString());

    // The archive copy's name for a file copied at dt: "yyyyMMddhhmmsszzz-" +
    // name, local time.
    static QString ArchiveName(const QString &sFileName, const QDateTime &dt);
    // The temporary files of a copy: short names of one pattern, hidden, so
    // a long file name still fits and the copy rule never looks at them.
    static bool IsTempName(const QString &sName);
    // Removes the temporary files a killed download left in sFolder (names of
    // the pattern only).
    static void RemoveStaleTemps(const QString &sFolder);

    // The download's progress says to stop (also for hooks that wait).
    bool Cancelled() const { return m_pProgress && m_pProgress->Cancelled(); }

private:
    // Records a problem, its paths made printable (PrintablePath);
    // PrintableProblem takes paths printable already.
    void Problem(TDownloadProblem::TKind kind, const QString &sPath, const QString &sTarget,
        const QString &sReason);
    void PrintableProblem(TDownloadProblem::TKind kind, const QString &sPath,
        const QString &sTarget, const QString &sReason);
    // Creates sFolder with its missing parents, remembering the ones it made.
    bool MakeFolder(const QString &sFolder, QString &sWhy);
    // Makes sure the archive folder of the data folder sDestination exists
    // (made once per day folder) and that an archive copy of sName fits its
    // file system's name limit. Empty sArchiveFolder when there is no archive;
    // false with the reason when the folder cannot be made; true with
    // sNoArchive set when the name can never be archived.
    bool PrepareArchive(const QString &sDestination, const QString &sName, QString &sArchiveFolder,
        QString &sNoArchive, QString &sWhy);
    QString ArchiveFolder(const QString &sDataFolder) const;
    // True when the day folder sDay is no longer on the volume (pulled out).
    bool VolumeGone(const QString &sDay) const;
    // True (with bCancelled and sWhy set) when the user cancelled and the
    // copy is past its first chunk (nDone bytes).
    bool CancelledBetweenChunks(qint64 nDone, bool &bCancelled, QString &sWhy);
    // Copies nSize bytes of in to out, and with pArchive to it too, hashing
    // them into pSha.
    bool CopyAttempt(QFile &in, QFile &out, QFile *pArchive, qint64 nSize, const QString &sSource,
        const QString &sTarget, TSha256 *pSha, bool &bCancelled, bool &bSourceFailed,
        QString &sWhy);
    // Adds the manifest line of every archive copy in sArchiveFolder that
    // has none and holds the bytes of its file on the meter (in sSource,
    // listed in aEntries).
    void RelistArchiveCopies(
        const QString &sSource, const QFileInfoList &aEntries, const QString &sArchiveFolder);
    void Synced(const QString &sPath);
    // Renames the finished archive temporary file sTemp to a time-stamped
    // name for sFileName in sFolder and adds its manifest line.
    bool PlaceArchiveCopy(const QString &sTemp, const QString &sFolder, const QString &sFileName,
        const QByteArray &abyHex, QString &sWhy);

    IProgress *m_pProgress = nullptr;
    QString m_sDriveRoot;
    QString m_sBaseDir;
    QString m_sArchiveHome;
    TDownloadResult m_result;
    QStringList m_slMadeFolders; // created by this download, parents first
    QByteArray m_abyBuffer; // reused by every copy that cannot be made in the kernel
    // The archive folder known to exist, and its file system's name limit.
    QString m_sArchiveReady;
    qint64 m_nArchiveNameMax = 255;
    std::unique_ptr<TManifestAppender> m_pManifest; // of the last archive folder
};

} // namespace dlv
