// dalvane-cli verify: are the recordings of the data folder still the ones
// that came off the meter?
#include "dlvcli.h"

#include "dlvmeter.h"
#include "dlvprovenance.h"

#include <QFileInfo>

namespace dlv::cli {

int CmdVerify(const QStringList &slArgs, QTextStream &out, QTextStream &err)
{
    const auto usage = [&err] {
        err << "usage: dalvane-cli verify DATA_DIR [--archive-dir DIR] [--serial SERIAL]\n";
        return kExitUsage;
    };
    QStringList slPos;
    QString sArchiveHome = DefaultArchiveHome();
    QString sSerial;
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
                sArchiveHome = QFileInfo(sValue).absoluteFilePath();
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

    const TVerifyResult result
        = VerifyRecordings(QFileInfo(slPos.at(0)).absoluteFilePath(), sArchiveHome, sSerial);
    if (!result.sError.isEmpty()) {
        err << "verify: " << result.sError << '\n';
        return kExitError;
    }
    for (const TVerifyFinding &f : result.aFindings)
        out << VerifyStatusName(f.status) << ' ' << f.sPath << '\n';
    out << result.CountsLine() << '\n';
    return result.AllInOrder() ? kExitOk : kExitFalse;
}

} // namespace dlv::cli
