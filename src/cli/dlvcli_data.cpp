// dalvane-cli data commands: the meter and day lists and the loaded day, read
// through exactly the classes the main window uses, and the sample drive.
#include "dlvcli.h"
#include "dlvclijson.h"
#include "dlvdayload.h"
#include "dlverror.h"

#include "dlvfiles.h"
#include "dlvfilesys630.h"
#include "dlvmeterfiles.h"
#include "dlvutils.h"

#include <QDate>
#include <QDir>
#include <cmath>
#include <cstdio>
#include <memory>
#include <tuple>

namespace dlv::cli {

int CmdMeters(const TArgs &args, QTextStream &out, QTextStream &)
{
    const QString sBase = DataDirOf(args);
    TDLVFileSys fs([sBase] { return sBase; });
    for (const QString &s : fs.GetMeters())
        out << s << '\n';
    return kExitOk;
}

int CmdDays(const TArgs &args, QTextStream &out, QTextStream &)
{
    const QString sBase = DataDirOf(args);
    TDLVFileSys fs([sBase] { return sBase; });
    for (const QString &s : fs.GetMonths(args.slArgs[1]))
        out << s << '\n';
    return kExitOk;
}

int CmdDay(const TArgs &args, QTextStream &out, QTextStream &)
{
    const QString sBase = DataDirOf(args);
    // The measurement holds two days' worth of doubles: keep it off the stack.
    auto fs = std::make_unique<TFileSys630>([sBase] { return sBase; });
    const TDayLoadResult result = LoadDayMeasurement(*fs, args.slArgs[1], args.slArgs[2]);
    if (result.status == TDayLoadStatus::dlError)
        throw EDlvError(result.sError);
    const bool bOk = result.Ok();
    const bool bProfile = result.bHasProfile;
    // Read before anything is written: a calibration date that cannot be
    // decoded raises an error and must leave no half line behind.
    const QStringList slCal = fs->CalibrationLabels();
    QString s = QStringLiteral("{\"meter\":") + JsonString(fs->Meter())
        + QStringLiteral(",\"date\":") + JsonString(fs->Date()) + QStringLiteral(",\"binOk\":")
        + JsonBool(bOk) + QStringLiteral(",\"headers\":") + QString::number(fs->BinFiles().size())
        + QStringLiteral(",\"model\":") + JsonString(fs->Model())
        + QStringLiteral(",\"calibrations\":[");
    for (qsizetype i = 0; i < slCal.size(); ++i)
        s += (i ? QStringLiteral(",") : QString()) + JsonString(slCal[i]);
    s += QStringLiteral("],\"hasProfile\":") + JsonBool(bProfile) + QStringLiteral(",\"events\":[");
    out << s;
    // The events go to the output one by one (a heavy day's would make a
    // string of a third of a megabyte).
    const int nEvents = bOk ? fs->EventCount() : 0;
    for (int i = 0; i < nEvents; ++i) {
        const TEvent &e = fs->aevt[static_cast<size_t>(i)];
        if (i)
            out << ',';
        out << QStringLiteral("{\"kind\":")
                + JsonString(e.evttype == TEventType::etVoiceNotes ? QStringLiteral("voicenote")
                                                                   : QStringLiteral("event"))
                + QStringLiteral(",\"start\":") + JsonString(e.sStart)
                + QStringLiteral(",\"duration\":") + QString::number(e.nDuration)
                + QStringLiteral(",\"laeq\":") + JsonLevel(e.flLAeq)
                + QStringLiteral(",\"lafmax\":") + JsonLevel(e.flLAFMax)
                + QStringLiteral(",\"wav\":") + JsonString(e.sWavFile)
                + QStringLiteral(",\"notes\":") + JsonString(e.sNotes)
                + QStringLiteral(",\"report\":") + JsonBool(e.bReport) + QLatin1Char('}');
    }
    out << "]}" << '\n';
    return bOk ? kExitOk : kExitFalse;
}

int CmdSampleDrive(const TArgs &args, QTextStream &out, QTextStream &err)
{
    TSampleDriveOptions opt;
    const QString sDir = args.slArgs[0];
    opt.bAsData = args.Has(QStringLiteral("--as-data"));
    if (args.Has(QStringLiteral("--days")))
        opt.nDays = args.Value(QStringLiteral("--days")).toInt();
    if (args.Has(QStringLiteral("--seed")))
        opt.nSeed = args.Value(QStringLiteral("--seed")).toUInt();
    if (args.Has(QStringLiteral("--serial")))
        opt.sSerial = args.Value(QStringLiteral("--serial"));
    if (!opt.dFirst.isValid())
        opt.dFirst = QDate::currentDate().addDays(-opt.nDays);
    if (!WriteSampleDrive(sDir, opt)) {
        err << "dalvane-cli: cannot write the sample drive into " << QDir::toNativeSeparators(sDir)
            << '\n';
        return kExitError;
    }
    out << (opt.bAsData ? "Sample data folder " : "Sample meter drive ") << sDir << ": "
        << opt.nDays << (opt.nDays == 1 ? " day" : " days") << " from "
        << opt.dFirst.toString(QStringLiteral("yyyyMMdd")) << ", meter " << opt.sSerial << '\n';
    return kExitOk;
}

} // namespace dlv::cli
