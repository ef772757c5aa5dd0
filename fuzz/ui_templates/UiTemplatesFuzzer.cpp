// Reads a dialog template and the camera panel's caption words from arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "uikit/ui/DialogTemplateLayout.h"
#include "uikit/ui/UiText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const DialogTemplateLayout layout = ReadDialogTemplate(data, size);
    if (layout.items.size() > size)
        __builtin_trap();
    const auto words = SplitCaptionWords(std::string_view(reinterpret_cast<const char*>(data), size));
    if (words.size() > kMaxCaptionWords)
        __builtin_trap();
    return 0;
}
