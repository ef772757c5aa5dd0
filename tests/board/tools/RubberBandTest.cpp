// Rubber bands under GDI: a band inverts the pixels under its dotted outline
// and nothing else, and drawing it again leaves the surface byte for byte as
// it was; the shape tools leave no trace of their bands behind.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <vector>

#include "board/canvas/MemCanvas.h"
#include "board/tools/EraseTool.h"
#include "board/tools/LineTool.h"
#include "board/tools/RubberBand.h"
#include "tests/board/tools/ToolTestSupport.h"
#include "tests/support/TestOutput.h"

using namespace tooltest;

namespace {

// Checks the inverting bands on real GDI surfaces by comparing pixels. Each fixture paints a
// coloured background on a MemCanvas, and ReadPixels copies that surface into plain memory before
// and after drawing. The tests rely on inversion undoing itself: the same band drawn twice must
// give back the first snapshot. They cover the bare drawing functions, the device context state
// those leave behind, and two tools whose bands are on show together. The size below is shared by
// the canvas, the copy and the index arithmetic, so these must change together.
constexpr int kWidth = 160;
constexpr int kHeight = 120;

// The surface's pixels as 0x00RRGGBB, top row first.
std::vector<uint32_t> ReadPixels(HDC source)
{
    const HDC screen = GetDC(nullptr);
    const HDC copyDc = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = kWidth;
    // A negative height makes the bitmap top-down. Pixel (x, y) is then at y * kWidth + x, which
    // the tests use to turn an index back into a position.
    info.bmiHeader.biHeight = -kHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HBITMAP copy = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ previous = SelectObject(copyDc, copy);
    BitBlt(copyDc, 0, 0, kWidth, kHeight, source, 0, 0, SRCCOPY);
    // GDI may batch calls, so the copy must be finished before its memory is read directly.
    GdiFlush();
    // The bits belong to the bitmap and go with it, so they are copied out before it is deleted.
    // Rows of 32-bit pixels need no padding, which lets them be read as one run.
    std::vector<uint32_t> pixels(static_cast<const uint32_t*>(bits),
                                 static_cast<const uint32_t*>(bits) + kWidth * kHeight);
    // The top byte carries no colour in this format, so it is cleared to keep it out of the
    // comparisons.
    for (uint32_t& pixel : pixels)
        pixel &= 0x00FFFFFFu;
    // A bitmap cannot be deleted properly while it is selected into a device context, so the
    // previous one goes back first.
    SelectObject(copyDc, previous);
    DeleteObject(copy);
    DeleteDC(copyDc);
    ReleaseDC(nullptr, screen);
    return pixels;
}

void Fill(HDC dc, RECT area, COLORREF colour)
{
    const HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &area, brush);
    DeleteObject(brush);
}

// White with a red and a dark blue block, so inverted pixels show on both.
void PaintBackground(HDC dc)
{
    // The order matters: white covers the whole surface first, and blue wins where the blocks
    // overlap, from (70, 50) to (90, 60).
    Fill(dc, RECT{0, 0, kWidth, kHeight}, RGB(255, 255, 255));
    Fill(dc, RECT{20, 10, 90, 60}, RGB(230, 40, 30));
    Fill(dc, RECT{70, 50, 150, 110}, RGB(20, 30, 120));
}

class RubberBandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_screen = GetDC(nullptr);
        m_canvas = std::make_unique<MemCanvas>(m_screen, &m_area);
        PaintBackground(m_canvas->GetDrawDC());
    }
    void TearDown() override
    {
        // The canvas was made from the screen's device context, so it goes before that context is
        // released.
        m_canvas.reset();
        ReleaseDC(nullptr, m_screen);
    }

    RECT m_area{0, 0, kWidth, kHeight};
    HDC m_screen = nullptr;
    std::unique_ptr<MemCanvas> m_canvas;
};

struct BandCase {
    const char* name;
    std::function<void(HDC)> draw;
    // Every inverted pixel lies in here.
    RECT reach;
};

