/*
 * Resolves, prints and classifies IPv4 addresses through Winsock. The text forms of Resolve and
 * ResolveAll end in Lookup, which reads a dotted number directly and asks the resolver otherwise.
 * Addresses are held in network order, so Byte(0) is the first number of the dotted form on which
 * the range tests rely. Failures are thrown as EWSException, which LocalHost and LocalAddresses
 * partly absorb.
 */
#include "remote/net/EWInetAddr.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "remote/net/EWSocketCommon.h"

namespace {

constexpr const char* kUnitName = ".\\EWInetAddr";
constexpr int kHostNameBufferBytes = 256;

std::uint32_t Dotted(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
{
    std::uint32_t v;
    const std::uint8_t bytes[4] = {a, b, c, d};
    // Copying the bytes in memory order gives network order whatever the machine's own byte order.
    std::memcpy(&v, bytes, 4);
    return v;
}

// Winsock's answer for a text, with the numeric case handled without a lookup.
std::vector<EWInetAddr> Lookup(const char* text, bool all)
{
    if (!text)
        EWS_THROW(kEWSBadAddress);
    const unsigned long numeric = inet_addr(text);
    if (numeric != INADDR_NONE || std::strcmp(text, "255.255.255.255") == 0)
        return {EWInetAddr(numeric)};
    const hostent* entry = gethostbyname(text);
    if (!entry)
        EWS_THROW_LAST();
    std::vector<EWInetAddr> out;
    for (char** p = entry->h_addr_list; p && *p; ++p) {
        std::uint32_t v;
        // Copied out because the entry belongs to Winsock, and a later lookup on this thread may
        // overwrite it.
        std::memcpy(&v, *p, 4);
        out.emplace_back(v);
        if (!all)
            break;
    }
    if (out.empty())
        EWS_THROW_LAST();
    return out;
}

}  // namespace

const EWInetAddr EWInetAddr::kNone(Dotted(255, 255, 255, 255));
const EWInetAddr EWInetAddr::kAny(Dotted(0, 0, 0, 0));
const EWInetAddr EWInetAddr::kLoopback(Dotted(127, 0, 0, 1));
const EWInetAddr EWInetAddr::kBroadcast(Dotted(255, 255, 255, 255));
const EWInetAddr EWInetAddr::kMulticastBase(Dotted(224, 0, 0, 0));
const EWInetAddr EWInetAddr::kMulticastAllHosts(Dotted(224, 0, 0, 1));
const EWInetAddr EWInetAddr::kMulticastAllRouters(Dotted(224, 0, 0, 2));
const EWInetAddr EWInetAddr::kMulticastLocalLast(Dotted(224, 0, 0, 255));

EWInetAddr EWInetAddr::Resolve(const char* text)
{
    return Lookup(text, false).front();
}

EWInetAddr EWInetAddr::Resolve(const std::string& text)
{
    if (text.empty())
        EWS_THROW(kEWSBadAddress);
    return Resolve(text.c_str());
}

std::vector<EWInetAddr> EWInetAddr::ResolveAll(const char* text)
{
    return Lookup(text, true);
}

std::vector<EWInetAddr> EWInetAddr::ResolveAll(const std::string& text)
{
    if (text.empty())
        EWS_THROW(kEWSBadAddress);
    return ResolveAll(text.c_str());
}

std::string EWInetAddr::ToString() const
{
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", Byte(0), Byte(1), Byte(2), Byte(3));
    return text;
}

std::string EWInetAddr::GetHostName() const
{
    const hostent* entry = gethostbyaddr(reinterpret_cast<const char*>(&m_networkOrder), 4, AF_INET);
    if (!entry)
        EWS_THROW_LAST();
    return entry->h_name ? entry->h_name : "";
}

std::string EWInetAddr::GetLocalHostName()
{
    // The extra zeroed byte keeps the name terminated even if the call fills all 256.
    char name[kHostNameBufferBytes + 1] = {};
    if (gethostname(name, kHostNameBufferBytes) != 0)
        EWS_THROW_LAST();
    return name;
}

EWInetAddr EWInetAddr::LocalHost()
{
    try {
        return Resolve(GetLocalHostName());
    } catch (const EWSException&) {
        // A machine that cannot resolve its own name still gets a usable address.
        return kLoopback;
    }
}

std::vector<EWInetAddr> EWInetAddr::LocalAddresses()
{
    std::vector<EWInetAddr> out;
    try {
        out = ResolveAll(GetLocalHostName());
    } catch (const EWSException& e) {
        if (e.GetCode() >= 1001 && e.GetCode() <= 1004)
            return {};  // the resolver does not know us
        // Other failures go on to the caller, so IsLocal can throw too.
        throw;
    }
    out.push_back(kLoopback);
    return out;
}

bool EWInetAddr::IsLocal() const
{
    // Resolves the local name on each call, which may be slow.
    const std::vector<EWInetAddr> local = LocalAddresses();
    return std::find(local.begin(), local.end(), *this) != local.end();
}

bool EWInetAddr::IsPrivate() const
{
    return Byte(0) == 10 || (Byte(0) == 172 && Byte(1) >= 16 && Byte(1) <= 31) ||
           (Byte(0) == 192 && Byte(1) == 168);
}

bool EWInetAddr::IsMulticast() const
{
    return Byte(0) >= 224 && Byte(0) <= 239;
}

bool EWInetAddr::IsLoopback() const
{
    return *this == kLoopback;
}
