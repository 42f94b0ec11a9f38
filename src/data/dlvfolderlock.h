#pragma once
// The locks that keep runs of the program out of each other's way in one
// folder: a lock file in the folder (QLockFile), freed when its holder ends,
// however it ends (a kill included). A download holds its data folder's lock
// while it copies; the readers of that data (export, summary, verify and the
// survey's commands) wait for it and hold it while they read, so no day is
// read half-copied; an export holds its export folder's lock for its run.

#include <QString>
#include <functional>
#include <memory>

class QLockFile;

namespace dlv {

// The data folder's lock file: the download's, which readers share.
inline constexpr char kDataFolderLockName[] = ".dlvdownload.lock";
// The export folder's lock file.
inline constexpr char kExportFolderLockName[] = ".dlvexport.lock";

// One lock file in one folder. A plain object for one thread; the lock is
// released when it is destroyed.
class TFolderLock
{
public:
    // sFolder: the folder the lock keeps (it is not created); sName: the lock
    // file's name in it.
    TFolderLock(const QString &sFolder, const char *pszName);
    ~TFolderLock();
    TFolderLock(const TFolderLock &) = delete;
    TFolderLock &operator=(const TFolderLock &) = delete;

    enum class TState {
        Locked, // this object holds the lock
        Held, // another process or object holds it: Holder() says which
        Unavailable, // no lock file can be made there (a read-only or missing folder)
        Cancelled, // Wait gave up, as asked
    };
    // Takes the lock without waiting.
    TState TryLock();
    // Takes the lock, waiting while it is held: fnWaiting (may be empty) is
    // called once, with Holder(), when it has to wait; fnCancelled (may be
    // empty) is asked every 25 ms and ends the wait with Cancelled.
    TState Wait(const std::function<void(const QString &sHolder)> &fnWaiting,
        const std::function<bool()> &fnCancelled = {});
    void Unlock();
    // "process 1234 (dalvane-cli) on host", after Held.
    QString Holder() const { return m_sHolder; }
    QString Folder() const { return m_sFolder; }

private:
    QString m_sFolder;
    QString m_sPath;
    QString m_sHolder;
    std::unique_ptr<QLockFile> m_pLock;
};

// What a reader of a data folder does while a download into it runs.
enum class TDataWait {
    Wait, // wait for it to end
    NoWait, // give up at once, naming the holder
};

// The one rule for every reader of a meter's data (export, summary, verify,
// periods, assess): before it reads, it takes the data folder's download
// lock, waiting (fnWaiting tells the user once, with the holder) while a
// download into sDataDir runs, and keeps it until the returned lock goes, so
// no download starts under it. With NoWait, or once fnCancelled says so,
// nothing is taken: the result is null with *psHolder naming the holder (empty
// when cancelled). A data folder where no lock can be made (missing,
// read-only) takes no download either: it is read as it is, and the result
// holds no lock.
std::unique_ptr<TFolderLock> HoldDataFolder(const QString &sDataDir, TDataWait wait,
    const std::function<void(const QString &sHolder)> &fnWaiting, QString *psHolder,
    const std::function<bool()> &fnCancelled = {});

// Whether the process nPid, which named a temporary folder or file of its own,
// has ended (on this machine): a process that no longer exists. The calling
// process counts as ended only when bSelfEnded (its own leftovers of a
// finished run).
bool ProcessEnded(qint64 nPid, bool bSelfEnded = false);

} // namespace dlv
