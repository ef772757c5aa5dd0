/*
 * Translates between image type names and codes through one table read in both directions. The two
 * are not exact inverses: "JPEG" gives kImageJpeg, which comes back as "jpg".
 */
#include "convserver/common/ImageType.h"

#include <array>
#include <cwctype>

namespace tamo::convserver {

namespace {

struct ImageTypeRow {
    std::wstring_view text;
    int code;
};

// Searched in this order: the first row of a code gives its extension.
constexpr std::array<ImageTypeRow, 5> kImageTypes{{
    {L"jpg", kImageJpeg},
    {L"jpeg", kImageJpeg},
    {L"bmp", kImageBmp},
    {L"gif", kImageGif},
    {L"png", kImagePng},
}};

bool EqualsIgnoringCase(std::wstring_view a, std::wstring_view b)
{
    // Equal lengths also keep the index within b in the loop below.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i])))
            return false;
    }
    return true;
}

}  // namespace

int ConvImageType(std::wstring_view text)
{
    for (const ImageTypeRow& row : kImageTypes) {
        if (EqualsIgnoringCase(row.text, text))
            return row.code;
    }
    // Unknown text falls back to the first row, so a JPEG row must stay at the top.
    return kImageTypes[0].code;
}

std::wstring ImageTypeExtension(int code)
{
    for (const ImageTypeRow& row : kImageTypes) {
        if (row.code == code)
            return std::wstring(row.text);
    }
    return {};
}

}  // namespace tamo::convserver
