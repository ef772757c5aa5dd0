/*
 * Checks how ParseRfbAddress splits a text into host and port, and that a text it cannot split
 * ends in FailedToConnectServerException.
 */
#include <gtest/gtest.h>

#include "remote/rfb/CAvException.h"
#include "remote/net/RfbAddress.h"

namespace morvu {
namespace {

TEST(RfbAddress, HostAndPort)
{
    // A missing port and port 0 both come out as 12310; 65535 is taken as written.
    const struct {
        const char* text;
        const char* host;
        int port;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1", 12310},
        {"127.0.0.1:0", "127.0.0.1", 12310},
        {"127.0.0.1:5900", "127.0.0.1", 5900},
        {"screen-host.local:65535", "screen-host.local", 65535},
    };
    for (const auto& c : cases) {
        const RfbAddress a = ParseRfbAddress(c.text);
        EXPECT_EQ(a.host, c.host) << c.text;
        EXPECT_EQ(a.port, c.port) << c.text;
    }
}

TEST(RfbAddress, RejectsAnythingElse)
{
    // 4294967296 is 2^32, which would wrap to 0 in 32 bits and so pass as the default port.
    for (const char* text : {"", "127.0.0.1:", ":5900", "my host", "host:59a0", "host:-1", "host:5900 ",
                             "host:4294967296", "host:65536", "host_name", "host:5900:1"}) {
        try {
            ParseRfbAddress(text);
            ADD_FAILURE() << "accepted \"" << text << "\"";
        } catch (const FailedToConnectServerException& e) {
            EXPECT_EQ(e.GetText(), "Invalid address");
        }
    }
}

}  // namespace
}  // namespace morvu
