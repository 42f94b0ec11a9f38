#pragma once

// The one builder of test day folders: run headers, time histories, event
// files, recordings and voice notes written by the meter-file writers, as a
// meter writes them. The data tests, the command-line tests and the window
// tests describe their days as TTestRun values.

#include "dlvfilesys630.h"
#include "dlvmeterfiles.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QTime>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace dlv::test {

// What one run of a day folder holds.
struct TTestRun
{
    int nRun = 1;
    QTime tStart { 8, 0, 0 };
    int nPrfSecsCode = 1; // interval code of the header (1 = one second)
    bool bHeaderOnly = false; // only the .BIN, nothing else of the run
    // Time history: a record for each second nFrom .. nTo whose level is not
    // NaN; the maximum is fnMax(s), or the level + flMaxAbove without one.
    bool bProfile = true;
    bool bLongPrf = false; // 28-byte records
    int nFrom = 8 * 3600;
    int nTo = 17 * 3600 - 1;
    std::function<double(int)> fnLevel = [](int s) { return 50.0 + (s % 17) * 0.5; };
    std::function<double(int)> fnMax;
    double flMaxAbove = 5.0;
    // Events with their lead time; with bRecordings each record's recording
    // (recording number not 0) is written as a tone of flWavSeconds.
    int nLead = 0;
    std::vector<TEvtRecord> aEvents;
    bool bRecordings = false;
    bool bVoiceNote = false; // R<nnn>NOTE.WAV, flWavSeconds long
    double flWavSeconds = 0.2;
    std::vector<QDateTime> aPreCal; // calibration checks before the run
};

// Writes the runs into the day folder sDay (created if missing) of meter
// sMeter; d is the run headers' date.
inline void WriteTestDay(
    const QString &sDay, const QString &sMeter, const QDate &d, const std::vector<TTestRun> &aRuns)
{
    QDir().mkpath(sDay);
    for (const TTestRun &run : aRuns) {
        const QString sRun = sDay + RunFileName(run.nRun, QLatin1String(""));
        TBinFile bin = MakeRunHeader(run.nRun, sMeter, QStringLiteral("632A"),
            QDateTime(d, run.tStart), run.nPrfSecsCode, run.bLongPrf);
        for (const QDateTime &dt : run.aPreCal)
            SetCalibration(bin, false, dt);
        ASSERT_TRUE(WriteBinFile(sRun + ".BIN", bin));
        if (run.bHeaderOnly)
            continue;
        if (run.bProfile) {
            std::vector<TPrfRecord> a;
            for (int s = run.nFrom; s <= run.nTo; ++s) {
                const double fl = run.fnLevel(s);
                if (!std::isnan(fl))
                    a.push_back(PrfAt(s, fl, run.fnMax ? run.fnMax(s) : fl + run.flMaxAbove));
            }
            ASSERT_TRUE(WritePrfFile(sRun + ".PRF", a, run.bLongPrf));
        }
        if (run.bVoiceNote) {
            ASSERT_TRUE(WriteToneWav(sRun + "NOTE.WAV", run.flWavSeconds, 330));
        }
        if (!run.aEvents.empty()) {
            ASSERT_TRUE(WriteEvtFile(sRun + ".EVT", run.nLead, run.aEvents));
            for (const TEvtRecord &r : run.aEvents) {
                if (run.bRecordings && r.nRecording != 0) {
                    ASSERT_TRUE(WriteToneWav(
                        sDay + RecordingFileName(run.nRun, r.nRecording), run.flWavSeconds, 440));
                }
            }
        }
    }
}

} // namespace dlv::test
