// The memory canvas: what it tells pens and tools, that it keeps nothing it
// is lent, and that what is drawn on it is in its bitmap.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "board/canvas/MemCanvas.h"
#include "board/model/BoardPage.h"
#include "board/pens/DrawPenRegistry.h"
#include "tests/support/TestOutput.h"

namespace {

// Each test builds its own canvas from the screen DC that the fixture holds, so the canvas is
// destroyed before TearDown gives that DC back. The canvas is examined through IDrawCanvas, the
// view pens and tools get, and through Offscreen(), which shows the surface behind it. Three tests
// pass a rectangle of the size below; the last passes none and lets a smaller target decide.
// Pixels are checked by copying the canvas into a second bitmap and reading that with ReadPixels.
constexpr int kWidth = 64;
constexpr int kHeight = 40;

// The bitmap's pixels as 0x00RRGGBB, top row first.
std::vector<uint32_t> ReadPixels(HDC dc, HBITMAP bitmap, int width, int height)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height asks for rows from the top down, so pixel (x, y) is at y * width + x.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    // GetDIBits returns the number of rows it copied. On anything short of all of them the result
    // is emptied, so the caller's size check fails before it indexes.
    if (GetDIBits(dc, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS) != height) {
        pixels.clear();
    }
    // The fourth byte of a 32-bit BI_RGB pixel carries no defined value, so it is masked off
    // before comparing.
    for (uint32_t& pixel : pixels) {
        pixel &= 0x00FFFFFFu;
    }
    return pixels;
}

class MemCanvasTest : public ::testing::Test {
protected:
    void SetUp() override { m_screen = GetDC(nullptr); }
    void TearDown() override { ReleaseDC(nullptr, m_screen); }
    HDC m_screen = nullptr;
};

TEST_F(MemCanvasTest, IsAWindowlessSurfaceWithoutPage)
{
    const RECT rect{0, 0, kWidth, kHeight};
    MemCanvas canvas(m_screen, &rect);
    IDrawCanvas& surface = canvas;

    EXPECT_STREQ(surface.GetName(), "memcanvas");
    EXPECT_EQ(surface.GetHwnd(), nullptr);
    ASSERT_NE(surface.GetDrawDC(), nullptr);
    EXPECT_EQ(surface.GetDrawDC2(), surface.GetDrawDC());
    EXPECT_EQ(surface.GetDrawDC(), canvas.Offscreen().GetDC());
    EXPECT_FALSE(surface.GetPage());

    // Starts away from zero, so the test passes only if GetOrigin writes both fields rather than
    // leaving or adding to them.
    POINT origin{5, 7};
    surface.GetOrigin(origin);
    EXPECT_EQ(origin.x, 0);
    EXPECT_EQ(origin.y, 0);

    // The window and page operations have nothing to act on.
    surface.Show(SW_SHOW);
    // Asks for 20 x 20; the width check at the end shows that the surface stays 64 wide.
    surface.Move(10, 10, 20, 20);
    surface.Refresh(nullptr);
    surface.NotifyChanged(PageResetReason::PageChanged);
    surface.SetBlendColor(RGB(1, 2, 3));
    surface.SetPenColor(RGB(1, 2, 3));
    surface.SetPenWidth(4);
    EXPECT_EQ(canvas.Offscreen().Width(), kWidth);
}

TEST_F(MemCanvasTest, KeepsNoPenOrToolItIsGiven)
{
    const RECT rect{0, 0, kWidth, kHeight};
    MemCanvas canvas(m_screen, &rect);
    for (const char* kind : {"brushpen", "pencil", "magicpen", "speedpen", "pointer"}) {
        RefPtr<IDrawPen> pen = DrawPenRegistry::Instance().CreatePen(kind);
        ASSERT_TRUE(pen) << kind;
        // Compared with a count taken beforehand rather than with 1, so references held elsewhere
        // don't matter. A canvas that kept the pen would raise it.
        const int32_t countBefore = pen->RefCount();
        const COLORREF colourBefore = pen->GetColor();
        canvas.SetPen(pen.Get());
        canvas.SetPenColor(RGB(0, 0, 255));
        canvas.SetPenWidth(7);
        EXPECT_EQ(pen->RefCount(), countBefore) << kind;
        EXPECT_EQ(pen->GetColor(), colourBefore) << kind;
    }
    // Null must be accepted for both, as there is nothing to let go of.
    canvas.SetPen(nullptr);
    canvas.SetTool(nullptr);
}

TEST_F(MemCanvasTest, DrawingLandsInItsBitmap)
{
    const RECT rect{0, 0, kWidth, kHeight};
    MemCanvas canvas(m_screen, &rect);
    const HDC dc = canvas.GetDrawDC();
    const RECT whole{0, 0, kWidth, kHeight};
    // A new compatible bitmap has undefined contents, so the background is painted before its
    // pixels are expected to be white.
    FillRect(dc, &whole, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    // FillRect leaves out the right and bottom edges: this box covers x 8 to 23 and y 4 to 19.
    const RECT box{8, 4, 24, 20};
    FillRect(dc, &box, red);
    DeleteObject(red);
    SetPixelV(dc, kWidth - 1, kHeight - 1, RGB(0, 0, 255));

    EXPECT_TRUE(tamo::test::SaveBitmapPng(canvas.GetBitmap(), tamo::test::OutputPath(L"memcanvas.png")));
    // GetDIBits wants the bitmap out of any DC: read a copy.
    const HDC copyDc = CreateCompatibleDC(m_screen);
    // Made from the screen DC, because a fresh memory DC holds a monochrome bitmap and one
    // compatible with it would lose the colours.
    const HBITMAP copy = CreateCompatibleBitmap(m_screen, kWidth, kHeight);
    const HGDIOBJ previous = SelectObject(copyDc, copy);
    BitBlt(copyDc, 0, 0, kWidth, kHeight, dc, 0, 0, SRCCOPY);
    SelectObject(copyDc, previous);
    const std::vector<uint32_t> pixels = ReadPixels(copyDc, copy, kWidth, kHeight);
    DeleteObject(copy);
    DeleteDC(copyDc);

    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight));
    EXPECT_EQ(pixels[0], 0xFFFFFFu);
    // First pixel inside the box, (8, 4), at index 264; the next two checks take the last one
    // inside, (23, 19), and the first one past its corner, (24, 20).
    EXPECT_EQ(pixels[4 * kWidth + 8], 0xFF0000u);
    EXPECT_EQ(pixels[19 * kWidth + 23], 0xFF0000u);
    EXPECT_EQ(pixels[20 * kWidth + 24], 0xFFFFFFu);
    EXPECT_EQ(pixels[kWidth * kHeight - 1], 0x0000FFu);
}

TEST_F(MemCanvasTest, WithoutRectangleTakesTheTargetsSize)
{
    const HDC target = CreateCompatibleDC(m_screen);
    const HBITMAP bitmap = CreateCompatibleBitmap(m_screen, 33, 17);
    const HGDIOBJ previous = SelectObject(target, bitmap);
    {
        // The inner block ends the canvas while its target DC and bitmap still exist.
        MemCanvas canvas(target, nullptr);
        EXPECT_EQ(canvas.Offscreen().Width(), 33);
        EXPECT_EQ(canvas.Offscreen().Height(), 17);
        EXPECT_NE(canvas.GetBitmap(), nullptr);
    }
    SelectObject(target, previous);
    DeleteObject(bitmap);
    DeleteDC(target);
}

}  // namespace
