#include "dlvfileopen.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace dlv {

bool OpenRegularFile(QFile &f, const QString &sPath, TFollowLinks follow, QString *psError)
{
    auto fail = [psError](const QString &sWhy) {
        if (psError)
            *psError = sWhy;
        return false;
    };
    f.setFileName(sPath);
#ifdef Q_OS_UNIX
    int nFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (follow == TFollowLinks::No)
        nFlags |= O_NOFOLLOW;
    int fd = -1;
    do {
        fd = ::open(QFile::encodeName(sPath).constData(), nFlags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ELOOP && follow == TFollowLinks::No)
            return fail(QStringLiteral("Is a link"));
        return fail(qt_error_string(errno));
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const QString sWhy = qt_error_string(errno);
        ::close(fd);
        return fail(sWhy);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(S_ISDIR(st.st_mode) ? QStringLiteral("Is a folder")
                                        : QStringLiteral("Not a regular file"));
    }
    // Reads of a regular file never block anyway; the flag only mattered for
    // the open.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!f.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(f.errorString());
    }
    return true;
#else
    const QFileInfo fi(sPath);
    if (fi.isSymLink() && follow == TFollowLinks::No)
        return fail(QStringLiteral("Is a link"));
    if (fi.exists() && !fi.isFile())
        return fail(
            fi.isDir() ? QStringLiteral("Is a folder") : QStringLiteral("Not a regular file"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return fail(f.errorString());
    return true;
#endif
}

} // namespace dlv
