// The recording download: which folders and files are copied, where to, and
// how a copy is made. The meter volume is read as untrusted input: only real
// folders and regular files, never through a link, never more than a file's
// size.
#include "dlvmeter.h"

#include "dlvfileopen.h"
#include "dlvfilesys630.h"
#include "dlvprovenance.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace dlv {

Q_DECLARE_LOGGING_CATEGORY(lcMeter)

namespace {

// Bytes per step of a copy: a cancel is seen between steps, so a step must
// take well under a second even from a slow USB stick.
constexpr qint64 kCopyChunk = 2 << 20;
constexpr qsizetype kCopyBufferSize = 1 << 20;
// Pieces at least this large are hashed on the hash thread while they are
// written; smaller ones cost less to hash than to hand over.
constexpr qint64 kThreadedHashMin = 128 << 10;
// Source failures in a row after which the meter counts as gone even though
// its folders still look present (a pulled stick whose mount stays behind).
constexpr int kGoneAfterFailures = 3;

// Offset and size of the serial number in a run header.
constexpr qint64 kSerialOffset = offsetof(TBinFile, abySerNum);
constexpr qint64 kSerialSize = sizeof(TBinFile::abySerNum);

bool AllDigits(QStringView sv)
{
    return !sv.isEmpty() && std::all_of(sv.begin(), sv.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
}

std::filesystem::path FsPath(const QString &s)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(s.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(s).toStdString());
#endif
}

QString ErrorText(const std::error_code &ec)
{
    return QString::fromLocal8Bit(ec.message());
}

// Every entry of a day folder, in directory order, as lstat sees it: the one
// listing both the serial number and the copy are taken from.
QFileInfoList ListFolder(const QString &sFolder)
{
    QFileInfoList aEntries;
    QDirIterator it(sFolder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        aEntries << it.fileInfo();
    }
    return aEntries;
}

// A regular file of the volume, not a link (QFileInfo follows links for
// isFile, so the link test comes first).
bool IsPlainFile(const QFileInfo &fi)
{
    return !fi.isSymLink() && fi.isFile();
}

// The serial number of the folder's first run header: the first entry named
// R*.BIN in any letter case, as the meter's own file system matches, that is
// a regular file.
bool FolderSerial(const QFileInfoList &aEntries, QString &sSerial)
{
    const QRegularExpression reRunHeader
        = QRegularExpression::fromWildcard(u"R*.BIN", Qt::CaseInsensitive);
    for (const QFileInfo &fi : aEntries) {
        if (IsPlainFile(fi) && reRunHeader.match(fi.fileName()).hasMatch())
            return TRecordingDownload::ReadBinSerial(fi.filePath(), sSerial);
    }
    return false;
}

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

// The longest file name the folder's file system takes, in bytes.
qint64 NameMax(const QString &sFolder)
{
#ifdef Q_OS_LINUX
    const long n = ::pathconf(QFile::encodeName(sFolder).constData(), _PC_NAME_MAX);
    if (n > 0)
        return n;
#else
    Q_UNUSED(sFolder);
#endif
    return 255;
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

// The download's second thread: hashes a piece of a copy while the copy
// writes it. The caller keeps the piece unchanged until Wait.
class THashThread
{
public:
    THashThread()
        : m_thread([this] { Loop(); })
    {
    }
    ~THashThread()
    {
        {
            std::lock_guard lock(m_mutex);
            m_bQuit = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }
    THashThread(const THashThread &) = delete;
    THashThread &operator=(const THashThread &) = delete;

    // Waits for the job before, then starts fn.
    void Start(std::function<void()> fn)
    {
        {
            std::unique_lock lock(m_mutex);
            m_cv.wait(lock, [this] { return !m_bBusy; });
            m_fnJob = std::move(fn);
            m_bBusy = true;
        }
        m_cv.notify_all();
    }
    void Start(TSha256 &sha, const char *pData, qint64 nSize)
    {
        Start([&sha, pData, nSize] { sha.Add(pData, nSize); });
    }
    void Wait()
    {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] { return !m_bBusy; });
    }

private:
    void Loop()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_cv.wait(lock, [this] { return m_bBusy || m_bQuit; });
            if (!m_bBusy)
                return;
            std::function<void()> fn = std::move(m_fnJob);
            lock.unlock();
            fn();
            lock.lock();
            m_bBusy = false;
            m_cv.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::function<void()> m_fnJob;
    bool m_bBusy = false;
    bool m_bQuit = false;
    std::thread m_thread; // last: started once the rest is set up
};

// ---------------------------------------------------------------------------
// The download

TRecordingDownload::TRecordingDownload(
    const QString &sDriveRoot, const QString &sBaseDir, const QString &sArchiveHome)
    : m_sDriveRoot(sDriveRoot)
    , m_sBaseDir(sBaseDir)
    , m_sArchiveHome(sArchiveHome)
{
    for (QString *ps : { &m_sDriveRoot, &m_sBaseDir }) {
        if (!ps->isEmpty() && !ps->endsWith(QLatin1Char('/')) && !ps->endsWith(QLatin1Char('\\')))
            *ps += QLatin1Char('/');
    }
}

TRecordingDownload::~TRecordingDownload() = default;
TRecordingDownload::TRecordingDownload(TRecordingDownload &&) noexcept = default;

void TRecordingDownload::Problem(TDownloadProblem::TKind kind, const QString &sPath,
    const QString &sTarget, const QString &sReason)
{
    m_result.aProblems.push_back({ kind, sPath, sTarget, sReason });
    qCDebug(lcMeter) << int(kind) << sPath << sTarget << sReason;
    if (fnProblem)
        fnProblem(m_result.aProblems.back());
}

bool TRecordingDownload::Run()
{
    m_result = TDownloadResult();
    m_slMadeFolders.clear();
    // Without a data folder every destination would be relative to whatever
    // the working folder is: nothing is copied.
    if (m_sBaseDir.isEmpty() || m_sDriveRoot.isEmpty())
        return false;

    // Scan: dated folders with a readable serial number. Each folder is filed
    // under the serial number its own run header carries; its listing is kept
    // for the copy. A link is never followed: it may lead anywhere.
    struct TFolder
    {
        QString sName;
        QString sSerial;
        QFileInfoList aEntries;
    };
    std::vector<TFolder> aFolders;
    QDirIterator itRoot(m_sDriveRoot, QDir::Dirs | QDir::NoDotAndDotDot);
    while (itRoot.hasNext()) {
        itRoot.next();
        const QString sName = itRoot.fileName();
        if (IsDateFolder(sName)) {
            if (itRoot.fileInfo().isSymLink()) {
                Problem(TDownloadProblem::TKind::Skipped, m_sDriveRoot + sName, QString(),
                    QStringLiteral("Is a link"));
            } else {
                QFileInfoList aEntries = ListFolder(m_sDriveRoot + sName);
                QString sSerial;
                if (FolderSerial(aEntries, sSerial))
                    aFolders.push_back({ sName, sSerial, std::move(aEntries) });
            }
        }
        if (Cancelled()) {
            m_result.bCancelled = true;
            break;
        }
    }
    std::sort(aFolders.begin(), aFolders.end(), [](const TFolder &a, const TFolder &b) {
        return std::tie(a.sName, a.sSerial) < std::tie(b.sName, b.sSerial);
    });
    auto destinationOf = [this](const TFolder &folder) {
        return m_sBaseDir + folder.sSerial + QLatin1Char('/') + folder.sName;
    };

    // What a download killed part-way left behind.
    for (const TFolder &folder : aFolders) {
        RemoveStaleTemps(destinationOf(folder));
        RemoveStaleTemps(ArchiveFolder(destinationOf(folder)));
    }

    size_t nFolder = 0;
    for (; nFolder < aFolders.size(); ++nFolder) {
        const TFolder &folder = aFolders[nFolder];
        if (m_result.bCancelled || m_result.bVolumeGone)
            break;
        if (Cancelled()) {
            m_result.bCancelled = true;
            break;
        }
        const QString sDestination = destinationOf(folder);
        QString sWhy;
        if (!QFileInfo(sDestination).isDir() && !MakeFolder(sDestination, sWhy)) {
            for (const QFileInfo &fi : folder.aEntries) {
                if (IsPlainFile(fi) && IsRecordingFile(fi.fileName()))
                    ++m_result.nNotCopied;
            }
            continue;
        }
        CopyFolderFiles(folder.sName, folder.aEntries, sDestination);
    }

    if (m_result.bVolumeGone) {
        // Said to the user as a count: the files of the days not reached.
        for (; nFolder < aFolders.size(); ++nFolder) {
            const TFolder &folder = aFolders[nFolder];
            for (const QFileInfo &fi : folder.aEntries) {
                if (IsPlainFile(fi) && IsRecordingFile(fi.fileName())
                    && NeedsCopy(destinationOf(folder), fi))
                    ++m_result.nNotCopied;
            }
        }
    }
    // A folder this download made and left empty would show as a day without
    // recordings.
    for (auto it = m_slMadeFolders.crbegin(); it != m_slMadeFolders.crend(); ++it)
        QDir().rmdir(*it);
    return m_result.bSelected;
}

bool TRecordingDownload::MakeFolder(const QString &sFolder, QString &sWhy)
{
    QStringList slMissing;
    QString s = QDir::cleanPath(sFolder);
    while (!s.isEmpty() && !QFileInfo(s).isSymLink() && !QFileInfo::exists(s)) {
        slMissing.prepend(s);
        const QString sParent = QFileInfo(s).path();
        if (sParent == s)
            break;
        s = sParent;
    }
    for (const QString &sMissing : slMissing) {
        std::error_code ec;
        std::filesystem::create_directory(FsPath(sMissing), ec);
        if (ec) {
            sWhy = ErrorText(ec);
            Problem(TDownloadProblem::TKind::FolderFailed, sMissing, QString(), sWhy);
            return false;
        }
        m_slMadeFolders << sMissing;
        // A new folder's name is on the disk before anything in it counts
        // as copied.
        const QString sParent = QFileInfo(sMissing).path();
        if (SyncFolder(sParent))
            Synced(sParent);
    }
    if (!QFileInfo(sFolder).isDir()) {
        // A plain file is in the way.
        sWhy = QStringLiteral("Not a folder");
        Problem(TDownloadProblem::TKind::FolderFailed, QDir::cleanPath(sFolder), QString(), sWhy);
        return false;
    }
    return true;
}

bool TRecordingDownload::IsDateFolder(const QString &sName)
{
    if (sName.size() < 8 || !AllDigits(QStringView(sName).left(8)))
        return false;
    const int y = QStringView(sName).mid(0, 4).toInt();
    const int m = QStringView(sName).mid(4, 2).toInt();
    const int d = QStringView(sName).mid(6, 2).toInt();
    return y > 2010 && y < 2060 && m > 0 && m < 13 && d > 0 && d < 32;
}

bool TRecordingDownload::ReadFolderSerial(const QString &sFolder, QString &sSerial)
{
    return FolderSerial(ListFolder(sFolder), sSerial);
}

bool TRecordingDownload::ReadBinSerial(const QString &sFile, QString &sSerial)
{
    sSerial.clear();
    QFile f;
    if (!OpenRegularFile(f, sFile, TFollowLinks::No, nullptr) || !f.seek(kSerialOffset))
        return false;
    const QByteArray aby = f.read(kSerialSize);
    if (aby.size() < kSerialSize)
        return false;
    const qsizetype nEnd = aby.indexOf('\0');
    sSerial = QString::fromLatin1(aby.left(nEnd < 0 ? kSerialSize : nEnd));
    // The serial number becomes a folder name: digits only.
    return AllDigits(sSerial);
}

bool TRecordingDownload::IsRecordingFile(const QString &sName)
{
    const qsizetype nDot = sName.indexOf(QLatin1Char('.'));
    if (nDot < 0)
        return false;
    const QStringView svExt = QStringView(sName).mid(nDot, 4);
    for (const char *psz : { ".BIN", ".EVT", ".PRF", ".WAV", ".MKR", ".EPR" }) {
        if (svExt == QLatin1String(psz))
            return true;
    }
    return false;
}

bool TRecordingDownload::NeedsCopy(const QString &sDestination, const QFileInfo &entry)
{
    const QFileInfo fiTarget(sDestination + QLatin1Char('/') + entry.fileName());
    return !fiTarget.exists() || fiTarget.size() != entry.size()
        || entry.lastModified() > fiTarget.lastModified().addSecs(2);
}

bool TRecordingDownload::VolumeGone(const QString &sDay) const
{
    return !QFileInfo(m_sDriveRoot + sDay).isDir();
}

void TRecordingDownload::CopyFolderFiles(
    const QString &sDay, const QFileInfoList &aEntries, const QString &sDestination)
{
    const QString sSource = m_sDriveRoot + sDay;
    QStringList slCopy;
    for (const QFileInfo &fi : aEntries) {
        const QString sName = fi.fileName();
        if (IsRecordingFile(sName)) {
            if (fi.isSymLink()) {
                Problem(TDownloadProblem::TKind::Skipped, fi.filePath(), QString(),
                    QStringLiteral("Is a link"));
            } else if (!fi.isFile() && !fi.isDir()) {
                Problem(TDownloadProblem::TKind::Skipped, fi.filePath(), QString(),
                    QStringLiteral("Not a regular file"));
            } else if (fi.isFile() && NeedsCopy(sDestination, fi)) {
                slCopy << sName;
            }
        }
        if (Cancelled()) {
            m_result.bCancelled = true;
            return;
        }
    }

    // The day's archive folder, made once: when it cannot be made, that is
    // said once (by MakeFolder) and none of the day's files is copied, as a
    // data file never appears without its archive copy.
    const QString sDayArchive = ArchiveFolder(sDestination);
    if (!sDayArchive.isEmpty() && !slCopy.isEmpty() && sDayArchive != m_sArchiveReady
        && !QFileInfo(sDayArchive).isDir()) {
        QString sWhy;
        if (!MakeFolder(sDayArchive, sWhy)) {
            m_result.bSelected = true;
            m_result.nNotCopied += int(slCopy.size());
            return;
        }
    }
    if (!sDayArchive.isEmpty())
        RelistArchiveCopies(sSource, aEntries, sDayArchive);

    const int nFileCount = int(slCopy.size());
    int nSourceFailures = 0;
    for (int i = 0; i < slCopy.size(); ++i) {
        if (Cancelled()) {
            m_result.bCancelled = true;
            return;
        }
        if (m_pProgress)
            m_pProgress->Step(i, nFileCount, sDay);
        m_result.bSelected = true;
        const QString &sName = slCopy.at(i);
        const QString sSourceFile = sSource + QLatin1Char('/') + sName;
        const QString sTarget = sDestination + QLatin1Char('/') + sName;

        // The archive copy is written from the same bytes as the data copy
        // and is complete before the data file appears: a data file never
        // exists without its archive copy, so a download that stops in
        // between copies it again. Only an archive copy that can never exist
        // (a name too long for it) lets the data file through, reported.
        QString sWhy, sArchiveFolder, sNoArchive;
        const bool bArchiveReady
            = PrepareArchive(sDestination, sName, sArchiveFolder, sNoArchive, sWhy);
        const TCopyStatus status = bArchiveReady
            ? CopyFileSafely(sSourceFile, sTarget, true, &sWhy, sArchiveFolder)
            : TCopyStatus::TargetFailed;
        const bool bOk = status == TCopyStatus::Ok;
        if (fnFileCopied)
            fnFileCopied(sSourceFile, sTarget, bOk);
        if (bOk) {
            ++m_result.nCopied;
            nSourceFailures = 0;
            if (!sNoArchive.isEmpty())
                Problem(TDownloadProblem::TKind::ArchiveFailed, sTarget,
                    ArchiveFolder(sDestination) + QLatin1Char('/')
                        + ArchiveName(sName, QDateTime::currentDateTime()),
                    sNoArchive);
            continue;
        }
        if (status == TCopyStatus::Cancelled || Cancelled()) {
            // Stopped by the user: not a failure; the next connection copies it.
            m_result.bCancelled = true;
            return;
        }
        if (status == TCopyStatus::SourceFailed
            && (VolumeGone(sDay) || ++nSourceFailures >= kGoneAfterFailures)) {
            // The meter was pulled out: every other file would fail the same
            // way. The rest of this folder is not copied.
            m_result.bVolumeGone = true;
            m_result.nNotCopied += int(slCopy.size()) - i;
            return;
        }
        if (status != TCopyStatus::SourceFailed)
            nSourceFailures = 0;
        ++m_result.nNotCopied;
        Problem(TDownloadProblem::TKind::CopyFailed, sSourceFile, sTarget, sWhy);
    }
}

void TRecordingDownload::RelistArchiveCopies(
    const QString &sSource, const QFileInfoList &aEntries, const QString &sArchiveFolder)
{
    // The meter's files by name, and the archive copies of those names.
    QHash<QString, QFileInfo> mapMeter;
    for (const QFileInfo &fi : aEntries) {
        if (IsPlainFile(fi) && IsRecordingFile(fi.fileName()))
            mapMeter.insert(fi.fileName(), fi);
    }
    struct TCopy
    {
        QString sName, sOriginal;
        qint64 nSize;
    };
    std::vector<TCopy> aCopies;
    QDirIterator it(sArchiveFolder, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        QString sStamp, sOriginal;
        if (!it.fileInfo().isSymLink() && it.fileInfo().isFile()
            && SplitArchiveName(it.fileName(), sStamp, sOriginal) && mapMeter.contains(sOriginal))
            aCopies.push_back({ it.fileName(), sOriginal, it.fileInfo().size() });
    }
    if (aCopies.empty())
        return;
    // A manifest that cannot be read is left alone here; the day's own
    // lines then fail, each said with its copy.
    TManifest manifest;
    if (!ReadManifestFile(sArchiveFolder, manifest, nullptr))
        return;
    std::sort(aCopies.begin(), aCopies.end(),
        [](const TCopy &a, const TCopy &b) { return a.sName < b.sName; });
    QHash<QString, QByteArray> mapMeterHex; // hashed once per name, when needed
    bool bAdded = false;
    for (const TCopy &copy : aCopies) {
        if (manifest.mapLines.contains(copy.sName) || Cancelled())
            continue;
        const QFileInfo &fiMeter = mapMeter[copy.sOriginal];
        if (fiMeter.size() != copy.nSize)
            continue;
        auto itHex = mapMeterHex.find(copy.sOriginal);
        if (itHex == mapMeterHex.end()) {
            itHex = mapMeterHex.insert(copy.sOriginal,
                Sha256OfFile(sSource + QLatin1Char('/') + copy.sOriginal, m_abyBuffer));
        }
        const QString sPath = sArchiveFolder + QLatin1Char('/') + copy.sName;
        const QByteArray abyHex = Sha256OfFile(sPath, m_abyBuffer);
        if (itHex.value().isEmpty() || abyHex != itHex.value())
            continue;
        // The copy holds exactly what the meter holds: the line a failed
        // write or a stopped download did not leave.
        QString sWhy;
        if (!m_pManifest)
            m_pManifest = std::make_unique<TManifestAppender>();
        if (!m_pManifest->Append(sArchiveFolder, copy.sName, abyHex, &sWhy)) {
            Problem(TDownloadProblem::TKind::ManifestFailed, sPath, QString(), sWhy);
            return;
        }
        bAdded = true;
        m_result.slRelisted << sPath;
    }
    QString sWhy;
    if (bAdded && (!m_pManifest->Sync(&sWhy) || !SyncFolder(sArchiveFolder, &sWhy)))
        Problem(TDownloadProblem::TKind::ManifestFailed,
            sArchiveFolder + QLatin1Char('/') + QLatin1String(kManifestName), QString(), sWhy);
}

void TRecordingDownload::Synced(const QString &sPath)
{
    if (fnSynced)
        fnSynced(sPath);
}

QString TRecordingDownload::ArchiveName(const QString &sFileName, const QDateTime &dt)
{
    return dt.toString(QStringLiteral("yyyyMMddhhmmsszzz")) + QLatin1Char('-') + sFileName;
}

QString TRecordingDownload::ArchiveFolder(const QString &sDataFolder) const
{
    // The folder below the data folder: serial/day.
    if (m_sArchiveHome.isEmpty() || !sDataFolder.startsWith(m_sBaseDir)
        || sDataFolder.size() <= m_sBaseDir.size())
        return QString();
    return m_sArchiveHome + QStringLiteral("/Quorvex/dlv/") + sDataFolder.mid(m_sBaseDir.size());
}

bool TRecordingDownload::PrepareArchive(const QString &sDestination, const QString &sName,
    QString &sArchiveFolder, QString &sNoArchive, QString &sWhy)
{
    sArchiveFolder = ArchiveFolder(sDestination);
    if (sArchiveFolder.isEmpty())
        return true; // no archive for files outside the data folder
    if (sArchiveFolder != m_sArchiveReady) {
        if (!QFileInfo(sArchiveFolder).isDir() && !MakeFolder(sArchiveFolder, sWhy)) {
            sWhy = QStringLiteral("Cannot create the archive folder %1: %2")
                       .arg(QDir::toNativeSeparators(sArchiveFolder), sWhy);
            sArchiveFolder.clear();
            return false;
        }
        m_sArchiveReady = sArchiveFolder;
        m_nArchiveNameMax = NameMax(sArchiveFolder);
    }
    // The stamp is 18 characters: "yyyyMMddhhmmsszzz-".
    if (18 + QFile::encodeName(sName).size() > m_nArchiveNameMax) {
        sNoArchive = QStringLiteral("File name too long for its archive copy");
        sArchiveFolder.clear();
    }
    return true;
}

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
    // A piece being hashed on the hash thread is finished before its buffer
    // is read into again, and before the digest is taken, whatever way the
    // copy ends.
    THashThread *pHashing = nullptr;
    struct TJoin
    {
        THashThread *&p;
        ~TJoin()
        {
            if (p)
                p->Wait();
        }
    } join { pHashing };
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
            // The bytes read are hashed while they are written, on the hash
            // thread when the piece is worth the hand-over.
            if (pSha && nRead >= kThreadedHashMin && !m_pHashThread && !m_bNoThread) {
                try {
                    m_pHashThread = std::make_unique<THashThread>();
                } catch (const std::system_error &) {
                    m_bNoThread = true; // hashed here, as the copy goes
                }
            }
            if (pSha && nRead >= kThreadedHashMin && m_pHashThread) {
                pHashing = m_pHashThread.get();
                pHashing->Start(*pSha, pData, nRead);
            } else if (pSha && nRead > 0) {
                pSha->Add(pData, nRead);
            }
            if (!WriteChunk(out, pArchive, pData, nRead, sWhy))
                return false;
            if (pHashing) {
                pHashing->Wait();
                pHashing = nullptr;
            }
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

// ---------------------------------------------------------------------------
// What the user is told

QString DownloadSummary(const TDownloadResult &r, int nMaxLines)
{
    using TKind = TDownloadProblem::TKind;
    QStringList slLines;
    auto native = [](const QString &s) { return QDir::toNativeSeparators(s); };
    if (r.bVolumeGone) {
        slLines << QStringLiteral(
            "The meter was disconnected during the download: %1 not copied. They are copied the "
            "next time the meter is connected.")
                       .arg(r.nNotCopied == 1 ? QStringLiteral("1 file")
                                              : QStringLiteral("%1 files").arg(r.nNotCopied));
    } else if (r.nNotCopied > 0) {
        slLines << (r.nNotCopied == 1
                ? QStringLiteral("1 file could not be copied.")
                : QStringLiteral("%1 files could not be copied.").arg(r.nNotCopied));
    }

    // One line per kind, folder and reason, in the order they happened.
    struct TGroup
    {
        TKind kind;
        QString sFolder, sReason, sFirst;
        int nCount = 0;
    };
    std::vector<TGroup> aGroups;
    for (const TDownloadProblem &p : r.aProblems) {
        QString sFolder;
        switch (p.kind) {
        case TKind::CopyFailed:
            sFolder = QFileInfo(p.sTarget).path();
            break;
        case TKind::FolderFailed:
            sFolder = p.sPath;
            break;
        case TKind::Skipped:
        case TKind::ArchiveFailed:
        case TKind::ManifestFailed:
            sFolder = QFileInfo(p.sPath).path();
            break;
        }
        auto it = std::find_if(aGroups.begin(), aGroups.end(), [&](const TGroup &g) {
            return g.kind == p.kind && g.sFolder == sFolder && g.sReason == p.sReason;
        });
        if (it == aGroups.end()) {
            aGroups.push_back({ p.kind, sFolder, p.sReason, QFileInfo(p.sPath).fileName(), 0 });
            it = aGroups.end() - 1;
        }
        ++it->nCount;
    }
    for (const TGroup &g : aGroups) {
        QString s;
        switch (g.kind) {
        case TKind::FolderFailed:
            s = QStringLiteral("Cannot create the folder %1: %2.")
                    .arg(native(g.sFolder), g.sReason);
            break;
        case TKind::CopyFailed:
            s = g.nCount == 1 ? QStringLiteral("Cannot copy %1 into %2: %3.")
                                    .arg(g.sFirst, native(g.sFolder), g.sReason)
                              : QStringLiteral("Cannot copy %1 files into %2: %3.")
                                    .arg(QString::number(g.nCount), native(g.sFolder), g.sReason);
            break;
        case TKind::ArchiveFailed:
            s = g.nCount == 1 ? QStringLiteral("No archive copy of %1 in %2: %3.")
                                    .arg(g.sFirst, native(g.sFolder), g.sReason)
                              : QStringLiteral("No archive copy of %1 files in %2: %3.")
                                    .arg(QString::number(g.nCount), native(g.sFolder), g.sReason);
            break;
        case TKind::ManifestFailed:
            s = g.nCount == 1 ? QStringLiteral("No checksum of %1 in %2: %3.")
                                    .arg(g.sFirst, native(g.sFolder), g.sReason)
                              : QStringLiteral("No checksums of %1 archive copies in %2: %3.")
                                    .arg(QString::number(g.nCount), native(g.sFolder), g.sReason);
            break;
        case TKind::Skipped:
            s = g.nCount == 1 ? QStringLiteral("Skipped %1 on the meter: %2.")
                                    .arg(native(g.sFolder + QLatin1Char('/') + g.sFirst), g.sReason)
                              : QStringLiteral("Skipped %1 entries in %2 on the meter: %3.")
                                    .arg(QString::number(g.nCount), native(g.sFolder), g.sReason);
            break;
        }
        slLines << s;
    }
    if (nMaxLines > 0 && slLines.size() > nMaxLines) {
        const qsizetype nRest = slLines.size() - (nMaxLines - 1);
        slLines.resize(nMaxLines - 1);
        slLines << QStringLiteral("... and %1 more.").arg(nRest);
    }
    return slLines.join(QLatin1Char('\n'));
}

} // namespace dlv
