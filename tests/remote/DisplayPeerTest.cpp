// The framebuffer window against real servers, started with the test picture
// by peers/run-peer-tests.sh: what the window shows, the real pointer
// moving the server's pointer, the server's clipboard reaching ours, and
// size changes of the server while the window paints.

#include <winsock2.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "WindowPixels.h"
#include "remote/display/CAvDispWin.h"
#include "remote/net/EWSocketStub.h"
#include "remote/rfb/CRfbConnection.h"
#include "remote/rfb/CRfbSession.h"
#include "tests/support/TestClipboard.h"
#include "tests/support/TestOutput.h"

namespace morvu::test {
namespace {

EWSocketStub s_winsock;

constexpr int kPictureWidth = 320;
constexpr int kPictureHeight = 240;
constexpr DWORD kSettleMs = 20000;

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

struct Picture {
    std::vector<std::uint8_t> rgb;

    // The root window tiles the picture.
    std::uint32_t At(int x, int y) const
    {
        const std::uint8_t* p = rgb.data() + ((y % kPictureHeight) * kPictureWidth + x % kPictureWidth) * 3;
        return static_cast<std::uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
    }
};

Picture LoadPicture()
{
    std::ifstream in(Env("TAMO_PEER_PICTURE"), std::ios::binary);
    return {
        std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())};
}

// Asks the driver script to look at or act on the Linux side, handling this
// thread's messages while it waits.
std::string Ask(const std::string& request)
{
    const std::string reply = Env("TAMO_PEER_REPLY");
    ::DeleteFileA(reply.c_str());
    {
        const std::string temporary = Env("TAMO_PEER_REQUEST") + ".tmp";
        std::ofstream(temporary, std::ios::binary) << request << "\n";
        ::MoveFileA(temporary.c_str(), Env("TAMO_PEER_REQUEST").c_str());
    }
    const DWORD start = ::GetTickCount();
    while (::GetTickCount() - start < kSettleMs) {
        std::ifstream in(reply, std::ios::binary);
        if (in) {
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            in.close();
            ::DeleteFileA(reply.c_str());
            while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
                text.pop_back();
            return text;
        }
        PumpMessages(20);
    }
    return "(no reply)";
}

std::string Hex(const std::string& bytes)
{
    std::string out;
    char two[3];
    for (unsigned char c : bytes) {
        std::snprintf(two, sizeof two, "%02x", c);
        out += two;
    }
    return out;
}

// A viewer: a top-level window at the screen's origin holding the
// framebuffer window, with a session to one server.
class Viewer {
public:
    Viewer(const std::string& port, int clientWidth, int clientHeight, bool scaleToWindow)
        : m_connection(new CRfbConnection)
    {
        m_host = ::CreateWindowExW(0, L"STATIC", L"viewer", WS_POPUP | WS_VISIBLE, 0, 0, clientWidth,
                                   clientHeight, nullptr, nullptr, nullptr, nullptr);
        display.SetScaleToWindow(scaleToWindow);
        display.Create(m_host, RECT{0, 0, clientWidth, clientHeight}, L"viewer");
        m_connection->Connect("127.0.0.1:" + port, "", m_params);
        m_session.SetDisplay(&display);
        m_session.SetErrorHandler([this](const CAvException& e) { failure = e.GetText(); });
        m_session.Start(m_connection.Get(), m_params);
    }
    ~Viewer()
    {
        m_session.Stop();
        display.DestroyWindow();
        ::DestroyWindow(m_host);
    }

    WindowPixels Shot()
    {
        ::RedrawWindow(display.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        PumpMessages(20);
        return CaptureClient(display.Handle());
    }

    // Waits until the window shows what `matches` accepts; saves the last shot.
    template <typename Check>
    ::testing::AssertionResult WaitFor(Check matches, const wchar_t* name)
    {
        const DWORD start = ::GetTickCount();
        std::string why;
        while (::GetTickCount() - start < kSettleMs && failure.empty()) {
            why = matches(Shot());
            if (why.empty())
                break;
            PumpMessages(100);
        }
        tamo::test::SaveWindowPng(display.Handle(), tamo::test::OutputPath(name));
        if (why.empty() && failure.empty())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << why << (failure.empty() ? "" : " session failed: " + failure);
    }

    CAvDispWin display;
    std::string failure;

private:
    HWND m_host;
    CRfbConnParams m_params;
    RefPtr<CRfbConnection> m_connection;
    CRfbSession m_session;
};

// At 1:1 in a window larger than the picture: centred, exact.
std::string CentredPicture(const WindowPixels& shot, const Picture& picture, int width, int height)
{
    const int left = (shot.width - width) / 2;
    const int top = (shot.height - height) / 2;
    long long wrong = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            wrong += shot.At(left + x, top + y) != picture.At(x, y);
    return wrong ? std::to_string(wrong) + " pixels differ" : "";
}

// Scaled: each window pixel whose source neighbourhood is one colour shows it.
std::string ScaledPicture(const WindowPixels& shot, const Picture& picture)
{
    long long wrong = 0;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const int fx = x * kPictureWidth / shot.width;
            const int fy = y * kPictureHeight / shot.height;
            const std::uint32_t want = picture.At(fx, fy);
            bool uniform = fx > 0 && fy > 0 && fx + 1 < kPictureWidth && fy + 1 < kPictureHeight;
            for (int dy = -1; uniform && dy <= 1; ++dy)
                for (int dx = -1; uniform && dx <= 1; ++dx)
                    uniform = picture.At(fx + dx, fy + dy) == want;
            if (uniform)
                wrong += ColourDistance(shot.At(x, y), want) > 16;
        }
    }
    return wrong ? std::to_string(wrong) + " pixels differ after scaling" : "";
}

class DisplayPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        picture = LoadPicture();
        ASSERT_EQ(picture.rgb.size(), static_cast<std::size_t>(kPictureWidth * kPictureHeight * 3))
            << "no test picture: run through peers/run-peer-tests.sh";
    }
    Picture picture;
};

TEST_F(DisplayPeer, WindowShowsTheServersPictureOneToOneAndScaled)
{
    for (const char* port : {"TAMO_PEER_X11VNC_PORT", "TAMO_PEER_XVNC_PORT"}) {
        SCOPED_TRACE(port);
        {
            Viewer viewer(Env(port), 400, 300, false);
            EXPECT_TRUE(viewer.WaitFor(
                [&](const WindowPixels& shot) {
                    return CentredPicture(shot, picture, kPictureWidth, kPictureHeight);
                },
                port[10] == 'X' ? L"display-peer-x11vnc.png" : L"display-peer-xvnc.png"));
        }
        {
            Viewer viewer(Env(port), 480, 360, true);  // 1.5 times, same aspect
            EXPECT_TRUE(viewer.WaitFor(
                [&](const WindowPixels& shot) { return ScaledPicture(shot, picture); },
                port[10] == 'X' ? L"display-peer-x11vnc-scaled.png" : L"display-peer-xvnc-scaled.png"));
        }
    }
}

TEST_F(DisplayPeer, TheRealPointerOverTheWindowMovesTheServersPointer)
{
    Viewer viewer(Env("TAMO_PEER_XVNC_PORT"), kPictureWidth, kPictureHeight, false);
    ASSERT_TRUE(viewer.WaitFor(
        [&](const WindowPixels& shot) {
            return CentredPicture(shot, picture, kPictureWidth, kPictureHeight);
        },
        L"display-peer-pointer.png"));
    // The viewer sits at the screen's origin at 1:1: window and server
    // coordinates agree.
    EXPECT_EQ(Ask("wine-pointer 100 60"), "ok");
    std::string where;
    for (int i = 0; i < 50 && where != "X=100 Y=60"; ++i) {
        PumpMessages(100);
        where = Ask("server-pointer");
    }
    EXPECT_EQ(where, "X=100 Y=60");

    viewer.display.SetViewOnly(true);
    EXPECT_EQ(Ask("wine-pointer 200 150"), "ok");
    PumpMessages(1000);
    EXPECT_EQ(Ask("server-pointer"), "X=100 Y=60") << "a view-only window sends nothing";
}

// The servers here announce their X selections only to clients of the
// extended clipboard protocol, so the server's cut text comes in as the
// update reader hands it over. Windows programs read it with CR LF line
// ends; Wine hands X programs (xclip) the same text with their own LF ends.
TEST_F(DisplayPeer, ServerCutTextIsWhatOtherProgramsReadFromTheClipboard)
{
    HWND host = ::CreateWindowExW(0, L"STATIC", L"clipboard", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                                  nullptr, nullptr, nullptr);
    CAvDispWin display;
    ASSERT_NE(display.Create(host, RECT{0, 0, 100, 100}, L"clipboard"), nullptr);
    const std::string sent = "first line\nsecond line";
    display.ServerCutText(sent.data(), static_cast<int>(sent.size()));
    EXPECT_EQ(tamo::test::ClipboardText(), "first line\r\nsecond line");
    EXPECT_EQ(Ask("wine-clipboard"), Hex("first line\nsecond line"));

    ASSERT_TRUE(tamo::test::SetClipboardText("the teacher's own"));
    display.SetViewOnly(true);
    display.ServerCutText("from the server", 15);
    EXPECT_EQ(Ask("wine-clipboard"), Hex("the teacher's own"));
    display.DestroyWindow();
    ::DestroyWindow(host);
}

TEST_F(DisplayPeer, ResizingTheServerWhileTheWindowPaintsNeverShowsAStaleBitmap)
{
    Viewer viewer(Env("TAMO_PEER_XVNC_PORT"), 400, 300, false);
    ASSERT_TRUE(viewer.WaitFor(
        [&](const WindowPixels& shot) {
            return CentredPicture(shot, picture, kPictureWidth, kPictureHeight);
        },
        L"display-peer-before-resizes.png"));
    constexpr int kStressSeconds = 30;
    EXPECT_EQ(Ask("resize-loop " + std::to_string(kStressSeconds)), "ok");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kStressSeconds);
    int paints = 0;
    while (std::chrono::steady_clock::now() < end && viewer.failure.empty()) {
        ::RedrawWindow(viewer.display.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        PumpMessages(0);
        ++paints;
    }
    EXPECT_EQ(Ask("resize-loop-done"), "ok");
    EXPECT_GT(paints, 100);
    // The loop ends at the first size: the window shows the picture at it.
    EXPECT_TRUE(viewer.WaitFor(
        [&](const WindowPixels& shot) {
            return CentredPicture(shot, picture, kPictureWidth, kPictureHeight);
        },
        L"display-peer-after-resizes.png"));
}

}  // namespace
}  // namespace morvu::test
