#pragma once
// Shared by the export tests. They compare exact bytes: day names, decimal
// point and time separator must be those of one known locale, whatever the
// machine's; the locale is fixed before main, so before Qt first reads the
// system locale. Failures print texts and lists as text.

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <ostream>

namespace dlv::test {

inline const bool bExportLocaleFixed = [] {
    qputenv("LC_ALL", "C.UTF-8");
    qputenv("LANG", "C.UTF-8");
    return true;
}();

} // namespace dlv::test

inline void PrintTo(const QString &s, std::ostream *pOut)
{
    *pOut << '"' << s.toStdString() << '"';
}

inline void PrintTo(const QStringList &sl, std::ostream *pOut)
{
    *pOut << "{\n";
    for (const QString &s : sl)
        *pOut << "  \"" << s.toStdString() << "\"\n";
    *pOut << '}';
}
