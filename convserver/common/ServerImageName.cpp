/*
 * Cuts a program's file name out of a command line by looking for the first ".exe" that ends a
 * name and dropping the folders before it.
 */
#include "convserver/common/ServerImageName.h"

#include <cwctype>

namespace tamo::convserver {

namespace {

constexpr std::wstring_view kExeSuffix = L".exe";

bool IsExeSuffixAt(std::wstring_view text, size_t at)
{
    // Checked first so that the loop below stays inside the text.
    if (at + kExeSuffix.size() > text.size())
        return false;
    for (size_t i = 0; i < kExeSuffix.size(); ++i) {
        if (std::towlower(static_cast<wint_t>(text[at + i])) != static_cast<wint_t>(kExeSuffix[i]))
            return false;
    }
    // The name ends there: the command's end, its closing quote or a space.
    const size_t after = at + kExeSuffix.size();
    // In "C:\my.exe.d\app.exe /x" the first ".exe" is followed by a dot and is passed over; the
    // second, before a space, counts.
    return after == text.size() || text[after] == L'"' || text[after] == L' ' || text[after] == L'\t';
}

}  // namespace

std::wstring ServerImageName(std::wstring_view command)
{
    while (!command.empty() &&
           (command.front() == L' ' || command.front() == L'\t' || command.front() == L'"'))
        command.remove_prefix(1);
    for (size_t at = 0; at < command.size(); ++at) {
        if (!IsExeSuffixAt(command, at))
            continue;
        std::wstring_view path = command.substr(0, at + kExeSuffix.size());
        // Without a slash the whole text up to the suffix is the name.
        const size_t slash = path.find_last_of(L"\\/");
        if (slash != std::wstring_view::npos)
            path.remove_prefix(slash + 1);
        // A quote inside means the name was not where we looked.
        if (path.size() == kExeSuffix.size() || path.find(L'"') != std::wstring_view::npos)
            return std::wstring();
        return std::wstring(path);
    }
    return std::wstring();
}

}  // namespace tamo::convserver
