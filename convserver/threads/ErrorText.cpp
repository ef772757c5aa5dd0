/*
 * Produces wide text for failures, from a result code or from an ANSI string.
 */
#include "convserver/threads/ErrorText.h"

#include <cwchar>

namespace tamo::convserver {

namespace {

// Codes of the automation interface range have no system text; they are
// numbered from this base.
constexpr ULONG kDispatchErrorBase = 0x80040200;
constexpr ULONG kDispatchErrorLast = 0x8004FFFF;

}  // namespace

std::wstring ComErrorText(HRESULT code)
{
    wchar_t* buffer = nullptr;
    // The system allocates the text and stores its address through the buffer argument, hence the
    // cast and the LocalFree. Placeholders such as %1 stay as they are, since no arguments are
    // passed for them.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
        reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::wstring text;
    if (length && buffer)
        text.assign(buffer, length);
    if (buffer)
        ::LocalFree(buffer);
    if (!text.empty()) {
        if (text.size() >= 2 && text.compare(text.size() - 2, 2, L"\r\n") == 0)
            text.resize(text.size() - 2);
        else if (text.back() == L'\n')
            text.pop_back();
        return text;
    }
    const ULONG value = static_cast<ULONG>(code);
    wchar_t fallback[64];
    // The base itself is excluded: 0x80040201 gives "IDispatch error #1", but 0x80040200 gives
    // "Unknown error 0x80040200".
    if (value > kDispatchErrorBase && value <= kDispatchErrorLast)
        std::swprintf(fallback, 64, L"IDispatch error #%d", static_cast<int>(value - kDispatchErrorBase));
    else
        std::swprintf(fallback, 64, L"Unknown error 0x%0lX", static_cast<unsigned long>(value));
    return fallback;
}

std::wstring AnsiText(const char* text)
{
    if (!text || !*text)
        return {};
    const int length = ::MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (length <= 1)
        return {};
    std::wstring wide(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length);
    // The length includes the terminating null because -1 was passed: "abc" converts to 4
    // characters and is cut back to 3.
    wide.resize(static_cast<size_t>(length - 1));
    return wide;
}

}  // namespace tamo::convserver
