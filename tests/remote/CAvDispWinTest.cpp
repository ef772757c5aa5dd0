// The framebuffer window in a real window under the test display: what it
// paints (1:1 centred, scrolled, letterboxed), the pointer and key events it
// sends to a collecting renderer, and the clipboard it fills. Screenshots go
// to test-output/remote/.

#include "remote/display/CAvDispWin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "FakeInputRenderer.h"
#include "WindowPixels.h"
#include "tests/support/TestClipboard.h"
#include "tests/support/TestOutput.h"

namespace morvu::test {
namespace {

// Edge length of a pattern block in pixels. With eight colours the pattern repeats every 128
// pixels in both directions.
constexpr int kBlock = 16;

// Eight colours with full components, so every conversion agrees exactly.
constexpr std::uint32_t kColours[8] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF,
                                       0xFFFF00, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// The colour moves on by one for each block to the right and by three for each block down, so
// neighbouring blocks differ and a shifted picture shows up. Pixel (40, 20) is in block (2, 1),
// index 2 + 3 = 5, 0xFF00FF. Division rounds towards zero, so coordinates down to -15 still fall
// in block 0; the letterbox test relies on that at the edges.
std::uint32_t PatternRgb(int x, int y, int seed = 0)
{
    return kColours[(x / kBlock + 3 * (y / kBlock) + seed) % 8];
}

// Any component that isn't zero becomes full, which is exact only for the colours of kColours:
// 0xFF00FF gives 0xF81F.
std::uint16_t ToRgb565(std::uint32_t rgb)
{
    return static_cast<std::uint16_t>(((rgb >> 16) & 0xFF ? 0xF800 : 0) | ((rgb >> 8) & 0xFF ? 0x07E0 : 0) |
                                      (rgb & 0xFF ? 0x001F : 0));
}

// Rows follow each other without padding, which is the layout Draw hands to ImageRect.
std::vector<std::uint16_t> Pattern(int width, int height, int seed = 0)
{
    std::vector<std::uint16_t> pixels(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[static_cast<std::size_t>(y) * width + x] = ToRgb565(PatternRgb(x, y, seed));
    return pixels;
}

class HostWindow {
public:
    HostWindow(int clientWidth, int clientHeight)
    {
        // A popup without a frame has a client area of exactly the size asked for, so the tests
        // can calculate with it. The system's STATIC class saves registering one.
        m_hwnd = ::CreateWindowExW(0, L"STATIC", L"CAvDispWin test", WS_POPUP | WS_VISIBLE, 0, 0, clientWidth,
                                   clientHeight, nullptr, nullptr, nullptr, nullptr);
    }
    ~HostWindow() { ::DestroyWindow(m_hwnd); }
    HWND Handle() const { return m_hwnd; }

private:
    HWND m_hwnd;
};

class DisplayWindowTest : public ::testing::Test {
protected:
    // A display of clientWidth x clientHeight showing a framebuffer of
    // width x height with the block pattern.
    void Open(int clientWidth, int clientHeight, int width, int height, bool scaleToWindow = true)
    {
        host = std::make_unique<HostWindow>(clientWidth, clientHeight);
        display.SetScaleToWindow(scaleToWindow);
        ASSERT_NE(display.Create(host->Handle(), RECT{0, 0, clientWidth, clientHeight}, L"display"), nullptr);
        // The renderer gets its size before it is attached, so the display never sees it with
        // another one.
        renderer.SetSize(width, height);
        display.SetRenderer(&renderer);
        Draw(width, height);
    }

    void Draw(int width, int height, int seed = 0)
    {
        // The size is announced before any pixels are sent, and the drawing is bracketed by
        // BeginUpdate and EndUpdate. The seed lets a test tell a new frame from an earlier one of
        // the same size.
        display.Resize(width, height);
        display.OnReady();
        const std::vector<std::uint16_t> pixels = Pattern(width, height, seed);
        const Rect all{0, 0, width, height};
        display.BeginUpdate();
        display.BeginRect(all, 0);
        display.ImageRect(all, pixels.data());
        display.EndRect(all, 0);
        display.EndUpdate();
        // Messages that are waiting after the drawing are handled first, then UpdateWindow paints
        // whatever is still invalid.
        PumpMessages(100);
        ::UpdateWindow(display.Handle());
    }

    WindowPixels Shot(const wchar_t* name)
    {
        ::RedrawWindow(display.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        // RedrawWindow has already painted the whole window before it returned, so both the saved
        // picture and the returned pixels show the current state.
        PumpMessages(30);
        tamo::test::SaveWindowPng(display.Handle(), tamo::test::OutputPath(name));
        return CaptureClient(display.Handle());
    }

    void TearDown() override
    {
        // The renderer is detached first, so closing the window sends it nothing. The window may
        // already be gone, as in DrawingWithoutAWindowDoesNothing. The host goes last because, as
        // the parent, it would take the display's window with it.
        display.SetRenderer(nullptr);
        if (display.IsWindow())
            display.DestroyWindow();
        host.reset();
    }

    // Declared before the display, so it is destroyed after the display that points to it.
    FakeInputRenderer renderer;
    CAvDispWin display;
    std::unique_ptr<HostWindow> host;
};

// Counts the pixels of the rectangle that differ from colour.
long long CountOther(const WindowPixels& shot, RECT area, std::uint32_t colour)
{
    long long n = 0;
    // Right and bottom are exclusive, as usual for a RECT: {0, 0, 80, 600} covers the columns 0 to
    // 79.
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            n += shot.At(x, y) != colour;
    return n;
}

TEST_F(DisplayWindowTest, SmallerFramebufferAtOneToOneIsCentredWithBlackBorders)
{
    Open(800, 600, 640, 480, false);
    const WindowPixels shot = Shot(L"display-centred.png");
    ASSERT_EQ(shot.width, 800);
    // The margins are (800 - 640) / 2 = 80 and (600 - 480) / 2 = 60, so window pixel (80, 60)
    // shows framebuffer pixel (0, 0).
    long long wrong = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            wrong += shot.At(x + 80, y + 60) != PatternRgb(x, y);
    EXPECT_EQ(wrong, 0);
    // The four areas cover everything outside the picture, which ends at 80 + 640 = 720 and 60 +
    // 480 = 540.
    EXPECT_EQ(CountOther(shot, {0, 0, 80, 600}, 0), 0);
    EXPECT_EQ(CountOther(shot, {720, 0, 800, 600}, 0), 0);
    EXPECT_EQ(CountOther(shot, {80, 0, 720, 60}, 0), 0);
    EXPECT_EQ(CountOther(shot, {80, 540, 720, 600}, 0), 0);
    const LONG_PTR style = ::GetWindowLongPtrW(display.Handle(), GWL_STYLE);
    // Both directions fit, so neither scroll bar may be there; one would also make the client area
    // smaller and move the centre.
    EXPECT_FALSE(style & (WS_HSCROLL | WS_VSCROLL));
}

TEST_F(DisplayWindowTest, LargerFramebufferAtOneToOneScrollsInPagesAndNeverPastItsEnd)
{
    Open(800, 600, 1024, 768, false);
    const LONG_PTR style = ::GetWindowLongPtrW(display.Handle(), GWL_STYLE);
    EXPECT_TRUE(style & WS_HSCROLL);
    EXPECT_TRUE(style & WS_VSCROLL);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    ASSERT_TRUE(::GetScrollInfo(display.Handle(), SB_VERT, &info));
    EXPECT_EQ(info.nMin, 0);
    EXPECT_EQ(info.nMax, 768);
    RECT client;
    ::GetClientRect(display.Handle(), &client);
    // The page is compared with the measured client height and not with 600, because the
    // horizontal bar takes part of the window.
    EXPECT_EQ(static_cast<int>(info.nPage), client.bottom);

    // A page is 50 pixels and a line is 5. SB_LINEDOWN has the same value as SB_LINERIGHT, so it
    // works for the horizontal bar too.
    display.SendMessage(WM_VSCROLL, SB_PAGEDOWN);
    EXPECT_EQ(display.Geometry().ScrollPosition().y, 50);
    display.SendMessage(WM_HSCROLL, SB_LINEDOWN);
    EXPECT_EQ(display.Geometry().ScrollPosition().x, 5);
    WindowPixels shot = Shot(L"display-scrolled.png");
    long long wrong = 0;
    // The window's top left pixel now shows framebuffer pixel (5, 50): block (0, 3), index 9 % 8 =
    // 1, red.
    for (int y = 0; y < client.bottom; ++y)
        for (int x = 0; x < client.right; ++x)
            wrong += shot.At(x, y) != PatternRgb(x + 5, y + 50);
    EXPECT_EQ(wrong, 0) << "the picture follows the scroll position";

    // Twenty more pages would lead to 50 + 1000 = 1050, beyond the whole framebuffer, so the
    // position can only be right if it is limited to the last full view.
    for (int i = 0; i < 20; ++i)
        display.SendMessage(WM_VSCROLL, SB_PAGEDOWN);
    EXPECT_EQ(display.Geometry().ScrollPosition().y, 768 - client.bottom);
    display.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 0));
    EXPECT_GE(display.Geometry().ScrollPosition().y, 0);

    // Scaling to the window removes the bars again.
    display.SetScaleToWindow(true);
    EXPECT_FALSE(::GetWindowLongPtrW(display.Handle(), GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL));
}

TEST_F(DisplayWindowTest, ScaledWithKeptAspectTheFramebufferIsLetterboxed)
{
    // The height decides the scale: 500 / 768 makes the picture 1024 * 500 / 768 = 666.7 pixels
    // wide and leaves bars of 166.7 on each side. The columns 166 and 833, where bar and picture
    // meet, are left out of the checks.
    Open(1000, 500, 1024, 768);
    const WindowPixels shot = Shot(L"display-letterbox.png");
    EXPECT_EQ(CountOther(shot, {0, 0, 166, 500}, 0), 0) << "black bar on the left";
    EXPECT_EQ(CountOther(shot, {834, 0, 1000, 500}, 0), 0) << "black bar on the right";
    // Inside, each pixel whose neighbourhood in the framebuffer is one colour
    // shows that colour (the scaler may blend at block edges).
    long long checked = 0;
    long long wrong = 0;
    for (int y = 0; y < 500; ++y) {
        for (int x = 167; x < 833; ++x) {
            // This maps a window pixel back to the framebuffer: x = 500 gives 333 * 768 / 500 =
            // 511.
            const int fx = (x - 167) * 768 / 500;
            const int fy = y * 768 / 500;
            const std::uint32_t want = PatternRgb(fx, fy);
            // Comparing two diagonal neighbours, three pixels away each, is enough to skip pixels
            // close to a block edge.
            if (PatternRgb(fx - 3, fy - 3) != want || PatternRgb(fx + 3, fy + 3) != want)
                continue;
            ++checked;
            wrong += ColourDistance(shot.At(x, y), want) > 8;
        }
    }
    // Of the 333000 pixels visited, enough must pass the filter above; otherwise zero wrong pixels
    // would prove little.
    EXPECT_GT(checked, 100000);
    EXPECT_EQ(wrong, 0);
}

TEST_F(DisplayWindowTest, MouseMessagesBecomePointerEventsWithButtonAndWheelMasks)
{
    // Window and framebuffer have the same size, so positions arrive unchanged.
    Open(640, 480, 640, 480);
    renderer.TakePointers();  // the real pointer's move over the new window
    display.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(100, 50));
    display.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MAKELPARAM(101, 51));
    display.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(101, 51));
    display.SendMessage(WM_RBUTTONDOWN, MK_RBUTTON | MK_MBUTTON, MAKELPARAM(101, 51));
    using P = FakeInputRenderer::Pointer;
    // The mask has 1 for the left button, 2 for the middle and 4 for the right, so right and
    // middle together give 6. Shift is in the message's flags too but must not reach the mask.
    EXPECT_EQ(renderer.TakePointers(),
              (std::vector<P>{{100, 50, 0}, {101, 51, 1}, {101, 51, 0}, {101, 51, 6}}));

    // A wheel notch becomes a press and a release, with 8 for up and 16 for down; two notches in
    // one message give two pairs. The events carry the last pointer position, (101, 51), and not
    // the message's (1, 1), because WM_MOUSEWHEEL reports screen coordinates.
    display.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(1, 1));
    EXPECT_EQ(renderer.TakePointers(), (std::vector<P>{{101, 51, 8}, {101, 51, 0}}));
    display.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-2 * WHEEL_DELTA)), MAKELPARAM(1, 1));
    EXPECT_EQ(renderer.TakePointers(),
              (std::vector<P>{{101, 51, 16}, {101, 51, 0}, {101, 51, 16}, {101, 51, 0}}));

    // A drag that leaves the window to the left reports negative x: that is
    // the left edge, not the far right.
    display.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(-5), 10));
    // In the message -5 is stored as 65531, so the coordinate has to be read as a signed 16-bit
    // value before it is limited to the framebuffer.
    EXPECT_EQ(renderer.TakePointers(), (std::vector<P>{{0, 10, 1}}));

    display.SetViewOnly(true);
    display.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
    display.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
    EXPECT_TRUE(renderer.TakePointers().empty());
    display.SetViewOnly(false);
    display.SetRenderer(nullptr);
    display.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
    EXPECT_TRUE(renderer.TakePointers().empty());
}

