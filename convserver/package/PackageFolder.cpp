/*
 * Makes private temporary folders and takes such trees away again. PackageFolderAccess reads the
 * process token, and its answer, handed to CreatePrivateTempFolder, selects the security
 * descriptor a folder is created with. Names are drawn at random until CreateDirectoryW accepts
 * one. DeleteFolderTree and RemoveEntry call each other to walk down a tree. A failed creation
 * throws, while a failed removal only shows in the returned bool.
 */
#include "convserver/package/PackageFolder.h"

#include "convserver/package/PackageError.h"
#include "platform/security/PrivateAccess.h"

#include <windows.h>
#include <bcrypt.h>
#include <sddl.h>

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
    // Zero means the call failed; more than MAX_PATH is the size it would have needed, and the
    // buffer then holds no path.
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
    // Eight digits and the terminator: 0x1a2b becomes "00001a2b".
    wchar_t text[9];
    std::swprintf(text, 9, L"%08x", static_cast<unsigned>(value));
    return text;
}

bool RemoveEntry(const std::wstring& path, DWORD attributes)
{
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // This test must come before the recursion: both calls remove the link itself, whereas
    // DeleteFolderTree lists what a folder contains.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return folder ? ::RemoveDirectoryW(path.c_str()) : ::DeleteFileW(path.c_str());
    if (folder)
        return DeleteFolderTree(path);
    // DeleteFileW refuses a read-only file, so the flag is cleared first.
    if (attributes & FILE_ATTRIBUTE_READONLY)
        ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    return ::DeleteFileW(path.c_str());
}

// Owned by administrators, full access for the system and administrators,
// inherited below, nothing from the parent.
class AdministratorsOnlyAccess {
public:
    AdministratorsOnlyAccess()
    {
        if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(
                L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", SDDL_REVISION_1, &m_descriptor, nullptr))
            m_descriptor = nullptr;
        m_attributes.nLength = sizeof(m_attributes);
        m_attributes.lpSecurityDescriptor = m_descriptor;
    }
    ~AdministratorsOnlyAccess()
    {
        if (m_descriptor)
            ::LocalFree(m_descriptor);
    }
    AdministratorsOnlyAccess(const AdministratorsOnlyAccess&) = delete;
    AdministratorsOnlyAccess& operator=(const AdministratorsOnlyAccess&) = delete;

    // Null when the descriptor could not be built; CreatePrivateTempFolder then throws, because
    // null attributes would mean default access.
    SECURITY_ATTRIBUTES* Attributes() { return m_descriptor ? &m_attributes : nullptr; }

private:
    // Allocated by the conversion call and freed with LocalFree. m_attributes points at it, so a
    // copy would free it twice.
    PSECURITY_DESCRIPTOR m_descriptor = nullptr;
    SECURITY_ATTRIBUTES m_attributes{};
};

bool RunsAsSystem(HANDLE token)
{
    // The SID is written behind the TOKEN_USER that points to it, so the buffer has room for both
    // at the longest SID.
    BYTE buffer[SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER)];
    DWORD sizeBytes = 0;
    return ::GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &sizeBytes) &&
           ::IsWellKnownSid(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, WinLocalSystemSid);
}

}  // namespace

FolderAccess PackageFolderAccess()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return FolderAccess::CurrentUser;
    TOKEN_ELEVATION elevation{};
    DWORD sizeBytes = 0;
    // The system account is tested separately, so it gets the stricter folder even when the
    // elevation query fails or says no.
    const bool elevated =
        (::GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &sizeBytes) &&
         elevation.TokenIsElevated) ||
        RunsAsSystem(token);
    ::CloseHandle(token);
    return elevated ? FolderAccess::AdministratorsOnly : FolderAccess::CurrentUser;
}

std::wstring CreatePrivateTempFolder(const wchar_t* prefix, FolderAccess folderAccess)
{
    security::PrivateAccess userAccess;
    AdministratorsOnlyAccess administratorsAccess;
    // The pointer leads into one of the two objects above, so both must live until the folder is
    // made.
    SECURITY_ATTRIBUTES* attributes = folderAccess == FolderAccess::AdministratorsOnly
                                          ? administratorsAccess.Attributes()
                                          : userAccess.Attributes();
    if (!attributes)
        throw PackageError(PackageFailure::FolderNotCreated, "no private access list");
    const std::wstring base = TempFolder() + prefix;
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        const std::wstring folder = base + RandomSuffix();
        // Fails on an existing name, so success proves that this call made the folder, with its
        // access list in place from the start.
        if (::CreateDirectoryW(folder.c_str(), attributes))
            return folder;
        const DWORD error = ::GetLastError();
        // Only a taken name is worth another draw; other errors would just repeat.
        if (error != ERROR_ALREADY_EXISTS)
            throw PackageError(PackageFailure::FolderNotCreated, "system error " + std::to_string(error));
    }
    throw PackageError(PackageFailure::FolderNotCreated, "every name taken");
}

bool DeleteFolderTree(const std::wstring& folder)
{
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    // A folder that is already gone counts as removed.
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
            // RemoveEntry stands on the left of && so that it still runs after an earlier failure.
            removedAll = RemoveEntry(folder + L"\\" + name, entry.dwFileAttributes) && removedAll;
        } while (::FindNextFileW(find, &entry));
        ::FindClose(find);
    }
    return ::RemoveDirectoryW(folder.c_str()) && removedAll;
}

}  // namespace tamo::convserver
