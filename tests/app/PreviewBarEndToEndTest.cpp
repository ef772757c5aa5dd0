// The preview bar of the running program: thumbnail places, selection by
// click, the context menu's moves and removal, sliding in and out, and a
// thumbnail that follows a stroke.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ProgramTestFixture.h"
#include "StartupTestSupport.h"
#include "XInput.h"
#include "uikit/resource/ResourceIds.h"
#include "tests/support/TestOutput.h"

using namespace tamo::test;

namespace {

constexpr UINT kSlideMessage = 0x8001;
constexpr UINT kToggleMessage = 0x8003;
// The bar's timer that checks whether the pointer has left it.
constexpr WPARAM kHideTimerId = 100;
// How long the toggle keeps the bar in.
constexpr ULONGLONG kToggleHideMs = 4500;
// A timer never fires early; this allows for the clocks' rounding.
constexpr ULONGLONG kTimerRoundingMs = 100;
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

LPARAM At(int x, int y)
{
    return static_cast<LPARAM>(MAKELONG(x, y));
}

class PreviewBarTest : public BoardProgramTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartProgram(L"e2e-preview"));
        // The bar lies in the board's window, where no window manager moves it.
        ASSERT_TRUE(Eventually(
            [&] { return (m_bar = FindWindowExW(m_canvas, nullptr, L"TamoPreviewBar", nullptr)) != nullptr; },
            kStartMs));
        m_blank = BlankPagePixel(600, 150);
    }

    void TearDown() override
    {
        if (m_program && !m_ended) {
            driver::PostCommand(m_dialog, ID_APP_EXIT);
            if (HWND box = WindowWithControl(m_program->Id(), {IDNO}, 3000))
                driver::PressButton(box, IDNO);
            EXPECT_EQ(ExitCode(*m_program), 57665u);
        }
        ProgramTest::TearDown();
    }

    RECT BarRect() const
    {
        RECT r{};
        GetWindowRect(m_bar, &r);
        return r;
    }

    // Gives the bar a client area exactly 200 pixels wide.
    void MakeClientWidth(int width)
    {
        RECT window = BarRect();
        RECT client{};
        GetClientRect(m_bar, &client);
        const int frame = (window.right - window.left) - client.right;
        SetWindowPos(m_bar, nullptr, 0, 0, width + frame, window.bottom - window.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        ASSERT_TRUE(Eventually([&] {
            GetClientRect(m_bar, &client);
            return client.right == width;
        })) << "client "
            << client.right << " window " << BarRect().right - BarRect().left << " frame " << frame;
    }

    // Sends a message to the bar: true once the bar has handled it.
    bool Handled(UINT message, WPARAM wParam, LPARAM lParam) const
    {
        DWORD_PTR result = 0;
        return SendMessageTimeoutW(m_bar, message, wParam, lParam, SMTO_ABORTIFHUNG, kStartMs, &result) != 0;
    }

    bool SlidIn() const { return BarRect().left == 0; }
    // Out, nothing of it lies on the board.
    bool SlidOut() const
    {
        const RECT r = BarRect();
        return r.right == 0;
    }

    // The bar's client area as the screen shows it, row by row.
    std::vector<COLORREF> Capture(int width, int height) const
    {
        POINT origin{0, 0};
        ClientToScreen(m_bar, &origin);
        std::vector<COLORREF> pixels(static_cast<size_t>(width) * height);
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ previous = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
        GdiFlush();
        const auto* source = static_cast<const uint32_t*>(bits);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = RGB((source[i] >> 16) & 0xFF, (source[i] >> 8) & 0xFF, source[i] & 0xFF);
        SelectObject(memory, previous);
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
        return pixels;
    }

    // The screen with the bar on it: the bar is a window inside the board's,
    // whose device context another process cannot read.
    static bool SaveBarPng(const std::wstring& path)
    {
        return driver::SaveWindowPng(GetDesktopWindow(), path);
    }

    COLORREF BarPixel(int x, int y) const
    {
        POINT p{x, y};
        ClientToScreen(m_bar, &p);
        HDC screen = GetDC(nullptr);
        const COLORREF colour = GetPixel(screen, p.x, p.y);
        ReleaseDC(nullptr, screen);
        return colour;
    }

    // True once thumbnail `index` (at y = 10 + 155 * index) wears the red
    // frame of the selected page, the others the white one.
    bool Selected(int index, int count)
    {
        return Eventually([&] {
            for (int i = 0; i < count; ++i) {
                const COLORREF wanted = i == index ? kRed : kWhite;
                if (BarPixel(10, 10 + 155 * i) != wanted || BarPixel(189, 144 + 155 * i) != wanted)
                    return false;
            }
            return true;
        });
    }

    // One thumbnail's pixels inside its frame.
    std::vector<COLORREF> Thumbnail(int index) const
    {
        std::vector<COLORREF> all = Capture(200, 10 + 155 * (index + 1));
        std::vector<COLORREF> inside;
        for (int y = 12 + 155 * index; y < 143 + 155 * index; ++y)
            for (int x = 12; x < 188; ++x)
                inside.push_back(all[static_cast<size_t>(y) * 200 + x]);
        return inside;
    }

    static bool Blank(const std::vector<COLORREF>& pixels) { return StrokeRow(pixels) < 0; }

    // The mean row of what differs from the page colour; -1 on a blank page.
    // Thumbnails of the shown page are copied from the board and the others
    // scaled from a snapshot, so rows are compared, not pixels.
    static int StrokeRow(const std::vector<COLORREF>& pixels)
    {
        constexpr int width = 188 - 12;
        long long rows = 0;
        long long count = 0;
        for (size_t i = 0; i < pixels.size(); ++i) {
            if (pixels[i] != pixels.front()) {
                rows += static_cast<long long>(i / width);
                ++count;
            }
        }
        return count ? static_cast<int>(rows / count) : -1;
    }

    static bool SameStroke(const std::vector<COLORREF>& a, const std::vector<COLORREF>& b)
    {
        const int rowA = StrokeRow(a);
        const int rowB = StrokeRow(b);
        return rowA >= 0 && rowB >= 0 && rowA - rowB <= 2 && rowB - rowA <= 2;
    }

    void DrawStroke(int y)
    {
        PostStroke(y, 400, 800);
        EXPECT_TRUE(Eventually([&] { return InkAt(600, y, m_blank); })) << "stroke at " << y;
    }

    // Strokes side by side, thick enough to survive the thumbnail's scaling.
    void DrawBand(int y)
    {
        for (int row = y; row < y + 16; row += 2)
            DrawStroke(row);
    }

    // Opens the context menu over a thumbnail and picks its `itemNumber`-th entry.
    void MenuCommand(int index, int itemNumber)
    {
        PostMessageW(m_bar, WM_RBUTTONUP, 0, At(100, 80 + 155 * index));
        HWND menu = driver::FindTopWindow(m_program->Id(), L"#32768", L"", kStartMs);
        ASSERT_TRUE(menu) << "context menu";
        for (int i = 0; i < itemNumber; ++i)
            driver::PostKey(m_bar, VK_DOWN);
        driver::PostKey(m_bar, VK_RETURN);
        EXPECT_TRUE(Eventually([&] { return !IsWindowVisible(menu); }));
    }

    size_t PageLines() const
    {
        size_t seen = 0;
        for (const std::string& line : m_program->DebugLines())
            seen += line.rfind("Page ", 0) == 0 ? 1 : 0;
        return seen;
    }

    HWND m_bar = nullptr;
    COLORREF m_blank = 0;
    bool m_ended = false;
};

