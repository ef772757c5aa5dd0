#include "convserver/package/PackageEntryName.h"

namespace tamo::convserver {

namespace {

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

bool IsAllowedChar(char c)
{
    // Printable ASCII without the characters Windows refuses in names.
    if (c < 0x20 || c > 0x7e)
        return false;
    for (char bad : std::string_view("<>:\"|?*"))
        if (c == bad)
            return false;
    return true;
}

}  // namespace

EntryNameKind ClassifyEntryName(std::string_view name)
{
    if (name.empty() || name.size() > kMaxPackageEntryNameChars || IsSeparator(name.front()))
        return EntryNameKind::Rejected;
    const bool folder = IsSeparator(name.back());
    if (folder)
        name.remove_suffix(1);

    size_t start = 0;
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !IsSeparator(name[end])) {
            if (!IsAllowedChar(name[end]))
                return EntryNameKind::Rejected;
            ++end;
        }
        const std::string_view part = name.substr(start, end - start);
        // Empty steps ("a//b"), "." and ".." never name a new place below the folder;
        // neither does a trailing dot or space, which Windows strips.
        if (part.empty() || part == "." || part == ".." || part.back() == '.' || part.back() == ' ')
            return EntryNameKind::Rejected;
        start = end + 1;
    }
    return folder ? EntryNameKind::Folder : EntryNameKind::File;
}

std::string NormalizedEntryName(std::string_view name)
{
    std::string result(name);
    for (char& c : result)
        if (c == '\\')
            c = '/';
    return result;
}

}  // namespace tamo::convserver
