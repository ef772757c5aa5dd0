// The page's drawing half on Windows: colour and picture backgrounds drawn
// into memory, the eraser's redraw, snapshots, captured bitmaps, pages
// saved as picture files and pictures kept through a board file.
#include <windows.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "board/model/BackgroundPicture.h"
#include "board/model/BoardDocument.h"
#include "board/model/BoardPage.h"
#include "board/model/OlePicture.h"
#include "board/stream/ApErrorCodes.h"
#include "board/stream/CApException.h"
#include "platform/image/GdiImage.h"
#include "platform/image/ImageCodec.h"

using tamo::image::Image;

namespace {

constexpr COLORREF kPageColor = RGB(20, 80, 15);
constexpr uint32_t kPageArgb = 0xFF14500Fu;

std::filesystem::path Output(const std::string& name)
{
    const std::filesystem::path folder(TAMO_TEST_OUTPUT);
    std::filesystem::create_directories(folder);
    return folder / name;
}

// 320 by 240: red left half, blue right half, a white square at (200, 40).
std::string PicturePng()
{
    Image image(320, 240);
    for (int32_t y = 0; y < 240; ++y) {
        for (int32_t x = 0; x < 320; ++x) {
            const bool square = x >= 200 && x < 240 && y >= 40 && y < 80;
            image.SetPixel(x, y, square ? 0xFFFFFFFFu : x < 160 ? 0xFFFF0000u : 0xFF0000FFu);
        }
    }
    return tamo::image::EncodeImage(image, tamo::image::ImageFormat::kPng);
}

// A 32-bit DIB section in a memory DC; the pixels read back as an Image.
class MemorySurface {
public:
    MemorySurface(int32_t width, int32_t height)
    {
        Image black(width, height);
        m_bitmap = tamo::image::ImageToBitmap(black);
        m_dc = CreateCompatibleDC(nullptr);
        m_previous = SelectObject(m_dc, m_bitmap);
    }
    ~MemorySurface()
    {
        SelectObject(m_dc, m_previous);
        DeleteDC(m_dc);
        DeleteObject(m_bitmap);
    }
    HDC Dc() const { return m_dc; }
    HBITMAP Bitmap() const { return m_bitmap; }
    Image Pixels() const
    {
        GdiFlush();
        DIBSECTION section{};
        GetObjectW(m_bitmap, sizeof section, &section);
        Image image(section.dsBm.bmWidth, section.dsBm.bmHeight);
        for (int32_t y = 0; y < image.Height(); ++y) {
            const auto* row =
                static_cast<const uint8_t*>(section.dsBm.bmBits) + y * section.dsBm.bmWidthBytes;
            std::copy(row, row + image.StrideBytes(), image.Row(y));
        }
        return image;
    }

private:
    HBITMAP m_bitmap = nullptr;
    HDC m_dc = nullptr;
    HGDIOBJ m_previous = nullptr;
};

class PageDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&m_gdiplus, &input, nullptr);
        BackgroundPicture::SetDecoderFactory([] { return std::make_unique<OlePicture>(); });
    }
    void TearDown() override
    {
        BackgroundPicture::SetDecoderFactory(nullptr);
        Gdiplus::GdiplusShutdown(m_gdiplus);
        CoUninitialize();
    }

    RefPtr<BoardPage> PicturePage()
    {
        RefPtr<BoardPage> page = MakeRef<BoardPage>();
        page->SetBackgroundColor(kPageColor);
        page->LoadBackgroundBytes(PicturePng());
        return page;
    }

private:
    ULONG_PTR m_gdiplus = 0;
};

void ExpectPicturePixels(const Image& drawn)
{
    EXPECT_EQ(drawn.PixelAt(10, 10), 0xFFFF0000u);
    EXPECT_EQ(drawn.PixelAt(300, 230), 0xFF0000FFu);
    EXPECT_EQ(drawn.PixelAt(220, 60), 0xFFFFFFFFu);
    EXPECT_EQ(drawn.PixelAt(159, 120), 0xFFFF0000u);
    EXPECT_EQ(drawn.PixelAt(160, 120), 0xFF0000FFu);
}

}  // namespace

