// Run headers (.BIN) of any content, beside a good time history and event
// list: the day load and the meter details read them.
#include "dlvfuzzday.h"

using dlv::fuzz::TFuzzDay;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p, size_t n)
{
    static const TFuzzDay *pDay = [] {
        auto *pd = new TFuzzDay;
        pd->PutGoodRun(1, false);
        return pd;
    }();
    pDay->Put(QStringLiteral("R001.BIN"), p, n);
    pDay->LoadAndRead();
    return 0;
}
