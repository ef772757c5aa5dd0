// Logins against real VNC servers (TigerVNC's Xvnc and x11vnc), started on
// loopback by the vnc-peers fixture, and a first screen update read through
// the compressed input.

#include <winsock2.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "remote/rfb/CAvException.h"
#include "remote/rfb/CRfbConnection.h"
#include "remote/net/EWSocketStub.h"
#include "remote/stream/RfbWire.h"
#include "tests/remote/VncPeers.h"

namespace {
// At namespace scope it lives through all tests of this file, including DeadPort, which calls
// Winsock directly.
EWSocketStub s_winsock;
}

namespace morvu::test {
namespace {

std::string Address(const VncPeer& peer)
{
    const int port = PeerPort(peer.key);
    // An ASSERT cannot be used in a function that returns a value, so after this failure the
    // address is still built, with port 0.
    EXPECT_NE(port, 0) << "no port recorded for " << peer.key;
    return "127.0.0.1:" + std::to_string(port);
}

RefPtr<CRfbConnection> Login(const VncPeer& peer, const std::string& password, bool eightBitColour = false)
{
    RefPtr<CRfbConnection> connection(new CRfbConnection);
    CRfbConnParams params;
    params.eightBitColour = eightBitColour;
    // Connect reports failure by throwing, so a caller that gets the connection back has a
    // completed login.
    connection->Connect(Address(peer), password, params);
    return connection;
}

std::uint32_t ReadU32(IAvDataSource& source)
{
    std::uint8_t b[4];
    source.ReadExact(b, 4);
    return rfbwire::ReadU32(b);
}

// Asks for a 16 x 16 corner and reads the answer, which must come in the
// requested encoding and pixel size: ZRLE tiles of a black screen are solid,
// one compressed pixel of bytesPerPixel.
void ReadCornerUpdate(CRfbConnection& connection, int bytesPerPixel)
{
    // Message type 3, the incremental flag 0, then x = 0, y = 0, width 16 and height 16 as
    // big-endian 16-bit values. An incremental request could stay unanswered as long as nothing
    // changes on the idle screen.
    const std::uint8_t request[10] = {3, 0, 0, 0, 0, 0, 0, 16, 0, 16};  // non-incremental
    connection.Write(request, sizeof request);

    std::uint8_t header[4];
    connection.ReadExact(header, sizeof header);
    ASSERT_EQ(header[0], 0) << "FramebufferUpdate";
    // The rectangle count stands at offset 2, behind the message type and one byte of padding.
    const int rects = rfbwire::ReadU16(header + 2);
    int tiles = 0;
    for (int r = 0; r < rects; ++r) {
        // x, y, width and height take 2 bytes each and the encoding 4. It is read as unsigned and
        // cast because pseudo-encodings are negative.
        std::uint8_t rect[12];
        connection.ReadExact(rect, sizeof rect);
        const int width = rfbwire::ReadU16(rect + 4);
        const int height = rfbwire::ReadU16(rect + 6);
        const auto encoding = static_cast<std::int32_t>(rfbwire::ReadU32(rect + 8));
        // This pseudo-rectangle only announces a size and carries no data, so the next header
        // follows at once.
        if (encoding == kRfbEncodingDesktopSize)
            continue;
        ASSERT_EQ(encoding, kRfbEncodingZrle);
        // The length itself is sent uncompressed, so it must be read before the source is switched
        // to inflating.
        const std::uint32_t compressedBytes = ReadU32(connection);
        connection.SetCompress(true, compressedBytes);
        // ZRLE cuts a rectangle into tiles of 64 x 64, with partial ones at the edges, hence the
        // rounding up: 16 pixels give (16 + 63) / 64 = 1 tile, 65 would give 2.
        for (int t = 0; t < ((width + 63) / 64) * ((height + 63) / 64); ++t, ++tiles) {
            std::uint8_t tile[1 + 4];
            // Reads the tile's type byte and one pixel together, which is the whole tile only if
            // it is solid. Any other type has a different length and would put the reads that
            // follow out of step.
            connection.ReadExact(tile, 1 + static_cast<std::size_t>(bytesPerPixel));
            EXPECT_EQ(tile[0], 1) << "a solid tile";
        }
        // Ends the section, so that the next rectangle header is read from the uncompressed stream
        // again.
        connection.ClearCompress();
    }
    // Without this, an update made up only of size announcements would pass with no pixel read.
    EXPECT_GE(tiles, 1);
}

void ExpectSession(CRfbConnection& connection, const VncPeer& peer, int bitsPerPixel)
{
    const RfbSessionInfo* info = connection.GetSessionInfo();
    EXPECT_EQ(info->width, peer.width);
    EXPECT_EQ(info->height, peer.height);
    EXPECT_EQ(info->desktopName, peer.desktopName);
    EXPECT_EQ(info->pixelFormat.bitsPerPixel, bitsPerPixel);
    EXPECT_EQ(info->pixelFormat.trueColour, 1);
}

TEST(VncPeers, LoginWithoutAuthentication)
{
    for (const VncPeer& peer : {kXvncNoAuth, kX11vncNoAuth}) {
        SCOPED_TRACE(peer.name);
        RefPtr<CRfbConnection> connection = Login(peer, "");
        // Without eightBitColour the session uses 16 bits per pixel. A green maximum of 63 means 6
        // bits of green, and each pixel in the update takes 2 bytes.
        ExpectSession(*connection, peer, 16);
        EXPECT_EQ(connection->GetSessionInfo()->pixelFormat.greenMax, 63);
        ReadCornerUpdate(*connection, 2);
        connection->Close();
    }
}

TEST(VncPeers, LoginWithVncAuthentication)
{
    for (const VncPeer& peer : {kXvncVncAuth, kX11vncVncAuth}) {
        SCOPED_TRACE(peer.name);
        // The last argument asks for 8-bit colour: the blue maximum of 3 means 2 bits of blue, and
        // a pixel takes a single byte.
        RefPtr<CRfbConnection> connection = Login(peer, kPeerPassword, true);
        ExpectSession(*connection, peer, 8);
        EXPECT_EQ(connection->GetSessionInfo()->pixelFormat.blueMax, 3);
        ReadCornerUpdate(*connection, 1);
        connection->Close();
    }
}

// Expects the login to fail with exactly this code and text, and the connection to be closed
// afterwards. An exception other than CAvException is not caught here and fails the test by
// itself.
void ExpectRefusal(const std::string& name, const std::string& address, const std::string& password, int code,
                   const std::string& text)
{
    SCOPED_TRACE(name);
    RefPtr<CRfbConnection> connection(new CRfbConnection);
    try {
        connection->Connect(address, password, CRfbConnParams());
        // Reached only when Connect returned normally, that is, when the server let the client in.
        ADD_FAILURE() << "logged in";
    } catch (const CAvException& e) {
        EXPECT_EQ(e.GetCode(), code);
        EXPECT_EQ(e.GetText(), text);
    }
    EXPECT_FALSE(connection->IsOpen());
}

void ExpectRefusal(const VncPeer& peer, const std::string& password, int code, const std::string& text)
{
    ExpectRefusal(peer.name, Address(peer), password, code, text);
}

TEST(VncPeers, WrongPassword)
{
    ExpectRefusal(kXvncVncAuth, "wrongpw", kAvFailedToAuth, "Wrong Password");
    ExpectRefusal(kX11vncVncAuth, "wrongpw", kAvFailedToAuth, "Wrong Password");
}

TEST(VncPeers, OnlyASecurityTypeTheClientLacks)
{
    // Xvnc tells a 3.3-style client that none of its types fit.
    ExpectRefusal(kXvncTlsOnly, kPeerPassword, kAvFailedToAuth, "RFB connection failed");
}

TEST(VncPeers, DeadPort)
{
    // A loopback port this test holds without listening: no other program
    // can listen there meanwhile, so the connect is refused.
    const SOCKET held = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(held, INVALID_SOCKET);
    // The port stays 0 from the initialisation, which makes bind choose a free one; getsockname
    // then tells which.
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof at;
    ASSERT_EQ(bind(held, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(getsockname(held, reinterpret_cast<sockaddr*>(&at), &size), 0);
    ExpectRefusal("nothing listening", "127.0.0.1:" + std::to_string(ntohs(at.sin_port)), "",
                  kAvFailedToConnectServer, "EWSocket: Connection refused");
    // Released only after the attempt, since the port is reserved just as long as the socket
    // exists.
    closesocket(held);
}

}  // namespace
}  // namespace morvu::test
