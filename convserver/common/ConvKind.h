#pragma once
// Which converter handles a document, chosen by its file extension.
#include <optional>
#include <string>
#include <string_view>

namespace tamo::convserver {

enum class ConvKind {
    PowerPoint = 1,
    Word = 2,
    Print = 3,  // printed through the virtual printer (spreadsheets)
    Pdf = 4,
    Image = 5,
};

// `extension` with or without its leading dot, in any case; nothing for a
// document type the server does not convert.
std::optional<ConvKind> ConvKindFromExtension(std::wstring_view extension);

}  // namespace tamo::convserver
