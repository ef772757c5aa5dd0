#pragma once
// Shared by the socket library's units: Winsock headers in the right order
// and the throw helpers. Each unit names itself in the exceptions it throws.

#include <winsock2.h>
#include <ws2tcpip.h>

#include "remote/net/EWSException.h"

namespace ewsdetail {

// Winsock codes are stored minus 10000 (WSAETIMEDOUT 10060 becomes 60).
inline int LastWinsockCode()
{
    return WSAGetLastError() - 10000;
}

[[noreturn]] inline void ThrowCode(int code, const char* unit, int line)
{
    throw EWSException(code, unit, line);
}

[[noreturn]] inline void ThrowLastError(const char* unit, int line)
{
    throw EWSException(LastWinsockCode(), unit, line);
}

}  // namespace ewsdetail

#define EWS_THROW(code) ::ewsdetail::ThrowCode((code), kUnitName, __LINE__)
#define EWS_THROW_LAST() ::ewsdetail::ThrowLastError(kUnitName, __LINE__)
