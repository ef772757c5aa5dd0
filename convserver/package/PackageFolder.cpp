#include "convserver/package/PackageFolder.h"

#include "convserver/package/PackageError.h"
#include "platform/security/PrivateAccess.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstdio>

namespace tamo::convserver {

namespace {

// Collisions with a random 32-bit name are rare; many in a row mean someone
// is squatting on the names.
constexpr int kMaxNameAttempts = 16;

std::wstring TempFolder()
{
    wchar_t buffer[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
    if (length == 0 || length > MAX_PATH)
        throw PackageError(PackageFailure::FolderNotCreated, "no temporary folder");
    return std::wstring(buffer, length);
}

std::wstring RandomSuffix()
{
    UINT32 value = 0;
    if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&value), sizeof(value),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
        throw PackageError(PackageFailure::FolderNotCreated, "no random name");
    wchar_t text[9];
    std::swprintf(text, 9, L"%08x", static_cast<unsigned>(value));
    return text;
}

bool RemoveEntry(const std::wstring& path, DWORD attributes)
{
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return folder ? ::RemoveDirectoryW(path.c_str()) : ::DeleteFileW(path.c_str());
    if (folder)
        return DeleteFolderTree(path);
    if (attributes & FILE_ATTRIBUTE_READONLY)
        ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    return ::DeleteFileW(path.c_str());
}

}  // namespace

std::wstring CreatePrivateTempFolder(const wchar_t* prefix)
{
    security::PrivateAccess access;
    if (!access.Valid())
        throw PackageError(PackageFailure::FolderNotCreated, "no private access list");
    const std::wstring base = TempFolder() + prefix;
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        const std::wstring folder = base + RandomSuffix();
        if (::CreateDirectoryW(folder.c_str(), access.Attributes()))
            return folder;
        const DWORD error = ::GetLastError();
        if (error != ERROR_ALREADY_EXISTS)
            throw PackageError(PackageFailure::FolderNotCreated, "system error " + std::to_string(error));
    }
    throw PackageError(PackageFailure::FolderNotCreated, "every name taken");
}

bool DeleteFolderTree(const std::wstring& folder)
{
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return ::GetLastError() == ERROR_FILE_NOT_FOUND || ::GetLastError() == ERROR_PATH_NOT_FOUND;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return RemoveEntry(folder, attributes);

    bool removedAll = true;
    WIN32_FIND_DATAW entry;
    HANDLE find = ::FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &entry,
                                     FindExSearchNameMatch, nullptr, 0);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..")
                continue;
            removedAll = RemoveEntry(folder + L"\\" + name, entry.dwFileAttributes) && removedAll;
        } while (::FindNextFileW(find, &entry));
        ::FindClose(find);
    }
    return ::RemoveDirectoryW(folder.c_str()) && removedAll;
}

}  // namespace tamo::convserver
