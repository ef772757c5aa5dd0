/*
 * Converts between the program's strings and the NUL-separated lists of the file dialogs: filters
 * on the way in, chosen file names on the way out.
 */
#include "platform/ui/FileDialogFilter.h"

namespace tamo::ui {

namespace {

template <typename Text>
Text ToSystemFilter(const Text& barSeparated)
{
    using Char = typename Text::value_type;
    // "A|*.a||" becomes A, NUL, *.a and two NULs; those two are stripped and added again at the
    // end, so "A|*.a" gives the same text.
    Text filter = barSeparated;
    for (Char& c : filter) {
        if (c == static_cast<Char>('|'))
            c = Char();
    }
    // Two NULs end the list; text without the closing bars gets them here.
    while (!filter.empty() && filter.back() == Char())
        filter.pop_back();
    if (filter.empty())
        return Text(2, Char());
    filter.push_back(Char());
    filter.push_back(Char());
    return filter;
}

}  // namespace

std::wstring FileDialogFilter(const std::wstring& barSeparated)
{
    return ToSystemFilter(barSeparated);
}
std::string FileDialogFilter(const std::string& barSeparated)
{
    return ToSystemFilter(barSeparated);
}

std::vector<std::wstring> SplitMultiSelectResult(const std::wstring& buffer)
{
    std::vector<std::wstring> parts;
    size_t start = 0;
    // For C:\pics, NUL, a.bmp, NUL, b.bmp and two NULs this collects three parts, which end as
    // C:\pics\a.bmp and C:\pics\b.bmp.
    while (start < buffer.size()) {
        const size_t end = buffer.find(L'\0', start);
        if (end == start)
            break;  // the second NUL
        parts.push_back(buffer.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        if (end == std::wstring::npos)
            break;
        start = end + 1;
    }
    if (parts.size() <= 1)
        return parts;

    std::wstring folder = parts.front();
    if (folder.back() != L'\\' && folder.back() != L'/')
        folder.push_back(L'\\');
    std::vector<std::wstring> paths;
    for (size_t i = 1; i < parts.size(); ++i)
        paths.push_back(folder + parts[i]);
    return paths;
}

}  // namespace tamo::ui
