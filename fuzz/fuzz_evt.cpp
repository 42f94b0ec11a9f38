// Event lists (.EVT) of any content in a day whose run header and time
// history are good: the events with their levels and notes.
#include "dlvfuzzday.h"

using dlv::fuzz::TFuzzDay;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p, size_t n)
{
    static const TFuzzDay *pDay = [] {
        auto *pd = new TFuzzDay;
        pd->PutGoodRun(1, false);
        pd->Put(QStringLiteral("evtx.csv"),
            QByteArray(
                "Event,Notes,Report\r\n08:00:05,a note,0\r\n08:01:35,\"x, \"\"y\"\"\",1\r\n"));
        pd->fs->LoadBin(QStringLiteral("1234567"), QStringLiteral("20160315"));
        pd->fs->LoadProfiles();
        return pd;
    }();
    pDay->Put(QStringLiteral("R001.EVT"), p, n);
    try {
        pDay->fs->LoadEvents();
    } catch (const dlv::EDlvError &) {
    }
    pDay->ReadEvents();
    return 0;
}
