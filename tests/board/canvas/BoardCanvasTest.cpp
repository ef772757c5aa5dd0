// The board canvas as a real window under Xvfb: strokes drawn with mouse
// messages land in the back buffer, small pages are centred on black, large
// ones scroll, magnification keeps even positions, the right button cancels,
// and the recorder hears about pointer, view, element and page resets.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "board/canvas/BoardCanvas.h"
#include "board/canvas/CanvasIds.h"
#include "board/elements/IDrawElem.h"
#include "board/pens/DrawPenRegistry.h"
#include "board/tools/ToolRegistry.h"
#include "platform/hook/PixelHooks.h"
#include "tests/board/canvas/CanvasTestSupport.h"
#include "tests/fixtures/tablet/FakeTabletDriver.h"
#include "tests/support/TestOutput.h"

using namespace canvastest;

namespace {

constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(220, 20, 20);

RefPtr<BoardPage> MakePage(int width, int height, COLORREF background = kWhite)
{
    auto page = MakeRef<BoardPage>();
    page->Reset(width, height);
    page->SetBackgroundColor(background);
    return page;
}

bool IsWhite(uint32_t pixel)
{
    return (pixel & 0xFFFFFF) == 0xFFFFFF;
}

class BoardCanvasTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_canvas.CreateCanvas(nullptr, RECT{0, 0, kWindowWidth, kWindowHeight}));
        m_canvas.SetNotifyWindow(m_notify.Handle());
        m_canvas.Show(SW_SHOW);
        SetForegroundWindow(m_canvas.GetHwnd());
    }
    void TearDown() override { m_canvas.DestroyWindow(); }

    void UseTool(const char* tool, const char* pen = "brushpen", COLORREF colour = kRed, int width = 4)
    {
        m_pen = DrawPenRegistry::Instance().CreatePen(pen);
        ASSERT_TRUE(m_pen);
        m_pen->SetColor(colour);
        m_pen->SetWidth(width);
        m_canvas.SetPen(m_pen.Get());
        m_tool = ToolRegistry::Instance().GetTool(tool);
        ASSERT_TRUE(m_tool);
        m_canvas.SetTool(m_tool.Get());
    }

    // Drags the left button through the client points.
    void Drag(std::initializer_list<POINT> points)
    {
        const HWND window = m_canvas.GetHwnd();
        const POINT* p = points.begin();
        SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, At(p->x, p->y));
        for (++p; p != points.end(); ++p)
            SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, At(p->x, p->y));
        const POINT last = *(points.end() - 1);
        SendMessageW(window, WM_LBUTTONUP, 0, At(last.x, last.y));
    }

    // A press and release where the pointer is: shapes take their corners
    // from clicks.
    void Click(int x, int y)
    {
        SendMessageW(m_canvas.GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, At(x, y));
        SendMessageW(m_canvas.GetHwnd(), WM_LBUTTONUP, 0, At(x, y));
    }
    void Hover(int x, int y) { SendMessageW(m_canvas.GetHwnd(), WM_MOUSEMOVE, 0, At(x, y)); }

    COLORREF ScreenPixel(int x, int y)
    {
        UpdateWindow(m_canvas.GetHwnd());
        const HDC dc = GetDC(m_canvas.GetHwnd());
        const COLORREF pixel = GetPixel(dc, x, y);
        ReleaseDC(m_canvas.GetHwnd(), dc);
        return pixel;
    }

    void Screenshot(const wchar_t* name)
    {
        UpdateWindow(m_canvas.GetHwnd());
        tamo::test::SaveWindowPng(m_canvas.GetHwnd(), tamo::test::OutputPathIn("board", name));
    }

    EventLog m_log;
    NotifySpy m_notify;
    CBoardCanvas m_canvas;
    RefPtr<IDrawPen> m_pen;
    RefPtr<IDrawTool> m_tool;
};

