// dalvane-cli verify: are the recordings of the data folder still the ones
// that came off the meter?
#include "dlvcli.h"

#include "dlvfolderlock.h"
#include "dlvmeter.h"
#include "dlvprovenance.h"

#include <QDir>
#include <QFileInfo>

namespace dlv::cli {

int CmdVerify(const TArgs &args, QTextStream &out, QTextStream &err)
{
    const QStringList &slPos = args.slArgs;
    const QString sArchiveHome = ArchiveHomeOfArgs(args);
    const QString sSerial = args.Value(QStringLiteral("--serial"));
    const bool bSeal = args.Has(QStringLiteral("--seal"));

    // Which archive is checked: a mistyped folder would otherwise read as
    // every file unarchived.
    const QString sArchive = ArchiveRoot(sArchiveHome);
    err << "verify: archive " << QDir::toNativeSeparators(sArchive)
        << (QFileInfo(sArchive).isDir() ? "" : " (no such folder)") << '\n';
    err.flush();

    // Never a day half-copied by a download under way, and no download adds
    // lines while a seal writes the manifests.
    const QString sDataDir = QFileInfo(slPos.at(0)).absoluteFilePath();
    const std::unique_ptr<TFolderLock> pHold = HoldDataForReading(
        QStringLiteral("verify"), sDataDir, args.Has(QStringLiteral("--no-wait")), err);
    if (!pHold)
        return kExitError;
    const TVerifyResult result
        = VerifyRecordings(sDataDir, sArchiveHome, sSerial, QString(), nullptr, bSeal);
    if (!result.sError.isEmpty()) {
        err << "verify: " << result.sError << '\n';
        return kExitError;
    }
    for (const QString &s : result.slSealed)
        out << "sealed " << s << '\n';
    for (const TVerifyFinding &f : result.aFindings)
        out << VerifyStatusName(f.status) << ' ' << f.sPath << '\n';
    out << result.CountsLine() << '\n';
    for (const QString &s : result.slErrors)
        err << "verify: cannot read " << s << '\n';
    for (const QString &s : result.slWriteErrors)
        err << "verify: cannot write " << s << '\n';
    if (!result.slErrors.isEmpty() || !result.slWriteErrors.isEmpty())
        return kExitError;
    return result.AllInOrder() ? kExitOk : kExitFalse;
}

} // namespace dlv::cli
