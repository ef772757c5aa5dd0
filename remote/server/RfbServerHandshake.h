#pragma once
// The server side of the remote framebuffer handshake. It offers version
// 3.8; a viewer that answers 3.3 to 3.6 (our own client answers 3.4) is
// told the security type, a 3.7 or 3.8 viewer chooses it from a list. The
// only type offered is VNC authentication: a server without a password
// refuses every viewer.

#include <cstdint>
#include <string>
#include <string_view>

#include "remote/pixels/PixelFormat.h"
#include "remote/rfb/VncAuth.h"

namespace morvu {

class IRfbServerLink;

struct ServerDescription {
    int width = 0;
    int height = 0;
    PixelFormat format;
    std::string name;
};

enum class ProtocolStyle {
    ServerChoosesSecurity = 1,  // 3.3 to 3.6
    ClientChoosesSecurity,      // 3.7
    SecurityResultWithReason,   // 3.8
};

class RfbServerHandshake {
public:
    explicit RfbServerHandshake(IRfbServerLink& link) : m_link(link) {}

    // Every step up to and including ServerInit. Throws
    // InvalidProtocolVersionException for a version it does not speak and
    // FailedToAuthException for a refused viewer, after telling the viewer
    // why where the protocol lets it. The password is never logged.
    void Run(std::string_view password, const std::uint8_t challenge[kVncChallengeBytes],
             const ServerDescription& server);

    ProtocolStyle Style() const { return m_style; }

private:
    void NegotiateVersion();
    void Authenticate(std::string_view password, const std::uint8_t challenge[kVncChallengeBytes]);
    [[noreturn]] void Refuse(const char* reason);
    void SendServerInit(const ServerDescription& server);
    void WriteU32(std::uint32_t value);

    IRfbServerLink& m_link;
    ProtocolStyle m_style = ProtocolStyle::SecurityResultWithReason;
};

// The server's own pixel format: 32-bit 0x00RRGGBB, little-endian.
PixelFormat ServerPixelFormat();

}  // namespace morvu
