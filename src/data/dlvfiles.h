#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>

namespace dlv {

// The one test of a day folder's name, wherever such a folder is looked for
// (the meter's drive, the data folder, the archive): exactly eight ASCII
// digits YYYYMMDD with a month 01 to 12 and a day 01 to 31, any year. The
// year is not limited and the day is not checked against its month: a meter
// whose clock was wrong still writes its recordings into such a folder, and
// a folder already downloaded must stay listed. A name that is no calendar
// date (30 February) reads as no date (DirNameToDate) and shows by its name.
bool IsDayFolderName(QStringView sName);

// Returns the data folder (ends with the platform separator). The folder can
// change at run time (Data Folders), so users of it ask each time.
using TBaseDirFn = std::function<QString()>;

// Lists the data folder tree: the meter folders (seven-digit serial numbers)
// and the day folders (IsDayFolderName) of one meter. The main window keeps one
// for its meter and day lists; the summary and the command-line tool make
// their own. An instance is used by one thread at a time. The operations return the lists
// themselves: a caller that keeps a reference sees it refilled by the next call of the same
// operation.
class TDLVFileSys
{
public:
    explicit TDLVFileSys(TBaseDirFn fnBaseDir);

    const QStringList &GetMeters();
    const QStringList &GetMonths(const QString &sSerNum);

    static bool IsSerNumDir(const QString &sName);
    static bool IsDateDir(const QString &sName) { return IsDayFolderName(sName); }

private:
    TBaseDirFn m_fnBaseDir;
    QStringList slMeters;
    QStringList slMonths;
};

} // namespace dlv
