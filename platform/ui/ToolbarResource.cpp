/*
 * Turns the raw bytes of a toolbar resource into a ToolbarLayout. One template parses both
 * layouts, with the word type and header length as its parameters; the 16-bit form is tried first
 * and the 32-bit form is the fallback.
 */
#include "platform/ui/ToolbarResource.h"

#include <cstring>

namespace tamo::ui {

namespace {

// Images wider or taller than this are not toolbar images.
constexpr unsigned kMaxImageSide = 256;

template <typename Word>
Word Read(const unsigned char* bytes, size_t index)
{
    // Copying the bytes avoids a misaligned read, since the data may start at any address.
    Word value;
    std::memcpy(&value, bytes + index * sizeof(Word), sizeof(Word));
    return value;  // resources are little-endian, as every target here
}

template <typename Word>
std::optional<ToolbarLayout> ParseLayout(const unsigned char* bytes, size_t sizeBytes, size_t headerWords)
{
    if (sizeBytes < headerWords * sizeof(Word) || sizeBytes % sizeof(Word) != 0)
        return std::nullopt;
    const size_t first = headerWords - 3;  // width, height, count follow the version (if any)
    ToolbarLayout layout;
    layout.imageWidth = Read<Word>(bytes, first);
    layout.imageHeight = Read<Word>(bytes, first + 1);
    const size_t count = Read<Word>(bytes, first + 2);
    // The ids must fill the rest exactly: 16 bytes of 16-bit words are 8 words, less 4 of header,
    // so count must be 4. This also bounds the reserve and the loop below.
    if (sizeBytes / sizeof(Word) - headerWords != count)
        return std::nullopt;
    if (!layout.imageWidth || !layout.imageHeight || layout.imageWidth > kMaxImageSide ||
        layout.imageHeight > kMaxImageSide) {
        return std::nullopt;
    }
    layout.commandIds.reserve(count);
    for (size_t i = 0; i < count; ++i)
        layout.commandIds.push_back(Read<Word>(bytes, headerWords + i));
    return layout;
}

}  // namespace

std::optional<ToolbarLayout> ParseToolbarResource(const void* data, size_t sizeBytes)
{
    if (!data)
        return std::nullopt;
    const auto* bytes = static_cast<const unsigned char*>(data);
    // A 32-bit width of 1 also starts with these two bytes, so a failed classic parse falls
    // through instead of rejecting the data.
    if (sizeBytes >= 2 && Read<uint16_t>(bytes, 0) == 1) {
        if (auto layout = ParseLayout<uint16_t>(bytes, sizeBytes, 4))
            return layout;
    }
    return ParseLayout<uint32_t>(bytes, sizeBytes, 3);
}

}  // namespace tamo::ui
