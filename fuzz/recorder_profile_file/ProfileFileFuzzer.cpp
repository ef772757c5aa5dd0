// A profile file's bytes come from beside the program: any bytes must give
// the whole text after the mark or FailedToLoadProfileException, nothing
// else, and the text the profile reader then gets must parse or fail with
// its own error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/wmf/profile/Profile.h"
#include "platform/wmf/profile/ProfileError.h"
#include "recorder/EncException.h"
#include "recorder/profile/ProfileText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::u16string text;
    try {
        text = morvu::DecodeProfileText(data, size);
    } catch (const morvu::FailedToLoadProfileException&) {
        return 0;
    }
    if (text.size() != (size - 2) / 2)
        std::abort();
    // The profile manager reads the text as the runtime does: code units
    // outside ASCII do not occur in a profile.
    std::string narrow;
    for (char16_t c : text)
        narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    try {
        tamo::wmf::ParseProfile(narrow);
    } catch (const tamo::wmf::ProfileError&) {
    }
    return 0;
}