COLORREF AsColorRef(uint32_t dibPixel)
{
    return RGB((dibPixel >> 16) & 0xFF, (dibPixel >> 8) & 0xFF, dibPixel & 0xFF);
}

// The brush draws its curves a point behind the pointer; still, each move's
// ink is on the screen up to the pointer at once, without a later move. The
// back buffer gets the stroke as before, and the ink held back leaves the
// screen once the stroke ends: screen and back buffer agree.
TEST_F(BoardCanvasTest, EachMoveShowsItsInkUpToThePointerAtOnce)
{
    m_canvas.SetPage(MakePage(kWindowWidth, kWindowHeight));
    UseTool("handwrite");
    ASSERT_EQ(m_canvas.PageToWindow(POINT{0, 0}).x, 0);
    const HWND window = m_canvas.GetHwnd();
    const int y = 200;
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, At(100, y));
    for (int x = 130; x <= 250; x += 30) {
        SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, At(x, y));
        EXPECT_FALSE(IsWhite(ScreenPixel(x, y))) << "x " << x;
    }
    // The newest point is not in the stroke yet.
    EXPECT_TRUE(IsWhite(DibPixel(m_canvas.BackBuffer(), 250, y)));

    SendMessageW(window, WM_LBUTTONUP, 0, At(250, y));
    EXPECT_FALSE(IsWhite(DibPixel(m_canvas.BackBuffer(), 250, y)));
    for (int py = y - 12; py <= y + 12; py += 2)
        for (int px = 90; px <= 275; px += 3)
            ASSERT_EQ(ScreenPixel(px, py), AsColorRef(DibPixel(m_canvas.BackBuffer(), px, py)))
                << px << "," << py;
}

TEST_F(BoardCanvasTest, SmallPageIsCentredOnBlackWithoutScrollBars)
{
    m_canvas.SetPage(MakePage(400, 300));
    const POINT origin = m_canvas.PageToWindow(POINT{0, 0});
    EXPECT_EQ(origin.x, (kWindowWidth - 400) / 2);
    EXPECT_EQ(origin.y, (kWindowHeight - 300) / 2);
    const LONG_PTR style = GetWindowLongPtrW(m_canvas.GetHwnd(), GWL_STYLE);
    EXPECT_FALSE(style & (WS_HSCROLL | WS_VSCROLL));

    InvalidateRect(m_canvas.GetHwnd(), nullptr, FALSE);
    EXPECT_EQ(ScreenPixel(5, 5), RGB(0, 0, 0));
    EXPECT_EQ(ScreenPixel(kWindowWidth - 3, kWindowHeight - 3), RGB(0, 0, 0));
    EXPECT_EQ(ScreenPixel(origin.x + 10, origin.y + 10), kWhite);
    EXPECT_EQ(ScreenPixel(origin.x - 1, origin.y + 10), RGB(0, 0, 0));
    Screenshot(L"small_page_centred.png");
}

TEST_F(BoardCanvasTest, LineDrawnWithTheMouseIsInTheBackBufferAndOnThePage)
{
    auto page = MakePage(400, 300);
    m_canvas.SetPage(page);
    UseTool("line");
    const POINT origin = m_canvas.PageToWindow(POINT{0, 0});
    Click(origin.x + 50, origin.y + 100);
    Hover(origin.x + 200, origin.y + 100);
    Click(origin.x + 350, origin.y + 100);

    EXPECT_EQ(page->Elements().Elements().size(), 1u);
    for (int x : {60, 150, 340})
        EXPECT_FALSE(IsWhite(DibPixel(m_canvas.BackBuffer(), x, 100))) << "x " << x;
    EXPECT_TRUE(IsWhite(DibPixel(m_canvas.BackBuffer(), 150, 140)));
    EXPECT_TRUE(page->IsModified());
    EXPECT_TRUE(m_log.Saw("element"));
    EXPECT_NE(ScreenPixel(origin.x + 150, origin.y + 100), kWhite);
    Screenshot(L"line.png");
}

