/*
 * Checks DIBSectionBuffer through GDI instead of through its own accessors alone: the helpers ask
 * Windows for the bitmap's header, colour table and pixels. A bitmap exists only once both size
 * and pixel format are set, in either order, and the tests cover both orders. They need a Windows
 * desktop, as each buffer is made for the desktop window.
 */
#include "remote/display/DIBSectionBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace morvu {
namespace {

struct SectionFacts {
    int bitsPerPixel = 0;
    DWORD compression = 0;
    DWORD masks[3] = {};
};

SectionFacts Facts(HBITMAP bitmap)
{
    DIBSECTION section{};
    EXPECT_NE(::GetObject(bitmap, sizeof section, &section), 0);
    SectionFacts facts{section.dsBm.bmBitsPixel, section.dsBmih.biCompression, {}};
    std::memcpy(facts.masks, section.dsBitfields, sizeof facts.masks);
    return facts;
}

RGBQUAD ColourTableEntry(HBITMAP bitmap, int index)
{
    // GDI reads a colour table through a device context that has the bitmap selected. The old
    // object goes back before the context is deleted, since a bitmap can be selected into only one
    // context at a time.
    HDC dc = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    RGBQUAD entry{};
    EXPECT_EQ(::GetDIBColorTable(dc, static_cast<UINT>(index), 1, &entry), 1u);
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    return entry;
}

// The pixel that GDI sees at (x, y): what the window would blit.
COLORREF GdiPixel(HBITMAP bitmap, int x, int y)
{
    HDC dc = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    const COLORREF colour = ::GetPixel(dc, x, y);
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    return colour;
}

TEST(DIBSectionBuffer, Rgb565MakesABitfieldSectionAndReadsTheFormatBack)
{
    DIBSectionBuffer buffer(::GetDesktopWindow());
    buffer.setSize(640, 480);
    EXPECT_EQ(buffer.bitmap(), nullptr) << "no format yet";
    buffer.setPF(PixelFormat::Rgb565());
    ASSERT_NE(buffer.bitmap(), nullptr);
    const SectionFacts facts = Facts(buffer.bitmap());
    EXPECT_EQ(facts.bitsPerPixel, 16);
    EXPECT_EQ(facts.compression, static_cast<DWORD>(BI_BITFIELDS));
    // The masks follow from maximum and shift: 31 << 11 = 0xF800, 63 << 5 = 0x07E0 and 31 << 0 =
    // 0x001F.
    EXPECT_EQ(facts.masks[0], 0xF800u);
    EXPECT_EQ(facts.masks[1], 0x07E0u);
    EXPECT_EQ(facts.masks[2], 0x001Fu);
    const PixelFormat& pf = *buffer.getPF();
    EXPECT_EQ(pf.depth, 16);
    EXPECT_EQ(pf.redMax, 31);
    EXPECT_EQ(pf.greenMax, 63);
    EXPECT_EQ(pf.blueMax, 31);
    EXPECT_EQ(pf.redShift, 11);
    EXPECT_EQ(pf.greenShift, 5);
    EXPECT_EQ(pf.blueShift, 0);

    const HBITMAP before = buffer.bitmap();
    buffer.setPF(PixelFormat::Rgb565());
    EXPECT_EQ(buffer.bitmap(), before) << "the same format keeps the bitmap";
}

TEST(DIBSectionBuffer, EightBitTrueColourGetsItsColourTable)
{
    DIBSectionBuffer buffer(::GetDesktopWindow());
    buffer.setSize(33, 9);  // rows padded to 36 bytes
    buffer.setPF(PixelFormat::TrueColour8());
    ASSERT_NE(buffer.bitmap(), nullptr);
    const RGBQUAD white = ColourTableEntry(buffer.bitmap(), 0xFF);
    const RGBQUAD red = ColourTableEntry(buffer.bitmap(), 0x07);
    EXPECT_EQ((std::vector<int>{white.rgbRed, white.rgbGreen, white.rgbBlue}),
              (std::vector<int>{255, 255, 255}));
    EXPECT_EQ((std::vector<int>{red.rgbRed, red.rgbGreen, red.rgbBlue}), (std::vector<int>{255, 0, 0}));

    // Rows are where GDI expects them, also when the width is not a multiple of 4.
    EXPECT_EQ(buffer.getStride(), 36);
    // Right and bottom are exclusive, so the fill ends at pixel (32, 8), the last one of the
    // bitmap. Its byte is 8 * 36 + 32 = 320; with unpadded rows it would be 8 * 33 + 32 = 296,
    // which GDI shows at column 8.
    buffer.fillRect({30, 5, 33, 9}, 0x07);
    EXPECT_EQ(GdiPixel(buffer.bitmap(), 32, 8), RGB(255, 0, 0));
    EXPECT_EQ(GdiPixel(buffer.bitmap(), 29, 8), RGB(0, 0, 0));
}

TEST(DIBSectionBuffer, GrowingKeepsThePictureInTheTopLeft)
{
    DIBSectionBuffer buffer(::GetDesktopWindow());
    buffer.setPF(PixelFormat::Rgb565());
    buffer.setSize(800, 600);
    buffer.fillRect({0, 0, 800, 600}, 0xF800);
    // Rows grow from 1600 to 2048 bytes, so the picture has to be moved row by row. Copied as one
    // block, its 960000 bytes would end within row 468 and leave (799, 599) black. The other two
    // pixels lie just right of and just below the old picture.
    buffer.setSize(1024, 768);
    EXPECT_EQ(GdiPixel(buffer.bitmap(), 799, 599), RGB(255, 0, 0));
    EXPECT_EQ(GdiPixel(buffer.bitmap(), 800, 599), RGB(0, 0, 0));
    EXPECT_EQ(GdiPixel(buffer.bitmap(), 0, 600), RGB(0, 0, 0));
}

}  // namespace
}  // namespace morvu
