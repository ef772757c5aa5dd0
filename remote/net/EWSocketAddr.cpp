/*
 * Pairs an IPv4 address with a port and converts the pair to and from sockaddr_in. Host names go
 * through EWInetAddr::Resolve and service names through ParsePort, so constructors taking text may
 * do lookups and throw. The address stays in network order throughout, while the port is swapped
 * only where it enters or leaves.
 */
#include "remote/net/EWSocketAddr.h"

#include <cstdio>
#include <cstring>

#include "remote/net/EWSocketCommon.h"

namespace {
constexpr const char* kUnitName = ".\\EWSocketAddr";
}

EWSocketAddr::EWSocketAddr(const char* host, int port) : m_address(EWInetAddr::Resolve(host)), m_port(port) {}

EWSocketAddr::EWSocketAddr(const EWInetAddr& address, const char* service)
    : m_address(address), m_port(ParsePort(service))
{}

EWSocketAddr::EWSocketAddr(const char* host, const char* service)
    : m_address(EWInetAddr::Resolve(host)), m_port(ParsePort(service))
{}

EWSocketAddr::EWSocketAddr(const sockaddr_in& address)
    : m_address(address.sin_addr.s_addr), m_port(ntohs(address.sin_port))
{}

int EWSocketAddr::ParsePort(const char* text, const char* protocol)
{
    if (!text)
        EWS_THROW(kEWSBadAddress);
    bool digitsOnly = true;
    // Empty text passes as digits only and gives port 0.
    for (const char* p = text; *p; ++p)
        digitsOnly = digitsOnly && *p >= '0' && *p <= '9';
    if (digitsOnly) {
        long value = 0;
        // Stopping above 65535 keeps long input from overflowing: "99999999999" ends the loop at
        // 99999 and is rejected.
        for (const char* p = text; *p && value <= 0xFFFF; ++p)
            value = value * 10 + (*p - '0');
        if (value > 0xFFFF)
            EWS_THROW(kEWSInvalidArgument);  // too large for a port
        return static_cast<int>(value);
    }
    const servent* entry = getservbyname(text, protocol);
    if (!entry)
        EWS_THROW_LAST();
    // getservbyname delivers the port in network order.
    return ntohs(entry->s_port);
}

void EWSocketAddr::ToSockAddr(sockaddr_in& out) const
{
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    out.sin_port = htons(static_cast<u_short>(m_port));
    out.sin_addr.s_addr = m_address.GetNetworkOrder();
}

std::string EWSocketAddr::ToString() const
{
    // The longest address with port 65535 takes 21 characters, so 32 bytes suffice.
    char text[32];
    std::snprintf(text, sizeof text, "%s:%d", m_address.ToString().c_str(), m_port);
    return text;
}

std::string EWSocketAddr::GetHostName() const
{
    return m_address.GetHostName();
}

bool EWSocketAddr::HasHostName() const
{
    return !GetHostName().empty();
}
