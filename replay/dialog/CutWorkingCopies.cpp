#include "replay/dialog/CutWorkingCopies.h"

#include <windows.h>

#include <cwchar>
#include <cwctype>

#include "uikit/system/SystemUtils.h"

namespace morvu {

namespace {

constexpr wchar_t kPrefix[] = L"WBX";
constexpr wchar_t kReservedExtension[] = L".tmp";
constexpr wchar_t kCopyExtension[] = L".RVZ";
// GetTempFileName's unique part: up to four hex digits.
constexpr std::size_t kMaxHexDigits = 4;

bool SameText(const std::wstring& text, std::size_t at, const wchar_t* expected)
{
    const std::size_t length = wcslen(expected);
    if (text.size() < at + length)
        return false;
    for (std::size_t i = 0; i < length; ++i) {
        if (std::towlower(text[at + i]) != std::towlower(expected[i]))
            return false;
    }
    return true;
}

bool InUse(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
}

}  // namespace

bool CutWorkingCopies::MakeName(std::string& reservation, std::string& name)
{
    if (!MakeTempFileName(reservation))
        return false;
    name = reservation + ".RVZ";
    return true;
}

bool CutWorkingCopies::Remove(const std::string& path)
{
    const ULONGLONG deadline = GetTickCount64() + kDeleteRetryMs;
    for (;;) {
        if (DeleteFileA(path.c_str()))
            return true;
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return true;
        if (!InUse(error) || GetTickCount64() >= deadline)
            return false;
        Sleep(kDeleteRetryStepMs);
    }
}

bool CutWorkingCopies::IsOurName(const std::wstring& fileName)
{
    const std::size_t prefix = wcslen(kPrefix);
    if (!SameText(fileName, 0, kPrefix))
        return false;
    std::size_t digits = 0;
    while (prefix + digits < fileName.size() && digits <= kMaxHexDigits &&
           std::iswxdigit(fileName[prefix + digits]))
        ++digits;
    if (digits == 0 || digits > kMaxHexDigits)
        return false;
    std::size_t at = prefix + digits;
    if (!SameText(fileName, at, kReservedExtension))
        return false;
    at += wcslen(kReservedExtension);
    return at == fileName.size() ||
           (SameText(fileName, at, kCopyExtension) && at + wcslen(kCopyExtension) == fileName.size());
}

int CutWorkingCopies::RemoveLeftOver()
{
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH)
        return 0;
    const std::wstring base(folder, length);
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((base + kPrefix + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    int removed = 0;
    do {
        const std::wstring name = found.cFileName;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || !IsOurName(name))
            continue;
        // A bare reservation is always empty; a file of that name with
        // bytes in it is somebody else's.
        const bool copy = SameText(name, name.size() - wcslen(kCopyExtension), kCopyExtension);
        if (!copy && (found.nFileSizeLow != 0 || found.nFileSizeHigh != 0))
            continue;
        if (DeleteFileW((base + name).c_str()))
            ++removed;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return removed;
}

}  // namespace morvu
