/*
 * Wraps an IPv4 address in a value type that copies and compares like a plain integer. Static
 * functions build it from text or from the local machine, and members turn it back into text or
 * classify it. No setter exists, so a value changes only by assignment.
 */
#pragma once
// One IPv4 address, 32 bits in network byte order.

#include <cstdint>
#include <string>
#include <vector>

class EWInetAddr {
public:
    // All 32 bits are set by default, so an address that was never filled in compares equal to
    // both kNone and kBroadcast.
    EWInetAddr() : m_networkOrder(0xFFFFFFFFu) {}
    explicit EWInetAddr(std::uint32_t networkOrder) : m_networkOrder(networkOrder) {}

    std::uint32_t GetNetworkOrder() const { return m_networkOrder; }

    // Dotted text without a lookup, else the first address the name resolves to.
    static EWInetAddr Resolve(const char* text);
    static EWInetAddr Resolve(const std::string& text);
    static std::vector<EWInetAddr> ResolveAll(const char* text);
    static std::vector<EWInetAddr> ResolveAll(const std::string& text);

    std::string ToString() const;
    std::string GetHostName() const;
    static std::string GetLocalHostName();
    static EWInetAddr LocalHost();
    static std::vector<EWInetAddr> LocalAddresses();

    bool IsLocal() const;
    bool IsPrivate() const;
    bool IsMulticast() const;
    bool IsLoopback() const;

    bool operator==(const EWInetAddr& other) const { return m_networkOrder == other.m_networkOrder; }
    bool operator!=(const EWInetAddr& other) const { return !(*this == other); }

    static const EWInetAddr kNone;                 // 255.255.255.255, also an empty socket address
    static const EWInetAddr kAny;                  // 0.0.0.0
    static const EWInetAddr kLoopback;             // 127.0.0.1
    static const EWInetAddr kBroadcast;            // 255.255.255.255
    static const EWInetAddr kMulticastBase;        // 224.0.0.0
    static const EWInetAddr kMulticastAllHosts;    // 224.0.0.1
    static const EWInetAddr kMulticastAllRouters;  // 224.0.0.2
    static const EWInetAddr kMulticastLocalLast;   // 224.0.0.255

private:
    // Reads the bytes as they lie in memory, so Byte(0) is the first dotted number on any host:
    // 127 for 127.0.0.1. The index must be 0 to 3; it is not checked.
    std::uint8_t Byte(int i) const { return reinterpret_cast<const std::uint8_t*>(&m_networkOrder)[i]; }

    std::uint32_t m_networkOrder;
};
