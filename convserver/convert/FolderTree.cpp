#include "convserver/convert/FolderTree.h"

#include <windows.h>

namespace tamo::convserver {

namespace {

bool IsDotEntry(const wchar_t* name)
{
    return (name[0] == L'.' && name[1] == 0) || (name[0] == L'.' && name[1] == L'.' && name[2] == 0);
}

}  // namespace

void RemoveFolderTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW entry{};
    const HANDLE find = FindFirstFileW((folder + L"\\*.*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        if (IsDotEntry(entry.cFileName))
            continue;
        const std::wstring path = folder + L"\\" + entry.cFileName;
        const DWORD attributes = entry.dwFileAttributes;
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            // The link goes, its target stays.
            if (attributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveDirectoryW(path.c_str());
            else
                DeleteFileW(path.c_str());
        } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            RemoveFolderTree(path);
        } else {
            DeleteFileW(path.c_str());
        }
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    RemoveDirectoryW(folder.c_str());
}

std::vector<std::wstring> ListFolderFiles(const std::wstring& folder, size_t maxEntries)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry{};
    const HANDLE find = FindFirstFileW((folder + L"\\*.*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (!IsDotEntry(entry.cFileName))
            names.emplace_back(entry.cFileName);
    } while (names.size() < maxEntries && FindNextFileW(find, &entry));
    FindClose(find);
    return names;
}

}  // namespace tamo::convserver
