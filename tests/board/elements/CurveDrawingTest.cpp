// Curves on a real device context: a circle costs what the canvas can show
// of it, and nothing when it shows none of its outline; a paint of a page
// draws a bounded amount of outline however many shapes overdraw it.
#include <gtest/gtest.h>
#include <windows.h>

#include "tests/board/BoardTestSupport.h"
#include "tests/board/canvas/StubCanvas.h"
#include "board/canvas/IDrawCanvas.h"
#include "board/elements/CircleElem.h"
#include "board/elements/CurveBudget.h"
#include "board/model/BoardPage.h"
#include "board/model/ElementCollection.h"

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

// A forged page of tens of thousands of huge circles across the canvas is
// drawn as far as one paint's outline budget goes, each paint again from the
// bottom; a page of ordinary shapes is drawn whole.
TEST(CurveDrawing, OnePaintDrawsTheOutlineThePageCanShow)
{
    auto log = std::make_shared<PenLog>();
    BitmapCanvas canvas;
    RecordingPen pen(2, false, log);
    const auto page = [&](int count, int32_t radius, auto centre) {
        ElementCollection::ElementList elements;
        for (int i = 0; i < count; ++i) {
            RefPtr<CircleElem> circle = MakeRef<CircleElem>();
            circle->SetPen(&pen);
            const BoardPoint c = centre(i);
            circle->Init(c, BoardPoint{c.x, c.y + radius, 0});
            elements.push_back(circle);
        }
        ElementCollection collection;
        collection.ReplaceElements(std::move(elements));
        return collection;
    };
    // Each crosses the whole width of the canvas: at least 1,024 pixels of
    // outline each.
    const ElementCollection forged = page(20000, 30000, [](int i) {
        return BoardPoint{kWidth / 2 + (i * 37) % 400, kHeight / 2 - 30000 + (i * 53) % 300, 0};
    });
    const int mostShown = static_cast<int>(CurveBudget::kOutlinePixelsPerPaint / kWidth) + 1;
    for (int paint = 0; paint < 2; ++paint) {
        SCOPED_TRACE(paint);
        log->beginCount = 0;
        forged.DrawAll(&canvas);
        EXPECT_LE(log->beginCount, mostShown);
        EXPECT_GE(log->beginCount, mostShown / 2);
    }

    // Small circles all over the page, many on top of each other.
    const ElementCollection ordinary = page(5000, 20, [](int i) {
        return BoardPoint{(i * 37) % kWidth, (i * 53) % kHeight, 0};
    });
    log->beginCount = 0;
    ordinary.DrawAll(&canvas);
    EXPECT_EQ(log->beginCount, 5000);
}

}  // namespace
