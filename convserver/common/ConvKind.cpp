/*
 * Maps a file extension to its converter through a small table, after dropping one leading dot and
 * lowering the case, so ".PPTX" finds the "pptx" row.
 */
#include "convserver/common/ConvKind.h"

#include <array>
#include <cwctype>

namespace tamo::convserver {

namespace {

struct KindRow {
    std::wstring_view extension;
    ConvKind kind;
};

// Extensions must be lower case and without a dot to match. The array size must equal the number
// of rows: a spare row would have an empty extension and match an empty input.
constexpr std::array<KindRow, 11> kKinds{{
    {L"ppt", ConvKind::PowerPoint},
    {L"pptx", ConvKind::PowerPoint},
    {L"doc", ConvKind::Word},
    {L"docx", ConvKind::Word},
    {L"xls", ConvKind::Print},
    {L"pdf", ConvKind::Pdf},
    {L"png", ConvKind::Image},
    {L"jpg", ConvKind::Image},
    {L"jpeg", ConvKind::Image},
    {L"gif", ConvKind::Image},
    {L"tif", ConvKind::Image},
}};

}  // namespace

std::optional<ConvKind> ConvKindFromExtension(std::wstring_view extension)
{
    if (!extension.empty() && extension.front() == L'.')
        extension.remove_prefix(1);
    std::wstring lower;
    for (wchar_t c : extension)
        lower.push_back(static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))));
    for (const KindRow& row : kKinds) {
        if (row.extension == lower)
            return row.kind;
    }
    return std::nullopt;
}

bool ConvertedByService(ConvKind kind)
{
    return kind == ConvKind::Pdf || kind == ConvKind::Image;
}

}  // namespace tamo::convserver
