// The safe copy of one file of the meter: through a temporary file renamed
// onto the target, with its archive copy and checksum, never through a link,
// never more than the file's size.
#include "dlvdownload.h"

#include "dlvdownload_p.h"
#include "dlvfileopen.h"
#include "dlvprovenance.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <optional>

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace dlv {

namespace {

// Bytes per step of a copy: a cancel is seen between steps, so a step must
// take well under a second even from a slow USB stick.
constexpr qint64 kCopyChunk = 2 << 20;
constexpr qsizetype kCopyBufferSize = 1 << 20;
// What tells a copy that its source changed: size, modification time and
// (where there is one) the file's identity, so a file replaced by another of
// the same size and time is noticed too.
struct TStamp
{
    qint64 nSize = -1;
    qint64 nTimeNs = 0;
    quint64 nId = 0;
    bool operator==(const TStamp &) const = default;
};

TStamp StampOf(QFile &f)
{
    TStamp st;
#ifdef Q_OS_LINUX
    struct stat sb;
    if (::fstat(f.handle(), &sb) == 0) {
        st.nSize = sb.st_size;
        st.nTimeNs = qint64(sb.st_mtim.tv_sec) * 1000000000 + sb.st_mtim.tv_nsec;
        st.nId = quint64(sb.st_ino);
    }
#else
    st.nSize = f.size();
    st.nTimeNs = f.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch() * 1000000;
#endif
    return st;
}

TStamp StampOfPath(const QString &sPath)
{
    TStamp st;
#ifdef Q_OS_LINUX
    struct stat sb;
    if (::lstat(QFile::encodeName(sPath).constData(), &sb) == 0) {
        st.nSize = sb.st_size;
        st.nTimeNs = qint64(sb.st_mtim.tv_sec) * 1000000000 + sb.st_mtim.tv_nsec;
        st.nId = quint64(sb.st_ino);
    }
#else
    const QFileInfo fi(sPath);
    if (fi.exists()) {
        st.nSize = fi.size();
        st.nTimeNs = fi.lastModified().toMSecsSinceEpoch() * 1000000;
    }
#endif
    return st;
}

// Gives the open file out the modification time st of its source.
bool KeepTime(const TStamp &st, QFile &in, QFile &out)
{
#ifdef Q_OS_LINUX
    Q_UNUSED(in);
    const struct timespec ats[2]
        = { { 0, UTIME_OMIT }, { time_t(st.nTimeNs / 1000000000), long(st.nTimeNs % 1000000000) } };
    return ::futimens(out.handle(), ats) == 0;
#else
    Q_UNUSED(st);
    return out.setFileTime(
        in.fileTime(QFileDevice::FileModificationTime), QFileDevice::FileModificationTime);
#endif
}

// Renames sFrom to sTo unless sTo exists (or is a link); bExists tells that
// case from other failures, sWhy says why.
bool RenameNoReplace(const QString &sFrom, const QString &sTo, bool &bExists, QString &sWhy)
{
    bExists = false;
#ifdef Q_OS_LINUX
    const int nRc = ::renameat2(AT_FDCWD, QFile::encodeName(sFrom).constData(), AT_FDCWD,
        QFile::encodeName(sTo).constData(), RENAME_NOREPLACE);
    const int nErr = errno;
    if (nRc == 0)
        return true;
    if (nErr != EINVAL && nErr != ENOSYS) {
        bExists = nErr == EEXIST;
        sWhy = qt_error_string(nErr);
        return false;
    }
    // A file system without the flag: Qt checks first.
#endif
    QFile f(sFrom);
    if (f.rename(sTo))
        return true;
    bExists = QFileInfo::exists(sTo) || QFileInfo(sTo).isSymLink();
    sWhy = bExists ? QStringLiteral("File exists") : f.errorString();
    return false;
}

QString NewTempName()
{
    // 36^8 names: a clash with a live temporary file is retried anyway.
    const quint64 n = QRandomGenerator::global()->bounded(quint64(2821109907456ull));
    return QStringLiteral(".dlv") + QString::number(n, 36).rightJustified(8, QLatin1Char('0'))
        + QStringLiteral(".part");
}

// Creates a new temporary file in sFolder: a short hidden name beside the
// file it becomes, so the final rename is atomic and a long name still fits.
bool OpenTemp(QFile &f, const QString &sFolder, QString &sWhy)
{
    for (int nTry = 0; nTry < 8; ++nTry) {
        f.setFileName(sFolder + QLatin1Char('/') + NewTempName());
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            return true;
        if (!QFileInfo::exists(f.fileName()))
            break; // not a name clash: the folder cannot be written
    }
    sWhy = f.errorString();
    return false;
}

// Writes all n bytes. A full disk first takes part of a write, then fails
// the rest: the rest is written again to learn why.
bool WriteAll(QFile &f, const char *p, qint64 n)
{
    for (qint64 nWritten = 0; nWritten < n;) {
        const qint64 k = f.write(p + nWritten, n - nWritten);
        if (k <= 0)
            return false;
        nWritten += k;
    }
    return true;
}

// Writes one chunk of a copy to the data copy's temporary file out and, with
// one, to the archive copy's; false with the reason in sWhy.
bool WriteChunk(QFile &out, QFile *pArchive, const char *p, qint64 n, QString &sWhy)
{
    if (!WriteAll(out, p, n)) {
        sWhy = out.errorString();
        return false;
    }
    if (pArchive && !WriteAll(*pArchive, p, n)) {
        sWhy = QStringLiteral("No archive copy: %1").arg(pArchive->errorString());
        return false;
    }
    return true;
}

// Closes and removes a temporary file that was not placed.
void DropTemp(QFile &f)
{
    if (f.isOpen() || !f.fileName().isEmpty()) {
        f.close();
        QFile::remove(f.fileName());
        f.setFileName(QString());
    }
}

} // namespace

bool TRecordingDownload::PlaceArchiveCopy(const QString &sTemp, const QString &sFolder,
    const QString &sFileName, const QByteArray &abyHex, QString &sWhy)
{
    // Never over an existing copy: two copies of one file within a
    // millisecond get the next stamp.
    for (int nTry = 0;; ++nTry) {
        const QString sName = ArchiveName(sFileName, QDateTime::currentDateTime());
        const QString sPath = sFolder + QLatin1Char('/') + sName;
        bool bExists = false;
        QString sError;
        if (RenameNoReplace(sTemp, sPath, bExists, sError)) {
            Synced(sPath);
            if (!m_pManifest)
                m_pManifest = std::make_unique<TManifestAppender>();
            if (!m_pManifest->Append(sFolder, sName, abyHex, &sError)
                || !m_pManifest->Sync(&sError))
                Problem(TDownloadProblem::TKind::ManifestFailed, sPath, QString(), sError);
            else
                Synced(sFolder + QLatin1Char('/') + QLatin1String(kManifestName));
            // The copy's name and a new manifest's on the disk too.
            if (!SyncFolder(sFolder, &sError)) {
                sWhy = QStringLiteral("No archive copy: %1").arg(sError);
                return false;
            }
            Synced(sFolder);
            return true;
        }
        if (!bExists || nTry >= 3) {
            sWhy = QStringLiteral("No archive copy: %1").arg(sError);
            return false;
        }
        QThread::msleep(1);
    }
}

bool TRecordingDownload::IsTempName(const QString &sName)
{
    static const QRegularExpression re(QStringLiteral("^\\.dlv[0-9a-z]{8}\\.part$"));
    return re.match(sName).hasMatch();
}

void TRecordingDownload::RemoveStaleTemps(const QString &sFolder)
{
    if (sFolder.isEmpty())
        return;
    QDirIterator it(sFolder, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        if (IsTempName(it.fileName()))
            QFile::remove(it.filePath());
    }
}

bool TRecordingDownload::CancelledBetweenChunks(qint64 nDone, bool &bCancelled, QString &sWhy)
{
    // Between chunks only: a copy that has started makes some progress.
    if (nDone == 0 || !Cancelled())
        return false;
    bCancelled = true;
    sWhy = QStringLiteral("Cancelled");
    return true;
}

bool TRecordingDownload::CopyAttempt(QFile &in, QFile &out, QFile *pArchive, qint64 nSize,
    const QString &sSource, const QString &sTarget, TSha256 *pSha, bool &bCancelled,
    bool &bSourceFailed, QString &sWhy)
{
    qint64 nDone = 0;
#ifdef Q_OS_LINUX
    // In-kernel copy where the file systems allow it, as cp does; bytes to
    // hash pass through the program.
    bool bKernel = !pSha && !pArchive;
#else
    bool bKernel = false;
#endif
    while (nDone < nSize) {
        if (CancelledBetweenChunks(nDone, bCancelled, sWhy))
            return false;
        const qint64 nWant = std::min(kCopyChunk, nSize - nDone);
        qint64 nGot = 0;
#ifdef Q_OS_LINUX
        if (bKernel) {
            const ssize_t n
                = ::copy_file_range(in.handle(), nullptr, out.handle(), nullptr, size_t(nWant), 0);
            if (n < 0) {
                const int nErr = errno;
                if (nErr == EINTR)
                    continue;
                if (nDone == 0
                    && (nErr == EXDEV || nErr == ENOSYS || nErr == EINVAL || nErr == EOPNOTSUPP
                        || nErr == EPERM)) {
                    bKernel = false; // read and write instead
                    continue;
                }
                bSourceFailed = !(nErr == ENOSPC || nErr == EDQUOT || nErr == EFBIG || nErr == EROFS
                    || nErr == EBADF);
                sWhy = qt_error_string(nErr);
                return false;
            }
            nGot = n;
        }
#endif
        if (!bKernel) {
            if (m_abyBuffer.size() < kCopyBufferSize)
                m_abyBuffer.resize(kCopyBufferSize);
            const qint64 nRead
                = in.read(m_abyBuffer.data(), std::min<qint64>(nWant, m_abyBuffer.size()));
            if (nRead < 0) {
                bSourceFailed = true;
                sWhy = in.errorString();
                return false;
            }
            const char *pData = m_abyBuffer.constData();
            if (pSha && nRead > 0)
                pSha->Add(pData, nRead);
            if (!WriteChunk(out, pArchive, pData, nRead, sWhy))
                return false;
            nGot = nRead;
        }
        if (nGot == 0)
            break; // the source ended early: it shrank, which the caller sees
        nDone += nGot;
        if (fnCopyProgress)
            fnCopyProgress(sSource, sTarget, nDone, nSize);
    }
    return true;
}

TRecordingDownload::TCopyStatus TRecordingDownload::CopyFileSafely(const QString &sSource,
    const QString &sTarget, bool bReplace, QString *psWhy, const QString &sArchiveFolder)
{
    QString sWhy;
    auto fail = [&](TCopyStatus status) {
        if (psWhy)
            *psWhy = sWhy;
        return status;
    };
    if (!bReplace && (QFileInfo::exists(sTarget) || QFileInfo(sTarget).isSymLink())) {
        sWhy = QStringLiteral("File exists");
        return fail(TCopyStatus::NotReplaced);
    }
    const QString sFolder = QFileInfo(sTarget).path();
    const bool bArchive = !sArchiveFolder.isEmpty();

    // Short hidden temporary names beside the target and in the archive
    // folder (OpenTemp).
    QFile out, outArchive;
    auto dropTemps = [&]() {
        DropTemp(out);
        DropTemp(outArchive);
    };

    // The source is copied as it is when opened, no more than its size then;
    // when it changed meanwhile (a meter still writing, a file replaced) it is
    // copied once more, and a second change fails the copy.
    QFile in;
    TStamp stSource;
    std::optional<TSha256> sha;
    QByteArray abyHex;
    for (int nAttempt = 0;; ++nAttempt) {
        in.close();
        if (bArchive)
            sha.emplace(); // each attempt hashes what it copies
        if (!OpenRegularFile(in, sSource, TFollowLinks::No, &sWhy))
            return fail(TCopyStatus::SourceFailed);
        const TStamp stBefore = StampOf(in);
        if (!OpenTemp(out, sFolder, sWhy))
            return fail(TCopyStatus::TargetFailed);
        if (bArchive && !OpenTemp(outArchive, sArchiveFolder, sWhy)) {
            sWhy = QStringLiteral("No archive copy: %1").arg(sWhy);
            dropTemps();
            return fail(TCopyStatus::TargetFailed);
        }
        bool bCancelled = false, bSourceFailed = false;
        if (!CopyAttempt(in, out, bArchive ? &outArchive : nullptr, stBefore.nSize, sSource,
                sTarget, bArchive ? &*sha : nullptr, bCancelled, bSourceFailed, sWhy)) {
            dropTemps();
            return fail(bCancelled  ? TCopyStatus::Cancelled
                    : bSourceFailed ? TCopyStatus::SourceFailed
                                    : TCopyStatus::TargetFailed);
        }
        const TStamp stAfter = StampOf(in);
        const bool bWhole = out.size() == stBefore.nSize;
        if (bWhole && stAfter == stBefore && StampOfPath(sSource) == stBefore) {
            stSource = stAfter;
            if (bArchive)
                abyHex = sha->HexResult();
            break;
        }
        dropTemps();
        if (nAttempt >= 1) {
            sWhy = QStringLiteral("The file changed while it was copied");
            return fail(TCopyStatus::Changed);
        }
    }
    // The meter's time, so the copy rule can tell when the meter's file is
    // newer than its copy.
    for (QFile *pf : { &out, &outArchive }) {
        if (pf->isOpen() && !KeepTime(stSource, in, *pf))
            qCDebug(lcMeter) << "cannot set the time of" << pf->fileName();
    }
    in.close();
    // Both copies are on the disk before either gets its name: a power cut
    // never leaves a named file that is short or empty.
    for (QFile *pf : { &out, &outArchive }) {
        if (pf->isOpen() && !SyncHandle(pf->handle())) {
            const QString sError = qt_error_string(errno);
            sWhy = pf == &out ? sError : QStringLiteral("No archive copy: %1").arg(sError);
            dropTemps();
            return fail(TCopyStatus::TargetFailed);
        }
    }
    if (out.isOpen())
        Synced(sTarget);
    for (QFile *pf : { &out, &outArchive }) {
        if (!pf->isOpen())
            continue;
        pf->close();
        if (pf->error() != QFileDevice::NoError) {
            sWhy = pf == &out ? pf->errorString()
                              : QStringLiteral("No archive copy: %1").arg(pf->errorString());
            dropTemps();
            return fail(TCopyStatus::TargetFailed);
        }
    }
    const QString sTemp = out.fileName();
    if (bArchive) {
        if (!PlaceArchiveCopy(outArchive.fileName(), sArchiveFolder, QFileInfo(sTarget).fileName(),
                abyHex, sWhy)) {
            dropTemps();
            return fail(TCopyStatus::TargetFailed);
        }
        outArchive.setFileName(QString()); // placed: no longer a temporary file
    }
    if (bReplace) {
        std::error_code ec;
        std::filesystem::rename(FsPath(sTemp), FsPath(sTarget), ec);
        if (ec) {
            sWhy = ErrorText(ec);
            QFile::remove(sTemp);
            return fail(TCopyStatus::TargetFailed);
        }
    } else {
        QFile fTemp(sTemp);
        if (!fTemp.rename(sTarget)) { // never over an existing file
            const bool bExists = QFileInfo::exists(sTarget);
            sWhy = bExists ? QStringLiteral("File exists") : fTemp.errorString();
            QFile::remove(sTemp);
            return fail(bExists ? TCopyStatus::NotReplaced : TCopyStatus::TargetFailed);
        }
    }
    // The new name itself survives a power cut before the copy counts as
    // made.
    if (!SyncFolder(sFolder, &sWhy))
        return fail(TCopyStatus::TargetFailed);
    Synced(sFolder);
    return TCopyStatus::Ok;
}

} // namespace dlv
