#pragma once

// What the parts of the download share (dlvdownload.cpp, dlvdownload_copy.cpp);
// not for other units.

#include <QFile>
#include <QLoggingCategory>
#include <QString>
#include <filesystem>
#include <system_error>

namespace dlv {

Q_DECLARE_LOGGING_CATEGORY(lcMeter)

inline std::filesystem::path FsPath(const QString &s)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(s.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(s).toStdString());
#endif
}

inline QString ErrorText(const std::error_code &ec)
{
    return QString::fromLocal8Bit(ec.message());
}

} // namespace dlv
