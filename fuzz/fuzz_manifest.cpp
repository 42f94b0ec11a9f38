// SHA256SUMS manifests of any content, fed whole and in pieces: the lines
// read and the damaged ones named must not depend on how the bytes arrive.
#include "dlvprovenance.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p, size_t n)
{
    const char *pData = reinterpret_cast<const char *>(p);
    dlv::TManifestParser whole;
    whole.Feed(pData, qsizetype(n));
    const dlv::TManifest &mWhole = whole.Finish();

    // Pieces whose sizes come from the input itself.
    dlv::TManifestParser pieces;
    size_t nStep = n > 0 ? (size_t(p[0]) % 7) + 1 : 1;
    for (size_t i = 0; i < n; i += nStep)
        pieces.Feed(pData + i, qsizetype(std::min(nStep, n - i)));
    const dlv::TManifest &mPieces = pieces.Finish();
    if (mWhole.mapLines != mPieces.mapLines || mWhole.anDamaged != mPieces.anDamaged)
        std::abort();
    return 0;
}
