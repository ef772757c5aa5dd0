/*
 * Two independent text helpers: one puts a string into a printf-style format without any variable
 * arguments, the other cuts text into a limited number of limited words.
 */
#include "uikit/ui/UiText.h"

#include <cwctype>

namespace {

bool IsFlag(wchar_t c)
{
    return c == L'-' || c == L'+' || c == L' ' || c == L'#' || c == L'0';
}

bool IsLengthModifier(wchar_t c)
{
    return c == L'h' || c == L'l' || c == L'L' || c == L'I' || c == L'q' || c == L'j' || c == L'z' ||
           c == L't' || c == L'w';
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::wstring FormatOneArgument(std::wstring_view format, std::wstring_view argument)
{
    std::wstring out;
    bool substituted = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // A percent sign at the very end is copied as it is.
        if (format[i] != L'%' || i + 1 >= format.size()) {
            out.push_back(format[i]);
            continue;
        }
        if (format[i + 1] == L'%') {
            out.push_back(L'%');
            ++i;
            continue;
        }
        // Flags, width, precision, length, then the conversion letter.
        std::size_t end = i + 1;
        while (end < format.size() && IsFlag(format[end]))
            ++end;
        while (end < format.size() &&
               (std::iswdigit(format[end]) || format[end] == L'.' || format[end] == L'*'))
            ++end;
        while (end < format.size() && IsLengthModifier(format[end]))
            ++end;
        // Without a conversion letter only the percent sign is copied, and the scan goes on right
        // behind it, so "100%!" comes out unchanged.
        if (end >= format.size() || !std::iswalpha(format[end])) {
            out.push_back(format[i]);
            continue;
        }
        // The first conversion takes the argument whatever its letter or width, and later ones
        // stay as text: "%s of %5d" with "3" gives "3 of %5d".
        if (!substituted) {
            out.append(argument);
            substituted = true;
        } else {
            out.append(format.substr(i, end - i + 1));
        }
        i = end;
    }
    return out;
}

std::vector<std::string> SplitCaptionWords(std::string_view text, std::size_t maxWords,
                                           std::size_t maxWordChars)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (words.size() < maxWords && i < text.size()) {
        while (i < text.size() && IsSpace(text[i]))
            ++i;
        if (i >= text.size())
            break;
        std::size_t end = i;
        // A longer word is cut and its rest starts the next one: "abcdefgh" with a limit of 3
        // gives "abc", "def" and "gh", as far as maxWords allows.
        while (end < text.size() && !IsSpace(text[end]) && end - i < maxWordChars)
            ++end;
        words.emplace_back(text.substr(i, end - i));
        i = end;
    }
    return words;
}