TEST_F(BoardCanvasTest, HandwritingStrokeFollowsThePointer)
{
    auto page = MakePage(400, 300);
    m_canvas.SetPage(page);
    UseTool("handwrite");
    const POINT o = m_canvas.PageToWindow(POINT{0, 0});
    Drag({{o.x + 40, o.y + 40},
          {o.x + 80, o.y + 60},
          {o.x + 120, o.y + 80},
          {o.x + 160, o.y + 100},
          {o.x + 200, o.y + 120}});

    EXPECT_EQ(page->Elements().Elements().size(), 1u);
    for (POINT p : {POINT{100, 70}, POINT{140, 90}, POINT{160, 100}})
        EXPECT_FALSE(IsWhite(DibPixel(m_canvas.BackBuffer(), p.x, p.y))) << p.x << "," << p.y;
    EXPECT_TRUE(IsWhite(DibPixel(m_canvas.BackBuffer(), 200, 40)));
    Screenshot(L"handwriting.png");
}

TEST_F(BoardCanvasTest, RightButtonCancelsAHalfMadeShapeAndTellsTheDialog)
{
    auto page = MakePage(400, 300);
    m_canvas.SetPage(page);
    UseTool("rect");
    const POINT o = m_canvas.PageToWindow(POINT{0, 0});
    Click(o.x + 20, o.y + 20);
    Hover(o.x + 120, o.y + 120);
    SendMessageW(m_canvas.GetHwnd(), WM_RBUTTONDOWN, MK_RBUTTON, At(o.x + 120, o.y + 120));
    ASSERT_FALSE(m_notify.received.empty());
    EXPECT_EQ(m_notify.received.front(), kCanvasPointerActive);
    EXPECT_EQ(m_notify.received.back(), kCanvasRightButton);
    // Without the cancel this click would finish the rectangle.
    Click(o.x + 130, o.y + 130);

    EXPECT_EQ(page->Elements().Elements().size(), 0u);
}

TEST_F(BoardCanvasTest, LargePageScrollsByTenthsAndHalvesOfTheClientArea)
{
    m_canvas.SetPage(MakePage(1600, 1200));
    const LONG_PTR style = GetWindowLongPtrW(m_canvas.GetHwnd(), GWL_STYLE);
    ASSERT_TRUE(style & WS_HSCROLL);
    ASSERT_TRUE(style & WS_VSCROLL);
    RECT client{};
    GetClientRect(m_canvas.GetHwnd(), &client);

    struct Step {
        int bar;
        WPARAM code;
        int32_t expectX;
        int32_t expectY;
    };
    const int w = client.right;
    const int h = client.bottom;
    const Step steps[] = {
        {WM_VSCROLL, SB_LINEDOWN, 0, h / 10},
        {WM_VSCROLL, SB_PAGEDOWN, 0, h / 10 + h / 2},
        {WM_HSCROLL, SB_PAGEDOWN, w / 2, h / 10 + h / 2},
        {WM_HSCROLL, SB_LINEUP, w / 2 - w / 10, h / 10 + h / 2},
        {WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 5000), 1600 - w, h / 10 + h / 2},
        {WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0), 1600 - w, 0},
        {WM_VSCROLL, SB_LINEUP, 1600 - w, 0},
    };
    for (const Step& step : steps) {
        SendMessageW(m_canvas.GetHwnd(), step.bar, step.code, 0);
        int32_t x = -1;
        int32_t y = -1;
        m_canvas.GetScrollPos(x, y);
        EXPECT_EQ(x, step.expectX) << "code " << LOWORD(step.code);
        EXPECT_EQ(y, step.expectY) << "code " << LOWORD(step.code);
    }
    EXPECT_TRUE(m_log.Saw("view 0," + std::to_string(h / 10) + " x1"));
    Screenshot(L"scrolled.png");
}