TEST_F(PreviewBarTest, ThumbnailsSelectionMenuAndSliding)
{
    EXPECT_TRUE(Eventually([&] { return SlidOut(); })) << "out at the start";
    ASSERT_NO_FATAL_FAILURE(MakeClientWidth(200));

    // Three pages: a stroke high on the first, one lower on the second.
    DrawBand(150);
    driver::PostCommand(m_dialog, IDC_NEW_PAGE);
    EXPECT_EQ(PageReport(*m_program, 1), "Page 2 of 2");
    DrawBand(300);
    driver::PostCommand(m_dialog, IDC_NEW_PAGE);
    EXPECT_EQ(PageReport(*m_program, 2), "Page 3 of 3");

    PostMessageW(m_bar, kSlideMessage, 0, 0);
    ASSERT_TRUE(Eventually([&] { return SlidIn(); }));
    // 180 x 135 thumbnails at y = 10, 165, 320 with black between them.
    EXPECT_TRUE(Selected(2, 3));
    for (int y : {9, 146, 164, 301, 319, 456})
        EXPECT_EQ(BarPixel(100, y), kBlack) << "gap at " << y;
    EXPECT_EQ(BarPixel(9, 100), kBlack);
    EXPECT_EQ(BarPixel(190, 100), kBlack);
    const std::vector<COLORREF> first = Thumbnail(0);
    const std::vector<COLORREF> second = Thumbnail(1);
    EXPECT_FALSE(Blank(first));
    EXPECT_FALSE(Blank(second));
    EXPECT_GT(StrokeRow(second), StrokeRow(first) + 10);
    EXPECT_TRUE(Blank(Thumbnail(2)));
    EXPECT_TRUE(SaveBarPng(OutputPath(L"preview-bar.png")));

    // A click goes to the page.
    PostMessageW(m_bar, WM_LBUTTONDOWN, MK_LBUTTON, At(100, 200));
    EXPECT_TRUE(Selected(1, 3));

    // Move Up on the first thumbnail does nothing: no page moves, no report.
    const size_t before = PageLines();
    ASSERT_NO_FATAL_FAILURE(MenuCommand(0, 1));
    EXPECT_TRUE(Selected(1, 3));
    EXPECT_TRUE(SameStroke(Thumbnail(0), first));
    // Move Down on the first: the pages trade places, the moved one current.
    ASSERT_NO_FATAL_FAILURE(MenuCommand(0, 2));
    EXPECT_EQ(PageReport(*m_program, before + 1), "Page 2 of 3");
    EXPECT_TRUE(Selected(1, 3));
    EXPECT_TRUE(
        Eventually([&] { return SameStroke(Thumbnail(0), second) && SameStroke(Thumbnail(1), first); }));
    EXPECT_EQ(PageLines(), before + 1) << "Move Up on the first page reported a change";

    // Remove the first page: the current index (1) stays, so the page after
    // the old current one is shown now.
    ASSERT_NO_FATAL_FAILURE(MenuCommand(0, 3));
    EXPECT_EQ(PageReport(*m_program, before + 2), "Page 2 of 2");
    EXPECT_TRUE(Selected(1, 2));
    EXPECT_TRUE(Eventually([&] { return SameStroke(Thumbnail(0), first) && Blank(Thumbnail(1)); }));
    EXPECT_EQ(BarPixel(100, 320), kBlack) << "the removed thumbnail is gone";

    // A stroke on the shown page reaches its thumbnail.
    DrawBand(450);
    EXPECT_TRUE(Eventually([&] { return !Blank(Thumbnail(1)); })) << "thumbnail after a stroke";
    EXPECT_TRUE(SaveBarPng(OutputPath(L"preview-bar-after-stroke.png")));

    // The board's own Delete Page: the thumbnails follow.
    driver::PostCommand(m_dialog, IDC_DELETE_PAGE);
    EXPECT_EQ(PageReport(*m_program, before + 3), "Page 1 of 1");
    EXPECT_TRUE(Selected(0, 1));
    EXPECT_TRUE(Eventually([&] { return BarPixel(10, 165) == kBlack; })) << "the deleted thumbnail is gone";

    // The pointer over the bar's edge slides it in, unless it lies in the
    // screen's right tenth; once the pointer has gone, the half-second timer
    // slides it out again. (A pointer moved from here reaches the program's
    // position queries but makes no move message there: the message is sent.)
    // The messages are sent: once a call returns, the bar has handled it.
    ASSERT_TRUE(Handled(kSlideMessage, 1, 0));
    EXPECT_TRUE(SlidOut());
    const int rightTenthX = GetSystemMetrics(SM_CXSCREEN) - 10;
    SetCursorPos(rightTenthX, 300);
    ASSERT_TRUE(Handled(WM_NCMOUSEMOVE, HTLEFT, At(rightTenthX, 300)));
    EXPECT_TRUE(SlidOut()) << "a pointer in the right tenth leaves the bar out";
    // Onto the edge as a user moves it, through the X server: the program
    // takes the moves in order, so the move the warp above made cannot come
    // after this one and put the pointer back in the right tenth.
    XInput pointer(FreshFolder(L"preview-bar-pointer"));
    ASSERT_TRUE(pointer.Run("mousemove --sync 1 300"));
    EXPECT_TRUE(Eventually([&] { return SlidIn(); })) << "the pointer on the edge";
    // The timer's check, made now: the pointer is over the bar, so it stays.
    ASSERT_TRUE(Handled(WM_TIMER, kHideTimerId, 0));
    EXPECT_TRUE(SlidIn()) << "the pointer is still over the bar";
    // Out by the bar's own timer.
    SetCursorPos(600, 300);
    EXPECT_TRUE(Eventually([&] { return SlidOut(); })) << "the pointer has left";

    // Out and in by message, then the toggle's timer slides it out again, not
    // before 4.5 s (a timer never fires early).
    ASSERT_TRUE(Handled(kSlideMessage, 1, 0));
    EXPECT_TRUE(SlidOut());
    const ULONGLONG toggled = GetTickCount64();
    ASSERT_TRUE(Handled(kToggleMessage, 0, 0));
    EXPECT_TRUE(SlidIn());
    EXPECT_TRUE(Eventually([&] { return !SlidIn(); }, 10000)) << "out after 4.5 s";
    const ULONGLONG inMs = GetTickCount64() - toggled;
    EXPECT_GE(inMs + kTimerRoundingMs, kToggleHideMs) << "the toggle keeps the bar in for 4.5 s";
    EXPECT_TRUE(SlidOut());
}

