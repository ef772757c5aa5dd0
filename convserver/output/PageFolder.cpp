/*
 * Creates a folder under a random name in the temporary folder, numbers the page files in it and
 * removes both on destruction. With a caller, the constructor first builds an access list from the
 * accounts of the server process and the client, and passes it to the creating call, so the folder
 * never exists with inherited rights. The path is stored only once the folder exists; otherwise
 * the constructor throws, and the destructor does not run.
 */
#include "convserver/output/PageFolder.h"

#include <objbase.h>
#include <sddl.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

namespace tamo::convserver {

namespace {

// Attempts are spent only on names that are already taken.
constexpr int kMaxCreateAttempts = 8;
// A user's SID and its attributes.
constexpr DWORD kMaxTokenUserBytes = 1024;

std::wstring TempFolder()
{
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    // When the buffer is too small the call returns the size it needs, which the second test
    // rejects. The path ends in a backslash, so the constructor can append a name directly.
    if (length == 0 || length > MAX_PATH)
        throw std::runtime_error("The temporary folder cannot be found");
    return std::wstring(buffer, length);
}

std::wstring RandomName()
{
    GUID guid{};
    if (FAILED(CoCreateGuid(&guid)))
        throw std::runtime_error("No name can be made for a page folder");
    wchar_t text[64] = {};
    // Zero-padded fields give "zpg" and 32 hex digits, 35 characters each time, well inside the
    // buffer.
    swprintf(text, 64, L"zpg%08lx%04x%04x%02x%02x%02x%02x%02x%02x%02x%02x",
             static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
             guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

// The client's rights on the folder itself: list, read, add files and
// folders; no delete, no rename, no change of the list.
constexpr wchar_t kClientFolderRights[] = L"0x1200af";

// Returns an empty string on any failure, which the caller turns into an exception. The first
// query has no buffer and only fetches the size. The SID lies inside the buffer, so the buffer
// must live until the text is made.
std::wstring UserSidText(HANDLE token)
{
    DWORD needed = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &needed);
    if (needed == 0 || needed > kMaxTokenUserBytes)
        return {};
    std::vector<BYTE> buffer(needed);
    if (!::GetTokenInformation(token, TokenUser, buffer.data(), needed, &needed))
        return {};
    wchar_t* text = nullptr;
    if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text))
        return {};
    std::wstring result = text;
    ::LocalFree(text);
    return result;
}

}  // namespace

std::wstring PageFolder::ClientFolderSddl(const CallerIdentity& caller)
{
    // The process token names the server's account even if this thread is impersonating a client.
    HANDLE own = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &own))
        throw std::runtime_error("The server's account cannot be read");
    const std::wstring server = UserSidText(own);
    ::CloseHandle(own);
    const std::wstring client = UserSidText(caller.Token());
    if (server.empty() || client.empty())
        throw std::runtime_error("The accounts of a page folder cannot be read");
    // P blocks entries inherited from the temporary folder. OICI entries hold for the folder and
    // pass on to files and subfolders. The client's first entry has no flags and so covers the
    // folder alone, while the OICIIO entries skip the folder and apply only to what is created in
    // it.
    return L"O:" + server + L"D:P(A;OICI;FA;;;" + server + L")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;" +
           kClientFolderRights + L";;;" + client + L")(A;OICIIO;FR;;;" + client + L")(A;OICIIO;FA;;;CO)";
}

PageFolder::PageFolder(const CallerIdentity* caller)
{
    const std::wstring parent = TempFolder();
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (caller && !::ConvertStringSecurityDescriptorToSecurityDescriptorW(
                      ClientFolderSddl(*caller).c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        throw std::runtime_error("No access list can be made for a page folder");
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
    for (int attempt = 0; attempt < kMaxCreateAttempts; ++attempt) {
        std::wstring path = parent + RandomName();
        // Fails when anything of that name exists: the folder is ours alone.
        if (CreateDirectoryW(path.c_str(), descriptor ? &attributes : nullptr)) {
            m_path = std::move(path);
            break;
        }
        // Only a taken name is worth another try; an error such as a missing parent folder would
        // just repeat.
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    if (descriptor)
        ::LocalFree(descriptor);
    if (!m_path.empty())
        return;
    throw std::runtime_error("Cannot create a folder for the page images");
}

PageFolder::~PageFolder()
{
    // Only plain files are deleted; anything else that appeared here (a
    // folder, a link) is left alone, and the folder then stays.
    WIN32_FIND_DATAW entry{};
    const HANDLE find = FindFirstFileW((m_path + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            // This also passes over "." and "..", which are directories. In a do-while loop,
            // continue still runs the condition, so the search moves on.
            if (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
                continue;
            DeleteFileW((m_path + L"\\" + entry.cFileName).c_str());
        } while (FindNextFileW(find, &entry));
        // The search handle has to be closed first, since an open one keeps the folder from going
        // away.
        FindClose(find);
    }
    RemoveDirectoryW(m_path.c_str());
}

std::wstring PageFolder::NextBaseName()
{
    wchar_t name[32] = {};
    // Four digits are a minimum, not a limit: 1 gives page0001 and 10000 gives page10000. The
    // counter is a plain member, so calls must not overlap.
    swprintf(name, 32, L"\\page%04u", m_nextNumber++);
    return m_path + name;
}

}  // namespace tamo::convserver
