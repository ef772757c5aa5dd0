// The annotation canvas as real windows under Xvfb: the tile grid, which
// tiles a change presents, translucent ink from the brush, clearing, the
// pointer pen letting clicks through and the leave timer.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>
#include <vector>

#include "board/canvas/WindowCanvas.h"
#include "board/pens/DrawPenRegistry.h"
#include "board/tools/ToolRegistry.h"
#include "platform/hook/PixelHooks.h"
#include "tests/board/canvas/CanvasTestSupport.h"
#include "tests/board/canvas/TranslucentInk.h"
#include "tests/fixtures/tablet/FakeTabletDriver.h"
#include "tests/support/TestOutput.h"

using namespace canvastest;

namespace {

constexpr COLORREF kRed = RGB(220, 20, 20);

// Records the kinds of the events it is given; draws nothing.
class SpyTool : public IDrawTool {
public:
    const char* GetName() const override { return "line"; }
    void SetPen(IDrawPen*) override {}
    void SetZoom(int32_t) override {}
    RefPtr<IDrawElem> OnMouse(IDrawCanvas*, const ToolEvent& event, RECT&) override
    {
        kinds.push_back(event.kind);
        return nullptr;
    }
    void Reset() override { ++resets; }

    std::vector<ToolEventKind> kinds;
    int resets = 0;
};

// A plain window that stands for the desktop beneath and counts its clicks.
class DesktopStandIn : public tamo::ui::WindowImpl {
public:
    DesktopStandIn()
        : WindowImpl({L"TamoCanvasDesktopStandIn", 0, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH))})
    {
        Messages().OnMessage(WM_LBUTTONDOWN, [this](tamo::ui::Message&) {
            ++clicks;
            return 0;
        });
    }
    int clicks = 0;
};

uint32_t SurfacePixel(const CWindowCanvas& canvas, int width, int height, int x, int y)
{
    return canvas.Pixels()[static_cast<size_t>(height - 1 - y) * width + x];
}

class WindowCanvasTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 1024;
    static constexpr int kHeight = 740;

    void SetUp() override
    {
        ASSERT_TRUE(m_canvas.CreateCanvas(nullptr));
        m_canvas.SetNotifyWindow(m_notify.Handle());
        auto page = MakeRef<BoardPage>();
        page->Reset(kWidth, kHeight);
        page->SetBackgroundColor(0);
        page->SetAlpha(0);
        m_canvas.SetPage(page);
        m_canvas.Move(0, 0, kWidth, kHeight);
    }
    void TearDown() override { m_canvas.DestroyWindow(); }

    void UsePen(const char* name, COLORREF colour = kRed)
    {
        m_pen = DrawPenRegistry::Instance().CreatePen(name);
        ASSERT_TRUE(m_pen);
        m_pen->SetColor(colour);
        m_pen->SetWidth(8);
        m_canvas.SetPen(m_pen.Get());
    }

    // Ink over a rectangle of the surface (all of it by default).
    void InkEverywhere(int x = 0, int y = 0, int width = kWidth, int height = kHeight)
    {
        EXPECT_TRUE(boardtest::PaintTranslucentInk(m_canvas.GetDrawDC(), x, y, width, height));
    }

    EventLog m_log;
    NotifySpy m_notify;
    CWindowCanvas m_canvas;
    RefPtr<IDrawPen> m_pen;
};

TEST_F(WindowCanvasTest, TilesCoverTheCanvasAndAResizeReplacesThem)
{
    ASSERT_EQ(m_canvas.TileCount(), 88u);
    const RECT& last = m_canvas.TileRect(87);
    EXPECT_EQ(last.left, 960);
    EXPECT_EQ(last.top, 672);
    EXPECT_EQ(last.right, kWidth);
    EXPECT_EQ(last.bottom, kHeight);
    InkEverywhere();
    m_canvas.Present({0, 0, kWidth, kHeight});
    std::vector<HWND> first;
    for (size_t i = 0; i < m_canvas.TileCount(); ++i) {
        ASSERT_TRUE(m_canvas.Tile(i)) << i;
        first.push_back(m_canvas.Tile(i)->Handle());
    }

    m_canvas.Show(SW_SHOWNOACTIVATE);
    EXPECT_EQ(tamo::hook::GetPixelTarget(), m_canvas.GetDrawDC());
    m_canvas.Move(0, 0, 500, 300);
    EXPECT_EQ(m_canvas.TileCount(), 24u);
    for (HWND old : first)
        EXPECT_FALSE(IsWindow(old));
    // The redirection follows the new surface instead of the freed one.
    EXPECT_EQ(tamo::hook::GetPixelTarget(), m_canvas.GetDrawDC());
}

