#pragma once

// A day folder for the fuzz targets: one meter's day in a temporary data
// folder (in RAM where /dev/shm exists), the day measurement that reads it,
// and the writers for the files a target keeps fixed. Each target owns one
// for its whole run.

#include "dlverror.h"
#include "dlvfilesys630.h"
#include "dlvmeterfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace dlv::fuzz {

class TFuzzDay
{
public:
    TFuzzDay()
        : m_dir(TempTemplate())
    {
        QDir().mkpath(Day());
        fs = std::make_unique<TFileSys630>([this] { return m_dir.path() + QLatin1Char('/'); });
    }

    QString Day() const { return m_dir.path() + QStringLiteral("/1234567/20160315/"); }

    void Put(const QString &sName, const QByteArray &ab) const
    {
        QFile f(Day() + sName);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(ab);
    }
    void Put(const QString &sName, const uint8_t *p, size_t n) const
    {
        Put(sName, QByteArray::fromRawData(reinterpret_cast<const char *>(p), qsizetype(n)));
    }

    // A run as the meter writes it: one-second header started at 08:00, a
    // time history for the first ten minutes, three events with recordings
    // and a voice note.
    void PutGoodRun(int nRun, bool bLongPrf) const
    {
        TBinFile bin = MakeRunHeader(nRun, QStringLiteral("1234567"), QStringLiteral("632A"),
            QDateTime(QDate(2016, 3, 15), QTime(8, 0)), 1, bLongPrf);
        SetCalibration(bin, false, QDateTime(QDate(2016, 3, 15), QTime(7, 59)));
        Put(RunFileName(nRun, QLatin1String(".BIN")), BinFileBytes(bin));
        QByteArray abPrf;
        for (int s = 8 * 3600; s < 8 * 3600 + 600; ++s)
            abPrf += PrfRecordBytes(PrfAt(s, 40.0 + s % 17, 55.0 + s % 5), bLongPrf);
        Put(RunFileName(nRun, QLatin1String(".PRF")), abPrf);
        Put(RunFileName(nRun, QLatin1String(".EVT")),
            EvtFileBytes(5,
                { EvtAt(8 * 3600 + 10, 4, 1), EvtAt(8 * 3600 + 100, 30, 2),
                    EvtAt(8 * 3600 + 599, 3, 0) }));
        Put(RunFileName(nRun, QLatin1String("NOTE.WAV")), QByteArray("RIFF"));
    }

    // The main window's day load and what its views read; an EDlvError ends
    // it as it ends a load in the program.
    void LoadAndRead() const
    {
        try {
            if (!fs->LoadBin(QStringLiteral("1234567"), QStringLiteral("20160315")))
                return;
            fs->Model();
            fs->CalibrationLabels();
            fs->LoadProfiles();
            fs->LoadEvents();
            ReadEvents();
        } catch (const EDlvError &) {
        }
    }

    // Every entry as the event list and the reports read it.
    void ReadEvents() const
    {
        for (int i = 0; i < fs->EventCount(); ++i) {
            const TEvent &e = fs->aevt[size_t(i)];
            try {
                e.StartSec();
            } catch (const EDlvError &) {
            }
        }
    }

    std::unique_ptr<TFileSys630> fs;

private:
    static QString TempTemplate()
    {
        const QFileInfo fiShm(QStringLiteral("/dev/shm"));
        return (fiShm.isDir() && fiShm.isWritable() ? fiShm.filePath() : QDir::tempPath())
            + QStringLiteral("/dlv-fuzz-XXXXXX");
    }

    QTemporaryDir m_dir;
};

} // namespace dlv::fuzz
