// dalvane-cli verify: are the recordings of the data folder still the ones
// that came off the meter?
#include "dlvcli.h"

#include "dlvfolderlock.h"
#include "dlvmeter.h"
#include "dlvprovenance.h"

#include <QDir>
#include <QFileInfo>

namespace dlv::cli {

int CmdVerify(const QStringList &slArgs, QTextStream &out, QTextStream &err)
{
    const auto usage = [&err] {
        err << "usage: dalvane-cli verify DATA_DIR [--archive-dir DIR] [--serial SERIAL] "
               "[--seal] [--no-wait]\n";
        return kExitUsage;
    };
    QStringList slPos;
    QString sArchiveHome = DefaultArchiveHome();
    QString sSerial;
    bool bSeal = false;
    bool bNoWait = false;
    for (int i = 0; i < slArgs.size(); ++i) {
        const QString &s = slArgs.at(i);
        if (s == QLatin1String("--archive-dir") || s == QLatin1String("--serial")) {
            if (i + 1 >= slArgs.size() || slArgs.at(i + 1).isEmpty()) {
                err << "verify: " << s << " needs a value\n";
                return kExitUsage;
            }
            const QString sValue = slArgs.at(++i);
            if (s == QLatin1String("--serial"))
                sSerial = sValue;
            else
                sArchiveHome = ArchiveHomeOf(QFileInfo(sValue).absoluteFilePath());
        } else if (s == QLatin1String("--seal")) {
            bSeal = true;
        } else if (s == QLatin1String("--no-wait")) {
            bNoWait = true;
        } else if (s.startsWith(QLatin1String("--"))) {
            err << "verify: unknown option '" << s << "'\n";
            return kExitUsage;
        } else {
            slPos << s;
        }
    }
    if (slPos.size() != 1 || slPos.at(0).isEmpty())
        return usage();
    if (!sSerial.isEmpty()
        && (sSerial.size() > 7
            || !std::all_of(sSerial.begin(), sSerial.end(), [](QChar c) { return c.isDigit(); }))) {
        err << "verify: a serial number is 1 to 7 digits: " << sSerial << '\n';
        return kExitUsage;
    }

    // Which archive is checked: a mistyped folder would otherwise read as
    // every file unarchived.
    const QString sArchive = ArchiveRoot(sArchiveHome);
    err << "verify: archive " << QDir::toNativeSeparators(sArchive)
        << (QFileInfo(sArchive).isDir() ? "" : " (no such folder)") << '\n';
    err.flush();

    // Never a day half-copied by a download under way, and no download adds
    // lines while a seal writes the manifests.
    const QString sDataDir = QFileInfo(slPos.at(0)).absoluteFilePath();
    const std::unique_ptr<TFolderLock> pHold
        = HoldDataForReading(QStringLiteral("verify"), sDataDir, bNoWait, err);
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
