#include "dlvfiles.h"

#include "dlvutils.h"

#include <QDir>

namespace dlv {

namespace {

// Reads a whole number the way the folder tests want it: an optional sign
// followed by decimal digits only (no spaces, no hexadecimal).
bool ReadWhole(QStringView sv, qint64 &n)
{
    n = 0;
    bool bNeg = false;
    if (!sv.isEmpty() && (sv[0] == QLatin1Char('+') || sv[0] == QLatin1Char('-'))) {
        bNeg = sv[0] == QLatin1Char('-');
        sv = sv.mid(1);
    }
    if (sv.isEmpty() || sv.size() > 18)
        return false;
    for (QChar c : sv) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        n = n * 10 + (c.unicode() - '0');
    }
    if (bNeg)
        n = -n;
    return true;
}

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
    qint64 n = 0;
    return sName.size() == 7 && ReadWhole(sName, n) && n >= 0;
}

} // namespace dlv
