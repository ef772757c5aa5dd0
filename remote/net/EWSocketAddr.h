#pragma once
// An IPv4 address and a port in host byte order.

#include <string>

#include "remote/net/EWInetAddr.h"

struct sockaddr_in;

class EWSocketAddr {
public:
    EWSocketAddr() = default;  // address none, port 0
    EWSocketAddr(const EWInetAddr& address, int port) : m_address(address), m_port(port) {}
    explicit EWSocketAddr(int port) : m_address(EWInetAddr::kAny), m_port(port) {}
    EWSocketAddr(const char* host, int port);
    EWSocketAddr(const EWInetAddr& address, const char* service);
    EWSocketAddr(const char* host, const char* service);
    explicit EWSocketAddr(const sockaddr_in& address);

    // Digits alone are the port; anything else is a service name looked up
    // for the protocol (null: any).
    static int ParsePort(const char* text, const char* protocol = nullptr);

    void ToSockAddr(sockaddr_in& out) const;
    std::string ToString() const;
    std::string GetHostName() const;
    bool HasHostName() const;

    const EWInetAddr& GetAddress() const { return m_address; }
    int GetPort() const { return m_port; }

private:
    EWInetAddr m_address = EWInetAddr::kNone;
    int m_port = 0;
};
