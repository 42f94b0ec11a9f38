#pragma once
// Provenance of the recordings: a SHA-256 manifest beside the archive copies,
// and the check that a day's files in the data folder are still the ones that
// came off the meter. Qt Core and libcrypto only.

#include "dlvprogress.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace dlv {

// SHA-256 fed in pieces (libcrypto, which uses the processor's SHA
// instructions where there are any). A plain object used on one thread.
class TSha256
{
public:
    TSha256();
    ~TSha256();
    TSha256(const TSha256 &) = delete;
    TSha256 &operator=(const TSha256 &) = delete;

    void Add(const char *pData, qsizetype nSize);
    // The digest of everything added since construction or the last Result,
    // as 64 lower-case hex digits; starts a new digest.
    QByteArray HexResult();

private:
    struct TImpl;
    std::unique_ptr<TImpl> m_pImpl;
};

// The SHA-256 of a regular file as 64 hex digits, read in pieces; empty when
// it cannot be read or is not a regular file (a link, a FIFO, a device:
// psError then says why). abyBuffer is reused between calls.
QByteArray Sha256OfFile(const QString &sPath, QByteArray &abyBuffer, QString *psError = nullptr);

// Forces an open file's data (fdatasync) or a folder's entries (the names
// renamed into it) to the disk; false when the system reports a failure
// (errno, or *psError, says why).
bool SyncHandle(int fd);
bool SyncFolder(const QString &sFolder, QString *psError = nullptr);

// The manifest of an archive folder: one line per archive copy in the form
// `sha256sum -c` reads, "<hex>  <archive file name>".
inline constexpr char kManifestName[] = "SHA256SUMS";

// Appends the line of one archive copy to the folder's manifest with a single
// write on a file opened for appending: a program killed at any point leaves
// whole lines, and the line is forced to the disk before it returns. Should
// a line still be torn (a disk that lies about its cache), the next append
// starts on a line of its own, so a torn line never spoils another. False
// (with the reason) when the manifest cannot be written.
bool AppendManifestLine(const QString &sArchiveFolder, const QString &sArchiveName,
    const QByteArray &abyHex, QString *psError = nullptr);
// Appends manifest lines like AppendManifestLine, keeping the last manifest
// open between lines: for the many copies of one download. Only a regular
// file is written (never through a link, never a FIFO or a device).
class TManifestAppender
{
public:
    TManifestAppender();
    ~TManifestAppender();
    TManifestAppender(const TManifestAppender &) = delete;
    TManifestAppender &operator=(const TManifestAppender &) = delete;
    bool Append(const QString &sArchiveFolder, const QString &sArchiveName,
        const QByteArray &abyHex, QString *psError = nullptr);
    // Forces the lines appended so far to the disk; false with the reason
    // when that fails. True when nothing is open.
    bool Sync(QString *psError = nullptr);

private:
    bool StillInPlace() const;
    std::unique_ptr<QFile> m_pFile;
};
// The manifest line of one archive copy, with sha256sum's escape for names
// holding a backslash or a line break, ending with "\n".
QByteArray ManifestLine(const QString &sArchiveName, const QByteArray &abyHex);
// Writes the folder's manifest anew as it is plus abyLines (whole lines of
// ManifestLine), under a temporary name renamed over it once written and
// synced: a write that fails (a full disk, a read-only folder) leaves the
// manifest exactly as it was, and no empty one where there was none. False
// with the reason.
bool RewriteManifest(const QString &sArchiveFolder, const QByteArray &abyLines, QString *psError);

// The largest manifest that is read: some hundred thousand lines, far more
// than a day's downloads make.
inline constexpr qint64 kManifestMaxSize = 16 << 20;

// What a manifest holds.
struct TManifest
{
    bool bExists = false;
    // Archive file name -> hex digest (lower case) of every well-formed line.
    QHash<QString, QByteArray> mapLines;
    // 1-based numbers of the lines that do not parse: torn (no line end),
    // holding a NUL or a carriage return, a bad digest or name, or a second
    // line with another digest for a name already listed.
    QList<int> anDamaged;
};

// Parses a manifest fed in pieces of any size.
class TManifestParser
{
public:
    void Feed(const char *pData, qsizetype nSize);
    // Ends the input: a last line without its line end counts as damaged.
    const TManifest &Finish();

private:
    void Line(QByteArrayView line);
    QByteArray m_abyLine;
    bool m_bTooLong = false;
    int m_nLine = 0;
    TManifest m_manifest;
};

