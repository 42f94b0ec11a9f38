// Recordings (.WAV) of any content: the one reader, then the analysis of
// whatever it lets through, and the player's decoding of the same bytes.
#include "dlvsound.h"
#include "dlvwav.h"

#include <QBuffer>
#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p, size_t n)
{
    QByteArray ab(reinterpret_cast<const char *>(p), static_cast<qsizetype>(n));
    QBuffer buf(&ab);
    dlv::TWavSound snd;
    if (dlv::ReadWavSound(buf, snd, 1 << 20).isEmpty()) {
        dlv::TSoundAnalysis a;
        dlv::AnalyseSound(snd, 60.0, a);
        dlv::SoundSummaryLine(a);
    }
    return 0;
}
