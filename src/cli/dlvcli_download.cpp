// dalvane-cli download: the program's download, from a folder that stands for
// the meter drive's root.
#include "dlvcli.h"

#include "dlvdownload.h"
#include "dlvnames.h"
#include "dlvprovenance.h"

#include <QDir>
#include <QFileInfo>

namespace dlv::cli {

namespace {
// The download's progress on the terminal: what it waits for or could not do
// goes to the error stream; the files copied are listed as they are made
// (fnFileCopied), so the steps themselves say nothing more.
class TTerminalProgress : public IProgress
{
public:
    explicit TTerminalProgress(QTextStream &err)
        : m_err(err)
    {
    }
    void Step(int, int, const QString &) override { }
    void Note(const QString &sText) override
    {
        m_err << "download: " << sText << '\n';
        m_err.flush();
    }
    bool Cancelled() const override { return false; }

private:
    QTextStream &m_err;
};
} // namespace

int CmdDownload(const TArgs &args, QTextStream &out, QTextStream &err)
{
    const QStringList &slPos = args.slArgs;
    const QString sArchiveHome = ArchiveHomeOfArgs(args);
    const QFileInfo fiDrive(slPos.at(0));
    if (!fiDrive.isDir()) {
        err << "download: no such folder: " << slPos.at(0) << '\n';
        return kExitError;
    }
    const QString sBaseDir = QFileInfo(slPos.at(1)).absoluteFilePath() + QLatin1Char('/');

    // One download at a time into a data folder; a second one would copy
    // the same files again.
    TDownloadLock lock(sBaseDir);
    if (lock.TryLock() == TDownloadLock::TState::Held) {
        err << "download: another download into " << QDir::toNativeSeparators(slPos.at(1))
            << " is under way, or a command is reading it: " << lock.Holder() << '\n';
        return kExitError;
    }
    err << "download: archive " << QDir::toNativeSeparators(ArchiveRoot(sArchiveHome)) << '\n';
    err.flush();

    TTerminalProgress progress(err);
    TRecordingDownload dl(fiDrive.absoluteFilePath(), sBaseDir, sArchiveHome);
    dl.SetProgress(&progress);
    bool bFailed = false;
    dl.fnFileCopied = [&](const QString &, const QString &sTarget, bool bOk) {
        if (bOk) {
            out << PrintablePath(QDir::toNativeSeparators(sTarget)) << '\n';
            out.flush();
        }
    };
    dl.fnProblem = [&](const TDownloadProblem &p) {
        const QString sPath = QDir::toNativeSeparators(p.sPath);
        switch (p.kind) {
        case TDownloadProblem::TKind::Skipped:
            // Not a recording the meter wrote: reported, and the download
            // is whole without it.
            err << "skipped " << sPath << ": " << p.sReason << '\n';
            break;
        case TDownloadProblem::TKind::CopyFailed:
            bFailed = true;
            err << "cannot copy " << sPath << " to " << QDir::toNativeSeparators(p.sTarget) << ": "
                << p.sReason << '\n';
            break;
        case TDownloadProblem::TKind::FolderFailed:
            bFailed = true;
            err << "cannot create folder " << sPath << ": " << p.sReason << '\n';
            break;
        case TDownloadProblem::TKind::ArchiveFailed:
            bFailed = true;
            err << "no archive copy of " << sPath << ": " << p.sReason << '\n';
            break;
        case TDownloadProblem::TKind::DaySkipped:
            // Not an error of the copy: the day stays on the meter, and the
            // exit code says a day was left out.
            err << "day not downloaded " << sPath << ": " << p.sReason << '\n';
            break;
        case TDownloadProblem::TKind::ManifestFailed:
            bFailed = true;
            err << "no checksum line for " << sPath << ": " << p.sReason << '\n';
            break;
        }
        err.flush();
    };
    dl.Run();
    const TDownloadResult &r = dl.Result();
    for (const QString &s : r.slRelisted)
        err << "checksum line added for " << PrintablePath(QDir::toNativeSeparators(s)) << '\n';
    if (r.bVolumeGone)
        err << "download: the drive went away: " << r.nNotCopied << " files not copied\n";
    // The program passes over a failed copy and tries again at the next
    // connection; a script must still learn that the download is not whole.
    if (bFailed || r.bVolumeGone || r.nNotCopied > 0)
        return kExitError;
    return r.slDaysSkipped.isEmpty() ? kExitOk : kExitFalse;
}

} // namespace dlv::cli
