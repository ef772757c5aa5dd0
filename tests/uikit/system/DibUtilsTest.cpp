/*
 * Checks the bitmap helpers against real GDI objects, files and the test program's own resources.
 * Colour table sizes are computed from bare headers, while a small painted bitmap is turned into a
 * DIB, saved and loaded again to compare pixels. Further tests pin down the result codes for
 * saving, the clipping of screen copies, and which bitmap resources are accepted. The tests need a
 * desktop whose screen can be read, and they release the handles they receive.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "SystemTestResources.h"
#include "uikit/system/DibUtils.h"
#include "uikit/system/SystemUtils.h"
#include "tests/support/TestOutput.h"

namespace {

// The fields not set here stay zero, so the header describes no pixels until a test gives it a
// width and height.
BITMAPINFOHEADER InfoHeader(WORD bits, DWORD colorsUsed)
{
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biBitCount = bits;
    header.biClrUsed = colorsUsed;
    return header;
}

// The older header form, 12 bytes against 40. The size in its first field is what tells the two
// apart.
BITMAPCOREHEADER CoreHeader(WORD bits)
{
    BITMAPCOREHEADER header = {};
    header.bcSize = sizeof header;
    header.bcBitCount = bits;
    return header;
}

TEST(DibPaletteSize, CountsColourTableOfBothHeaderForms)
{
    struct Case {
        WORD bits;
        DWORD colorsUsed;
        WORD infoBytes;
        WORD coreBytes;
    };
    // An info header's table has four bytes per colour and a core header's three: 4 bits give 16
    // colours, so 64 and 48 bytes. The last case uses 17 colours, 17 * 4 = 68; a core header has
    // no such field and keeps the full 256 * 3 = 768.
    const Case cases[] = {
        {1, 0, 8, 6}, {4, 0, 64, 48}, {8, 0, 1024, 768}, {24, 0, 0, 0}, {32, 0, 0, 0}, {8, 17, 68, 768},
    };
    for (const Case& c : cases) {
        BITMAPINFOHEADER info = InfoHeader(c.bits, c.colorsUsed);
        BITMAPCOREHEADER core = CoreHeader(c.bits);
        EXPECT_EQ(DibPaletteSize(&info), c.infoBytes) << c.bits << " bits, " << c.colorsUsed << " used";
        EXPECT_EQ(DibPaletteSize(&core), c.coreBytes) << c.bits << " bits";
    }
}

class ScreenBitmap : public ::testing::Test {
protected:
    // A 5 x 3 bitmap: red at (0, 0), the rest blue.
    void SetUp() override
    {
        HDC screen = GetDC(nullptr);
        // Made from the screen's DC, because a new memory DC holds a monochrome bitmap and one
        // compatible with it would have no colours.
        m_bitmap = CreateCompatibleBitmap(screen, 5, 3);
        HDC memory = CreateCompatibleDC(screen);
        HGDIOBJ old = SelectObject(memory, m_bitmap);
        RECT all = {0, 0, 5, 3};
        HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
        FillRect(memory, &all, blue);
        DeleteObject(blue);
        SetPixelV(memory, 0, 0, RGB(255, 0, 0));
        // The bitmap must be out of the DC before others use it: GDI neither selects it into a
        // second DC nor deletes it while it is selected.
        SelectObject(memory, old);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
    }
    void TearDown() override { DeleteObject(m_bitmap); }

    HBITMAP m_bitmap = nullptr;
};

TEST_F(ScreenBitmap, BitmapToDibAcceptsOnlyTheListedFormats)
{
    struct Case {
        WORD bits;
        DWORD compression;
        bool accepted;
    };
    // The refused compressed rows pair a method with the wrong depth: BI_RLE8 is defined for 8
    // bits per pixel and BI_RLE4 for 4.
    const Case cases[] = {
        {1, BI_RGB, true},   {4, BI_RGB, true},   {8, BI_RGB, true},   {24, BI_RGB, true},
        {16, BI_RGB, false}, {32, BI_RGB, false}, {1, BI_RLE8, false}, {24, BI_RLE8, false},
        {0, BI_RGB, false},  {4, BI_RLE8, false}, {8, BI_RLE4, false},
    };
    for (const Case& c : cases) {
        HGLOBAL dib = BitmapToDib(m_bitmap, c.bits, c.compression, nullptr);
        EXPECT_EQ(dib != nullptr, c.accepted) << c.bits << " bits, compression " << c.compression;
        FreeDib(dib);
    }
}

TEST_F(ScreenBitmap, SavedDibReadsBackAsTheSamePicture)
{
    HPALETTE palette = CreateSystemPalette();
    ASSERT_NE(palette, nullptr);
    HGLOBAL dib = BitmapToDib(m_bitmap, 24, BI_RGB, palette);
    ASSERT_NE(dib, nullptr);
    const std::wstring wide = tamo::test::OutputPath(L"dib24.bmp");
    const std::string path(wide.begin(), wide.end());
    EXPECT_EQ(SaveDibToFile(dib, path.c_str()), kSaveDibOk);
    FreeDib(dib);
    DeleteObject(palette);

    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    BITMAPFILEHEADER fileHeader = {};
    DWORD read = 0;
    ReadFile(file, &fileHeader, sizeof fileHeader, &read, nullptr);
    const DWORD fileBytes = GetFileSize(file, nullptr);
    CloseHandle(file);
    // The letters "BM" read as a little-endian word.
    EXPECT_EQ(fileHeader.bfType, 0x4D42);
    // The file header and the info header; at 24 bits no colour table comes between them and the
    // pixels.
    EXPECT_EQ(fileHeader.bfOffBits, 14u + 40u);
    EXPECT_EQ(fileHeader.bfSize, fileBytes);
    // Five pixels take 15 bytes, and rows are filled up to a multiple of four: 14 + 40 + 16 * 3 =
    // 102 bytes.
    EXPECT_EQ(fileBytes, 14u + 40u + 16u * 3u);  // rows of 5 pixels padded to 16 bytes

    // LR_CREATEDIBSECTION keeps the file's own pixel format instead of converting it to the
    // display's.
    auto loaded = static_cast<HBITMAP>(
        LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    ASSERT_NE(loaded, nullptr);
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(memory, loaded);
    // Two opposite corners are enough to notice a picture turned upside down, and red against blue
    // shows swapped colour bytes.
    EXPECT_EQ(GetPixel(memory, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(memory, 4, 2), RGB(0, 0, 255));
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(loaded);
}

TEST(SaveDibToFile, ReportsItsCodes)
{
    std::string path;
    ASSERT_TRUE(MakeTempFileName(path));
    EXPECT_EQ(SaveDibToFile(nullptr, path.c_str()), kSaveDibNoDib);

    // GHND gives movable memory filled with zeros, so the block must be locked to get a pointer to
    // it.
    HGLOBAL core = GlobalAlloc(GHND, sizeof(BITMAPCOREHEADER) + 64);
    *static_cast<BITMAPCOREHEADER*>(GlobalLock(core)) = CoreHeader(24);
    GlobalUnlock(core);
    EXPECT_EQ(SaveDibToFile(core, path.c_str()), kSaveDibOk);
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    ASSERT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data));
    // For a core header the call reports success, yet the file stays as empty as MakeTempFileName
    // left it.
    EXPECT_EQ(data.nFileSizeLow, 0u);

    EXPECT_EQ(SaveDibToFile(core, "Z:\\no\\such\\folder\\x.bmp"), kSaveDibWriteFailed);

    // A header that announces more pixels than the block holds is not written.
    HGLOBAL small = GlobalAlloc(GHND, 40 + 16);
    // 1000 * 1000 pixels at three bytes need 3,000,000 bytes, but only 16 follow the header.
    BITMAPINFOHEADER big = InfoHeader(24, 0);
    big.biWidth = 1000;
    big.biHeight = 1000;
    *static_cast<BITMAPINFOHEADER*>(GlobalLock(small)) = big;
    GlobalUnlock(small);
    EXPECT_EQ(SaveDibToFile(small, path.c_str()), kSaveDibWriteFailed);

    FreeDib(core);
    FreeDib(small);
    DeleteFileA(path.c_str());
}

TEST(CopyScreenToBitmap, ClipsToTheScreen)
{
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    struct Case {
        RECT rect;
        LONG width;
        LONG height;
    };
    // The second rectangle is 100 wide with 30 columns on the screen, the third loses the five
    // rows and columns below zero, and the last keeps four rows. The first lies inside and keeps
    // its size, given a screen of at least 50 x 60.
    const Case cases[] = {
        {{10, 20, 50, 60}, 40, 40},
        {{screenWidth - 30, 0, screenWidth + 70, 10}, 30, 10},
        {{-5, -5, 10, 10}, 10, 10},
        {{0, screenHeight - 4, 8, screenHeight + 100}, 8, 4},
    };
    for (const Case& c : cases) {
        HBITMAP bitmap = CopyScreenToBitmap(c.rect);
        ASSERT_NE(bitmap, nullptr);
        BITMAP info = {};
        GetObjectA(bitmap, sizeof info, &info);
        EXPECT_EQ(info.bmWidth, c.width);
        EXPECT_EQ(info.bmHeight, c.height);
        DeleteObject(bitmap);
    }
    // Left equals right, so there is no width to copy; like a rectangle wholly beyond the edge,
    // this gives null and not an empty bitmap.
    const RECT empty = {10, 10, 10, 40};
    EXPECT_EQ(CopyScreenToBitmap(empty), nullptr);
    const RECT offScreen = {screenWidth + 10, 0, screenWidth + 20, 10};
    EXPECT_EQ(CopyScreenToBitmap(offScreen), nullptr);
}

TEST(LoadDibSectionFromResource, TakesTrueColourBitmapsWhole)
{
    HMODULE module = GetModuleHandleA(nullptr);
    void* pixels = nullptr;
    // Starts as true so that the check for false proves the call has set it.
    bool is32Bit = true;
    HBITMAP rgb = LoadDibSectionFromResource(module, MAKEINTRESOURCEA(IDB_TEST_RGB24), &pixels, &is32Bit);
    ASSERT_NE(rgb, nullptr);
    EXPECT_FALSE(is32Bit);
    // The pixels belong to the bitmap, so they may be read only until it is deleted.
    const auto* bytes = static_cast<const BYTE*>(pixels);
    // Bottom row first, blue green red: a blue, a green and a red pixel.
    EXPECT_EQ(std::vector<BYTE>(bytes, bytes + 9), (std::vector<BYTE>{255, 0, 0, 0, 255, 0, 0, 0, 255}));
    // Three pixels take nine bytes, padded to twelve, which is where the second row starts.
    EXPECT_EQ(std::vector<BYTE>(bytes + 12, bytes + 21),
              (std::vector<BYTE>{255, 0, 0, 0, 255, 0, 0, 0, 255}));
    DeleteObject(rgb);

    HBITMAP argb = LoadDibSectionFromResource(module, MAKEINTRESOURCEA(IDB_TEST_ARGB32), &pixels, &is32Bit);
    ASSERT_NE(argb, nullptr);
    EXPECT_TRUE(is32Bit);
    bytes = static_cast<const BYTE*>(pixels);
    // Four bytes per pixel in the order blue, green, red, alpha; the alpha values 128 and 255 must
    // come through unchanged.
    EXPECT_EQ(std::vector<BYTE>(bytes + 8, bytes + 16),
              (std::vector<BYTE>{10, 20, 30, 128, 40, 50, 60, 255}));
    DeleteObject(argb);

    HBITMAP loaded = LoadBitmapResource(IDB_TEST_RGB24);
    EXPECT_NE(loaded, nullptr);
    DeleteObject(loaded);
}

TEST(LoadDibSectionFromResource, RefusesWhatItCannotTakeWhole)
{
    HMODULE module = GetModuleHandleA(nullptr);
    // 999 is not among the resource ids, so it stands for a missing bitmap.
    for (int id : {IDB_TEST_PAL8, IDB_TEST_SHORT24, 999}) {
        EXPECT_EQ(LoadDibSectionFromResource(module, MAKEINTRESOURCEA(id), nullptr, nullptr), nullptr) << id;
    }
}

}  // namespace
