/*
 * Builds GDI font descriptions from a text element's size and style bits, and converts text
 * between wide and narrow form. Both conversions call the system twice, once to measure and once
 * to fill, and return an empty string when measuring yields nothing. They use the calling thread's
 * code page, so a round trip needs the same thread locale both ways.
 */
#include "board/elements/TextFont.h"

#include <cstring>

#include "uikit/system/SystemUtils.h"
#include "board/elements/TextElem.h"

namespace {

constexpr LONG kBoldWeight = FW_BOLD;
// Level of GetOsVersionLevel from which ClearType is used (Windows XP on).
constexpr int kClearTypeOsLevel = 2;

}  // namespace

LOGFONTA TextLogFont(const char* faceName, int32_t size, uint32_t style, int osVersionLevel)
{
    // Zeroed throughout, so the copy of at most 31 characters below stays terminated, and a null
    // face leaves an empty name.
    LOGFONTA font{};
    // Negative asks GDI for character height, not cell height: size 24 gives -24.
    font.lfHeight = -size;
    font.lfWeight = (style & kTextStyleBold) != 0 ? kBoldWeight : 0;
    font.lfItalic = (style & kTextStyleItalic) != 0 ? 1 : 0;
    font.lfUnderline = (style & kTextStyleUnderline) != 0 ? 1 : 0;
    font.lfCharSet = DEFAULT_CHARSET;
    if (faceName != nullptr)
        std::strncpy(font.lfFaceName, faceName, LF_FACESIZE - 1);
    font.lfQuality = osVersionLevel >= kClearTypeOsLevel ? CLEARTYPE_QUALITY : ANTIALIASED_QUALITY;
    return font;
}

HFONT CreateTextFont(const char* faceName, int32_t size, uint32_t style)
{
    const LOGFONTA font = TextLogFont(faceName, size, style, GetOsVersionLevel());
    return CreateFontIndirectA(&font);
}

std::string TextToAnsi(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int wideCount = static_cast<int>(text.size());
    // The explicit length keeps a terminator out of the count and carries embedded nulls through.
    const int count =
        WideCharToMultiByte(CP_THREAD_ACP, 0, text.data(), wideCount, nullptr, 0, nullptr, nullptr);
    if (count <= 0)
        return {};
    std::string narrow(static_cast<size_t>(count), '\0');
    WideCharToMultiByte(CP_THREAD_ACP, 0, text.data(), wideCount, narrow.data(), count, nullptr, nullptr);
    return narrow;
}

std::wstring TextFromAnsi(const std::string& text)
{
    if (text.empty())
        return {};
    // Counted in bytes; a double-byte character makes the wide result shorter.
    const int narrowCount = static_cast<int>(text.size());
    const int count = MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), narrowCount, nullptr, 0);
    if (count <= 0)
        return {};
    std::wstring wide(static_cast<size_t>(count), L'\0');
    MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), narrowCount, wide.data(), count);
    return wide;
}
