#pragma once
// The address text of a remote framebuffer server: host[:port].

#include <string>
#include <string_view>

namespace morvu {

constexpr int kRfbDefaultPort = 12310;

struct RfbAddress {
    std::string host;
    int port = kRfbDefaultPort;
};

// Accepts a host of letters, digits, '.' and '-', optionally followed by ':'
// and a decimal port; a port of 0 or none gives kRfbDefaultPort. Anything
// else throws FailedToConnectServerException "Invalid address".
RfbAddress ParseRfbAddress(std::string_view text);

}  // namespace morvu