TEST_F(BoardCanvasTest, MagnifiedPageScrollsOverTwiceItsWidthAtEvenPositions)
{
    auto page = MakePage(800, 600);
    m_canvas.SetPage(page);
    UseTool("line");
    m_canvas.SetZoom(2);
    EXPECT_EQ(m_canvas.GetZoom(), 2);
    EXPECT_TRUE(m_log.Saw("view 0,0 x2"));
    RECT client{};
    GetClientRect(m_canvas.GetHwnd(), &client);

    for (int target : {101, 333, 5000}) {
        SendMessageW(m_canvas.GetHwnd(), WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, target), 0);
        int32_t x = -1;
        int32_t y = -1;
        m_canvas.GetScrollPos(x, y);
        EXPECT_EQ(x % 2, 0) << target;
        EXPECT_LE(x, 1600 - client.right) << target;
        EXPECT_GE(x, std::min(target, 1600 - static_cast<int>(client.right) - 1)) << target;
    }

    // A page point under the magnified view is where the pointer was.
    const POINT window = m_canvas.PageToWindow(POINT{2 * 700, 2 * 100});
    Click(window.x, window.y);
    Hover(window.x + 100, window.y);
    Click(window.x + 100, window.y);
    EXPECT_FALSE(IsWhite(DibPixel(m_canvas.BackBuffer(), 725, 100)));
    EXPECT_TRUE(m_log.Saw("pointer 750,100"));

    m_canvas.SetZoom(1);
    EXPECT_EQ(m_canvas.GetZoom(), 1);
    int32_t x = -1;
    int32_t y = -1;
    m_canvas.GetScrollPos(x, y);
    EXPECT_LE(x, 800 - client.right);
    Screenshot(L"magnified.png");
}

TEST_F(BoardCanvasTest, RecorderHearsPointerLeaveAndPageReset)
{
    auto page = MakePage(400, 300);
    m_canvas.SetPage(page);
    UseTool("line");
    const POINT o = m_canvas.PageToWindow(POINT{0, 0});
    SendMessageW(m_canvas.GetHwnd(), WM_MOUSEMOVE, 0, At(o.x + 10, o.y + 20));
    EXPECT_TRUE(m_log.Saw("pointer 10,20"));
    // Outside the page the pointer is hidden.
    SendMessageW(m_canvas.GetHwnd(), WM_MOUSEMOVE, 0, At(2, 2));
    EXPECT_TRUE(m_log.Saw("pointer hidden"));

    m_canvas.NotifyChanged(PageResetReason::PageChanged);
    EXPECT_TRUE(m_log.Saw("reset board x1 resend"));
    m_canvas.NotifyChanged(PageResetReason::RecordingStarted);
    EXPECT_TRUE(m_log.Saw("reset board x1"));
}

TEST_F(BoardCanvasTest, ReturningToAPageShowsItsSnapshotWithoutRedrawing)
{
    auto first = MakePage(400, 300);
    m_canvas.SetPage(first);
    // Drawn by the page since it had no snapshot yet.
    EXPECT_TRUE(IsWhite(DibPixel(m_canvas.BackBuffer(), 10, 10)));

    m_canvas.SetPage(MakePage(400, 300, RGB(0, 0, 255)));
    EXPECT_EQ(DibPixel(m_canvas.BackBuffer(), 10, 10) & 0xFFFFFF, 0x0000FFu);

    // Changed behind the canvas's back: the snapshot still shows white, which
    // proves the elements and background were not drawn again.
    first->SetBackgroundColor(RGB(0, 255, 0));
    m_canvas.SetPage(first);
    EXPECT_TRUE(IsWhite(DibPixel(m_canvas.BackBuffer(), 10, 10)));
    // The pens' pixel writes go to the snapshot the canvas now draws on, not
    // to a window device context that was released (and is handed out again).
    EXPECT_EQ(tamo::hook::GetPixelTarget(), m_canvas.GetDrawDC());
    m_canvas.Refresh(nullptr);
    EXPECT_EQ(DibPixel(m_canvas.BackBuffer(), 10, 10) & 0xFFFFFF, 0x00FF00u);
}

