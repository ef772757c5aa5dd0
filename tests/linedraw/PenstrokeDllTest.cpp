// Penstroke.dll under Wine: the exported class paints, through GetPixel,
// SetPixel and PatBlt on a memory DC, exactly what the stroke core paints on
// a memory surface.
#include <gtest/gtest.h>

#include <memory>

#include "DibTarget.h"
#include "StrokeScene.h"
#include "linedraw/CPenstroke.h"
#include "linedraw/core/MemSurface.h"
#include "tests/support/TestOutput.h"

using tamo::test::DibTarget;

namespace {

void PaintBackground(DibTarget& target)
{
    for (int y = 0; y < scene::kHeight; ++y)
        for (int x = 0; x < scene::kWidth; ++x)
            target.SetColour(x, y, scene::Background(x, y));
}

void DrawScene(CPenstroke& line, HDC dc)
{
    scene::ForEachSegment([&](const scene::Segment& s) {
        line.Line_Bezier(dc, s.xPrev, s.yPrev, s.x, s.y, s.width, s.colour, static_cast<LINE_POS>(s.position),
                         s.limit, s.zoom);
    });
}

}  // namespace

TEST(PenstrokeDll, ScenePictureMatchesTheCoreChecksum)
{
    DibTarget target(scene::kWidth, scene::kHeight);
    ASSERT_TRUE(target.Valid());
    PaintBackground(target);
    CPenstroke line;
    DrawScene(line, target.Dc());
    tamo::test::SaveBitmapPng(target.Bitmap(), tamo::test::OutputPath(L"penstroke-scene.png"));
    EXPECT_EQ(linedraw::PixelChecksum(target.Colours()), scene::kExpectedChecksum);

    // The core built for Windows agrees too.
    linedraw::MemSurface surface(scene::kWidth, scene::kHeight, 0);
    for (int y = 0; y < scene::kHeight; ++y)
        for (int x = 0; x < scene::kWidth; ++x)
            surface.SetPixel(x, y, scene::Background(x, y));
    linedraw::LineStroker core;
    scene::ForEachSegment([&](const scene::Segment& s) {
        core.LineBezier(surface, s.xPrev, s.yPrev, s.x, s.y, s.width, s.colour, s.position, s.limit, s.zoom);
    });
    EXPECT_EQ(linedraw::PixelChecksum(surface.Pixels()), scene::kExpectedChecksum);
}

// Copies carry the stroke state through the exported copy operations, and
// the virtual destructor runs through the library.
TEST(PenstrokeDll, CopiesContinueTheStroke)
{
    auto original = std::make_unique<CPenstroke>();
    DibTarget first(64, 32), second(64, 32), third(64, 32);
    for (DibTarget* t : {&first, &second, &third})
        PatBlt(t->Dc(), 0, 0, 64, 32, WHITENESS);
    original->Line_Bezier(first.Dc(), 2, 2, 10, 10, 200, RGB(0, 0, 200), LINE_POS_FIRST, 255, 1.0f);
    original->Line_Bezier(first.Dc(), 10, 10, 20, 12, 200, RGB(0, 0, 200), LINE_POS_MIDDLE, 255, 1.0f);
    original->Line_Bezier(first.Dc(), 20, 12, 30, 20, 200, RGB(0, 0, 200), LINE_POS_MIDDLE, 255, 1.0f);
    CPenstroke copied(*original);
    CPenstroke assigned;
    assigned = *original;
    original.reset();
    copied.Line_Bezier(second.Dc(), 30, 20, 40, 18, 200, RGB(0, 0, 200), LINE_POS_MIDDLE, 255, 1.0f);
    assigned.Line_Bezier(third.Dc(), 30, 20, 40, 18, 200, RGB(0, 0, 200), LINE_POS_MIDDLE, 255, 1.0f);
    EXPECT_NE(second.Colour(20, 12), 0xFFFFFFu) << "the copy draws the pending curve";
    EXPECT_EQ(second.Colours(), third.Colours());
}

// A stroke that leaves the device context paints what lies inside and
// ignores the rest, as the memory surface does.
TEST(PenstrokeDll, PixelsOutsideTheDeviceContextAreIgnored)
{
    DibTarget target(24, 24);
    PatBlt(target.Dc(), 0, 0, 24, 24, WHITENESS);
    linedraw::MemSurface surface(24, 24, 0xFFFFFF);
    CPenstroke line;
    linedraw::LineStroker core;
    const int points[][2] = {{-10, 5}, {5, 8}, {20, 14}, {35, 20}, {36, 40}, {37, 40}};
    for (int i = 0; i + 1 < 6; ++i) {
        const int position = i == 0 ? 0 : (i == 4 ? 2 : 1);
        line.Line_Bezier(target.Dc(), points[i][0], points[i][1], points[i + 1][0], points[i + 1][1], 255,
                         RGB(10, 20, 30), static_cast<LINE_POS>(position), 255, 1.0f);
        core.LineBezier(surface, points[i][0], points[i][1], points[i + 1][0], points[i + 1][1], 255,
                        RGB(10, 20, 30), position, 255, 1.0f);
    }
    EXPECT_EQ(target.Colours(), surface.Pixels());
}
