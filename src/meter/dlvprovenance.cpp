// Provenance: SHA-256 manifests of the archive copies and the check of the
// data folder against them.
#include "dlvprovenance.h"

#include "dlvdownload.h"
#include "dlvfileopen.h"
#include "dlvfiles.h"
#include "dlvnames.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSaveFile>
#include <QSet>
#include <algorithm>
#include <openssl/evp.h>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace dlv {

namespace {

constexpr qsizetype kHashBufferSize = 1 << 20;
constexpr int kHexDigits = 64;
// A manifest is read in pieces of this size; a line longer than
// kMaxManifestLine (a name far beyond any file system's limit) is damaged.
constexpr qsizetype kManifestBuffer = 64 << 10;
constexpr qsizetype kMaxManifestLine = 8192;

// Opens (creating it) the manifest sPath for appending, when it is a regular
// file: never through a link, and a FIFO or device is refused rather than
// written into.
bool OpenForAppend(QFile &f, const QString &sPath, QString *psError)
{
    f.setFileName(sPath);
#ifdef Q_OS_UNIX
    int fd = -1;
    do {
        fd = ::open(QFile::encodeName(sPath).constData(),
            O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (psError)
            *psError = errno == ELOOP ? QStringLiteral("Is a link") : qt_error_string(errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (psError)
            *psError = QStringLiteral("Not a regular file");
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!f.open(fd, QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered,
            QFileDevice::AutoCloseHandle)) {
        if (psError)
            *psError = f.errorString();
        ::close(fd);
        return false;
    }
    return true;
#else
    const QFileInfo fi(sPath);
    if (fi.isSymLink() || (fi.exists() && !fi.isFile())) {
        if (psError)
            *psError = QStringLiteral("Not a regular file");
        return false;
    }
    if (!f.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered)) {
        if (psError)
            *psError = f.errorString();
        return false;
    }
    return true;
#endif
}

bool IsHexDigest(QByteArrayView aby)
{
    return aby.size() == kHexDigits && std::all_of(aby.begin(), aby.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

bool AllDigits(QStringView sv)
{
    return !sv.isEmpty() && std::all_of(sv.begin(), sv.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
}

// The meter folders verify walks are the ones the data folder tree lists.
bool IsMeterFolderName(const QString &s)
{
    return TDLVFileSys::IsSerNumDir(s);
}
// The day folders that verify walks are the ones the data folder tree lists.
bool IsDayFolder(const QString &s)
{
    return IsDayFolderName(s);
}

// Names of the plain sub-folders of a folder that pass a test.
QSet<QString> SubFolders(const QString &sFolder, bool (*fnKeep)(const QString &))
{
    QSet<QString> set;
    QDirIterator it(sFolder, QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        if (!it.fileInfo().isSymLink() && fnKeep(it.fileName()))
            set.insert(it.fileName());
    }
    return set;
}

// A file of a data day folder that came off the meter: a regular file that
// is neither hidden (the download's temporaries) nor the program's own notes.
bool IsMeterFile(const QFileInfo &fi)
{
    return fi.isFile() && !fi.isSymLink() && !fi.fileName().startsWith(QLatin1Char('.'))
        && fi.fileName().compare(QLatin1String("evtx.csv"), Qt::CaseInsensitive) != 0;
}

// A path as the check's findings, seals and errors name it: printable, on
// one line.
QString Native(const QString &s)
{
    return PrintablePath(QDir::toNativeSeparators(s));
}

} // namespace

// ---------------------------------------------------------------------------
// Hashing

struct TSha256::TImpl
{
    EVP_MD_CTX *pCtx = EVP_MD_CTX_new();
    ~TImpl() { EVP_MD_CTX_free(pCtx); }
};

TSha256::TSha256()
    : m_pImpl(std::make_unique<TImpl>())
{
    EVP_DigestInit_ex(m_pImpl->pCtx, EVP_sha256(), nullptr);
}

TSha256::~TSha256() = default;

void TSha256::Add(const char *pData, qsizetype nSize)
{
    if (nSize > 0)
        EVP_DigestUpdate(m_pImpl->pCtx, pData, size_t(nSize));
}

QByteArray TSha256::HexResult()
{
    unsigned char abyDigest[EVP_MAX_MD_SIZE];
    unsigned int nLen = 0;
    EVP_DigestFinal_ex(m_pImpl->pCtx, abyDigest, &nLen);
    EVP_DigestInit_ex(m_pImpl->pCtx, EVP_sha256(), nullptr);
    return QByteArray(reinterpret_cast<const char *>(abyDigest), nLen).toHex();
}

QByteArray Sha256OfFile(const QString &sPath, QByteArray &abyBuffer, QString *psError)
{
    QFile f;
    if (!OpenRegularFile(f, sPath, TFollowLinks::No, psError))
        return {};
    if (abyBuffer.size() < kHashBufferSize)
        abyBuffer.resize(kHashBufferSize);
    TSha256 sha;
    for (;;) {
        const qint64 n = f.read(abyBuffer.data(), abyBuffer.size());
        if (n < 0) {
            if (psError)
                *psError = f.errorString();
            return {};
        }
        if (n == 0)
            break;
        sha.Add(abyBuffer.constData(), n);
    }
    return sha.HexResult();
}

// ---------------------------------------------------------------------------
// Syncing

bool SyncHandle(int fd)
{
#ifdef Q_OS_UNIX
    int nRc = 0;
    do {
        nRc = ::fdatasync(fd);
    } while (nRc != 0 && errno == EINTR);
    return nRc == 0;
#else
    Q_UNUSED(fd);
    return true;
#endif
}

bool SyncFolder(const QString &sFolder, QString *psError)
{
#ifdef Q_OS_UNIX
    const int fd
        = ::open(QFile::encodeName(sFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || !SyncHandle(fd)) {
        if (psError)
            *psError = qt_error_string(errno);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ::close(fd);
#else
    Q_UNUSED(sFolder);
    Q_UNUSED(psError);
#endif
    return true;
}

// ---------------------------------------------------------------------------
// Manifest

QByteArray ManifestLine(const QString &sArchiveName, const QByteArray &abyHex)
{
    QByteArray abyName = QFile::encodeName(sArchiveName);
    QByteArray abyLine;
    // sha256sum marks a line whose name it had to escape with a leading
    // backslash.
    if (abyName.contains('\\') || abyName.contains('\n') || abyName.contains('\r')) {
        abyName.replace('\\', "\\\\").replace('\n', "\\n").replace('\r', "\\r");
        abyLine += '\\';
    }
    abyLine += abyHex.toLower() + "  " + abyName + '\n';
    return abyLine;
}

bool AppendManifestLine(const QString &sArchiveFolder, const QString &sArchiveName,
    const QByteArray &abyHex, QString *psError)
{
    TManifestAppender appender;
    return appender.Append(sArchiveFolder, sArchiveName, abyHex, psError);
}

TManifestAppender::TManifestAppender() = default;
TManifestAppender::~TManifestAppender() = default;

bool TManifestAppender::Append(const QString &sArchiveFolder, const QString &sArchiveName,
    const QByteArray &abyHex, QString *psError)
{
    QByteArray abyLine = ManifestLine(sArchiveName, abyHex);
    const QString sPath = sArchiveFolder + QLatin1Char('/') + QLatin1String(kManifestName);
    // The manifest stays open for the lines that follow, unless it was
    // removed meanwhile (a line would then go nowhere).
    if (m_pFile && (m_pFile->fileName() != sPath || !StillInPlace()))
        m_pFile.reset();
    if (!m_pFile) {
        auto pFile = std::make_unique<QFile>();
        if (!OpenForAppend(*pFile, sPath, psError))
            return false;
        // A line torn by a crash gets a line end of its own first, so it
        // spoils nothing but itself.
        const qint64 nSize = pFile->size();
        if (nSize > 0 && pFile->seek(nSize - 1)) {
            char c = 0;
            if (pFile->read(&c, 1) == 1 && c != '\n')
                abyLine.prepend('\n');
        }
        m_pFile = std::move(pFile);
    }
    const bool bOk = m_pFile->write(abyLine) == abyLine.size();
    if (!bOk) {
        if (psError)
            *psError = m_pFile->errorString();
        m_pFile.reset(); // the next line checks the end again
    }
    return bOk;
}

bool TManifestAppender::Sync(QString *psError)
{
    if (!m_pFile)
        return true;
    if (SyncHandle(m_pFile->handle()))
        return true;
    if (psError)
        *psError = qt_error_string(errno);
    m_pFile.reset();
    return false;
}

bool TManifestAppender::StillInPlace() const
{
#ifdef Q_OS_UNIX
    struct stat st;
    return ::fstat(m_pFile->handle(), &st) == 0 && st.st_nlink > 0;
#else
    return QFileInfo::exists(m_pFile->fileName());
#endif
}

void TManifestParser::Feed(const char *pData, qsizetype nSize)
{
    while (nSize > 0) {
        const char *pEnd = static_cast<const char *>(std::memchr(pData, '\n', size_t(nSize)));
        const qsizetype nPiece = pEnd ? pEnd - pData : nSize;
        if (!m_bTooLong) {
            if (m_abyLine.size() + nPiece > kMaxManifestLine) {
                m_bTooLong = true;
                m_abyLine.clear();
            } else {
                m_abyLine.append(pData, nPiece);
            }
        }
        if (!pEnd)
            return;
        ++m_nLine;
        if (m_bTooLong)
            m_manifest.anDamaged << m_nLine;
        else
            Line(m_abyLine);
        m_abyLine.clear();
        m_bTooLong = false;
        pData = pEnd + 1;
        nSize -= nPiece + 1;
    }
}

const TManifest &TManifestParser::Finish()
{
    // A last line without its line end was torn while it was written.
    if (m_bTooLong || !m_abyLine.isEmpty())
        m_manifest.anDamaged << ++m_nLine;
    m_abyLine.clear();
    m_bTooLong = false;
    return m_manifest;
}

void TManifestParser::Line(QByteArrayView line)
{
    auto damaged = [this] { m_manifest.anDamaged << m_nLine; };
    const bool bEscaped = line.startsWith('\\');
    if (bEscaped)
        line = line.sliced(1);
    // "<64 hex>  <name>" or "<64 hex> *<name>" (binary mode), with nothing
    // a line of ours never holds: NUL, a carriage return (a CRLF line end), a
    // folder separator.
    if (line.size() < kHexDigits + 3 || !IsHexDigest(line.first(kHexDigits))
        || line.at(kHexDigits) != ' '
        || (line.at(kHexDigits + 1) != ' ' && line.at(kHexDigits + 1) != '*') || line.contains('\0')
        || line.contains('\r') || line.contains('/')) {
        damaged();
        return;
    }
    const QByteArrayView abyRaw = line.sliced(kHexDigits + 2);
    QByteArray abyName;
    if (bEscaped) {
        for (qsizetype i = 0; i < abyRaw.size(); ++i) {
            char c = abyRaw.at(i);
            if (c == '\\') {
                const char e = i + 1 < abyRaw.size() ? abyRaw.at(++i) : '\0';
                if (e != 'n' && e != 'r' && e != '\\') {
                    damaged();
                    return;
                }
                c = e == 'n' ? '\n' : e == 'r' ? '\r' : e;
            }
            abyName += c;
        }
    } else {
        abyName = abyRaw.toByteArray();
    }
    const QString sName = QFile::decodeName(abyName);
    const QByteArray abyHex = line.first(kHexDigits).toByteArray().toLower();
    const auto it = m_manifest.mapLines.constFind(sName);
    if (it != m_manifest.mapLines.cend()) {
        // The same copy listed twice: harmless when the lines agree; when
        // they do not, neither can be trusted.
        if (it.value() != abyHex)
            damaged();
        return;
    }
    m_manifest.mapLines.insert(sName, abyHex);
}

bool ReadManifestFile(const QString &sArchiveFolder, TManifest &manifest, QString *psError)
{
    manifest = TManifest();
    const QString sPath = sArchiveFolder + QLatin1Char('/') + QLatin1String(kManifestName);
    const QFileInfo fi(sPath);
    if (!fi.exists() && !fi.isSymLink())
        return true;
    manifest.bExists = true;
    auto fail = [psError](const QString &sWhy) {
        if (psError)
            *psError = sWhy;
        return false;
    };
    QFile f;
    if (!OpenRegularFile(f, sPath, TFollowLinks::No, psError))
        return false;
    const QString sTooLarge = QStringLiteral("Larger than %1 MB").arg(kManifestMaxSize >> 20);
    if (f.size() > kManifestMaxSize)
        return fail(sTooLarge);
    TManifestParser parser;
    QByteArray abyBuffer(kManifestBuffer, Qt::Uninitialized);
    qint64 nTotal = 0;
    for (;;) {
        const qint64 n = f.read(abyBuffer.data(), abyBuffer.size());
        if (n < 0)
            return fail(f.errorString());
        if (n == 0)
            break;
        // A file that grows while it is read is held to the cap too.
        nTotal += n;
        if (nTotal > kManifestMaxSize)
            return fail(sTooLarge);
        parser.Feed(abyBuffer.constData(), n);
    }
    const TManifest &parsed = parser.Finish();
    manifest.mapLines = parsed.mapLines;
    manifest.anDamaged = parsed.anDamaged;
    return true;
}

QHash<QString, QByteArray> ReadManifest(const QString &sArchiveFolder)
{
    TManifest manifest;
    if (!ReadManifestFile(sArchiveFolder, manifest, nullptr))
        return {};
    return manifest.mapLines;
}

bool SplitArchiveName(const QString &sArchiveName, QString &sStamp, QString &sOriginal)
{
    constexpr int kStampSize = 17; // yyyyMMddhhmmsszzz
    if (sArchiveName.size() < kStampSize + 2 || sArchiveName.at(kStampSize) != QLatin1Char('-')
        || !AllDigits(QStringView(sArchiveName).first(kStampSize)))
        return false;
    sStamp = sArchiveName.first(kStampSize);
    sOriginal = sArchiveName.mid(kStampSize + 1);
    return true;
}

bool RewriteManifest(const QString &sArchiveFolder, const QByteArray &abyLines, QString *psError)
{
    const QString sPath = sArchiveFolder + QLatin1Char('/') + QLatin1String(kManifestName);
    auto fail = [psError](const QString &sWhy) {
        if (psError)
            *psError = sWhy;
        return false;
    };
    // The manifest as it is, byte for byte: its lines, damaged ones included,
    // stay what they were.
    QByteArray abyOld;
    const QFileInfo fi(sPath);
    if (fi.exists() || fi.isSymLink()) {
        QFile f;
        QString sWhy;
        if (!OpenRegularFile(f, sPath, TFollowLinks::No, &sWhy))
            return fail(sWhy);
        if (f.size() > kManifestMaxSize)
            return fail(QStringLiteral("Larger than %1 MB").arg(kManifestMaxSize >> 20));
        abyOld = f.read(kManifestMaxSize + 1);
        if (f.error() != QFileDevice::NoError)
            return fail(f.errorString());
    }
    // A torn last line stays on a line of its own.
    if (!abyOld.isEmpty() && !abyOld.endsWith('\n'))
        abyOld += '\n';
    const QByteArray abyAll = abyOld + abyLines;
#ifdef Q_OS_UNIX
    // Written and synced by hand, each step's failure seen: a buffered write
    // or a sync whose error goes unheard would put an empty or short
    // manifest in place on a full disk.
    const QByteArray abyPath = QFile::encodeName(sPath);
    QByteArray abyTemp;
    int fd = -1;
    for (int nTry = 0; fd < 0 && nTry < 8; ++nTry) {
        abyTemp
            = abyPath + ".tmp-" + QByteArray::number(::getpid()) + '-' + QByteArray::number(nTry);
        do {
            fd = ::open(
                abyTemp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return fail(qt_error_string(errno));
    int nErr = 0;
    for (qsizetype nDone = 0; nDone < abyAll.size() && nErr == 0;) {
        const ssize_t n = ::write(fd, abyAll.constData() + nDone, size_t(abyAll.size() - nDone));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            nErr = n < 0 ? errno : EIO;
        else
            nDone += n;
    }
    if (nErr == 0 && !SyncHandle(fd))
        nErr = errno;
    if (::close(fd) != 0 && nErr == 0 && errno != EINTR)
        nErr = errno;
    if (nErr == 0 && ::rename(abyTemp.constData(), abyPath.constData()) != 0)
        nErr = errno;
    if (nErr != 0) {
        ::unlink(abyTemp.constData());
        return fail(qt_error_string(nErr));
    }
#else
    QSaveFile out(sPath);
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(out.errorString());
    if (out.write(abyAll) != abyAll.size()) {
        const QString sWhy = out.errorString();
        out.cancelWriting();
        return fail(sWhy);
    }
    if (!out.commit())
        return fail(out.errorString());
#endif
    QString sWhy;
    if (!SyncFolder(sArchiveFolder, &sWhy))
        return fail(sWhy);
    return true;
}

// ---------------------------------------------------------------------------
// The check

QString VerifyStatusName(TVerifyStatus status)
{
    switch (status) {
    case TVerifyStatus::Modified:
        return QStringLiteral("modified");
    case TVerifyStatus::Missing:
        return QStringLiteral("missing");
    case TVerifyStatus::NotYetDownloaded:
        return QStringLiteral("not-yet-downloaded");
    case TVerifyStatus::Unarchived:
        return QStringLiteral("unarchived");
    case TVerifyStatus::ArchiveDamaged:
        return QStringLiteral("archive-damaged");
    case TVerifyStatus::Unverified:
        return QStringLiteral("unverified");
    case TVerifyStatus::ManifestMissing:
        return QStringLiteral("manifest-missing");
    case TVerifyStatus::ManifestDamaged:
        return QStringLiteral("manifest-damaged");
    }
    return QString();
}

int TVerifyResult::Count(TVerifyStatus status) const
{
    return int(std::count_if(aFindings.begin(), aFindings.end(),
        [status](const TVerifyFinding &f) { return f.status == status; }));
}

QString TVerifyResult::CountsLine() const
{
    QString s = QStringLiteral("%1 files checked: %2 in order, %3 modified, %4 missing, "
                               "%5 unarchived, %6 archive-damaged")
                    .arg(nChecked)
                    .arg(nInOrder)
                    .arg(Count(TVerifyStatus::Modified))
                    .arg(Count(TVerifyStatus::Missing))
                    .arg(Count(TVerifyStatus::Unarchived))
                    .arg(Count(TVerifyStatus::ArchiveDamaged));
    // The statuses of the manifests themselves only when there are any, so
    // the line of an archive in order reads as it always did.
    for (const TVerifyStatus status : { TVerifyStatus::NotYetDownloaded, TVerifyStatus::Unverified,
             TVerifyStatus::ManifestMissing, TVerifyStatus::ManifestDamaged }) {
        if (const int n = Count(status))
            s += QStringLiteral(", %1 %2").arg(n).arg(VerifyStatusName(status));
    }
    return s;
}

namespace {

// One day folder of one meter: its data files against its archive copies.
void VerifyDayFolder(const QString &sDataDay, const QString &sArchiveDay, TVerifyResult &result,
    QByteArray &abyBuffer, IProgress *pProgress, bool bSeal)
{
    // The archive copies of each original name, newest last.
    QMap<QString, QStringList> mapCopies;
    {
        QDirIterator it(sArchiveDay, QDir::Files | QDir::Hidden);
        while (it.hasNext()) {
            it.next();
            QString sStamp, sOriginal;
            if (!it.fileInfo().isSymLink() && SplitArchiveName(it.fileName(), sStamp, sOriginal))
                mapCopies[sOriginal] << it.fileName();
        }
    }
    for (QStringList &sl : mapCopies)
        sl.sort(); // the stamp leads, fixed width: name order is time order

    QMap<QString, QString> mapData; // name -> path
    {
        QDirIterator it(sDataDay, QDir::Files | QDir::Hidden | QDir::System);
        while (it.hasNext()) {
            it.next();
            if (IsMeterFile(it.fileInfo()))
                mapData.insert(it.fileName(), it.filePath());
        }
    }
    // A file whose name is not valid UTF-8 cannot be reached under its name:
    // no download puts one there, so it is in the folder unarchived, said
    // with its bytes.
    for (const QByteArray &abyName : FolderNameBytes(sDataDay)) {
        if (!NameIsText(abyName) && !abyName.startsWith('.')) {
            ++result.nChecked;
            result.aFindings.push_back({ TVerifyStatus::Unarchived,
                Native(sDataDay) + QLatin1Char('/') + PrintableBytes(abyName) });
        }
    }

    // Only what the manifest lists is trusted. A manifest that cannot be
    // read is an error of the check; the copies then count as unlisted.
    const QString sManifest = sArchiveDay + QLatin1Char('/') + QLatin1String(kManifestName);
    TManifest manifest;
    QString sWhy;
    const bool bManifestRead = ReadManifestFile(sArchiveDay, manifest, &sWhy);
    if (!bManifestRead)
        result.slErrors << QStringLiteral("%1: %2").arg(Native(sManifest), sWhy);
    else if (!manifest.bExists && !mapCopies.isEmpty())
        result.aFindings.push_back({ TVerifyStatus::ManifestMissing, Native(sManifest) });
    for (int nLine : std::as_const(manifest.anDamaged)) {
        result.aFindings.push_back({ TVerifyStatus::ManifestDamaged,
            Native(sManifest) + QLatin1Char(':') + QString::number(nLine) });
    }

    // Sealing: an unlisted copy whose bytes are those of its data file gets
    // its line, for a name none of whose copies is listed yet: a listed copy
    // already says what came off the meter, and a copy dropped in beside it
    // later (a changed file copied under a newer stamp) must not overrule
    // it. Never over a manifest that could not be read.
    if (bSeal && bManifestRead) {
        QByteArray abyLines;
        QHash<QString, QByteArray> mapNew;
        QStringList slNew;
        for (auto it = mapCopies.cbegin(); it != mapCopies.cend(); ++it) {
            const auto itData = mapData.constFind(it.key());
            if (itData == mapData.cend())
                continue;
            if (std::any_of(it.value().cbegin(), it.value().cend(),
                    [&](const QString &sCopy) { return manifest.mapLines.contains(sCopy); }))
                continue;
            QByteArray abyData;
            for (const QString &sCopy : it.value()) {
                if (pProgress && pProgress->Cancelled())
                    return;
                if (abyData.isEmpty())
                    abyData = Sha256OfFile(itData.value(), abyBuffer);
                const QString sPath = sArchiveDay + QLatin1Char('/') + sCopy;
                const QByteArray abyCopy = Sha256OfFile(sPath, abyBuffer);
                if (abyData.isEmpty() || abyCopy != abyData)
                    continue;
                abyLines += ManifestLine(sCopy, abyCopy);
                mapNew.insert(sCopy, abyCopy);
                slNew << Native(sPath);
            }
        }
        bool bAppended = false;
        if (!abyLines.isEmpty()) {
            if (RewriteManifest(sArchiveDay, abyLines, &sWhy)) {
                bAppended = true;
                manifest.mapLines.insert(mapNew);
                result.slSealed << slNew;
            } else {
                result.slWriteErrors << QStringLiteral("%1: %2").arg(Native(sManifest), sWhy);
            }
        }
        // The manifest is new when there was none: no longer missing.
        if (bAppended && !manifest.bExists) {
            const auto itMissing = std::find_if(result.aFindings.begin(), result.aFindings.end(),
                [](const TVerifyFinding &f) { return f.status == TVerifyStatus::ManifestMissing; });
            if (itMissing != result.aFindings.end() && itMissing->sPath == Native(sManifest))
                result.aFindings.erase(itMissing);
        }
    }

    // Every listed archive copy still holds what was hashed; the newest
    // listed copy's digest is what the data file must match. An unlisted
    // copy, however new, says nothing: anyone can drop a file into the
    // archive.
    QHash<QString, QByteArray> mapReference;
    for (auto it = mapCopies.cbegin(); it != mapCopies.cend(); ++it) {
        for (const QString &sCopy : it.value()) {
            if (pProgress && pProgress->Cancelled())
                return;
            const QString sPath = sArchiveDay + QLatin1Char('/') + sCopy;
            const auto itLine = manifest.mapLines.constFind(sCopy);
            if (itLine == manifest.mapLines.cend()) {
                result.aFindings.push_back({ TVerifyStatus::Unverified, Native(sPath) });
                continue;
            }
            if (Sha256OfFile(sPath, abyBuffer) != itLine.value())
                result.aFindings.push_back({ TVerifyStatus::ArchiveDamaged, Native(sPath) });
            // A damaged copy does not change what came off the meter.
            mapReference.insert(it.key(), itLine.value());
        }
    }

    for (auto it = mapData.cbegin(); it != mapData.cend(); ++it) {
        if (pProgress && pProgress->Cancelled())
            return;
        ++result.nChecked;
        const auto itRef = mapReference.constFind(it.key());
        if (itRef == mapReference.cend()) {
            result.aFindings.push_back({ mapCopies.contains(it.key()) ? TVerifyStatus::Unverified
                                                                      : TVerifyStatus::Unarchived,
                Native(it.value()) });
            continue;
        }
        const QByteArray abyHex = Sha256OfFile(it.value(), abyBuffer);
        if (!abyHex.isEmpty() && abyHex == itRef.value())
            ++result.nInOrder;
        else
            result.aFindings.push_back({ TVerifyStatus::Modified, Native(it.value()) });
    }
    // A name archived but absent from the data folder: missing, unless a
    // download stopped between its archive copy and putting the data file in
    // place, which leaves the data file's finished temporary beside it.
    QHash<QByteArray, bool> mapTempHex;
    bool bTempsHashed = false;
    for (auto it = mapCopies.cbegin(); it != mapCopies.cend(); ++it) {
        if (mapData.contains(it.key()))
            continue;
        ++result.nChecked;
        if (!bTempsHashed) {
            bTempsHashed = true;
            QDirIterator itTemp(sDataDay, QDir::Files | QDir::Hidden | QDir::System);
            while (itTemp.hasNext()) {
                itTemp.next();
                if (TRecordingDownload::IsTempName(itTemp.fileName())) {
                    const QByteArray abyHex = Sha256OfFile(itTemp.filePath(), abyBuffer);
                    if (!abyHex.isEmpty())
                        mapTempHex.insert(abyHex, true);
                }
            }
        }
        const auto itRef = mapReference.constFind(it.key());
        const bool bNotPlaced = itRef != mapReference.cend() && mapTempHex.contains(itRef.value());
        result.aFindings.push_back(
            { bNotPlaced ? TVerifyStatus::NotYetDownloaded : TVerifyStatus::Missing,
                Native(sDataDay + QLatin1Char('/') + it.key()) });
    }
}

QStringList SortedUnion(const QSet<QString> &a, const QSet<QString> &b)
{
    QStringList sl = (a | b).values();
    sl.sort();
    return sl;
}

} // namespace

QString ArchiveHomeOf(const QString &sFolder)
{
    const QString s = QDir::cleanPath(sFolder);
    static const QString sTail = QStringLiteral("/Quorvex/dlv");
    if (s.endsWith(sTail) && s.size() > sTail.size())
        return s.chopped(sTail.size());
    if (s == sTail)
        return QStringLiteral("/");
    return s;
}

QString ArchiveRoot(const QString &sArchiveHome)
{
    return QDir::cleanPath(sArchiveHome + QStringLiteral("/Quorvex/dlv"));
}

TVerifyResult VerifyRecordings(const QString &sDataDir, const QString &sArchiveHome,
    const QString &sSerial, const QString &sDay, IProgress *pProgress, bool bSeal)
{
    TVerifyResult result;
    const QString sData = QDir::cleanPath(sDataDir);
    const QString sArchive = ArchiveRoot(sArchiveHome);
    if (!QFileInfo(sData).isDir()) {
        result.sError = QStringLiteral("no such data folder: %1").arg(Native(sData));
        return result;
    }
    if ((!sSerial.isEmpty() && !IsMeterFolderName(sSerial))
        || (!sDay.isEmpty() && (sSerial.isEmpty() || !IsDayFolderName(sDay)))) {
        result.sError = QStringLiteral("not a meter or day folder name");
        return result;
    }

    // Meter and day folders of the data folder and of the archive together,
    // so a day that is only archived any more is found too.
    struct TDay
    {
        QString sSerial, sDay;
    };
    std::vector<TDay> aDays;
    const QStringList slSerials = sSerial.isEmpty()
        ? SortedUnion(SubFolders(sData, IsMeterFolderName), SubFolders(sArchive, IsMeterFolderName))
        : QStringList { sSerial };
    for (const QString &s : slSerials) {
        const QStringList slDays = !sDay.isEmpty()
            ? QStringList { sDay }
            : SortedUnion(SubFolders(sData + QLatin1Char('/') + s, IsDayFolder),
                SubFolders(sArchive + QLatin1Char('/') + s, IsDayFolder));
        for (const QString &d : slDays)
            aDays.push_back({ s, d });
    }

    QByteArray abyBuffer;
    const int nTotal = int(aDays.size());
    for (int i = 0; i < nTotal; ++i) {
        const TDay &day = aDays[size_t(i)];
        const QString sRelative = day.sSerial + QLatin1Char('/') + day.sDay;
        if (pProgress) {
            if (pProgress->Cancelled())
                break;
            pProgress->Step(i, nTotal, sRelative);
        }
        VerifyDayFolder(sData + QLatin1Char('/') + sRelative,
            sArchive + QLatin1Char('/') + sRelative, result, abyBuffer, pProgress, bSeal);
    }
    result.bCancelled = pProgress && pProgress->Cancelled();
    if (pProgress && !result.bCancelled)
        pProgress->Step(nTotal, nTotal, QString());
    return result;
}

} // namespace dlv
