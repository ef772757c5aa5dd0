#include "remote/display/DisplayScaling.h"

#include <gtest/gtest.h>

namespace morvu::test {
namespace {

struct ScaleCase {
    const char* name;
    ScaleMode scale;
    AspectMode aspect;
    int clientWidth, clientHeight, bufferWidth, bufferHeight;
    Rect picture;  // where the whole framebuffer lands in the window
};

class DisplayScalingCases : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(DisplayScalingCases, PlacesTheFramebufferAndMapsPointsBack)
{
    const ScaleCase& c = GetParam();
    DisplayScaling scaling;
    scaling.SetMode(c.scale, c.aspect);
    scaling.Compute(c.clientWidth, c.clientHeight, c.bufferWidth, c.bufferHeight);
    EXPECT_EQ(scaling.ToWindow(Rect{0, 0, c.bufferWidth, c.bufferHeight}), c.picture);
    // Window points inside the picture map back to within one source pixel.
    for (const Point window :
         {Point{c.picture.left, c.picture.top},
          Point{(c.picture.left + c.picture.right) / 2, (c.picture.top + c.picture.bottom) / 2},
          Point{c.picture.right - 1, c.picture.bottom - 1}}) {
        const Point fb = scaling.ToFramebuffer(window);
        const Point back = scaling.ToWindow(fb);
        EXPECT_LE(std::abs(back.x - window.x), std::max(1, c.clientWidth / c.bufferWidth + 1)) << window.x;
        EXPECT_LE(std::abs(back.y - window.y), std::max(1, c.clientHeight / c.bufferHeight + 1)) << window.y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, DisplayScalingCases,
    ::testing::Values(
        // 1000 x 500 is wider than 4:3: full height, bars left and right.
        ScaleCase{
            "LetterboxWide", ScaleMode::ToWindow, AspectMode::Keep, 1000, 500, 1024, 768, {167, 0, 833, 500}},
        ScaleCase{
            "LetterboxTall", ScaleMode::ToWindow, AspectMode::Keep, 800, 1000, 1024, 768, {0, 200, 800, 800}},
        ScaleCase{
            "Stretched", ScaleMode::ToWindow, AspectMode::Stretch, 1000, 500, 1024, 768, {0, 0, 1000, 500}},
        ScaleCase{"Enlarged", ScaleMode::ToWindow, AspectMode::Keep, 640, 480, 320, 240, {0, 0, 640, 480}},
        ScaleCase{
            "CentredOneToOne", ScaleMode::OneToOne, AspectMode::Keep, 800, 600, 640, 480, {80, 60, 720, 540}},
        ScaleCase{
            "LargerOneToOne", ScaleMode::OneToOne, AspectMode::Keep, 800, 600, 1024, 768, {0, 0, 1024, 768}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DisplayScaling, LetterboxOfTheWideWindowIs666PixelsAtOffset167)
{
    DisplayScaling scaling;
    scaling.SetMode(ScaleMode::ToWindow, AspectMode::Keep);
    scaling.Compute(1000, 500, 1024, 768);
    EXPECT_EQ(scaling.Offset().x, 167);
    EXPECT_EQ(scaling.Offset().y, 0);
    EXPECT_EQ(scaling.DestinationWidth(), 500);
    EXPECT_EQ(scaling.SourceWidth(), 768);
    const Rect picture = scaling.ToWindow(Rect{0, 0, 1024, 768});
    EXPECT_EQ(picture.Width(), 666);
    EXPECT_EQ(picture.Height(), 500);
    // The left bar maps to negative framebuffer columns.
    EXPECT_LT(scaling.ToFramebuffer(Point{100, 10}).x, 0);
}

TEST(DisplayScaling, ScrollingAtOneToOneMovesThePictureAndStaysInsideTheFramebuffer)
{
    DisplayScaling scaling;
    scaling.SetMode(ScaleMode::OneToOne, AspectMode::Keep);
    scaling.Compute(800, 583, 1024, 768);
    EXPECT_EQ(scaling.MaxScroll().x, 224);
    EXPECT_EQ(scaling.MaxScroll().y, 185);
    const Point clamped = scaling.ClampScroll(Point{-20, 5000});
    EXPECT_EQ(clamped.x, 0);
    EXPECT_EQ(clamped.y, 185);
    scaling.SetScroll(Point{100, 50});
    EXPECT_EQ(scaling.ToFramebuffer(Point{0, 0}).x, 100);
    EXPECT_EQ(scaling.ToFramebuffer(Point{0, 0}).y, 50);
    EXPECT_EQ(scaling.ToWindow(Point{100, 50}).x, 0);
}

TEST(DisplayScaling, UnknownSizesKeepTheLastScaleAndNeverDivideByZero)
{
    DisplayScaling scaling;
    scaling.SetMode(ScaleMode::ToWindow, AspectMode::Keep);
    // Nothing known yet: points pass unchanged.
    scaling.Compute(0, 0, 1024, 768);
    EXPECT_EQ(scaling.ToFramebuffer(Point{10, 10}).x, 10);
    EXPECT_EQ(scaling.ToFramebuffer(Point{10, 10}).y, 10);

    // The wide window's letterbox (picture at 167, 666 x 500): window x 500
    // is framebuffer column (500 - 167) * 768 / 500 = 511.
    scaling.Compute(1000, 500, 1024, 768);
    const auto expectKnownScale = [&scaling](const char* after) {
        const Point fb = scaling.ToFramebuffer(Point{500, 250});
        EXPECT_EQ(fb.x, 511) << after;
        EXPECT_EQ(fb.y, 384) << after;
    };
    expectKnownScale("a known size");
    // A window without a size, or a framebuffer without one, keeps that scale.
    scaling.Compute(0, 0, 1024, 768);
    expectKnownScale("a window without a size");
    scaling.Compute(800, 600, 0, 0);
    expectKnownScale("a framebuffer without a size");

    // A window with no height yet maps onto a picture of no height: its
    // one line is the framebuffer's first, and nothing is divided by zero.
    scaling.Compute(1000, 0, 1024, 768);
    const Rect picture = scaling.ToWindow(Rect{0, 0, 1024, 768});
    EXPECT_LE(picture.Height(), 1);
    EXPECT_EQ(scaling.ToFramebuffer(Point{500, 0}).y, 0);
}

}  // namespace
}  // namespace morvu::test
