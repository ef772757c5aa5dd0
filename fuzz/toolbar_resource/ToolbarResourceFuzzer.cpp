// Any bytes as a toolbar resource: parsed or refused, never read past the end.
#include <cstddef>
#include <cstdint>

#include "platform/ui/ToolbarResource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto layout = tamo::ui::ParseToolbarResource(data, size);
    if (layout && layout->commandIds.size() > size)
        __builtin_trap();  // ids come from the bytes
    return 0;
}