TEST_F(DisplayWindowTest, PointerPositionsFollowTheLetterbox)
{
    Open(1000, 500, 1024, 768);
    renderer.TakePointers();
    // With the scale of 768 / 500, (500, 250) becomes (333 * 1.536, 250 * 1.536) = (511, 384)
    // after rounding down. A point on the bar is moved to the nearest column, 0, while its y is
    // still scaled: 10 becomes 15.
    display.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(167, 0));
    display.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(500, 250));
    display.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));  // on the bar
    using P = FakeInputRenderer::Pointer;
    EXPECT_EQ(renderer.TakePointers(), (std::vector<P>{{0, 0, 0}, {511, 384, 0}, {0, 15, 0}}));
}

// Builds the lParam of a key message: a repeat count of 1, bit 24 for an extended key, and bits 30
// and 31 for a release. Releasing an extended key gives 0xC1000001.
LPARAM KeyData(bool extended, bool release)
{
    return 1 | (extended ? 1 << 24 : 0) | (release ? (3u << 30) : 0);
}

TEST_F(DisplayWindowTest, KeyMessagesBecomeKeyEvents)
{
    Open(320, 240, 320, 240);
    display.SendMessage(WM_KEYDOWN, VK_DELETE, KeyData(true, false));
    display.SendMessage(WM_KEYUP, VK_DELETE, KeyData(true, true));
    display.SendMessage(WM_KEYDOWN, VK_DELETE, KeyData(false, false));
    display.SendMessage(WM_KEYUP, VK_DELETE, KeyData(false, true));
    // Both keys arrive as VK_DELETE; the extended bit alone separates the Delete key, FFFF, from
    // the one on the number pad, FF9F.
    EXPECT_EQ(Describe(renderer.TakeKeys()), "FFFFv FFFF^ FF9Fv FF9F^");

    // Ctrl+C with the thread's real layout: the key state says Ctrl is down.
    BYTE state[256] = {};
    // The high bit marks a key as down. With Ctrl held, Windows would translate C to the control
    // character 3, but the server must get the plain letter, 0063, beside its own Ctrl event.
    state[VK_CONTROL] = state[VK_LCONTROL] = 0x80;
    display.SendMessage(WM_KEYDOWN, VK_CONTROL, KeyData(false, false));
    ::SetKeyboardState(state);
    display.SendMessage(WM_KEYDOWN, 'C', KeyData(false, false));
    display.SendMessage(WM_KEYUP, 'C', KeyData(false, true));
    // The state belongs to the thread and stays set, so it is cleared here; otherwise Q below
    // would also be translated with Ctrl down.
    std::memset(state, 0, sizeof state);
    ::SetKeyboardState(state);
    display.SendMessage(WM_KEYUP, VK_CONTROL, KeyData(false, true));
    EXPECT_EQ(Describe(renderer.TakeKeys()), "FFE3v 0063v 0063^ FFE3^");

    // Q gets no key-up message on purpose, so it is still held when the focus goes.
    display.SendMessage(WM_KEYDOWN, 'Q', KeyData(false, false));
    EXPECT_EQ(Describe(renderer.TakeKeys()), "0071v");
    // Losing the keyboard lets go of what the server still holds.
    display.SendMessage(WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(Describe(renderer.TakeKeys()), "0071^");

    display.SetViewOnly(true);
    display.SendMessage(WM_KEYDOWN, 'Q', KeyData(false, false));
    display.SendMessage(WM_KEYUP, 'Q', KeyData(false, true));
    EXPECT_TRUE(renderer.TakeKeys().empty());
}

TEST_F(DisplayWindowTest, ServerCutTextReachesTheClipboardWithWindowsLineEndsUnlessViewOnly)
{
    Open(320, 240, 320, 240);
    display.ServerCutText("one\ntwo", 7);
    EXPECT_EQ(tamo::test::ClipboardText(), "one\r\ntwo");

    // A known text is put there first, so the check below proves that the clipboard was left alone
    // and not just that the new text is absent.
    ASSERT_TRUE(tamo::test::SetClipboardText("the user's own"));
    display.SetViewOnly(true);
    display.ServerCutText("recorded", 8);
    EXPECT_EQ(tamo::test::ClipboardText(), "the user's own");

    // This display isn't set to view only, so here it is the lack of a window that keeps the text
    // away from the clipboard.
    CAvDispWin windowless;
    windowless.ServerCutText("nobody's", 8);
    EXPECT_EQ(tamo::test::ClipboardText(), "the user's own");
}

TEST_F(DisplayWindowTest, DrawingWithoutAWindowDoesNothing)
{
    // A framebuffer larger than the window would need scrolling: a display
    // that took the size would report it in its geometry.
    const auto expectNoFramebuffer = [](CAvDispWin& d, const char* which) {
        const Point scroll = d.Geometry().MaxScroll();
        EXPECT_EQ(scroll.x, 0) << which;
        EXPECT_EQ(scroll.y, 0) << which;
    };
    CAvDispWin windowless;
    windowless.SetRenderer(&renderer);
    const std::uint16_t pixel = 0xFFFF;
    windowless.Resize(1024, 768);
    windowless.OnReady();
    windowless.FillRect(Rect{0, 0, 8, 8}, &pixel);
    windowless.EndUpdate();
    windowless.Reset();
    windowless.SetRenderer(nullptr);
    expectNoFramebuffer(windowless, "never had a window");
    EXPECT_FALSE(windowless.IsWindow());

    // The display is opened at 1:1 because a scaled picture has nothing to scroll and the check
    // would pass for any size. The fitting framebuffer shows that the limit is zero before the
    // window goes.
    Open(320, 240, 320, 240, false);
    expectNoFramebuffer(display, "the framebuffer fits");
    display.DestroyWindow();
    // At 1024x768 the framebuffer would be far larger than the 320x240 window, so a scroll limit
    // that stays zero shows that the size wasn't taken.
    display.Resize(1024, 768);
    display.FillRect(Rect{0, 0, 8, 8}, &pixel);
    display.EndUpdate();
    expectNoFramebuffer(display, "its window destroyed");
    EXPECT_FALSE(display.IsWindow()) << "drawing made no window";
}

TEST_F(DisplayWindowTest, EightBitTrueColourShowsTheSameColours)
{
    // The steps of Open are written out here because Open attaches the fixture's renderer and
    // draws 16-bit pixels.
    host = std::make_unique<HostWindow>(320, 240);
    display.SetScaleToWindow(false);
    ASSERT_NE(display.Create(host->Handle(), RECT{0, 0, 320, 240}, L"display"), nullptr);
    FakeInputRenderer eightBit(320, 240, PixelFormat::TrueColour8());
    display.SetRenderer(&eightBit);
    display.Resize(320, 240);
    display.OnReady();
    // bbgggrrr: pure red is 0x07, white 0xFF
    std::vector<std::uint8_t> pixels(320 * 240, 0x07);
    // Row 120 is where white begins, so the samples at y = 10 and y = 200 lie well inside the red
    // and the white half.
    std::fill(pixels.begin() + 320 * 120, pixels.end(), 0xFF);
    display.ImageRect(Rect{0, 0, 320, 240}, pixels.data());
    display.EndRect(Rect{0, 0, 320, 240}, 0);
    display.EndUpdate();
    const WindowPixels shot = Shot(L"display-8bit.png");
    EXPECT_EQ(shot.At(10, 10), 0xFF0000u);
    EXPECT_EQ(shot.At(10, 200), 0xFFFFFFu);
    // The local renderer is gone before TearDown runs, so it has to be detached here.
    display.SetRenderer(nullptr);
}

// The update thread replaces the bitmap (size changes) and draws while the
// window paints as fast as it can: no crash, and the last frame is shown.
TEST_F(DisplayWindowTest, PaintingWhileTheUpdateThreadResizesIsSafe)
{
    Open(400, 300, 320, 240);
    std::atomic<bool> stop{false};
    std::thread updates([&] {
        const int sizes[][2] = {{320, 240}, {400, 300}, {256, 200}, {640, 480}};
        // The sizes are smaller than, equal to and larger than the 400x300 window, and the loop
        // number as seed gives consecutive frames different patterns.
        for (int i = 0; !stop; ++i) {
            const int* size = sizes[i % 4];
            renderer.SetSize(size[0], size[1]);
            display.Resize(size[0], size[1]);
            display.OnReady();
            const std::vector<std::uint16_t> pixels = Pattern(size[0], size[1], i);
            const Rect all{0, 0, size[0], size[1]};
            display.BeginUpdate();
            display.ImageRect(all, pixels.data());
            display.EndRect(all, 0);
            display.EndUpdate();
        }
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int paints = 0;
    // Painting and pumping stay on the thread that created the window, while the other thread only
    // draws.
    while (std::chrono::steady_clock::now() < end) {
        ::RedrawWindow(display.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        PumpMessages(0);
        ++paints;
    }
    // The flag must be set before join, or the loop would never end and join would wait for ever.
    stop = true;
    updates.join();
    EXPECT_GT(paints, 10);

    // With the thread gone, one known frame is drawn with seed 5, so its first block is 0xFF00FF.
    // At 1:1 it is centred at (400 - 320) / 2 = 40 and (300 - 240) / 2 = 30.
    Draw(320, 240, 5);
    display.SetScaleToWindow(false);
    const WindowPixels shot = Shot(L"display-after-stress.png");
    long long wrong = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            wrong += shot.At(x + 40, y + 30) != PatternRgb(x, y, 5);
    EXPECT_EQ(wrong, 0) << "no stale bitmap after the last size change";
}

}  // namespace
}  // namespace morvu::test