// Reads the manifest of sArchiveFolder into manifest, streamed, opening only
// a regular file (not through a link; a FIFO never blocks). True when it was
// read or there is none (bExists false); false with the reason when it exists
// but cannot be read: not a regular file, larger than kManifestMaxSize, a
// read error.
bool ReadManifestFile(const QString &sArchiveFolder, TManifest &manifest, QString *psError);
// Archive file name -> hex digest of every well-formed line of the folder's
// manifest; empty without a readable manifest.
QHash<QString, QByteArray> ReadManifest(const QString &sArchiveFolder);

// What the check finds wrong with one file.
enum class TVerifyStatus {
    Modified, // the data file differs from its newest listed archive copy
    Missing, // archived, but gone from the data folder
    // Archived, but a download stopped before the data file was put in place
    // (its finished temporary file, the archived bytes, is still there): the
    // next download of the meter copies it.
    NotYetDownloaded,
    Unarchived, // in the data folder without any archive copy
    ArchiveDamaged, // an archive copy no longer matches its manifest line
    // An archive copy without a manifest line, or a data file whose archive
    // copies have none: nothing says what came off the meter.
    Unverified,
    ManifestMissing, // archive copies without a manifest beside them
    ManifestDamaged, // a manifest line that does not parse ("path:line")
};
QString VerifyStatusName(TVerifyStatus status); // "modified", "missing", "not-yet-downloaded", ...

struct TVerifyFinding
{
    TVerifyStatus status;
    QString sPath; // the data file, or the archive copy or manifest it is about
};

struct TVerifyResult
{
    int nChecked = 0; // data files and archived names looked at
    int nInOrder = 0; // of those, the ones that match their newest listed archive copy
    std::vector<TVerifyFinding> aFindings; // in folder and name order
    // Archive copies whose manifest line the check added (with bSeal).
    QStringList slSealed;
    // Files the check could not read (a manifest that is not a regular
    // file, too large, unreadable): "path: reason". The check went on.
    QStringList slErrors;
    // Manifests the seal could not write (a full or read-only archive):
    // "path: reason". Each was left as it was.
    QStringList slWriteErrors;
    bool bCancelled = false;
    QString sError; // set when the check could not run at all

    int Count(TVerifyStatus status) const;
    bool AllInOrder() const
    {
        return sError.isEmpty() && slErrors.isEmpty() && slWriteErrors.isEmpty() && !bCancelled
            && aFindings.empty();
    }
    // "N files checked: N in order, N modified, N missing, N unarchived,
    // N archive-damaged", then the counts of the other statuses found.
    QString CountsLine() const;
};

// Checks every meter file of the data folder sDataDir (serial/day/file; the
// program's own files, evtx.csv and temporaries, are not meter files) against
// the archive kept under sArchiveHome + "/Quorvex/dlv/" (the layout of the
// download's archive copies). sSerial limits the check to one meter, sDay
// (YYYYMMDD, with sSerial) to one day. Only archive copies listed in their
// folder's manifest are trusted: each is checked against its line, the
// newest listed copy of each name also against the data file. With bSeal,
// an unlisted archive copy whose bytes equal its data file first gets its
// manifest line (the one way to list copies made before manifests were
// kept), but only for a name that has no listed copy at all: once a copy is
// listed it says what came off the meter, and a data file that differs from
// it stays modified whatever copies were added beside it. The seal writes
// the manifest whole under a temporary name and renames it into place, so a
// full or read-only archive keeps its manifest as it was. Otherwise reads
// only. pProgress (may be null) gets a Step before
// each day folder ("serial/day") and one with every folder done at the end;
// once it says Cancelled (asked between files) the check stops and the result
// says bCancelled. Any thread; one call per thread at a time.
TVerifyResult VerifyRecordings(const QString &sDataDir, const QString &sArchiveHome,
    const QString &sSerial = QString(), const QString &sDay = QString(),
    IProgress *pProgress = nullptr, bool bSeal = false);

// The folder under which the archive is kept ("HOME" of HOME/Quorvex/dlv)
// for a folder a user names: that folder, or the one above Quorvex/dlv when
// the user names the archive itself.
QString ArchiveHomeOf(const QString &sFolder);
// The archive itself: sArchiveHome + "/Quorvex/dlv".
QString ArchiveRoot(const QString &sArchiveHome);

// The archive copy name's time stamp and original name: "yyyyMMddhhmmsszzz-NAME";
// false for a name of another form.
bool SplitArchiveName(const QString &sArchiveName, QString &sStamp, QString &sOriginal);

} // namespace dlv
