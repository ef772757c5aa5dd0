#pragma once
// The client side of the remote framebuffer handshake: version, security,
// initialisation, pixel format and encodings. It reads and writes through
// an IAvDataSource, so the live connection and the tests share it, and the
// failure rules of the source's read and write slots apply throughout.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "remote/rfb/CRfbConnParams.h"
#include "remote/rfb/IAvDataSource.h"
#include "remote/rfb/RfbSessionInfo.h"
#include "remote/rfb/VncAuth.h"

namespace morvu {

// Longest failure reason and desktop name accepted from a server; a server
// that announces more is refused before anything is allocated.
constexpr std::uint32_t kMaxRfbReasonBytes = 0x10000;
constexpr std::uint32_t kMaxRfbDesktopNameBytes = 0x10000;

enum RfbSecurityType : std::uint32_t {
    kRfbSecurityFailed = 0,
    kRfbSecurityNone = 1,
    kRfbSecurityVncAuth = 2,
};

enum RfbAuthResult : std::uint32_t {
    kRfbAuthOk = 0,
    kRfbAuthFailed = 1,
    kRfbAuthTooMany = 2,
};

enum RfbClientMessage : std::uint8_t {
    kRfbSetPixelFormat = 0,
    kRfbSetEncodings = 2,
};

constexpr std::size_t kRfbVersionBytes = 12;
constexpr std::size_t kRfbServerInitBytes = 24;
constexpr std::size_t kRfbSetPixelFormatBytes = 20;

class RfbHandshake {
public:
    // params is the connection's own copy: SetEncodings may lower its
    // preferred encoding. info receives the server's description.
    RfbHandshake(IAvDataSource& source, CRfbConnParams& params, RfbSessionInfo& info);

    // The server must prove itself with this VNC challenge before anything
    // is answered: any other challenge or security type ends the handshake
    // with ServerUnprovenException, the response unsent.
    void RequireChallenge(const std::uint8_t (&challenge)[kVncChallengeBytes]);

    // All steps in protocol order. The password is used and never logged.
    void Run(std::string_view password);

    void NegotiateVersion();
    void Authenticate(std::string_view password);
    void VncAuthenticate(std::string_view password);
    void ClientInit();
    void ReadServerInit();
    void SetPixelFormat();
    void SetEncodings();

    int GetMajorVersion() const { return m_major; }
    int GetMinorVersion() const { return m_minor; }

private:
    std::uint32_t ReadU32();
    void AuthenticateUnguarded(std::string_view password);
    void ReadServerInitUnguarded();

    IAvDataSource& m_source;
    CRfbConnParams& m_params;
    RfbSessionInfo& m_info;
    std::optional<std::array<std::uint8_t, kVncChallengeBytes>> m_requiredChallenge;
    bool m_serverTrueColour = true;
    int m_major = 0;
    int m_minor = 0;
};

}  // namespace morvu
