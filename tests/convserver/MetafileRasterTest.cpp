// metafileraster.dll as the server finds it: its function by ordinal 10
// only; a metafile drawn with GDI comes back as a BMP with the pixels GDI
// draws from it, and a file that is no metafile leaves no bitmap behind.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ConverterTestSupport.h"
#include "convserver/metafileraster/MetafileRaster.h"

using namespace tamo::convserver::test;

namespace {

// Loads the library afresh for each test and unloads it in TearDown. The temporary folder is a
// member, so it is deleted after that, with the fixture.
class RasterLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The empty wide literal joins the macro's literal and makes the whole path wide.
        // LoadLibraryW wants backslashes, while the build may supply forward slashes.
        std::wstring path = L"" TAMO_METAFILERASTER_DLL;
        for (wchar_t& c : path)
            if (c == L'/')
                c = L'\\';
        m_module = LoadLibraryW(path.c_str());
        ASSERT_NE(m_module, nullptr);
        // MAKEINTRESOURCEA passes the ordinal in place of a name. The step through void* keeps
        // compilers from warning about a cast between unrelated function types.
        m_rasterize = reinterpret_cast<RasterizeMetafileFn>(
            reinterpret_cast<void*>(GetProcAddress(m_module, MAKEINTRESOURCEA(kRasterizeMetafileOrdinal))));
        ASSERT_NE(m_rasterize, nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion in SetUp failed, so the module may be null here.
        if (m_module)
            FreeLibrary(m_module);
    }

    HMODULE m_module = nullptr;
    RasterizeMetafileFn m_rasterize = nullptr;
    TempFolder m_folder;
};

// A picture of 2 x 1 inches: filled shapes, a line and text.
void DrawTestMetafile(const std::wstring& path)
{
    // In hundredths of a millimetre: 5080 x 2540 is 2 x 1 inches, or 192 x 96 pixels at 96 dpi.
    const RECT frame{0, 0, 5080, 2540};
    HDC dc = CreateEnhMetaFileW(nullptr, path.c_str(), &frame, L"test\0\0");
    ASSERT_NE(dc, nullptr);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    const RECT box{10, 10, 80, 60};
    FillRect(dc, &box, red);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
    Ellipse(dc, 100, 20, 180, 80);
    // GDI objects must be out of the device context before they are deleted, so the old brush and
    // pen are put back first.
    SelectObject(dc, oldBrush);
    HPEN blue = CreatePen(PS_SOLID, 3, RGB(0, 0, 255));
    HGDIOBJ oldPen = SelectObject(dc, blue);
    MoveToEx(dc, 0, 90, nullptr);
    LineTo(dc, 190, 5);
    SelectObject(dc, oldPen);
    TextOutW(dc, 20, 65, L"Slide", 5);
    DeleteObject(blue);
    DeleteObject(red);
    // Closing completes the file on disk. Deleting the handle afterwards frees only the handle;
    // the file stays for the rasteriser.
    HENHMETAFILE done = CloseEnhMetaFile(dc);
    ASSERT_NE(done, nullptr);
    DeleteEnhMetaFile(done);
}

// The metafile played by GDI onto white, as bottom-up 24-bit rows.
std::vector<uint8_t> GdiPixels(const std::wstring& emfPath, LONG width, LONG height)
{
    BITMAPINFO info{};
    // A positive height asks for bottom-up rows, the order in a BMP file, so the two can be
    // compared byte for byte.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const RECT all{0, 0, width, height};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HENHMETAFILE metafile = GetEnhMetaFileW(emfPath.c_str());
    PlayEnhMetaFile(dc, metafile, &all);
    DeleteEnhMetaFile(metafile);
    // GDI may batch its drawing; without the flush the bits could be read before all of it has
    // arrived.
    GdiFlush();
    // Rows are padded to a multiple of 4 bytes: 192 pixels take 576 and need no padding, 5 pixels
    // would take 15 and be stored as 16.
    const size_t rowBytes = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    // Copied out now, because the bits belong to the bitmap and go with it.
    std::vector<uint8_t> pixels(static_cast<const uint8_t*>(bits),
                                static_cast<const uint8_t*>(bits) + rowBytes * static_cast<size_t>(height));
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return pixels;
}

}  // namespace

