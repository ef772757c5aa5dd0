/*
 * Decides whether a path reported for a print job is accepted as its spool file. CheckedSpoolFile
 * opens the path once, takes type, link count, owner and final path from that one handle, then
 * tests name and folder on the final path. It returns that final path, not the text it was given.
 * The expected folders go through FinalPath too, so both sides are compared in the same form.
 */
#include "convserver/printjob/SpoolFileCheck.h"

#include <windows.h>
#include <shlwapi.h>

namespace tamo::convserver {

namespace {

// Canonical folder form: full, long, final path without the "\\?\" prefix and
// without a trailing separator, compared without regard to case.
std::wstring FinalPath(HANDLE handle)
{
    wchar_t buffer[MAX_PATH * 2];
    const DWORD length = ::GetFinalPathNameByHandleW(handle, buffer, MAX_PATH * 2, FILE_NAME_NORMALIZED);
    // When the buffer is too small the call returns the size it needs, so 520 or more means there
    // is no path in it.
    if (length == 0 || length >= MAX_PATH * 2)
        return {};
    std::wstring path(buffer, length);
    // Tested before the shorter prefix, which a UNC path also starts with; network files are
    // refused.
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0)
        return {};
    if (path.rfind(L"\\\\?\\", 0) == 0)
        path.erase(0, 4);
    return path;
}

std::wstring FinalFolderPath(const std::wstring& folder)
{
    // Access 0 is enough to ask for the path; opening a folder needs FILE_FLAG_BACKUP_SEMANTICS.
    HANDLE handle = ::CreateFileW(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {};
    std::wstring path = FinalPath(handle);
    ::CloseHandle(handle);
    // A drive root keeps its backslash, so "C:\" becomes "C:", just as a file's folder is cut
    // before its last backslash.
    while (!path.empty() && path.back() == L'\\')
        path.pop_back();
    return path;
}

}  // namespace

std::wstring CheckedSpoolFile(const std::wstring& path, const std::vector<std::wstring>& spoolFolders,
                              const SpoolerSide& spooler)
{
    if (path.empty() || path.size() >= MAX_PATH || path.rfind(L"\\\\", 0) == 0)
        return {};
    // The link itself is opened, never what it points at.
    HANDLE file = ::CreateFileW(
        path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    // A file with a second hard link also has a name elsewhere, so exactly one link is accepted.
    BY_HANDLE_FILE_INFORMATION info{};
    const bool regular =
        ::GetFileInformationByHandle(file, &info) &&
        !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
        info.nNumberOfLinks == 1 && spooler.OwnsFile(file);
    const std::wstring canonical = regular ? FinalPath(file) : std::wstring();
    ::CloseHandle(file);
    if (canonical.empty())
        return {};

    const size_t slash = canonical.rfind(L'\\');
    if (slash == std::wstring::npos)
        return {};
    const std::wstring name = canonical.substr(slash + 1);
    if (!::PathMatchSpecW(name.c_str(), L"TXP*.tmp") || name.find_first_of(L"*?:") != std::wstring::npos)
        return {};
    const std::wstring folder = canonical.substr(0, slash);
    for (const std::wstring& expected : spoolFolders) {
        const std::wstring expectedFinal = FinalFolderPath(expected);
        if (!expectedFinal.empty() &&
            ::CompareStringOrdinal(folder.c_str(), -1, expectedFinal.c_str(), -1, TRUE) == CSTR_EQUAL)
            return canonical;
    }
    return {};
}

std::vector<std::wstring> DefaultSpoolFolders()
{
    std::vector<std::wstring> folders;
    wchar_t buffer[MAX_PATH + 1];
    // With "C:\Windows" the list holds "C:\Windows\Temp". If the call fails the list is empty, and
    // CheckedSpoolFile then refuses each path.
    const DWORD length = ::GetSystemWindowsDirectoryW(buffer, MAX_PATH);
    if (length > 0 && length < MAX_PATH)
        folders.push_back(std::wstring(buffer, length) + L"\\Temp");
    return folders;
}

}  // namespace tamo::convserver
