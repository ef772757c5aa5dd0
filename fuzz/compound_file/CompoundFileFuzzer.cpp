// Input: the first bytes of a document.
//
// Checks: the compound-file header check reads no byte past the input and
// accepts only inputs of at least the header's length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "docconvert/core/CompoundFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tamo::docconvert;
    if (IsCompoundHeader(data, size) && size < kCompoundHeaderBytes)
        std::abort();
    return 0;
}