TEST_F(PageDrawing, ColourPageFillsOpaqueAndPicturePageShowsThePicture)
{
    RefPtr<BoardPage> plain = MakeRef<BoardPage>();
    plain->SetBackgroundColor(kPageColor);
    MemorySurface colour(64, 48);
    plain->DrawInto(colour.Dc(), POINT{0, 0}, nullptr);
    const Image filled = colour.Pixels();
    EXPECT_EQ(filled.PixelAt(0, 0), kPageArgb);  // alpha written, not left at 0
    EXPECT_EQ(filled.PixelAt(63, 47), kPageArgb);

    RefPtr<BoardPage> page = PicturePage();
    int32_t width = 0;
    int32_t height = 0;
    page->GetSize(width, height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    MemorySurface surface(width, height);
    page->DrawInto(surface.Dc(), POINT{0, 0}, nullptr);
    Image drawn = surface.Pixels();
    ExpectPicturePixels(drawn);
    drawn.MakeOpaque();
    tamo::image::SaveImageFile(drawn, Output("page-with-picture.png"), tamo::image::ImageFormat::kPng);
}

TEST_F(PageDrawing, DrawAroundRedrawsOnlyTheBoxAroundTheRegion)
{
    for (bool withPicture : {false, true}) {
        SCOPED_TRACE(withPicture);
        RefPtr<BoardPage> page = withPicture ? PicturePage() : MakeRef<BoardPage>();
        page->SetBackgroundColor(kPageColor);
        MemorySurface surface(320, 240);  // black
        page->DrawAroundInto(surface.Dc(), POINT{0, 0}, nullptr, HitRegion{100, 50, 4, 3});
        const Image drawn = surface.Pixels();
        const uint32_t background = withPicture ? 0xFFFF0000u : kPageArgb;
        // The box is the centre +- the half size +- 1, right and bottom exclusive.
        EXPECT_EQ(drawn.PixelAt(95, 46), background);
        EXPECT_EQ(drawn.PixelAt(104, 53), background);
        EXPECT_EQ(drawn.PixelAt(94, 50) & 0xFFFFFF, 0u);
        EXPECT_EQ(drawn.PixelAt(105, 50) & 0xFFFFFF, 0u);
        EXPECT_EQ(drawn.PixelAt(100, 54) & 0xFFFFFF, 0u);
        // The clip is gone afterwards.
        RECT clip{};
        EXPECT_EQ(GetClipBox(surface.Dc(), &clip), SIMPLEREGION);
        EXPECT_EQ(clip.right, 320);
    }
}

TEST_F(PageDrawing, SnapshotFeedsThumbnailsAndBackBuffers)
{
    RefPtr<BoardPage> page = PicturePage();
    MemorySurface target(320, 240);
    EXPECT_EQ(page->CreateSnapshotBitmap(target.Dc()), nullptr);
    EXPECT_FALSE(page->DrawThumbnail(target.Dc(), 32, 24));

    MemorySurface view(320, 240);
    page->DrawInto(view.Dc(), POINT{0, 0}, nullptr);
    page->SetThumbnail(view.Bitmap());
    ASSERT_FALSE(page->Snapshot().IsEmpty());

    HBITMAP snapshot = page->CreateSnapshotBitmap(target.Dc());
    ASSERT_NE(snapshot, nullptr);
    DIBSECTION section{};
    ASSERT_EQ(GetObjectW(snapshot, sizeof section, &section), static_cast<int>(sizeof section));
    EXPECT_EQ(section.dsBmih.biBitCount, 32);
    EXPECT_GT(section.dsBmih.biHeight, 0);  // bottom-up rows
    ExpectPicturePixels(tamo::image::ImageFromBitmap(snapshot));
    DeleteObject(snapshot);

    HBITMAP blank = page->CreateBlankBitmap(target.Dc());
    ASSERT_NE(blank, nullptr);
    GetObjectW(blank, sizeof section, &section);
    EXPECT_EQ(section.dsBm.bmWidth, 320);
    DeleteObject(blank);

    // A 180 by 135 thumbnail is filtered: pixels at the edge between red
    // and blue mix both, where picking pixels would give one or the other.
    MemorySurface thumb(180, 135);
    EXPECT_TRUE(page->DrawThumbnail(thumb.Dc(), 180, 135));
    const Image small = thumb.Pixels();
    EXPECT_EQ(small.PixelAt(20, 100), 0xFFFF0000u);
    EXPECT_EQ(small.PixelAt(170, 100), 0xFF0000FFu);
    bool blended = false;
    for (int32_t x = 86; x < 94; ++x) {
        const uint32_t edge = small.PixelAt(x, 100);
        blended = blended || ((edge & 0xFF) > 0x08 && ((edge >> 16) & 0xFF) > 0x08);
    }
    EXPECT_TRUE(blended);
}

TEST_F(PageDrawing, CapturedBitmapBecomesAStoredBmpBackground)
{
    MemorySurface capture(50, 40);
    RECT left{0, 0, 25, 40};
    HBRUSH brush = CreateSolidBrush(RGB(250, 200, 10));
    FillRect(capture.Dc(), &left, brush);
    DeleteObject(brush);

    RefPtr<BoardPage> page = MakeRef<BoardPage>();
    std::pair<int32_t, int32_t> reported{0, 0};
    page->SetSizeCallback([&](int32_t w, int32_t h) { reported = {w, h}; });
    page->SetBackgroundBitmap(nullptr);
    EXPECT_FALSE(page->IsModified());
    SelectObject(capture.Dc(), GetStockObject(BLACK_BRUSH));
    page->SetBackgroundBitmap(capture.Bitmap());
    EXPECT_TRUE(page->IsModified());
    EXPECT_EQ(reported, std::make_pair(50, 40));
    EXPECT_EQ(page->Picture().GetWidth(), 50);
    EXPECT_FALSE(page->Picture().CompressedData().empty());

    MemorySurface surface(50, 40);
    page->DrawInto(surface.Dc(), POINT{0, 0}, nullptr);
    EXPECT_EQ(surface.Pixels().PixelAt(5, 5), 0xFFFAC80Au);
    EXPECT_EQ(surface.Pixels().PixelAt(45, 5) & 0xFFFFFF, 0u);
}

TEST_F(PageDrawing, SaveAsImageWritesTheFormatOfTheExtension)
{
    RefPtr<BoardPage> page = PicturePage();
    const struct {
        const char* name;
        const char* signature;
    } cases[] = {
        {"page-saved.png", "\x89PNG"},
        {"page-saved-caps.PNG", "\x89PNG"},
        {"page-saved.bmp", "BM"},
        {"page-saved.jpg", "\xFF\xD8\xFF"},
        {"page-saved-noextension", "\xFF\xD8\xFF"},
        {"page-saved.gif", "GIF8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = Output(c.name);
        std::filesystem::remove(path);
        page->SaveAsImage(path.string());
        std::ifstream file(path, std::ios::binary);
        std::string head(4, '\0');
        file.read(head.data(), 4);
        EXPECT_EQ(head.substr(0, std::string(c.signature).size()), c.signature);
        const Image back = tamo::image::LoadImageFile(path);
        EXPECT_EQ(back.Width(), 320);
        EXPECT_EQ(back.Height(), 240);
    }
}

TEST_F(PageDrawing, SaveAsImageReportsFailureAndKeepsTheOldFile)
{
    RefPtr<BoardPage> page = PicturePage();
    const std::filesystem::path kept = Output("page-kept.tiff");
    {
        std::ofstream old(kept, std::ios::binary);
        old << "old";
    }
    for (const std::string& path : {kept.string(), (Output("no-such-folder") / "page.png").string()}) {
        SCOPED_TRACE(path);
        try {
            page->SaveAsImage(path);
            ADD_FAILURE() << "saved";
        } catch (const CApException& error) {
            EXPECT_EQ(error.code, kErrInvalidSavePath);
        }
    }
    std::ifstream file(kept, std::ios::binary);
    std::string contents;
    file >> contents;
    EXPECT_EQ(contents, "old");
}

TEST_F(PageDrawing, PictureSurvivesABoardFileAndDrawsTheSame)
{
    const std::string path = Output("picture-board.wbx").string();
    {
        BoardDocument document;
        document.Clear();
        document.GetCurrentPage()->LoadBackgroundBytes(PicturePng());
        document.Save(path.c_str());
    }
    BoardDocument reopened;
    reopened.Clear();
    reopened.Open(path.c_str());
    RefPtr<BoardPage> page = reopened.GetCurrentPage();
    int32_t width = 0;
    int32_t height = 0;
    page->GetSize(width, height);
    ASSERT_EQ(width, 320);
    MemorySurface surface(320, 240);
    page->DrawInto(surface.Dc(), POINT{0, 0}, nullptr);
    ExpectPicturePixels(surface.Pixels());
}

TEST_F(PageDrawing, PicturesThatCannotBeReadLeaveThePageAsItWas)
{
    RefPtr<BoardPage> page = PicturePage();
    const std::string png = PicturePng();
    for (const std::string& bytes : {std::string("not a picture"), png.substr(0, png.size() / 2)}) {
        try {
            page->LoadBackgroundBytes(bytes);
            ADD_FAILURE() << "loaded";
        } catch (const CApException& error) {
            EXPECT_EQ(error.code, kErrInvalidImageFormat);
        }
    }
    EXPECT_EQ(page->Picture().GetWidth(), 320);
    MemorySurface surface(320, 240);
    page->DrawInto(surface.Dc(), POINT{0, 0}, nullptr);
    ExpectPicturePixels(surface.Pixels());
}
