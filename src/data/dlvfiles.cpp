#include "dlvfiles.h"

#include "dlvutils.h"

#include <QDir>
#include <algorithm>

namespace dlv {

namespace {

// The sub-folders of a folder in ascending order of name.
QStringList SubFolders(const QString &sDir)
{
    QDir dir(sDir);
    if (sDir.isEmpty() || !dir.exists())
        return {};
    return dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

} // namespace

bool IsDayFolderName(QStringView sName)
{
    if (sName.size() != 8)
        return false;
    for (QChar c : sName) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    const int nMonth = sName.mid(4, 2).toInt();
    const int nDay = sName.mid(6, 2).toInt();
    return nMonth >= 1 && nMonth <= 12 && nDay >= 1 && nDay <= 31;
}

TDLVFileSys::TDLVFileSys(TBaseDirFn fnBaseDir)
    : m_fnBaseDir(std::move(fnBaseDir))
{
}

const QStringList &TDLVFileSys::GetMeters()
{
    slMeters.clear();
    for (const QString &s : SubFolders(m_fnBaseDir ? m_fnBaseDir() : QString())) {
        if (IsSerNumDir(s))
            slMeters.append(s);
    }
    return slMeters;
}

const QStringList &TDLVFileSys::GetMonths(const QString &sSerNum)
{
    slMonths.clear();
    const QString sBase = m_fnBaseDir ? m_fnBaseDir() : QString();
    // An empty or path-like serial would list some other folder of the tree.
    if (!sBase.isEmpty() && !sSerNum.isEmpty() && !sSerNum.contains(QLatin1Char('/'))
        && sSerNum != QLatin1String(".") && sSerNum != QLatin1String("..")) {
        for (const QString &s : SubFolders(WithTrailingSep(sBase) + sSerNum)) {
            if (IsDateDir(s))
                slMonths.append(s);
        }
    }
    return slMonths;
}

bool TDLVFileSys::IsSerNumDir(const QString &sName)
{
    return sName.size() == 7 && std::all_of(sName.cbegin(), sName.cend(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
}

} // namespace dlv