TEST_F(WindowCanvasTest, OnlyTheTilesARectangleTouchesArePresented)
{
    struct Case {
        RECT rect;
        uint64_t tiles;
    };
    const Case cases[] = {
        {{10, 10, 20, 20}, 1}, {{90, 90, 100, 100}, 4},       {{0, 0, 96, 96}, 1},
        {{0, 0, 0, 50}, 0},    {{0, 0, kWidth, kHeight}, 88},
    };
    InkEverywhere();
    for (const Case& c : cases) {
        const uint64_t before = m_canvas.TilePresentCount();
        m_canvas.Present(c.rect);
        EXPECT_EQ(m_canvas.TilePresentCount() - before, c.tiles) << c.rect.left << "," << c.rect.top;
    }
}

// Tiles that never held ink have no window to make, show or hide: a blank
// canvas shows and hides without any, and ink brings up only the tiles it
// lies in, hidden with the canvas and shown again with it.
TEST_F(WindowCanvasTest, OnlyTilesWithInkHaveWindowsShownWithTheCanvas)
{
    const auto madeTiles = [&] {
        std::vector<size_t> made;
        for (size_t i = 0; i < m_canvas.TileCount(); ++i) {
            if (m_canvas.Tile(i))
                made.push_back(i);
        }
        return made;
    };
    const auto shown = [&](size_t i) { return IsWindowVisible(m_canvas.Tile(i)->Handle()) != FALSE; };
    m_canvas.Present({0, 0, kWidth, kHeight});
    m_canvas.Show(SW_SHOWNOACTIVATE);
    EXPECT_TRUE(madeTiles().empty());
    EXPECT_EQ(m_canvas.TilePresentCount(), 0u);

    // Ink across the corner where four tiles meet (each tile is 96 wide).
    InkEverywhere(90, 90, 12, 12);
    m_canvas.Present({0, 0, kWidth, kHeight});
    const std::vector<size_t> expected{0, 1, 11, 12};
    EXPECT_EQ(madeTiles(), expected);
    for (size_t i : expected)
        EXPECT_TRUE(shown(i)) << i;

    m_canvas.Show(SW_HIDE);
    for (size_t i : expected)
        EXPECT_FALSE(shown(i)) << i;
    m_canvas.Show(SW_SHOWNOACTIVATE);
    for (size_t i : expected)
        EXPECT_TRUE(shown(i)) << i;
}

TEST_F(WindowCanvasTest, BrushStrokeLeavesOpaqueInkOfThePenColourAndRefreshClearsIt)
{
    tamo::hook::InstallPixelHooks();
    tamo::hook::SetPixelWindowMode();
    m_canvas.Show(SW_SHOWNOACTIVATE);
    UsePen("brushpen");
    RefPtr<IDrawTool> tool = ToolRegistry::Instance().GetTool("handwrite");
    m_canvas.SetTool(tool.Get());

    const HWND window = m_canvas.GetHwnd();
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, At(100, 200));
    for (int x = 110; x <= 400; x += 10)
        SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, At(x, 200));
    SendMessageW(window, WM_LBUTTONUP, 0, At(400, 200));
    GdiFlush();

    const uint32_t ink = SurfacePixel(m_canvas, kWidth, kHeight, 250, 200);
    // Nearly full coverage in the stroke's middle, the colour premultiplied
    // by it as the layered tiles expect.
    const uint32_t alpha = ink >> 24;
    EXPECT_GE(alpha, 0xF0u);
    EXPECT_EQ((ink >> 16) & 0xFF, GetRValue(kRed) * alpha / 255);
    EXPECT_EQ((ink >> 8) & 0xFF, GetGValue(kRed) * alpha / 255);
    EXPECT_EQ(ink & 0xFF, GetBValue(kRed) * alpha / 255);
    EXPECT_EQ(m_pen->GetColor(), kRed);
    EXPECT_EQ(SurfacePixel(m_canvas, kWidth, kHeight, 250, 300), 0u);
    EXPECT_EQ(m_canvas.GetPage()->Elements().Elements().size(), 1u);
    EXPECT_TRUE(m_log.Saw("element"));
    tamo::test::SaveWindowPng(GetDesktopWindow(),
                              tamo::test::OutputPathIn("board", L"window_canvas_ink.png"));

    m_canvas.GetPage()->EraseAll();
    m_canvas.Refresh(nullptr);
    GdiFlush();
    bool clear = true;
    for (int i = 0; i < kWidth * kHeight && clear; ++i)
        clear = m_canvas.Pixels()[i] == 0;
    EXPECT_TRUE(clear);

    tamo::hook::ClearPixelWindowMode();
    tamo::hook::RemovePixelHooks();
}

