// Off-screen device contexts: sizes from a rectangle or the target's clip
// box, drawing at (0, 0) whatever the rectangle's corner, reuse, moves and
// release of every handle exactly once.
#include <gtest/gtest.h>

#include <windows.h>

#include <utility>

#include "board/canvas/OffscreenDC.h"

namespace {

// Checks OffscreenDC against what GDI itself reports, not just against its own getters. Each test
// declares a TargetDC first and the off-screen contexts after it, so they are destroyed before the
// target they were made from. Sizes are read back from the bitmap with BitmapSize, whose -1 x -1
// on failure matches no expected size. Lifetimes are followed by saving the raw handles and asking
// GetObjectType about them later, which gives 0 once a handle is deleted.
SIZE BitmapSize(HBITMAP bitmap)
{
    BITMAP info{};
    if (GetObjectW(bitmap, sizeof(info), &info) != sizeof(info)) {
        return SIZE{-1, -1};
    }
    return SIZE{info.bmWidth, info.bmHeight};
}

// A memory DC holding a 32-bit DIB of the given size, as a target.
class TargetDC {
public:
    TargetDC(int width, int height)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        m_dc = CreateCompatibleDC(nullptr);
        m_bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        // The selected bitmap gives the DC its extent, and so the clip box that an OffscreenDC
        // without a rectangle takes. The former bitmap is kept for the destructor.
        m_previous = SelectObject(m_dc, m_bitmap);
    }
    ~TargetDC()
    {
        // The bitmap has to leave the DC first, since GDI doesn't delete a bitmap that is still
        // selected.
        SelectObject(m_dc, m_previous);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    // A copy would delete the same two handles a second time.
    TargetDC(const TargetDC&) = delete;
    TargetDC& operator=(const TargetDC&) = delete;
    HDC Get() const { return m_dc; }

private:
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_previous = nullptr;
};

TEST(OffscreenDCTest, RectangleGivesTheBitmapSizeAndDrawingStartsAtItsOwnOrigin)
{
    TargetDC target(64, 48);
    // Lies wholly outside the 64 x 48 target, yet still gives 130 - 100 = 30 by 70 - 50 = 20: an
    // explicit rectangle isn't clipped to the target.
    const RECT rect{100, 50, 130, 70};
    OffscreenDC offscreen(target.Get(), &rect);

    ASSERT_NE(offscreen.GetDC(), nullptr);
    ASSERT_NE(offscreen.GetBitmap(), nullptr);
    EXPECT_EQ(offscreen.GetTargetDC(), target.Get());
    EXPECT_TRUE(EqualRect(&offscreen.GetRect(), &rect));
    EXPECT_EQ(offscreen.Width(), 30);
    EXPECT_EQ(offscreen.Height(), 20);
    const SIZE size = BitmapSize(offscreen.GetBitmap());
    EXPECT_EQ(size.cx, 30);
    EXPECT_EQ(size.cy, 20);
    // The bitmap must already be selected, or drawing would go to the memory DC's default one.
    EXPECT_EQ(GetCurrentObject(offscreen.GetDC(), OBJ_BITMAP), offscreen.GetBitmap());

    // (0, 0) of the memory DC is the rectangle's corner: no shift.
    EXPECT_TRUE(SetPixelV(offscreen.GetDC(), 0, 0, RGB(255, 0, 0)));
    EXPECT_TRUE(SetPixelV(offscreen.GetDC(), 29, 19, RGB(0, 0, 255)));
    EXPECT_EQ(GetPixel(offscreen.GetDC(), 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(offscreen.GetDC(), 29, 19), RGB(0, 0, 255));
    // One step past the last pixel (29, 19); GetPixel gives CLR_INVALID outside the bitmap.
    EXPECT_EQ(GetPixel(offscreen.GetDC(), 30, 20), CLR_INVALID);
}

TEST(OffscreenDCTest, WithoutRectangleTakesTheTargetsClipBox)
{
    TargetDC target(40, 25);
    OffscreenDC whole(target.Get(), nullptr);
    EXPECT_EQ(whole.GetRect().right, 40);
    EXPECT_EQ(whole.GetRect().bottom, 25);
    SIZE size = BitmapSize(whole.GetBitmap());
    EXPECT_EQ(size.cx, 40);
    EXPECT_EQ(size.cy, 25);

    // Narrows the clip box to 15 x 10 with its corner at (5, 5). The corner must survive in
    // GetRect, while the bitmap takes just the size.
    IntersectClipRect(target.Get(), 5, 5, 20, 15);
    OffscreenDC clipped(target.Get(), nullptr);
    const RECT expected{5, 5, 20, 15};
    EXPECT_TRUE(EqualRect(&clipped.GetRect(), &expected));
    size = BitmapSize(clipped.GetBitmap());
    EXPECT_EQ(size.cx, 15);
    EXPECT_EQ(size.cy, 10);
}

TEST(OffscreenDCTest, EmptyOrInvertedRectangleMakesNoBitmap)
{
    TargetDC target(8, 8);
    // No width, no height, inverted both ways, empty away from the origin, and a width of
    // 4294967295, which overflows a LONG.
    const RECT rects[] = {
        {0, 0, 0, 10}, {0, 0, 10, 0}, {10, 10, 0, 0}, {5, 5, 5, 5}, {LONG_MIN, 0, LONG_MAX, 10}};
    for (const RECT& rect : rects) {
        OffscreenDC offscreen(target.Get(), &rect);
        EXPECT_NE(offscreen.GetDC(), nullptr);
        EXPECT_EQ(offscreen.GetBitmap(), nullptr);
        // The inverted case needs clamping to pass: raw differences of -10 and -10 would multiply
        // to 100.
        EXPECT_EQ(offscreen.Width() * offscreen.Height(), 0);
        // Drawing into it is harmless.
        SetPixelV(offscreen.GetDC(), 0, 0, RGB(1, 2, 3));
    }
}

TEST(OffscreenDCTest, ReleaseDeletesBothHandlesOnceAndReuseMakesNewOnes)
{
    TargetDC target(8, 8);
    const RECT small{0, 0, 10, 10};
    OffscreenDC offscreen(target.Get(), &small);
    // Saved now because the object gives out just its current handles, and the old ones are
    // checked after they are replaced.
    const HDC firstDc = offscreen.GetDC();
    const HBITMAP firstBitmap = offscreen.GetBitmap();

    const RECT large{0, 0, 50, 40};
    // Create on an object already in use must free the old pair before or while making the new
    // one.
    offscreen.Create(target.Get(), &large);
    EXPECT_EQ(GetObjectType(firstDc), 0u);
    EXPECT_EQ(GetObjectType(firstBitmap), 0u);
    EXPECT_EQ(BitmapSize(offscreen.GetBitmap()).cx, 50);
    EXPECT_EQ(BitmapSize(offscreen.GetBitmap()).cy, 40);

    const HDC dc = offscreen.GetDC();
    const HBITMAP bitmap = offscreen.GetBitmap();
    offscreen.Release();
    EXPECT_EQ(offscreen.GetDC(), nullptr);
    EXPECT_EQ(offscreen.GetBitmap(), nullptr);
    EXPECT_EQ(GetObjectType(dc), 0u);
    EXPECT_EQ(GetObjectType(bitmap), 0u);  // deleted, so it was selected out first

    // A second release touches nothing, not even a handle GDI gave out since.
    const HDC other = CreateCompatibleDC(nullptr);
    offscreen.Release();
    EXPECT_EQ(GetObjectType(other), static_cast<DWORD>(OBJ_MEMDC));
    DeleteDC(other);
}

TEST(OffscreenDCTest, MoveHandsOverOwnership)
{
    TargetDC target(8, 8);
    const RECT rect{0, 0, 12, 9};
    OffscreenDC first(target.Get(), &rect);
    const HDC dc = first.GetDC();
    const HBITMAP bitmap = first.GetBitmap();

    OffscreenDC second(std::move(first));
    // Reading the moved-from object is deliberate: the move must leave it with null handles.
    EXPECT_EQ(first.GetDC(), nullptr);
    EXPECT_EQ(first.GetBitmap(), nullptr);
    // Must not free what now belongs to `second`; the next two checks would show it.
    first.Release();
    EXPECT_EQ(GetObjectType(dc), static_cast<DWORD>(OBJ_MEMDC));
    EXPECT_EQ(second.GetBitmap(), bitmap);

    OffscreenDC third;
    // Move assignment has to carry the size along with the handles, hence the width check below.
    third = std::move(second);
    EXPECT_EQ(third.GetDC(), dc);
    EXPECT_EQ(third.Width(), 12);
    // The last owner lets go, and only here do the two original handles die.
    third.Release();
    EXPECT_EQ(GetObjectType(dc), 0u);
    EXPECT_EQ(GetObjectType(bitmap), 0u);
}

}  // namespace
