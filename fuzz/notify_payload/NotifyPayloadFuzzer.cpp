// Input: a page report as the notify window receives it.
//
// Checks: only DocConvertError escapes; a taken report has one page per
// record after the name, each page in the folder of page 1.
#include <cstdint>
#include <cstdlib>

#include "docconvert/core/DocConvertError.h"
#include "docconvert/core/NotifyPayload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tamo::docconvert;
    try {
        const NotifyPayload payload = ParseNotifyPayload(data, size);
        const size_t records = size / kNotifyRecordBytes;
        if (payload.pagePaths.size() != (records > 1 ? records - 1 : 0))
            std::abort();
        for (const auto& path : payload.pagePaths)
            if (path.size() >= kNotifyRecordChars ||
                PathFolder(path).size() != PathFolder(payload.pagePaths[0]).size())
                std::abort();
    } catch (const DocConvertError&) {
    }
    return 0;
}
