/*
 * Takes a new viewer from the version exchange to ServerInit, in a fixed order with blocking reads
 * and writes. The viewer's version sets m_style, which then decides how Authenticate announces the
 * security type and whether a refusal carries a reason. The viewer must return the challenge
 * encrypted under the password, checked against a response computed here with VncAuthResponse. A
 * refusal ends in an exception, so ServerInit goes out only to a viewer that passed.
 */
#include "remote/server/RfbServerHandshake.h"

#include <cstring>

#include "remote/rfb/CAvException.h"
#include "remote/rfb/RfbHandshake.h"
#include "remote/server/IRfbServerLink.h"
#include "remote/stream/RfbWire.h"

namespace morvu {

namespace {

constexpr char kServerVersion[] = "RFB 003.008\n";
constexpr char kNoPassword[] = "The screen server has no password";
constexpr char kWrongPassword[] = "Authentication failed";
constexpr char kNoCommonSecurity[] = "No supported security type";

// The layout is fixed: "RFB ", three digits, a dot, three digits and a newline. "RFB 003.004\n"
// gives 3 and 4. Signs and spaces in the number fields are refused, and major and minor are
// meaningful only when this returns true.
bool ParseVersion(const std::uint8_t text[kRfbVersionBytes], int& major, int& minor)
{
    if (std::memcmp(text, "RFB ", 4) != 0 || text[7] != '.' || text[11] != '\n')
        return false;
    const auto number = [&](int at, int& value) {
        value = 0;
        for (int i = at; i < at + 3; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return false;
            value = value * 10 + (text[i] - '0');
        }
        return true;
    };
    return number(4, major) && number(8, minor);
}

// Compares all bytes whatever the first difference, so timing tells nothing.
bool SameBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n)
{
    std::uint8_t difference = 0;
    for (std::size_t i = 0; i < n; ++i)
        difference |= static_cast<std::uint8_t>(a[i] ^ b[i]);
    return difference == 0;
}

}  // namespace

PixelFormat ServerPixelFormat()
{
    return PixelFormat::Rgb888();
}

void RfbServerHandshake::Run(std::string_view password, const std::uint8_t challenge[kVncChallengeBytes],
                             const ServerDescription& server)
{
    NegotiateVersion();
    Authenticate(password, challenge);
    std::uint8_t shared = 0;
    // The value is ignored, but the byte must be read: left in the stream, it would be taken for
    // the type of the first client message.
    m_link.ReadExact(&shared, 1);  // every viewer shares the screen
    SendServerInit(server);
}

void RfbServerHandshake::NegotiateVersion()
{
    // Sends 12 bytes, which leaves out the array's terminating zero.
    m_link.WriteAll(kServerVersion, kRfbVersionBytes);
    std::uint8_t text[kRfbVersionBytes];
    m_link.ReadExact(text, sizeof text);
    int major = 0;
    int minor = 0;
    if (!ParseVersion(text, major, minor) || major != 3 || minor < 3)
        throw InvalidProtocolVersionException("Unsupported protocol version");
    // A minor version above 8 is handled as 3.8, and 3 to 6 as 3.3.
    m_style = minor >= 8   ? ProtocolStyle::SecurityResultWithReason
              : minor == 7 ? ProtocolStyle::ClientChoosesSecurity
                           : ProtocolStyle::ServerChoosesSecurity;
}

// Runs the security step in the form m_style calls for. The two branches differ only in how the
// type is agreed; the challenge, the response and the result that follow are common to them.
void RfbServerHandshake::Authenticate(std::string_view password,
                                      const std::uint8_t challenge[kVncChallengeBytes])
{
    if (m_style == ProtocolStyle::ServerChoosesSecurity) {
        if (password.empty()) {
            // In this style the type is one 32-bit word with no choice for the viewer; the failed
            // type is followed by the reason.
            WriteU32(kRfbSecurityFailed);
            Refuse(kNoPassword);
        }
        WriteU32(kRfbSecurityVncAuth);
    } else {
        if (password.empty()) {
            // A list of zero types tells a 3.7 or 3.8 viewer that a reason follows in place of a
            // choice.
            const std::uint8_t none = 0;
            m_link.WriteAll(&none, 1);
            Refuse(kNoPassword);
        }
        // One count byte, then the single type on offer.
        const std::uint8_t offer[2] = {1, kRfbSecurityVncAuth};
        m_link.WriteAll(offer, sizeof offer);
        std::uint8_t chosen = 0;
        m_link.ReadExact(&chosen, 1);
        if (chosen != kRfbSecurityVncAuth) {
            WriteU32(kRfbAuthFailed);
            // A 3.8 viewer expects a reason after a failed result. Older viewers don't, so they
            // get the result word alone and the text stays in the exception.
            if (m_style == ProtocolStyle::SecurityResultWithReason)
                Refuse(kNoCommonSecurity);
            throw FailedToAuthException(kNoCommonSecurity);
        }
    }

    m_link.WriteAll(challenge, kVncChallengeBytes);
    std::uint8_t expected[kVncChallengeBytes];
    // VncAuthResponse encrypts in place, so it works on a copy and the caller's challenge stays as
    // it was.
    std::memcpy(expected, challenge, sizeof expected);
    VncAuthResponse(password, expected);
    std::uint8_t response[kVncChallengeBytes];
    m_link.ReadExact(response, sizeof response);
    if (!SameBytes(response, expected, sizeof expected)) {
        WriteU32(kRfbAuthFailed);
        if (m_style == ProtocolStyle::SecurityResultWithReason)
            Refuse(kWrongPassword);
        throw FailedToAuthException(kWrongPassword);
    }
    // The result word is sent in each of the three styles; the viewer waits for it before it sends
    // the shared byte.
    WriteU32(kRfbAuthOk);
}

// Sends the reason as 3.3's failure and 3.8's refusal carry it: a length
// and the text. The caller has sent what precedes it.
void RfbServerHandshake::Refuse(const char* reason)
{
    const std::uint32_t length = static_cast<std::uint32_t>(std::strlen(reason));
    WriteU32(length);
    m_link.WriteAll(reason, length);
    throw FailedToAuthException(reason);
}

// Fills the 24 fixed bytes as 2 + 2 for the size, 16 for the pixel format and 4 for the name
// length; the name follows without a terminator. Width and height are narrowed to 16 bits, so they
// must not exceed 65535.
void RfbServerHandshake::SendServerInit(const ServerDescription& server)
{
    std::uint8_t init[kRfbServerInitBytes];
    std::uint8_t* p = rfbwire::WriteU16(init, static_cast<std::uint16_t>(server.width));
    p = rfbwire::WriteU16(p, static_cast<std::uint16_t>(server.height));
    // A copy, so the padding can be zeroed without touching the caller's description.
    PixelFormat pf = server.format;
    pf.padding[0] = pf.padding[1] = pf.padding[2] = 0;
    p = pf.ToWire(p);
    rfbwire::WriteU32(p, static_cast<std::uint32_t>(server.name.size()));
    m_link.WriteAll(init, sizeof init);
    m_link.WriteAll(server.name.data(), server.name.size());
}

void RfbServerHandshake::WriteU32(std::uint32_t value)
{
    std::uint8_t wire[4];
    rfbwire::WriteU32(wire, value);
    m_link.WriteAll(wire, sizeof wire);
}

}  // namespace morvu