// SetUp has already found the function by its ordinal, so a null here means only that the name is
// not exported.
TEST_F(RasterLibrary, ExportsItsFunctionByOrdinalOnly)
{
    EXPECT_EQ(GetProcAddress(m_module, "RasterizeMetafile"), nullptr);
}

TEST_F(RasterLibrary, WritesTheBitmapThatGdiDrawsFromTheMetafile)
{
    const std::wstring emf = m_folder.File(L"Slide1.EMF");
    const std::wstring bmp = emf + L".bmp";
    DrawTestMetafile(emf);
    ASSERT_EQ(m_rasterize(emf.c_str(), bmp.c_str()), 1);

    const std::string file = ReadBytes(bmp);
    ASSERT_GE(file.size(), sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER));
    BITMAPFILEHEADER header{};
    BITMAPINFOHEADER info{};
    // Copied rather than cast, as the bytes of a string need not be aligned for these structures.
    // The size check above keeps both copies inside the file.
    std::memcpy(&header, file.data(), sizeof header);
    std::memcpy(&info, file.data() + sizeof header, sizeof info);
    EXPECT_EQ(header.bfType, 0x4D42);
    EXPECT_EQ(header.bfSize, file.size());
    EXPECT_EQ(info.biBitCount, 24);
    // Two inches by one at 96 dpi.
    ASSERT_EQ(info.biWidth, 192);
    ASSERT_EQ(info.biHeight, 96);

    const std::vector<uint8_t> expected = GdiPixels(emf, info.biWidth, info.biHeight);
    // Must stop the test when the sizes differ, or memcmp would read past the shorter buffer.
    ASSERT_EQ(file.size() - header.bfOffBits, expected.size());
    EXPECT_EQ(std::memcmp(file.data() + header.bfOffBits, expected.data(), expected.size()), 0);

    // Not white all over: the red box sits near the top left (rows are bottom-up).
    const size_t rowBytes = (192 * 3 + 3) / 4 * 4;
    // The pixel at x 40, y 30 from the top lies in row 96 - 1 - 30 = 65 from the bottom, at byte
    // 65 * 576 + 120 = 37560 of the pixels. Its bytes are blue, green, red, so red reads 0, 0,
    // 255.
    const auto* pixel =
        reinterpret_cast<const uint8_t*>(file.data() + header.bfOffBits) + (96 - 1 - 30) * rowBytes + 40 * 3;
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[2], 255);
    EXPECT_EQ(PictureSize(bmp).cx, 192);
}

TEST_F(RasterLibrary, LeavesNoBitmapForWhatItCannotRead)
{
    const std::wstring bmp = m_folder.File(L"out.bmp");
    const std::wstring text = m_folder.File(L"Slide2.EMF");
    WriteBytes(text, std::string(200, 'x'));
    const std::wstring empty = m_folder.File(L"Slide3.EMF");
    WriteBytes(empty, "");
    // A metafile GDI drew, with its second record's size made 0: GDI would
    // play it forever.
    const std::wstring drawn = m_folder.File(L"Slide4.EMF");
    DrawTestMetafile(drawn);
    std::string zeroRecord = ReadBytes(drawn);
    // The header's own size, at offset 4, is where the second record starts; its low two bytes are
    // enough here. A record begins with its type, so its size is 4 bytes further on. The casts
    // keep a byte above 127 from turning negative.
    const uint32_t headerBytes = static_cast<uint8_t>(zeroRecord[4]) | static_cast<uint8_t>(zeroRecord[5])
                                                                           << 8;
    std::memset(zeroRecord.data() + headerBytes + 4, 0, 4);
    WriteBytes(drawn, zeroRecord);
    for (const std::wstring& source : {text, empty, m_folder.File(L"missing.emf"), drawn}) {
        // An older bitmap is put in place for each source, so the test shows that a failed call
        // removes it, not merely that none is created.
        WriteBytes(bmp, "old");
        EXPECT_EQ(m_rasterize(source.c_str(), bmp.c_str()), 0);
        EXPECT_FALSE(FileExists(bmp));
    }
    EXPECT_EQ(m_rasterize(nullptr, bmp.c_str()), 0);
}
