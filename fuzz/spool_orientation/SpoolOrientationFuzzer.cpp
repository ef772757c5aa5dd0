// Input: the bytes of a spool file, scanned for page orientations.
//
// Checks: every rotation is 0 or 90, the default is -1, 0 or 90, and the list
// never outgrows the page limit.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "convserver/common/OrientationScan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    const tamo::convserver::OrientationInfo info = tamo::convserver::ReadOrientationInfo(in, size);
    if (info.defaultRotation != -1 && info.defaultRotation != 0 && info.defaultRotation != 90)
        std::abort();
    if (info.rotations.size() > static_cast<size_t>(tamo::convserver::kMaxOrientationPages))
        std::abort();
    for (int rotation : info.rotations) {
        if (rotation != 0 && rotation != 90)
            std::abort();
    }
    return 0;
}
