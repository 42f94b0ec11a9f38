// The recording download: which folders and files are copied, where to, and
// the data folder's download lock. The meter volume is read as untrusted
// input: only real folders and regular files, never through a link.
#include "dlvdownload.h"

#include "dlvdownload_p.h"
#include "dlvfileopen.h"
#include "dlvfilesys630.h"
#include "dlvnames.h"
#include "dlvprovenance.h"
#include "dlvutils.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <algorithm>
#include <cstddef>
#include <tuple>
#include <utility>

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <unistd.h>
#endif

namespace dlv {

namespace {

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

// The serial number of the folder's meter, from its run headers: the entries
// named R*.BIN in any letter case, as the meter's own file system matches,
// that are regular files, in directory order; the first one that can be read
// gives it, so one damaged header (or a stray file of that pattern) does not
// hide a day whose other runs are whole. False, with the reason in sWhy, when
// none can be read.
bool FolderSerial(const QFileInfoList &aEntries, QString &sSerial, QString *psWhy = nullptr)
{
    const QRegularExpression reRunHeader
        = QRegularExpression::fromWildcard(u"R*.BIN", Qt::CaseInsensitive);
    QStringList slTried;
    for (const QFileInfo &fi : aEntries) {
        if (!IsPlainFile(fi) || !reRunHeader.match(fi.fileName()).hasMatch())
            continue;
        if (TRecordingDownload::ReadBinSerial(fi.filePath(), sSerial))
            return true;
        slTried << fi.fileName();
    }
    if (psWhy) {
        *psWhy = slTried.isEmpty()
            ? QStringLiteral("No run header (R*.BIN): the meter that recorded it is unknown")
            : QStringLiteral("No run header can be read (%1): the meter that recorded it is "
                             "unknown")
                  .arg(slTried.join(QStringLiteral(", ")));
    }
    return false;
}

// True when the folder holds a file of the meter, so that a day that cannot
// be filed is worth saying.
bool HoldsRecordingFiles(const QFileInfoList &aEntries)
{
    return std::any_of(aEntries.cbegin(), aEntries.cend(), [](const QFileInfo &fi) {
        return IsPlainFile(fi) && TRecordingDownload::IsRecordingFile(fi.fileName());
    });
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

} // namespace

// ---------------------------------------------------------------------------
// The data folder's download lock

TDownloadLock::TDownloadLock(const QString &sBaseDir)
    : m_sFolder(QDir::cleanPath(sBaseDir))
{
}

TDownloadLock::~TDownloadLock()
{
    m_pLock.reset();
    // A data folder made only to hold the lock is not left behind empty.
    if (m_bMadeFolder)
        QDir().rmdir(m_sFolder);
}

TDownloadLock::TState TDownloadLock::TryLock()
{
    if (!QFileInfo(m_sFolder).isDir()) {
        if (QFileInfo(m_sFolder).exists() || QFileInfo(m_sFolder).isSymLink()
            || !QDir().mkpath(m_sFolder))
            return TState::Unavailable; // the download says why
        m_bMadeFolder = true;
    }
    if (!m_pLock)
        m_pLock = std::make_unique<TFolderLock>(m_sFolder, kDataFolderLockName);
    switch (m_pLock->TryLock()) {
    case TFolderLock::TState::Locked:
        return TState::Locked;
    case TFolderLock::TState::Held:
        m_sHolder = m_pLock->Holder();
        return TState::Held;
    default:
        return TState::Unavailable;
    }
}

QString DefaultArchiveHome()
{
#ifdef Q_OS_WIN
    // The roaming profile folder; Qt's data locations are the local one.
    return QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA"));
#else
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#endif
}

// ---------------------------------------------------------------------------
// The download

TRecordingDownload::TRecordingDownload(
    const QString &sDriveRoot, const QString &sBaseDir, const QString &sArchiveHome)
    : m_sDriveRoot(sDriveRoot)
    , m_sBaseDir(sBaseDir)
    , m_sArchiveHome(sArchiveHome)
{
    for (QString *ps : { &m_sDriveRoot, &m_sBaseDir }) {
        *ps = WithTrailingSep(*ps);
    }
}

TRecordingDownload::~TRecordingDownload() = default;
TRecordingDownload::TRecordingDownload(TRecordingDownload &&) noexcept = default;

void TRecordingDownload::Problem(TDownloadProblem::TKind kind, const QString &sPath,
    const QString &sTarget, const QString &sReason)
{
    PrintableProblem(kind, PrintablePath(sPath), PrintablePath(sTarget), sReason);
}

void TRecordingDownload::PrintableProblem(TDownloadProblem::TKind kind, const QString &sPath,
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
                QString sSerial, sWhy;
                if (FolderSerial(aEntries, sSerial, &sWhy)) {
                    aFolders.push_back({ sName, sSerial, std::move(aEntries) });
                } else if (HoldsRecordingFiles(aEntries)) {
                    // Not downloaded: it cannot be filed under its meter.
                    // Said, so that nobody clears the meter believing the
                    // day is saved.
                    m_result.slDaysSkipped << sName;
                    Problem(
                        TDownloadProblem::TKind::DaySkipped, m_sDriveRoot + sName, QString(), sWhy);
                }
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
    return IsDayFolderName(sName);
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
    // A recording whose name is not valid UTF-8 cannot be reached under its
    // own name by the program: it is said, with its bytes, and counts as not
    // copied, never passed over in silence.
    QSet<QByteArray> setTextNames;
    const QList<QByteArray> aRawNames = FolderNameBytes(sSource);
    for (const QByteArray &abyName : aRawNames) {
        if (NameIsText(abyName)) {
            setTextNames.insert(abyName);
        } else if (IsRecordingFile(QFile::decodeName(abyName))) {
            ++m_result.nNotCopied;
            m_result.bSelected = true;
            PrintableProblem(TDownloadProblem::TKind::CopyFailed,
                PrintablePath(sSource) + QLatin1Char('/') + PrintableBytes(abyName),
                PrintablePath(sDestination) + QLatin1Char('/') + PrintableBytes(abyName),
                QStringLiteral("The name is not valid UTF-8"));
        }
    }
    QStringList slCopy;
    for (const QFileInfo &fi : aEntries) {
        const QString sName = fi.fileName();
        if (!aRawNames.isEmpty() && !setTextNames.contains(QFile::encodeName(sName)))
            continue; // said above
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

} // namespace dlv
