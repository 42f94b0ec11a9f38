// Provenance: SHA-256 manifests of the archive copies and the check of the
// data folder against them.
#include "dlvprovenance.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <algorithm>
#include <openssl/evp.h>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace dlv {

namespace {

constexpr qsizetype kHashBufferSize = 1 << 20;
constexpr int kHexDigits = 64;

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

bool IsMeterFolderName(const QString &s)
{
    return s.size() <= 7 && AllDigits(s);
}
bool IsDayFolderName(const QString &s)
{
    return s.size() == 8 && AllDigits(s);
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

QString Native(const QString &s)
{
    return QDir::toNativeSeparators(s);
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
    const QFileInfo fi(sPath);
    QFile f(sPath);
    if (!fi.isFile() || fi.isSymLink()) {
        if (psError)
            *psError = QStringLiteral("not a regular file");
        return {};
    }
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        if (psError)
            *psError = f.errorString();
        return {};
    }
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
        auto pFile = std::make_unique<QFile>(sPath);
        if (!pFile->open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered)) {
            if (psError)
                *psError = pFile->errorString();
            return false;
        }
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

bool TManifestAppender::StillInPlace() const
{
#ifdef Q_OS_UNIX
    struct stat st;
    return ::fstat(m_pFile->handle(), &st) == 0 && st.st_nlink > 0;
#else
    return QFileInfo::exists(m_pFile->fileName());
#endif
}

QHash<QString, QByteArray> ReadManifest(const QString &sArchiveFolder)
{
    QHash<QString, QByteArray> map;
    QFile f(sArchiveFolder + QLatin1Char('/') + QLatin1String(kManifestName));
    if (!f.open(QIODevice::ReadOnly))
        return map;
    const QByteArray abyAll = f.readAll();
    for (QByteArray line : abyAll.split('\n')) {
        const bool bEscaped = line.startsWith('\\');
        if (bEscaped)
            line.remove(0, 1);
        // "<64 hex>  <name>" or "<64 hex> *<name>" (binary mode).
        if (line.size() < kHexDigits + 3 || !IsHexDigest(line.first(kHexDigits))
            || line.at(kHexDigits) != ' '
            || (line.at(kHexDigits + 1) != ' ' && line.at(kHexDigits + 1) != '*'))
            continue;
        QByteArray abyName = line.mid(kHexDigits + 2);
        if (bEscaped) {
            QByteArray abyPlain;
            for (qsizetype i = 0; i < abyName.size(); ++i) {
                char c = abyName.at(i);
                if (c == '\\' && i + 1 < abyName.size()) {
                    const char e = abyName.at(++i);
                    c = e == 'n' ? '\n' : e == 'r' ? '\r' : e;
                }
                abyPlain += c;
            }
            abyName = abyPlain;
        }
        map.insert(QFile::decodeName(abyName), line.first(kHexDigits).toLower());
    }
    return map;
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

// ---------------------------------------------------------------------------
// The check

QString VerifyStatusName(TVerifyStatus status)
{
    switch (status) {
    case TVerifyStatus::Modified:
        return QStringLiteral("modified");
    case TVerifyStatus::Missing:
        return QStringLiteral("missing");
    case TVerifyStatus::Unarchived:
        return QStringLiteral("unarchived");
    case TVerifyStatus::ArchiveDamaged:
        return QStringLiteral("archive-damaged");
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
    return QStringLiteral("%1 files checked: %2 in order, %3 modified, %4 missing, %5 unarchived, "
                          "%6 archive-damaged")
        .arg(nChecked)
        .arg(nInOrder)
        .arg(Count(TVerifyStatus::Modified))
        .arg(Count(TVerifyStatus::Missing))
        .arg(Count(TVerifyStatus::Unarchived))
        .arg(Count(TVerifyStatus::ArchiveDamaged));
}

namespace {

// One day folder of one meter: its data files against its archive copies.
void VerifyDayFolder(const QString &sDataDay, const QString &sArchiveDay, TVerifyResult &result,
    QByteArray &abyBuffer, IVerifyProgress *pProgress)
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
    const QHash<QString, QByteArray> manifest = ReadManifest(sArchiveDay);

    // Every archive copy with a manifest line still holds what was hashed.
    // The newest copy's digest is what the data file must match.
    QHash<QString, QByteArray> mapReference;
    for (auto it = mapCopies.cbegin(); it != mapCopies.cend(); ++it) {
        for (const QString &sCopy : it.value()) {
            if (pProgress && pProgress->Cancelled())
                return;
            const QString sPath = sArchiveDay + QLatin1Char('/') + sCopy;
            const bool bNewest = sCopy == it.value().constLast();
            const auto itLine = manifest.constFind(sCopy);
            if (itLine == manifest.cend()) {
                // Archived before manifests were kept: the copy itself.
                if (bNewest)
                    mapReference.insert(it.key(), Sha256OfFile(sPath, abyBuffer));
                continue;
            }
            if (Sha256OfFile(sPath, abyBuffer) != itLine.value())
                result.aFindings.push_back({ TVerifyStatus::ArchiveDamaged, Native(sPath) });
            // A damaged copy does not change what came off the meter.
            if (bNewest)
                mapReference.insert(it.key(), itLine.value());
        }
    }

    QMap<QString, QString> mapData; // name -> path
    {
        QDirIterator it(sDataDay, QDir::Files | QDir::Hidden | QDir::System);
        while (it.hasNext()) {
            it.next();
            if (IsMeterFile(it.fileInfo()))
                mapData.insert(it.fileName(), it.filePath());
        }
    }
    for (auto it = mapData.cbegin(); it != mapData.cend(); ++it) {
        if (pProgress && pProgress->Cancelled())
            return;
        ++result.nChecked;
        const auto itRef = mapReference.constFind(it.key());
        if (itRef == mapReference.cend()) {
            result.aFindings.push_back({ TVerifyStatus::Unarchived, Native(it.value()) });
            continue;
        }
        const QByteArray abyHex = Sha256OfFile(it.value(), abyBuffer);
        if (!abyHex.isEmpty() && abyHex == itRef.value())
            ++result.nInOrder;
        else
            result.aFindings.push_back({ TVerifyStatus::Modified, Native(it.value()) });
    }
    for (auto it = mapCopies.cbegin(); it != mapCopies.cend(); ++it) {
        if (!mapData.contains(it.key())) {
            ++result.nChecked;
            result.aFindings.push_back(
                { TVerifyStatus::Missing, Native(sDataDay + QLatin1Char('/') + it.key()) });
        }
    }
}

QStringList SortedUnion(const QSet<QString> &a, const QSet<QString> &b)
{
    QStringList sl = (a | b).values();
    sl.sort();
    return sl;
}

} // namespace

TVerifyResult VerifyRecordings(const QString &sDataDir, const QString &sArchiveHome,
    const QString &sSerial, const QString &sDay, IVerifyProgress *pProgress)
{
    TVerifyResult result;
    const QString sData = QDir::cleanPath(sDataDir);
    const QString sArchive = QDir::cleanPath(sArchiveHome + QStringLiteral("/Quorvex/dlv"));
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
            : SortedUnion(SubFolders(sData + QLatin1Char('/') + s, IsDayFolderName),
                SubFolders(sArchive + QLatin1Char('/') + s, IsDayFolderName));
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
            pProgress->VerifyProgress(i, nTotal, sRelative);
        }
        VerifyDayFolder(sData + QLatin1Char('/') + sRelative,
            sArchive + QLatin1Char('/') + sRelative, result, abyBuffer, pProgress);
    }
    result.bCancelled = pProgress && pProgress->Cancelled();
    if (pProgress && !result.bCancelled)
        pProgress->VerifyProgress(nTotal, nTotal, QString());
    return result;
}

} // namespace dlv