TEST_F(RubberBandTest, DrawingABandTwiceRestoresEveryPixel)
{
    const POINT from{10, 100};
    const POINT to{140, 15};
    // The rectangle's corners are given in reverse, so its reach is the sorted version. Angles run
    // counter-clockwise from the right: 30 to 160 degrees stays above the centre row 60, and 300
    // to 60 passes through 0 and stays right of column 80.
    const BandCase cases[] = {
        {"line", [&](HDC dc) { DrawXorLine(dc, &from, &to); }, RECT{10, 15, 141, 101}},
        {"rect", [](HDC dc) { DrawXorRect(dc, 130, 100, 15, 20); }, RECT{15, 20, 130, 100}},
        {"circle", [](HDC dc) { DrawXorCircle(dc, 80, 60, 45); }, RECT{34, 14, 127, 107}},
        {"arc", [](HDC dc) { DrawXorArc(dc, 80, 60, 45, 30.0f, 160.0f); }, RECT{34, 14, 127, 60}},
        {"arc through 360", [](HDC dc) { DrawXorArc(dc, 80, 60, 45, 300.0f, 60.0f); },
         RECT{80, 14, 127, 107}},
    };
    const HDC dc = m_canvas->GetDrawDC();
    // One snapshot serves every case, since each band must restore the surface before the next is
    // drawn.
    const std::vector<uint32_t> before = ReadPixels(dc);

    for (const BandCase& c : cases) {
        c.draw(dc);
        const std::vector<uint32_t> shown = ReadPixels(dc);
        int inverted = 0;
        for (int i = 0; i < kWidth * kHeight; ++i) {
            if (shown[i] == before[i])
                continue;
            ++inverted;
            const int x = i % kWidth;
            const int y = i / kWidth;
            // Inverting flips every colour bit: white 0xFFFFFF becomes 0, and the red block
            // 0xE6281E becomes 0x19D7E1.
            EXPECT_EQ(shown[i], ~before[i] & 0x00FFFFFFu) << c.name << " at " << x << ", " << y;
            // One pixel of slack on each side allows for how GDI rounds curves and places edges.
            EXPECT_TRUE(x >= c.reach.left - 1 && x <= c.reach.right + 1 && y >= c.reach.top - 1 &&
                        y <= c.reach.bottom + 1)
                << c.name << " reached " << x << ", " << y;
        }
        // Without this, a function that draws nothing would pass both the inversion and the
        // restore checks.
        EXPECT_GT(inverted, 20) << c.name << " showed nothing";

        c.draw(dc);
        EXPECT_TRUE(ReadPixels(dc) == before) << c.name << " left pixels changed";
    }
}

TEST_F(RubberBandTest, BandsPutTheDeviceContextBack)
{
    const HDC dc = m_canvas->GetDrawDC();
    const HGDIOBJ pen = GetCurrentObject(dc, OBJ_PEN);
    const HGDIOBJ brush = GetCurrentObject(dc, OBJ_BRUSH);
    // The mix mode matters as much as the objects: a leftover inverting mode would spoil whatever
    // is drawn next on this context.
    const int mix = GetROP2(dc);
    const POINT a{1, 1};
    const POINT b{50, 50};
    DrawXorLine(dc, &a, &b);
    DrawXorRect(dc, 1, 1, 50, 50);
    DrawXorCircle(dc, 50, 50, 20);
    DrawXorArc(dc, 50, 50, 20, 10.0f, 100.0f);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), brush);
    EXPECT_EQ(GetROP2(dc), mix);
}

TEST_F(RubberBandTest, ToolsLeaveNoBandBehind)
{
    // The fake pen paints nothing, so once a shape is finished or a band
    // cancelled the surface must be exactly as it was.
    const HDC dc = m_canvas->GetDrawDC();
    const std::vector<uint32_t> before = ReadPixels(dc);
    RefPtr<FakePen> pen = MakeRef<FakePen>(2);
    // Made without a spy painter, unlike in the other tool tests, so its bands reach the real
    // surface.
    RefPtr<IDrawTool> line = MakeRef<LineTool>();
    line->SetPen(pen.Get());
    // Gets no pen at all and must still show its band.
    RefPtr<IDrawTool> eraser = MakeRef<EraseTool>();

    // The second move has to remove the band to (60, 90) before showing the one to (140, 40).
    FeedAll(*line, *m_canvas, {Up(20, 20), Hover(60, 90), Hover(140, 40)});
    FeedAll(*eraser, *m_canvas, {Up(100, 10), Hover(30, 100)});
    EXPECT_FALSE(ReadPixels(dc) == before) << "the bands are on show";
    EXPECT_TRUE(
        tamo::test::SaveBitmapPng(m_canvas->GetBitmap(), tamo::test::OutputPath(L"rubber-bands.png")));

    // The line's band is removed while the eraser's is still on show. Inversion does not depend on
    // order, so pixels where the two cross come back as well.
    EXPECT_TRUE(FeedAll(*line, *m_canvas, {Hover(130, 60), Up(130, 60)}).element);
    // Ends with a cancel, not a release, so this checks hiding the band without erasing.
    FeedAll(*eraser, *m_canvas, {Hover(35, 90), Cancel(35, 90)});
    EXPECT_TRUE(ReadPixels(dc) == before);
}

}  // namespace
