/*
 * Deletes a folder tree through open handles and lists folder entries by name. RemoveFolderTree
 * opens the root, and RemoveHeldFolder works depth first: it lists the held folder, opens each
 * entry, then marks it for deletion or descends into it. A parent's handle stays open during the
 * descent, which keeps the paths built from its name valid. ListFolderFiles is independent of this
 * and returns sub-folder names as well as files.
 */
#include "convserver/convert/FolderTree.h"

#include <windows.h>

#include <vector>

namespace tamo::convserver {

namespace {

// Deeper trees than an office export makes are left where they end.
constexpr int kMaxFolderDepth = 32;
constexpr DWORD kListBufferBytes = 64 * 1024;

bool IsDotEntry(const wchar_t* name)
{
    // Matches exactly "." and ".."; a name such as ".cache" is an ordinary entry.
    return (name[0] == L'.' && name[1] == 0) || (name[0] == L'.' && name[1] == L'.' && name[2] == 0);
}

// Opens the entry itself (a link is not followed) for listing and deleting.
// Without delete sharing, nobody can rename or replace it while it is held,
// so the paths of its entries keep leading through it.
HANDLE OpenEntry(const std::wstring& path)
{
    // Backup semantics are what lets CreateFileW open a folder, and DELETE access is what marking
    // for deletion needs.
    return ::CreateFileW(path.c_str(), DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// The entry goes when its last handle closes.
void MarkForDeletion(HANDLE entry)
{
    FILE_DISPOSITION_INFO disposition = {TRUE};
    ::SetFileInformationByHandle(entry, FileDispositionInfo, &disposition, sizeof(disposition));
}

std::vector<std::wstring> ListHeldFolder(HANDLE folder)
{
    std::vector<std::wstring> names;
    std::vector<BYTE> buffer(kListBufferBytes);
    // The first call starts the listing from the top and later ones continue it. The loop ends on
    // any failed call, the normal end of the listing included.
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    while (::GetFileInformationByHandleEx(folder, kind, buffer.data(), static_cast<DWORD>(buffer.size()))) {
        kind = FileIdBothDirectoryInfo;
        size_t offset = 0;
        for (;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + offset);
            // The name is not null-terminated and its length is in bytes, hence the division.
            std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (!IsDotEntry(name.c_str()))
                names.push_back(std::move(name));
            if (entry->NextEntryOffset == 0)
                break;
            // The offset counts from the current entry, not from the start of the buffer.
            offset += entry->NextEntryOffset;
        }
    }
    return names;
}

void RemoveHeldFolder(HANDLE folder, const std::wstring& path, int depth)
{
    // The names are all collected before the first deletion, so removals cannot disturb the
    // listing.
    for (const std::wstring& name : ListHeldFolder(folder)) {
        const std::wstring entryPath = path + L"\\" + name;
        const HANDLE entry = OpenEntry(entryPath);
        if (entry == INVALID_HANDLE_VALUE)
            continue;
        BY_HANDLE_FILE_INFORMATION info = {};
        if (::GetFileInformationByHandle(entry, &info)) {
            const DWORD attributes = info.dwFileAttributes;
            // Tested before the directory bit, because a link to a folder can carry both.
            if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                MarkForDeletion(entry);  // the link goes, its target stays
            } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
                // The root is depth 0. A sub-folder found at depth 32 is not entered or marked, so
                // it stays and keeps its parents in place.
                if (depth < kMaxFolderDepth)
                    RemoveHeldFolder(entry, entryPath, depth + 1);
            } else if (!(attributes & FILE_ATTRIBUTE_READONLY)) {
                MarkForDeletion(entry);
            }
        }
        ::CloseHandle(entry);
    }
    // Fails harmlessly while something stayed inside.
    MarkForDeletion(folder);
}

}  // namespace

void RemoveFolderTree(const std::wstring& folder)
{
    const HANDLE root = OpenEntry(folder);
    if (root == INVALID_HANDLE_VALUE)
        return;
    BY_HANDLE_FILE_INFORMATION info = {};
    // A path that names a plain file matches neither case and is left alone.
    if (::GetFileInformationByHandle(root, &info)) {
        if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            MarkForDeletion(root);
        else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            RemoveHeldFolder(root, folder, 0);
    }
    ::CloseHandle(root);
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
