/*
 * Takes a newly opened RFB connection from the server's version banner to the point where screen
 * updates can be requested. Run sends and reads every message in wire order over one byte source,
 * and each step leaves state for later ones: the server's description, for instance, supplies the
 * padding that the pixel format request sends back. The format and the encoding preference finally
 * asked for replace the earlier values in the session info and the parameters. Failures leave as
 * exceptions, so no later message goes out after a failed step.
 */
#include "remote/rfb/RfbHandshake.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "remote/rfb/CAvException.h"
#include "remote/stream/RfbWire.h"
#include "log/LogStream.h"
#include "log/Logger.h"
#include "remote/rfb/VncAuth.h"

namespace morvu {

using namespace rfbwire;

namespace {

const Logger s_log = Logger::GetLogger("Morvu.Skylet");

constexpr int kClientMajor = 3;
constexpr int kClientMinor = 4;  // the server then chooses the security type
constexpr std::uint8_t kSharedFlag = 1;

}  // namespace

RfbHandshake::RfbHandshake(IAvDataSource& source, CRfbConnParams& params, RfbSessionInfo& info)
    : m_source(source), m_params(params), m_info(info)
{}

// Must come before Run: once set, it makes authentication accept nothing but a VNC challenge with
// exactly these bytes. The bytes are copied, so the caller's array need not outlive the call.
void RfbHandshake::RequireChallenge(const std::uint8_t (&challenge)[kVncChallengeBytes])
{
    m_requiredChallenge.emplace();
    std::copy(std::begin(challenge), std::end(challenge), m_requiredChallenge->begin());
}

// The order is the protocol's and cannot be changed. After a throw the stream stands somewhere
// inside a message, so a new attempt needs a new connection.
void RfbHandshake::Run(std::string_view password)
{
    NegotiateVersion();
    Authenticate(password);
    ClientInit();
    ReadServerInit();
    SetPixelFormat();
    SetEncodings();
}

std::uint32_t RfbHandshake::ReadU32()
{
    std::uint8_t bytes[4];
    m_source.ReadExact(bytes, sizeof bytes);
    // Qualified because the member of the same name would hide the wire helper. The number is
    // big-endian: bytes 00 00 00 02 give 2.
    return rfbwire::ReadU32(bytes);
}

void RfbHandshake::NegotiateVersion()
{
    try {
        // The extra zero byte ends the text for sscanf, since the wire carries no terminator.
        char text[kRfbVersionBytes + 1] = {};
        m_source.ReadExact(text, kRfbVersionBytes);
        int major = 0;
        int minor = 0;
        if (std::sscanf(text, "RFB %03d.%03d\n", &major, &minor) < 2)
            throw InvalidProtocolVersionException("Incorrect format");
        s_log.Info() << "RFB protocol version " << major << "." << minor;

        // The reply is the same whatever the server announced: "RFB 003.008" is also answered with
        // "RFB 003.004". Authentication relies on this, as it expects one 32-bit security type and
        // not a list to pick from.
        m_major = kClientMajor;
        m_minor = kClientMinor;
        char reply[kRfbVersionBytes + 1];
        std::snprintf(reply, sizeof reply, "RFB %03d.%03d\n", m_major, m_minor);
        m_source.Write(reply, kRfbVersionBytes);
    } catch (const std::exception&) {
        // A malformed banner and a failed read or write look alike to the caller; the original
        // text is dropped here.
        throw FailedToConnectServerException("Unable to negotiate protocol version");
    }
}

void RfbHandshake::Authenticate(std::string_view password)
{
    try {
        AuthenticateUnguarded(password);
    } catch (const CAvException& e) {
        // Our own failures keep their code and text: "Wrong Password" must
        // reach the user as such, and a connection that broke is reported as
        // broken, not as an authentication failure. No text here carries the
        // password.
        s_log.Severe() << "Failed to auth: " << e.what();
        throw;
    } catch (const std::exception& e) {
        s_log.Severe() << "Failed to auth: " << e.what();
        throw FailedToAuthException(e.what());
    }
}

void RfbHandshake::AuthenticateUnguarded(std::string_view password)
{
    const std::uint32_t type = ReadU32();
    // Tested before the switch, so a server that asks for no authentication, or reports a failure,
    // is turned down too, and the password is never used.
    if (m_requiredChallenge && type != kRfbSecurityVncAuth) {
        s_log.Severe() << "The server did not prove itself: security type " << type;
        throw ServerUnprovenException("The server did not prove itself");
    }
    switch (type) {
        case kRfbSecurityFailed: {
            // The server has refused us; a reason that cannot be read, or is
            // too long to take, does not change that.
            std::string reason;
            try {
                std::uint8_t lengthBytes[4];
                // A short read is tolerated here, unlike elsewhere: with fewer than four bytes the
                // reason just stays empty.
                if (m_source.ReadSome(lengthBytes, sizeof lengthBytes) == sizeof lengthBytes) {
                    const std::uint32_t length = rfbwire::ReadU32(lengthBytes);
                    // The length is the server's word, so it is bounded before it sizes the
                    // buffer.
                    if (length > kMaxRfbReasonBytes) {
                        s_log.Severe() << "RFB connection failed, reason too long: " << length;
                        throw FailedToAuthException("RFB connection failed");
                    }
                    reason.resize(length);
                    m_source.ReadExact(reason.data(), length);
                }
            } catch (const ConnBrokenException&) {
                // Drops the half-filled buffer, so that no partial reason is logged.
                reason.clear();
            }
            s_log.Severe() << "RFB connection failed, reason: " << reason.c_str();
            throw FailedToAuthException("RFB connection failed");
        }
        // No result word is read for this type; the client's next message follows at once.
        case kRfbSecurityNone:
            s_log.Info() << "RFB connection: No authentication needed";
            return;
        case kRfbSecurityVncAuth:
            VncAuthenticate(password);
            return;
        default:
            s_log.Severe() << "Unknown auth scheme from RFB server: " << type;
            throw FailedToAuthException("Unknown authentication scheme");
    }
}

void RfbHandshake::VncAuthenticate(std::string_view password)
{
    std::uint8_t challenge[kVncChallengeBytes];
    m_source.ReadExact(challenge, sizeof challenge);
    if (m_requiredChallenge) {
        // Every byte compared: how long the check takes tells nothing.
        std::uint8_t differ = 0;
        // Differences gather in one byte: 0x41 against 0x43 leaves 0x02, and no later match can
        // clear it.
        for (int i = 0; i < kVncChallengeBytes; ++i)
            differ |= static_cast<std::uint8_t>(challenge[i] ^ (*m_requiredChallenge)[i]);
        if (differ) {
            s_log.Severe() << "The server did not prove itself: another challenge";
            throw ServerUnprovenException("The server did not prove itself");
        }
    }
    // The response replaces the challenge in the same buffer, so the comparison above has to come
    // first; it also keeps anything derived from the password from an unproven server.
    VncAuthResponse(password, challenge);
    m_source.Write(challenge, sizeof challenge);

    // Only the OK result returns; every other value throws, which keeps Run from sending the next
    // message.
    const std::uint32_t result = ReadU32();
    switch (result) {
        case kRfbAuthOk:
            s_log.Info() << "VNC authentication succeeded";
            return;
        case kRfbAuthFailed:
            s_log.Warning() << "VNC authentication failed. Wrong Password";
            throw FailedToAuthException("Wrong Password");
        case kRfbAuthTooMany:
            s_log.Warning() << "VNC authentication failed. too many tries";
            throw FailedToAuthException("too many tries");
        default:
            s_log.Severe() << "Unknown VNC authentication result: " << result;
            throw FailedToAuthException("Unknown VNC authentication result");
    }
}

void RfbHandshake::ClientInit()
{
    // A nonzero flag asks the server to leave its other viewers connected.
    m_source.Write(&kSharedFlag, 1);
}

// Unlike authentication, this step hides the cause from the caller: every failure becomes the same
// exception and the details go to the log only.
void RfbHandshake::ReadServerInit()
{
    try {
        ReadServerInitUnguarded();
    } catch (const CAvException& e) {
        s_log.Severe() << "Failed to recv server init msg: " << e.GetText().c_str();
        throw FailedInitSessException("Failed to recv server init msg");
    } catch (const std::exception& e) {
        s_log.Severe() << "Failed to recv server init msg: " << e.what();
        throw FailedInitSessException("Failed to recv server init msg");
    }
}

void RfbHandshake::ReadServerInitUnguarded()
{
    // Fixed part, big-endian: width at byte 0, height at 2, the 16-byte pixel format at 4, the
    // name's length at 20. Bytes 07 80 04 38 at the start mean 1920 by 1080.
    std::uint8_t init[kRfbServerInitBytes];
    m_source.ReadExact(init, sizeof init);
    m_info.width = rfbwire::ReadU16(init);
    m_info.height = rfbwire::ReadU16(init + 2);
    m_info.pixelFormat = PixelFormat::FromWire(init + 4);
    const PixelFormat& pf = m_info.pixelFormat;
    // Noted now because SetPixelFormat overwrites the server's own format.
    m_serverTrueColour = pf.trueColour != 0;

    const std::uint32_t nameLength = rfbwire::ReadU32(init + 20);
    // Checked before the allocation, as the length comes from the peer.
    if (nameLength > kMaxRfbDesktopNameBytes)
        throw InvalidMessageException("desktop name too long");
    std::string name(nameLength, '\0');
    m_source.ReadExact(name.data(), nameLength);
    m_info.desktopName = std::move(name);

    s_log.Info() << "read sess info: fb_w=" << m_info.width << " fb_h=" << m_info.height
                 << "dname=" << m_info.desktopName.c_str();
    s_log.Info() << "pixel format: depth=" << pf.depth << " bpp=" << pf.bitsPerPixel;
}

void RfbHandshake::SetPixelFormat()
{
    PixelFormat pf;
    if (m_params.eightBitColour) {
        s_log.Info() << "Requesting 8-bit truecolour";
        pf = PixelFormat::TrueColour8();
    } else {
        // Only the log line depends on this; 16-bit colour is requested either way.
        if (!m_serverTrueColour)
            s_log.Info() << "Requesting 16-bit truecolour";
        pf = PixelFormat::Rgb565();
    }
    // The request carries the server's own padding bytes back.
    std::copy(std::begin(m_info.pixelFormat.padding), std::end(m_info.pixelFormat.padding), pf.padding);
    // From here on the session info describes the pixels the server is asked to send, not its
    // native format.
    m_info.pixelFormat = pf;

    std::uint8_t message[kRfbSetPixelFormatBytes] = {kRfbSetPixelFormat, 0, 0, 0};
    pf.ToWire(message + 4);
    m_source.Write(message, sizeof message);
}

// Builds the list in order of preference and lowers m_params.preferredEncoding when that encoding
// is disabled. With 2 preferred but disabled and 1 enabled, the first pass steps down to 1 and
// puts it first. If nothing at or below the preference is enabled it ends at -1, and the second
// pass supplies the whole order.
void RfbHandshake::SetEncodings()
{
    std::vector<std::int32_t> encodings;
    // The preferred encoding, or the next lower enabled one, comes first.
    for (int e = kRfbEncodingSlots - 1; e >= 0; --e) {
        if (e != m_params.preferredEncoding)
            continue;
        if (m_params.encodingEnabled[e])
            encodings.push_back(e);
        else
            --m_params.preferredEncoding;
    }
    // The remaining enabled encodings follow from the highest number down, skipping the one
    // already listed.
    for (int e = kRfbEncodingSlots - 1; e >= 0; --e) {
        if (m_params.encodingEnabled[e] && e != m_params.preferredEncoding)
            encodings.push_back(e);
    }
    if (m_params.cursorShapeUpdates)
        encodings.push_back(kRfbEncodingCursor);
    // Added unconditionally, so the list is never empty; it tells the server that this client can
    // follow a change of screen size.
    encodings.push_back(kRfbEncodingDesktopSize);

    // Four header bytes, then four for each encoding: three encodings make 16 bytes with a count
    // of 3.
    std::vector<std::uint8_t> message(4 + 4 * encodings.size());
    message[0] = kRfbSetEncodings;
    message[1] = 0;
    std::uint8_t* p = WriteU16(message.data() + 2, static_cast<std::uint16_t>(encodings.size()));
    // Pseudo-encodings are negative and travel as two's complement: -239, RFB's cursor, goes out
    // as FF FF FF 11.
    for (std::int32_t e : encodings)
        p = WriteU32(p, static_cast<std::uint32_t>(e));
    m_source.Write(message.data(), message.size());
}

}  // namespace morvu
