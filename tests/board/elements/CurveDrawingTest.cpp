// Curves on a real device context: a circle costs what the canvas can show
// of it, and nothing when it shows none of its outline.
#include <gtest/gtest.h>
#include <windows.h>

#include "tests/board/BoardTestSupport.h"
#include "tests/board/canvas/StubCanvas.h"
#include "board/canvas/IDrawCanvas.h"
#include "board/elements/CircleElem.h"
#include "board/elements/CurveBudget.h"
#include "board/model/BoardPage.h"

namespace {

using boardtest::PenLog;
using boardtest::RecordingPen;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// A canvas over a memory bitmap of the page's size.
class BitmapCanvas final : public boardtest::StubCanvas {
public:
    BitmapCanvas() : StubCanvas(CreateCompatibleDC(nullptr))
    {
        HDC screen = GetDC(nullptr);
        m_bitmap = CreateCompatibleBitmap(screen, kWidth, kHeight);
        ReleaseDC(nullptr, screen);
        m_old = SelectObject(GetDrawDC(), m_bitmap);
    }
    ~BitmapCanvas() override
    {
        SelectObject(GetDrawDC(), m_old);
        DeleteObject(m_bitmap);
        DeleteDC(GetDrawDC());
    }

private:
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
};

TEST(CurveDrawing, ACircleCostsWhatTheCanvasShowsOfIt)
{
    auto log = std::make_shared<PenLog>();
    BitmapCanvas canvas;
    struct Case {
        const char* name;
        int32_t lineWidth;
        BoardPoint centre;
        int32_t radius;
        size_t fewest;
        size_t most;
    };
    const Case cases[] = {
        // 2 x (6 x 40 / 4) = 120 segments, fewer than its outline's pixels / 2.
        {"small, on the page: the pen's own count", 4, {500, 400, 0}, 40, 120 + 4, 120 + 4},
        // The finest pen asks for 480; half the outline's 251 pixels show the same.
        {"small, finest pen: a segment per two pixels", 1, {500, 400, 0}, 40, 126 + 4, 126 + 4},
        // Crosses the page; the pen would take 65536 for the whole turn. The
        // 1,030 pixels of it on the page take segments of 94 pixels (2,012 a
        // turn), and one more at each end.
        {"huge, crossing the page", 1, {512, -29800, 0}, 30000, 11 + 2, 12 + 4},
        {"huge, crossing a corner", 1, {-29990, -29990, 0}, 42426, 2 + 2, 40},
        {"away from the page", 1, {5000, 5000, 0}, 300, 0, 0},
        {"around the whole page", 1, {512, 384, 0}, 30000, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPen pen(c.lineWidth, false, log);
        RefPtr<CircleElem> circle = MakeRef<CircleElem>();
        circle->SetPen(&pen);
        circle->Init(c.centre, BoardPoint{c.centre.x + c.radius, c.centre.y, 0});
        log->segments.clear();
        circle->Draw(&canvas);
        EXPECT_GE(log->segments.size(), c.fewest);
        EXPECT_LE(log->segments.size(), c.most);
    }
}

}  // namespace
