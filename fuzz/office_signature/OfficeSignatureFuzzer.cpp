// Input: the first bytes of a document.
//
// Checks: a document that passes has at least the signature's length and
// starts with a compound-file or zip header.
#include <cstdint>
#include <cstdlib>

#include "convserver/common/OfficeFileSignature.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (tamo::convserver::HasOfficeSignature(data, size)) {
        if (size < tamo::convserver::kOfficeSignatureBytes)
            std::abort();
        if (!(data[0] == 0xD0 && data[1] == 0xCF) && !(data[0] == 0x50 && data[1] == 0x4B))
            std::abort();
    }
    return 0;
}
