// Reads a port name as the port monitor does and checks what it accepts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "vprinter/common/PortName.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tamo::vprinter;
    try {
        const std::u16string name = ReadPortName(data, size);
        if (name.empty() || name.size() > kMaxPortNameChars || (name.size() + 1) * 2 != size)
            std::abort();
        for (char16_t c : name)
            if (c == 0 || c == u'\\')
                std::abort();
    } catch (const PortNameError&) {
    }
    return 0;
}