TEST_F(PreviewBarTest, ALongColumnScrollsSixHundredUpAndFiftyDown)
{
    for (int page = 2; page <= 6; ++page) {
        driver::PostCommand(m_dialog, IDC_NEW_PAGE);
        char expected[32];
        std::snprintf(expected, sizeof expected, "Page %d of %d", page, page);
        EXPECT_EQ(PageReport(*m_program, static_cast<size_t>(page - 1)), expected);
    }
    // The windows settle a second after the start: the owner window is
    // activated then, which can slide the bar out again, and the dialog
    // goes into the topmost band last.
    ASSERT_TRUE(Eventually([&] { return (GetWindowLongPtrW(m_dialog, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; },
                           kStartMs));
    PostMessageW(m_bar, kSlideMessage, 0, 0);
    ASSERT_TRUE(Eventually([&] { return SlidIn(); }));
    // Six thumbnails (930 pixels) do not fit: a vertical scroll bar; the
    // client is made 200 pixels wide beside it.
    ASSERT_TRUE(Eventually([&] { return (GetWindowLongPtrW(m_bar, GWL_STYLE) & WS_VSCROLL) != 0; }));
    ASSERT_NO_FATAL_FAILURE(MakeClientWidth(200));
    EXPECT_TRUE(Eventually([&] { return BarPixel(10, 10) == kWhite && BarPixel(10, 165) == kWhite; }));

    PostMessageW(m_bar, WM_VSCROLL, SB_PAGEDOWN, 0);
    EXPECT_TRUE(Eventually([&] { return BarPixel(100, 115) == kWhite && BarPixel(100, 10) != kWhite; }))
        << "page-down scrolls by 50";
    PostMessageW(m_bar, WM_VSCROLL, SB_PAGEDOWN, 0);
    EXPECT_TRUE(Eventually([&] { return BarPixel(100, 65) == kWhite; })) << "again by 50";
    PostMessageW(m_bar, WM_VSCROLL, SB_PAGEUP, 0);
    EXPECT_TRUE(Eventually([&] { return BarPixel(10, 10) == kWhite && BarPixel(10, 165) == kWhite; }))
        << "page-up goes back 600, no further than the top";
    EXPECT_TRUE(SaveBarPng(OutputPath(L"preview-bar-six-pages.png")));
}

}  // namespace
