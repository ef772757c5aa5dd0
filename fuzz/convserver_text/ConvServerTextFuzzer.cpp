// Input: UTF-16 little-endian text (an odd last byte is dropped), given to
// the command-line parser, the page-title cleaner and the type lookups.
//
// Checks: the cleaned title is no longer than the input and holds no control
// characters.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "convserver/common/ConvKind.h"
#include "convserver/common/ImageType.h"
#include "convserver/common/PageTitle.h"
#include "convserver/common/ServerCommandLine.h"

namespace {

constexpr size_t kMaxInputChars = 64 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::wstring text;
    for (size_t i = 0; i + 1 < size && text.size() < kMaxInputChars; i += 2)
        text.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));

    (void)tamo::convserver::ParseServerCommand(text);
    (void)tamo::convserver::ConvKindFromExtension(text);
    (void)tamo::convserver::ImageTypeExtension(tamo::convserver::ConvImageType(text));

    const std::wstring clean = tamo::convserver::CleanPageTitle(text);
    if (clean.size() > text.size())
        std::abort();
    for (wchar_t c : clean) {
        if (c < 0x20 || (c >= 0x7F && c < 0xA0))
            std::abort();
    }
    return 0;
}
