#pragma once
// Which converter handles a document, chosen by its file extension.
#include <cstdint>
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

// Whether the service, which runs under an account of its own, converts this
// kind. It reads PDFs and pictures itself, as its caller; the other kinds are
// opened by an office application started through COM or the shell, which
// would run under the service's account and read the caller's document as
// the service. Those are left to the server of the user's own session.
bool ConvertedByService(ConvKind kind);

// The failure (an HRESULT: the system's "not supported") of a document the
// service does not convert, and its text.
inline constexpr int32_t kNotConvertedByServiceCode = static_cast<int32_t>(0x80070032);
inline constexpr wchar_t kNotConvertedByServiceText[] =
    L"The conversion service does not convert this type of document: its application would run under the "
    L"service's account, not the caller's. Convert it with the conversion server of the user's own session.";

}  // namespace tamo::convserver
