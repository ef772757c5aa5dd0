// Decodes real servers' screens: x11vnc (on Xvfb) and Xvnc, started by
// peers/run-peer-tests.sh with a known picture on their root windows. The
// decoded frame must equal the picture quantised to each pixel format the
// client can ask for, and a size change on Xvnc must reach the display.
//
// The picture uses only colours whose components are 0 or 255, so every
// server's quantisation gives the same pixels as ours; its random area, bars
// and text make the servers use every kind of ZRLE tile.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "remote/rfb/CRfbConnection.h"
#include "remote/rfb/CRfbSession.h"
#include "remote/net/EWSocketStub.h"
#include "remote/display/MemoryFrameDisplay.h"

namespace morvu::test {
namespace {

EWSocketStub s_winsock;

constexpr int kPictureWidth = 320;
constexpr int kPictureHeight = 240;
constexpr auto kSettleTimeout = std::chrono::seconds(20);

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

struct Picture {
    std::vector<std::uint8_t> rgb;  // 8 bits per component, rows packed

    std::uint32_t Expected(const PixelFormat& pf, int x, int y) const
    {
        // The root window tiles the picture.
        const std::uint8_t* p = rgb.data() + ((y % kPictureHeight) * kPictureWidth + x % kPictureWidth) * 3;
        return pf.pixelFromRGB(p[0] * 257, p[1] * 257, p[2] * 257);
    }
};

Picture LoadPicture()
{
    std::ifstream in(Env("TAMO_PEER_PICTURE"), std::ios::binary);
    Picture picture{
        std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())};
    return picture;
}

// Pixels of the frame that differ from the (tiled) picture.
long long Mismatches(const MemoryFrameDisplay::Frame& frame, const Picture& picture, std::string* first)
{
    if (frame.pixels.empty())
        return -1;
    const int bytes = frame.format.bitsPerPixel / 8;
    long long count = 0;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            std::uint32_t got = 0;
            std::memcpy(&got, frame.pixels.data() + (static_cast<std::size_t>(y) * frame.width + x) * bytes,
                        static_cast<std::size_t>(bytes));
            const std::uint32_t want = picture.Expected(frame.format, x, y);
            if (got != want && count++ == 0 && first)
                *first = "first at " + std::to_string(x) + "," + std::to_string(y) + ": got " +
                         std::to_string(got) + ", want " + std::to_string(want);
        }
    }
    return count;
}

void SaveFrame(const MemoryFrameDisplay::Frame& frame, const std::string& name)
{
    const std::string path = std::string(TAMO_TEST_OUTPUT) + "/" + name + ".ppm";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    std::fprintf(f, "P6\n%d %d\n255\n", frame.width, frame.height);
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const Colour c = frame.ColourAt(x, y);
            const unsigned char rgb[3] = {static_cast<unsigned char>(c.red >> 8),
                                          static_cast<unsigned char>(c.green >> 8),
                                          static_cast<unsigned char>(c.blue >> 8)};
            std::fwrite(rgb, 1, 3, f);
        }
    }
    std::fclose(f);
}

class PeerSession {
public:
    PeerSession(const std::string& port, bool eightBitColour) : m_connection(new CRfbConnection)
    {
        m_params.eightBitColour = eightBitColour;
        try {
            m_connection->Connect("127.0.0.1:" + port, "", m_params);
        } catch (const CAvException& e) {
            ADD_FAILURE() << "connecting to port " << port << " failed: " << e.GetCode() << " "
                          << e.GetText();
            throw;
        }
        m_session.SetDisplay(&display);
        m_session.SetErrorHandler([this](const CAvException& e) { failure = e.GetText(); });
        m_session.Start(m_connection.Get(), m_params);
    }
    ~PeerSession() { m_session.Stop(); }

    // Waits until the frame has the size and equals the picture.
    ::testing::AssertionResult WaitForPicture(const Picture& picture, int width, int height,
                                              const std::string& name)
    {
        const auto deadline = std::chrono::steady_clock::now() + kSettleTimeout;
        MemoryFrameDisplay::Frame frame;
        long long mismatches = -1;
        std::string first;
        while (std::chrono::steady_clock::now() < deadline && failure.empty()) {
            frame = display.Snapshot();
            if (frame.width == width && frame.height == height &&
                (mismatches = Mismatches(frame, picture, &first)) == 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        SaveFrame(frame, name);
        if (mismatches == 0)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << name << ": frame " << frame.width << "x" << frame.height
                                             << ", " << mismatches << " pixels differ (" << first << ")"
                                             << (failure.empty() ? "" : ", session failed: " + failure);
    }

    MemoryFrameDisplay display;
    std::string failure;

private:
    CRfbConnParams m_params;
    RefPtr<CRfbConnection> m_connection;
    CRfbSession m_session;
};

struct Peer {
    const char* name;
    const char* portVariable;
};

TEST(PeerScreen, DecodedFrameEqualsThePictureInEachPixelFormat)
{
    const Picture picture = LoadPicture();
    if (picture.rgb.size() != kPictureWidth * kPictureHeight * 3)
        GTEST_SKIP() << "no peers: run through peers/run-peer-tests.sh";
    for (const Peer peer : {Peer{"x11vnc", "TAMO_PEER_X11VNC_PORT"}, Peer{"xvnc", "TAMO_PEER_XVNC_PORT"}}) {
        for (const bool eightBit : {false, true}) {
            const std::string name = std::string(peer.name) + (eightBit ? "-8bit" : "-16bit");
            SCOPED_TRACE(name);
            PeerSession session(Env(peer.portVariable), eightBit);
            EXPECT_TRUE(session.WaitForPicture(picture, kPictureWidth, kPictureHeight, name));
        }
    }
}

TEST(PeerScreen, XvncSizeChangeReachesTheDisplay)
{
    const Picture picture = LoadPicture();
    if (picture.rgb.size() != kPictureWidth * kPictureHeight * 3)
        GTEST_SKIP() << "no peers: run through peers/run-peer-tests.sh";
    PeerSession session(Env("TAMO_PEER_XVNC_PORT"), false);
    ASSERT_TRUE(session.WaitForPicture(picture, kPictureWidth, kPictureHeight, "xvnc-before-resize"));

    // The driver script resizes Xvnc's screen when its request file appears;
    // the file is written aside and renamed so it is never read half-written.
    const std::string request = Env("TAMO_PEER_REQUEST");
    std::ofstream(request + ".tmp") << "resize 640x480\n";
    ASSERT_EQ(std::rename((request + ".tmp").c_str(), request.c_str()), 0);
    EXPECT_TRUE(session.WaitForPicture(picture, 640, 480, "xvnc-after-resize"));
}

}  // namespace
}  // namespace morvu::test
