#pragma once
// Provenance of the recordings: a SHA-256 manifest beside the archive copies,
// and the check that a day's files in the data folder are still the ones that
// came off the meter. Qt Core and libcrypto only.

#include <QByteArray>
#include <QFile>
#include <QHash>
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

// The SHA-256 of a regular file as 64 hex digits; empty when it cannot be
// read (psError then says why). abyBuffer is reused between calls.
QByteArray Sha256OfFile(const QString &sPath, QByteArray &abyBuffer, QString *psError = nullptr);

// The manifest of an archive folder: one line per archive copy in the form
// `sha256sum -c` reads, "<hex>  <archive file name>".
inline constexpr char kManifestName[] = "SHA256SUMS";

// Appends the line of one archive copy to the folder's manifest with a single
// write on a file opened for appending: a program killed at any point leaves
// whole lines. After a power cut the lines written last may be missing or the
// last one torn, like the archive copies themselves (nothing is forced to the
// disk, as cp does not); the next append starts on a line of its own, so a
// torn line never spoils another. False (with the reason) when the manifest
// cannot be written.
bool AppendManifestLine(const QString &sArchiveFolder, const QString &sArchiveName,
    const QByteArray &abyHex, QString *psError = nullptr);
// Appends manifest lines like AppendManifestLine, keeping the last manifest
// open between lines: for the many copies of one download.
class TManifestAppender
{
public:
    TManifestAppender();
    ~TManifestAppender();
    TManifestAppender(const TManifestAppender &) = delete;
    TManifestAppender &operator=(const TManifestAppender &) = delete;
    bool Append(const QString &sArchiveFolder, const QString &sArchiveName,
        const QByteArray &abyHex, QString *psError = nullptr);

private:
    bool StillInPlace() const;
    std::unique_ptr<QFile> m_pFile;
};
// The manifest line of one archive copy, with sha256sum's escape for names
// holding a backslash or a line break, ending with "\n".
QByteArray ManifestLine(const QString &sArchiveName, const QByteArray &abyHex);
// Archive file name -> hex digest of every well-formed line of the folder's
// manifest (a later line for the same name wins); empty without a manifest.
QHash<QString, QByteArray> ReadManifest(const QString &sArchiveFolder);

// What the check finds wrong with one file.
enum class TVerifyStatus {
    Modified, // the data file differs from its newest archive copy
    Missing, // archived, but gone from the data folder
    Unarchived, // in the data folder without any archive copy
    ArchiveDamaged, // an archive copy no longer matches its manifest line
};
QString VerifyStatusName(TVerifyStatus status); // "modified", "missing", ...

struct TVerifyFinding
{
    TVerifyStatus status;
    QString sPath; // the data file, or the archive copy for ArchiveDamaged
};

struct TVerifyResult
{
    int nChecked = 0; // data files and archived names looked at
    int nInOrder = 0; // of those, the ones that match their newest archive copy
    std::vector<TVerifyFinding> aFindings; // in folder and name order
    bool bCancelled = false;
    QString sError; // set when the check could not run at all

    int Count(TVerifyStatus status) const;
    bool AllInOrder() const { return sError.isEmpty() && !bCancelled && aFindings.empty(); }
    // "N files checked: N in order, N modified, N missing, N unarchived, N archive-damaged"
    QString CountsLine() const;
};

// Progress of a check over many folders; called on the thread that runs the
// check, Cancelled between files. The GUI marshals to its own thread.
class IVerifyProgress
{
public:
    virtual ~IVerifyProgress() = default;
    virtual void VerifyProgress(int nDone, int nTotal, const QString &sFolder) = 0;
    virtual bool Cancelled() const = 0;
};

// Checks every meter file of the data folder sDataDir (serial/day/file; the
// program's own files, evtx.csv and temporaries, are not meter files) against
// the archive kept under sArchiveHome + "/Quorvex/dlv/" (the layout of the
// download's archive copies). sSerial limits the check to one meter, sDay
// (YYYYMMDD, with sSerial) to one day. Every archive copy that has a manifest
// line is checked against it, the newest copy of each name also against the
// data file; an old archive without a manifest is compared byte for byte.
// Reads only. Any thread; one call per thread at a time.
TVerifyResult VerifyRecordings(const QString &sDataDir, const QString &sArchiveHome,
    const QString &sSerial = QString(), const QString &sDay = QString(),
    IVerifyProgress *pProgress = nullptr);

// The archive copy name's time stamp and original name: "yyyyMMddhhmmsszzz-NAME";
// false for a name of another form.
bool SplitArchiveName(const QString &sArchiveName, QString &sStamp, QString &sOriginal);

} // namespace dlv
