#include "remote/net/RfbAddress.h"

#include <cstdint>

#include "remote/rfb/CAvException.h"

namespace morvu {
namespace {

bool IsHostChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

[[noreturn]] void ThrowInvalid()
{
    throw FailedToConnectServerException("Invalid address");
}

}  // namespace

RfbAddress ParseRfbAddress(std::string_view text)
{
    std::size_t hostEnd = 0;
    while (hostEnd < text.size() && IsHostChar(text[hostEnd]))
        ++hostEnd;
    if (hostEnd == 0)
        ThrowInvalid();

    RfbAddress address;
    address.host.assign(text.substr(0, hostEnd));
    if (hostEnd == text.size())
        return address;
    if (text[hostEnd] != ':' || hostEnd + 1 == text.size())
        ThrowInvalid();

    std::uint64_t port = 0;
    for (char c : text.substr(hostEnd + 1)) {
        if (c < '0' || c > '9')
            ThrowInvalid();
        port = port * 10 + static_cast<unsigned>(c - '0');
        if (port > UINT32_MAX)
            ThrowInvalid();
    }
    // A port beyond 65535 cannot be connected to; it is refused here rather
    // than silently cut to 16 bits by the socket address.
    if (port > 65535)
        ThrowInvalid();
    if (port != 0)
        address.port = static_cast<int>(port);
    return address;
}

}  // namespace morvu