COLORREF ScreenPixel(int x, int y)
{
    const HDC dc = GetDC(nullptr);
    const COLORREF pixel = GetPixel(dc, x, y);
    ReleaseDC(nullptr, dc);
    return pixel;
}

bool NearColour(COLORREF a, COLORREF b)
{
    constexpr int kTolerance = 40;
    return std::abs(GetRValue(a) - GetRValue(b)) <= kTolerance &&
           std::abs(GetGValue(a) - GetGValue(b)) <= kTolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= kTolerance;
}

// Whether the screen shows about `colour` at a point, within a second: the
// tiles reach the screen as soon as they are updated, but a busy X server
// may take its time, and the input window above them shades every pixel by
// one step.
bool ScreenShows(int x, int y, COLORREF colour)
{
    const DWORD start = GetTickCount();
    while (!NearColour(ScreenPixel(x, y), colour)) {
        if (GetTickCount() - start > 1000)
            return false;
        Sleep(10);
    }
    return true;
}

// The brush draws its curves a point behind the pointer; still, each move's
// ink shows on the tiles up to the pointer at once, without a later move,
// while the surface keeps only the stroke. Once the stroke ends, no ink that
// was held back is left on the screen where the surface has none.
TEST_F(WindowCanvasTest, EachMoveShowsItsInkUpToThePointerAtOnce)
{
    tamo::hook::InstallPixelHooks();
    tamo::hook::SetPixelWindowMode();
    m_canvas.Show(SW_SHOWNOACTIVATE);
    UsePen("brushpen");
    RefPtr<IDrawTool> tool = ToolRegistry::Instance().GetTool("handwrite");
    m_canvas.SetTool(tool.Get());
    PumpMessages();
    const COLORREF desktop = ScreenPixel(600, 600);
    ASSERT_FALSE(NearColour(desktop, kRed));

    const HWND window = m_canvas.GetHwnd();
    const int y = 200;
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, At(100, y));
    for (int x = 130; x <= 250; x += 30) {
        SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, At(x, y));
        EXPECT_TRUE(ScreenShows(x, y, kRed)) << "x " << x;
    }
    EXPECT_EQ(SurfacePixel(m_canvas, kWidth, kHeight, 250, y), 0u);

    SendMessageW(window, WM_LBUTTONUP, 0, At(250, y));
    GdiFlush();
    EXPECT_NE(SurfacePixel(m_canvas, kWidth, kHeight, 250, y), 0u);
    for (int py = y - 12; py <= y + 12; py += 2)
        for (int px = 90; px <= 275; px += 3)
            if (SurfacePixel(m_canvas, kWidth, kHeight, px, py) == 0) {
                ASSERT_TRUE(ScreenShows(px, py, desktop)) << px << "," << py;
            }

    tamo::hook::ClearPixelWindowMode();
    tamo::hook::RemovePixelHooks();
}

TEST_F(WindowCanvasTest, PointerPenLetsTheMouseThroughToTheWindowBelow)
{
    DesktopStandIn below;
    ASSERT_TRUE(below.Create(nullptr, RECT{200, 200, 600, 500}, L"", WS_POPUP | WS_VISIBLE));
    m_canvas.Show(SW_SHOWNOACTIVATE);
    const POINT inside{400, 350};

    UsePen("brushpen");
    EXPECT_TRUE(IsWindowVisible(m_canvas.InputWindow()));
    EXPECT_EQ(WindowFromPoint(inside), m_canvas.InputWindow());

    UsePen("pointer");
    EXPECT_FALSE(IsWindowVisible(m_canvas.InputWindow()));
    EXPECT_EQ(WindowFromPoint(inside), below.Handle());

    // A real click goes to the window beneath.
    SetCursorPos(inside.x, inside.y);
    INPUT input[2]{};
    input[0].type = input[1].type = INPUT_MOUSE;
    input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, input, sizeof(INPUT));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (below.clicks == 0 && std::chrono::steady_clock::now() < until) {
        PumpMessages();
        Sleep(5);
    }
    EXPECT_EQ(below.clicks, 1);
}

