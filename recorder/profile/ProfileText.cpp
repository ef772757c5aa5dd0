/*
 * Checks a profile file's size and byte-order mark and turns the rest into UTF-16 text.
 */
#include "recorder/profile/ProfileText.h"

#include "recorder/EncException.h"

namespace morvu {

std::u16string DecodeProfileText(const std::uint8_t* bytes, std::size_t sizeBytes)
{
    if (sizeBytes < 2 || sizeBytes > kMaxProfileBytes || bytes[0] != 0xFF || bytes[1] != 0xFE)
        throw FailedToLoadProfileException("Invalid profile format");
    std::u16string text;
    text.reserve((sizeBytes - 2) / 2);
    // FF FE 3C 00 70 gives one unit, 0x003C; the lone 70 is dropped.
    for (std::size_t i = 2; i + 1 < sizeBytes; i += 2)
        text.push_back(static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8));
    return text;
}

}  // namespace morvu
