/*
 * Turns the calling thread's last error into text or an exception; call it straight after the
 * failing function, before another call replaces the code.
 */
#include "remote/display/gdi/SystemErrorText.h"

#include <windows.h>

#include "remote/rfb/CAvException.h"

namespace morvu {
namespace {

constexpr DWORD kMessageBufferBytes = 1024;

}  // namespace

std::string LastErrorText()
{
    const DWORD error = ::GetLastError();
    char text[kMessageBufferBytes] = "";
    // No arguments are passed, so inserts such as %1 must stay as plain text.
    const DWORD length =
        ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                         MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, kMessageBufferBytes, nullptr);
    // Without a system message the number itself is reported.
    if (length == 0)
        return "system error " + std::to_string(error);
    return std::string(text, length);
}

void ThrowLastError()
{
    throw SystemErrException(LastErrorText());
}

void ThrowNotImplemented()
{
    throw InternalErrException("Not implemented");
}

}  // namespace morvu