TEST_F(BoardCanvasTest, CursorIsTheArrowOnlyForThePointerPen)
{
    m_canvas.SetPage(MakePage(400, 300));
    // The program's pen cursor, from this module's resources as in the program.
    const HCURSOR penCursor = LoadCursorW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kPenCursorResource));
    ASSERT_NE(penCursor, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(penCursor, &info));
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    // The hot spot is the nib at the bottom left.
    EXPECT_EQ(info.xHotspot, 2u);
    EXPECT_EQ(info.yHotspot, 29u);
    for (const char* name : {"pointer", "brushpen"}) {
        UseTool("handwrite", name);
        SendMessageW(m_canvas.GetHwnd(), WM_SETCURSOR, reinterpret_cast<WPARAM>(m_canvas.GetHwnd()),
                     MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        const bool pointer = std::string(name) == "pointer";
        EXPECT_EQ(GetCursor(), pointer ? LoadCursorW(nullptr, IDC_ARROW) : penCursor) << name;
    }
}

// Pen packets of the test tablet driver: the canvas turns them into tool
// events with the packets' pressure, unless something covers the board; a
// mouse message takes the pressure of the next buffered packet with the pen
// down.
TEST_F(BoardCanvasTest, TabletPacketsDrawWithTheirPressure)
{
    faketablet::Driver driver;
    ASSERT_TRUE(driver.Installed())
        << "the system folder's wintab32.dll is not the test driver (scripts/wine-env)";
    driver.Configure({faketablet::PenCursor(0, 0)});
    ASSERT_EQ(GetActiveWindow(), m_canvas.GetHwnd());
    // 1023 of 1023 is full pressure, 512 is 128 and 256 is 64 of 255.
    const std::vector<tamo::wintab::PenPacket> stroke = {
        {0, 0x0, 100, 100, 0},   {0, 0x1, 100, 100, 1023}, {0, 0x1, 160, 120, 512},
        {0, 0x1, 220, 140, 512}, {0, 0x1, 280, 160, 256},  {0, 0x0, 280, 160, 0},
    };
    struct Case {
        const char* what;
        bool covered;
        bool bySendingMouse;
        size_t elements;
    };
    const Case cases[] = {
        {"packets draw", false, false, 1},
        {"covered board ignores packets", true, false, 0},
        {"mouse messages take buffered pressure", true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto page = MakePage(kWindowWidth, kWindowHeight);
        m_canvas.SetPage(page);
        // A page of the window's size lies at the client origin, which is the
        // screen origin: tablet, client and page coordinates agree.
        ASSERT_EQ(m_canvas.PageToWindow(POINT{0, 0}).x, 0);
        UseTool("handwrite");
        m_log.strokePressures.clear();
        g_boardCovered = c.covered ? 1 : 0;
        driver.Script(stroke);
        if (c.bySendingMouse) {
            // The hovering packet is skipped; each message takes the next
            // packet with the pen down.
            Drag({{100, 100}, {160, 120}, {220, 140}, {280, 160}});
        }
        PumpMessages();
        g_boardCovered = 0;

        EXPECT_EQ(page->Elements().Elements().size(), c.elements);
        if (c.elements == 0) {
            EXPECT_TRUE(m_log.strokePressures.empty());
            EXPECT_TRUE(IsWhite(DibPixel(m_canvas.BackBuffer(), 160, 120)));
            continue;
        }
        EXPECT_FALSE(IsWhite(DibPixel(m_canvas.BackBuffer(), 160, 120)));
        const auto& seen = m_log.strokePressures;
        EXPECT_NE(std::find(seen.begin(), seen.end(), 128), seen.end());
        EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int32_t p) { return p >= 0 && p <= 255; }));
    }
    Screenshot(L"tablet_stroke.png");
}

}  // namespace