TEST_F(WindowCanvasTest, LeaveTimerCancelsTheToolSoonAfterThePointerLeaves)
{
    m_canvas.Move(0, 0, 300, 200);
    m_canvas.Show(SW_SHOWNOACTIVATE);
    RefPtr<SpyTool> tool = MakeRef<SpyTool>();
    m_canvas.SetTool(tool.Get());

    SetCursorPos(700, 500);
    const auto start = std::chrono::steady_clock::now();
    SendMessageW(m_canvas.GetHwnd(), WM_MOUSEMOVE, 0, At(50, 50));
    const auto until = start + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < until &&
           (tool->kinds.empty() || tool->kinds.back() != ToolEventKind::Cancel)) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        PumpMessages();
    }
    const auto elapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    ASSERT_FALSE(tool->kinds.empty());
    EXPECT_EQ(tool->kinds.back(), ToolEventKind::Cancel);
    // One timer period, with room for a loaded machine's timer granularity.
    EXPECT_LT(elapsedMs, 80 + 120);
}

TEST_F(WindowCanvasTest, RightButtonCancelsAndRecorderGetsTheWindowPage)
{
    RefPtr<SpyTool> tool = MakeRef<SpyTool>();
    m_canvas.SetTool(tool.Get());
    SendMessageW(m_canvas.GetHwnd(), WM_RBUTTONDOWN, MK_RBUTTON, At(10, 10));
    ASSERT_EQ(tool->kinds.size(), 1u);
    EXPECT_EQ(tool->kinds[0], ToolEventKind::Cancel);
    EXPECT_EQ(tool->resets, 1);
    ASSERT_EQ(m_notify.received.size(), 1u);
    EXPECT_EQ(m_notify.received[0], kCanvasRightButton);

    m_canvas.NotifyChanged(PageResetReason::PageChanged);
    EXPECT_TRUE(m_log.Saw("reset window x1 resend"));
    // The canvas writes no pointer events.
    SendMessageW(m_canvas.GetHwnd(), WM_MOUSEMOVE, 0, At(10, 10));
    EXPECT_FALSE(m_log.SawPrefix("pointer"));
}

// Pen packets of the test tablet driver land as ink with their pressure
// where the canvas's input window catches the pointer.
TEST_F(WindowCanvasTest, TabletPacketsDrawWithTheirPressure)
{
    faketablet::Driver driver;
    ASSERT_TRUE(driver.Installed())
        << "the system folder's wintab32.dll is not the test driver (scripts/wine-env)";
    driver.Configure({faketablet::PenCursor(0, 0)});
    tamo::hook::InstallPixelHooks();
    tamo::hook::SetPixelWindowMode();
    m_canvas.Show(SW_SHOWNOACTIVATE);
    UsePen("brushpen");
    RefPtr<IDrawTool> tool = ToolRegistry::Instance().GetTool("handwrite");
    m_canvas.SetTool(tool.Get());
    PumpMessages();

    std::vector<tamo::wintab::PenPacket> stroke = {{0, 0x0, 100, 200, 0}, {0, 0x1, 100, 200, 512}};
    for (int x = 120; x <= 400; x += 20)
        stroke.push_back({0, 0x1, x, 200, 512});
    stroke.push_back({0, 0x0, 400, 200, 0});
    driver.Script(stroke);
    PumpMessages();
    GdiFlush();

    EXPECT_EQ(m_canvas.GetPage()->Elements().Elements().size(), 1u);
    EXPECT_NE(SurfacePixel(m_canvas, kWidth, kHeight, 250, 200) >> 24, 0u);
    EXPECT_EQ(SurfacePixel(m_canvas, kWidth, kHeight, 250, 300), 0u);
    const auto& seen = m_log.strokePressures;
    EXPECT_NE(std::find(seen.begin(), seen.end(), 128), seen.end());

    tamo::hook::ClearPixelWindowMode();
    tamo::hook::RemovePixelHooks();
}

}  // namespace
