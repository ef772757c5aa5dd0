#include "convserver/common/PageTitle.h"

#include <cwctype>

namespace tamo::convserver {

namespace {

bool IsSpace(wchar_t c)
{
    return std::iswspace(static_cast<wint_t>(c)) != 0;
}

// The C0 and C1 control characters, by code: the runtime's iswprint differs
// between C libraries (some count a tab as printable).
bool IsPrintable(wchar_t c)
{
    return !(c < 0x20 || (c >= 0x7F && c < 0xA0));
}

std::wstring_view Trim(std::wstring_view text)
{
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

}  // namespace

std::wstring CleanPageTitle(std::wstring_view title)
{
    const std::wstring_view trimmed = Trim(title);
    std::wstring clean;
    clean.reserve(trimmed.size());
    size_t i = 0;
    while (i < trimmed.size()) {
        const wchar_t c = trimmed[i];
        if (IsPrintable(c)) {
            clean.push_back(c);
            ++i;
            continue;
        }
        // A control character: one space for it and for the blanks and
        // control characters that follow.
        clean.push_back(L' ');
        ++i;
        while (i < trimmed.size() && (!IsPrintable(trimmed[i]) || IsSpace(trimmed[i])))
            ++i;
    }
    return clean;
}

}  // namespace tamo::convserver
