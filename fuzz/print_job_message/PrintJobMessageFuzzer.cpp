// Decodes and parses one print-job message as the listener does, and checks
// that the parts lie inside the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "vprinter/common/PrintJobMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tamo::vprinter;
    if (size > kPrintJobReadBufferBytes)
        return 0;
    const std::u16string text = DecodePrintJobMessage(data, size);
    PrintJobMessage message;
    if (ParsePrintJobMessage(text, message)) {
        if (message.id.size() + message.path.size() >= text.size())
            std::abort();
        IsJobIdShaped(message.id);
    }
    return 0;
}
