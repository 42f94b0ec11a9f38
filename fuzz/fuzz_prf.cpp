// Time histories (.PRF) of any content, read as short records (run 1) and as
// long records (run 2) in one day load.
#include "dlvfuzzday.h"

using dlv::fuzz::TFuzzDay;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p, size_t n)
{
    static const TFuzzDay *pDay = [] {
        auto *pd = new TFuzzDay;
        pd->PutGoodRun(1, false);
        pd->PutGoodRun(2, true);
        return pd;
    }();
    pDay->Put(QStringLiteral("R001.PRF"), p, n);
    pDay->Put(QStringLiteral("R002.PRF"), p, n);
    pDay->LoadAndRead();
    return 0;
}
