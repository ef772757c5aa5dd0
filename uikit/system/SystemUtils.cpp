/*
 * Wraps Win32 calls for file versions, debugger output, Windows version tests, temporary files and
 * text conversion, so that callers get plain values. The functions share no state. The version
 * tests all go through QueryVersion, and a failed query comes back as zero, false or an empty
 * string.
 */
#include "uikit/system/SystemUtils.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <vector>

std::uint64_t GetFileVersion(const char* path)
{
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &handle);
    if (size == 0)
        return 0;
    std::vector<char> block(size);
    if (!GetFileVersionInfoA(path, 0, size, block.data()))
        return 0;
    VS_FIXEDFILEINFO* info = nullptr;
    UINT infoSize = 0;
    if (!VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&info), &infoSize) || !info ||
        infoSize < sizeof(VS_FIXEDFILEINFO))
        return 0;
    return MakeFileVersion(HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
                           HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS));
}

void DebugPrint(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    OutputDebugStringA(buffer);
}

namespace {

bool QueryVersion(OSVERSIONINFOA& info)
{
    info = {};
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return GetVersionExA(&info) != FALSE;
#pragma GCC diagnostic pop
}

}  // namespace

bool IsWindows5OrLater()
{
    OSVERSIONINFOA info;
    return QueryVersion(info) && info.dwMajorVersion > 4;
}

int GetOsVersionLevel()
{
    OSVERSIONINFOA info;
    QueryVersion(info);
    // QueryVersion zeroes the structure first, so a failed query leaves major version 0 and ends
    // here. Above that only the minor number counts: 6.0 gives 1, 5.1 and 6.1 give 2.
    if (info.dwMajorVersion < 5)
        return 0;
    return info.dwMinorVersion == 0 ? 1 : 2;
}

bool IsWindowsXP()
{
    OSVERSIONINFOA info;
    return QueryVersion(info) && info.dwMajorVersion == 5 && info.dwMinorVersion == 1;
}

bool MakeTempFileName(std::string& name)
{
    char folder[MAX_PATH + 1];
    DWORD length = GetTempPathA(sizeof folder, folder);
    // A buffer that is too small makes GetTempPathA return the size it needs, hence the second
    // test.
    if (length == 0 || length > sizeof folder)
        return false;
    char path[MAX_PATH];
    // The 0 asks Windows to pick an unused number and create the file.
    if (GetTempFileNameA(folder, "WBX", 0, path) == 0)
        return false;
    name = path;
    return true;
}

std::string AnsiFromWide(const std::wstring& text)
{
    if (text.empty())
        return {};
    // The first call only measures. Passing the explicit length keeps embedded NULs and counts no
    // terminator.
    const int length = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    if (length <= 0)
        return {};
    std::string ansi(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), ansi.data(), length, nullptr,
                        nullptr);
    return ansi;
}

std::wstring WideFromAnsi(const std::string& text)
{
    if (text.empty())
        return {};
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}
