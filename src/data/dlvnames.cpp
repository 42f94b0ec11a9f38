#include "dlvnames.h"

#include <QFile>
#include <QList>

#ifdef Q_OS_UNIX
#include <dirent.h>
#endif

namespace dlv {

QString PrintableBytes(const QByteArray &aby)
{
    QString s;
    s.reserve(aby.size());
    auto hex = [&s](unsigned char c) {
        s += QStringLiteral("\\x%1").arg(unsigned(c), 2, 16, QLatin1Char('0'));
    };
    const auto *p = reinterpret_cast<const unsigned char *>(aby.constData());
    const qsizetype n = aby.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            if (c == '\\')
                s += QStringLiteral("\\\\");
            else if (c == '\n')
                s += QStringLiteral("\\n");
            else if (c == '\r')
                s += QStringLiteral("\\r");
            else if (c == '\t')
                s += QStringLiteral("\\t");
            else if (c < 0x20 || c == 0x7F)
                hex(c);
            else
                s += QLatin1Char(char(c));
            ++i;
            continue;
        }
        // One UTF-8 sequence: its length from the lead byte, then continuation
        // bytes; no overlong form, no surrogate, nothing past U+10FFFF.
        int nLen = c >= 0xC2 && c <= 0xDF ? 2
            : c >= 0xE0 && c <= 0xEF      ? 3
            : c >= 0xF0 && c <= 0xF4      ? 4
                                          : 0;
        char32_t cp = nLen == 2 ? (c & 0x1F) : nLen == 3 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k < nLen; ++k) {
            if (i + k >= n || (p[i + k] & 0xC0) != 0x80) {
                nLen = 0;
                break;
            }
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (nLen == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)))
            nLen = 0;
        if (nLen == 4 && (cp < 0x10000 || cp > 0x10FFFF))
            nLen = 0;
        if (nLen == 0) {
            hex(c);
            ++i;
            continue;
        }
        if (cp < 0xA0 || cp == 0x2028 || cp == 0x2029) {
            // C1 controls and the Unicode line breaks: their bytes.
            for (int k = 0; k < nLen; ++k)
                hex(p[i + k]);
        } else {
            s += QString::fromUtf8(reinterpret_cast<const char *>(p + i), nLen);
        }
        i += nLen;
    }
    return s;
}

QString PrintablePath(const QString &sPath)
{
    return PrintableBytes(sPath.toUtf8());
}

bool NameIsText(const QByteArray &abyName)
{
    return QFile::encodeName(QFile::decodeName(abyName)) == abyName;
}

QList<QByteArray> FolderNameBytes(const QString &sFolder)
{
    QList<QByteArray> a;
#ifdef Q_OS_UNIX
    DIR *pDir = ::opendir(QFile::encodeName(sFolder).constData());
    if (!pDir)
        return a;
    while (const dirent *pEntry = ::readdir(pDir)) {
        const QByteArray ab(pEntry->d_name);
        if (ab != "." && ab != "..")
            a << ab;
    }
    ::closedir(pDir);
#else
    Q_UNUSED(sFolder);
#endif
    return a;
}

} // namespace dlv
