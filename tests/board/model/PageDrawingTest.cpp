// The page's drawing half on Windows: colour and picture backgrounds drawn
// into memory with one element of every kind over them, the eraser's redraw,
// snapshots, captured bitmaps, pages saved as picture files and pictures
// kept through a board file.
#include <windows.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "board/canvas/MemCanvas.h"
#include "board/elements/ArcElem.h"
#include "board/elements/CircleElem.h"
#include "board/elements/HandwriteElem.h"
#include "board/elements/LineElem.h"
#include "board/elements/RectElem.h"
#include "board/elements/TextElem.h"
#include "board/elements/UnderlineElem.h"
#include "board/model/BackgroundPicture.h"
#include "board/model/BoardDocument.h"
#include "board/model/BoardPage.h"
#include "board/model/OlePicture.h"
#include "board/pens/DrawPenRegistry.h"
#include "board/stream/ApErrorCodes.h"
#include "board/stream/CApException.h"
#include "platform/image/GdiImage.h"
#include "platform/image/ImageCodec.h"
#include "platform/hook/PixelHooks.h"

using tamo::image::Image;

namespace {

// The same colour in two layouts. COLORREF keeps red in the lowest byte, so this is 0x000F5014,
// while the Image pixels keep red above green and blue: 20, 80, 15 become 0x14, 0x50, 0x0F.
constexpr COLORREF kPageColor = RGB(20, 80, 15);
constexpr uint32_t kPageArgb = 0xFF14500Fu;

std::filesystem::path Output(const std::string& name)
{
    const std::filesystem::path folder(TAMO_TEST_OUTPUT);
    // Does nothing if the folder is already there, so every caller can go through here without
    // preparing it.
    std::filesystem::create_directories(folder);
    return folder / name;
}

// 320 by 240: red left half, blue right half, a white square at (200, 40).
std::string PicturePng()
{
    Image image(320, 240);
    for (int32_t y = 0; y < 240; ++y) {
        for (int32_t x = 0; x < 320; ++x) {
            // The square covers x 200 to 239 and y 40 to 79. It sits off centre, so a picture
            // drawn upside down shows white at y 160 to 199 instead, and a mirrored one swaps red
            // and blue.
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
        // The surface starts black with alpha 0, so pixels that no drawing reached can be told
        // from drawn ones.
        Image black(width, height);
        m_bitmap = tamo::image::ImageToBitmap(black);
        m_dc = CreateCompatibleDC(nullptr);
        // The bitmap that was selected before is kept, because the destructor has to put it back.
        m_previous = SelectObject(m_dc, m_bitmap);
    }
    ~MemorySurface()
    {
        // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back
        // first. Only then are the DC and the bitmap deleted.
        SelectObject(m_dc, m_previous);
        DeleteDC(m_dc);
        DeleteObject(m_bitmap);
    }
    HDC Dc() const { return m_dc; }
    HBITMAP Bitmap() const { return m_bitmap; }
    Image Pixels() const
    {
        // GDI may hold drawing calls back in a batch. Without the flush the bits read below could
        // miss the latest ones.
        GdiFlush();
        DIBSECTION section{};
        // Asking for a DIBSECTION also yields the address of the bits and the length of a row.
        GetObjectW(m_bitmap, sizeof section, &section);
        Image image(section.dsBm.bmWidth, section.dsBm.bmHeight);
        for (int32_t y = 0; y < image.Height(); ++y) {
            // Row y of the bits is taken as row y from the top. This fits the bitmap that
            // ImageToBitmap makes, but would turn a bottom-up one upside down.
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
        // COM and GDI+ are started before the decoder is installed, and TearDown undoes the steps
        // in reverse. Pages and surfaces are locals of the test bodies, so they are gone before
        // the libraries shut down.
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

    // The page colour is set as well, so a picture that fails to draw shows as green and not as
    // red or blue. The page takes its size of 320 by 240 from the picture.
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
    // The last red and the first blue column: a shift of one pixel or any scaling that smooths the
    // edge fails here.
    EXPECT_EQ(drawn.PixelAt(159, 120), 0xFFFF0000u);
    EXPECT_EQ(drawn.PixelAt(160, 120), 0xFF0000FFu);
}

// Every element kind on a page: yellow shapes and handwriting drawn with the
// brush pen, magenta text.
constexpr COLORREF kInk = RGB(255, 220, 0);
constexpr uint32_t kInkArgb = 0xFFFFDC00u;
// Neither the ink, the page colour nor the picture uses magenta, so a pixel of exactly this colour
// can only come from the text.
constexpr COLORREF kTextInk = RGB(255, 0, 255);
constexpr uint32_t kTextArgb = 0xFFFF00FFu;
constexpr RECT kTextBox{150, 180, 310, 230};

// The arguments of Init depend on the shape: two points for most, a centre, radius and two angles
// for the arc.
template <typename Shape, typename... Points>
RefPtr<IDrawElem> MakeShape(const IDrawPen& pen, Points... points)
{
    RefPtr<Shape> shape = MakeRef<Shape>();
    shape->SetPen(&pen);
    shape->Init(points...);
    return shape;
}

void AddEveryKind(BoardPage& page)
{
    RefPtr<IDrawPen> pen = DrawPenRegistry::Instance().CreatePen("brushpen");
    // A failed assertion leaves only this helper. The calling test goes on with a page without
    // elements and then fails at its ink checks.
    ASSERT_TRUE(pen);
    // Colour and width are set before any shape gets the pen, so it makes no difference whether a
    // shape copies it or shares it.
    pen->SetColor(kInk);
    pen->SetWidth(6);
    page.AddElement(MakeShape<LineElem>(*pen, BoardPoint{20, 20, 255}, BoardPoint{100, 20, 255}));
    page.AddElement(MakeShape<RectElem>(*pen, BoardPoint{20, 40, 255}, BoardPoint{100, 80, 255}));
    page.AddElement(MakeShape<UnderlineElem>(*pen, BoardPoint{20, 100, 255}, BoardPoint{100, 100, 255}));
    // The second point lies on the rim: the radius is 90 - 60 = 30, which puts the top of the
    // circle at (60, 130).
    page.AddElement(MakeShape<CircleElem>(*pen, BoardPoint{60, 160, 255}, BoardPoint{90, 160, 255}));
    // Angles run counterclockwise from the right, so 0 to 90 degrees is the upper right quarter.
    // At 45 degrees the offset is 30 * 0.707 = 21, which gives the point (221, 139).
    page.AddElement(MakeShape<ArcElem>(*pen, BoardPoint{200, 160, 255}, 30, 0.0f, 90.0f));

    RefPtr<HandwriteElem> writing = MakeRef<HandwriteElem>();
    writing->SetPen(pen.Get());
    const BoardPoint points[] = {{150, 20, 255}, {190, 20, 255}, {230, 20, 255}, {270, 20, 255}};
    // Four points make three segments: i = 0 is the first, i = 1 the middle and i = 2 the last, as
    // 2 + 2 equals the number of points.
    for (size_t i = 0; i + 1 < std::size(points); ++i) {
        const int32_t position = i == 0                       ? kStrokeFirst
                                 : i + 2 == std::size(points) ? kStrokeLast
                                                              : kStrokeMiddle;
        writing->AddStroke(HandwriteStroke(kStrokeKindSegment, points[i], points[i + 1], position));
    }
    // Handwriting is built stroke by stroke without an Init call, so its bounds and id are worked
    // out here, after the last stroke and before the page gets it.
    writing->ComputeBounds();
    writing->ComputeId();
    page.AddElement(writing);

    page.AddElement(MakeRef<TextElem>(BoardPoint{kTextBox.left, kTextBox.top, 0},
                                      kTextBox.right - kTextBox.left, kTextBox.bottom - kTextBox.top, L"Tamo",
                                      36, L"Arial", kTextStyleBold, kTextFormatCenter, kTextInk));
}

// The page drawn the way it is saved as a picture: through a memory canvas.
Image DrawThroughMemCanvas(BoardPage& page)
{
    int32_t width = 0;
    int32_t height = 0;
    page.GetSize(width, height);
    HDC screen = GetDC(nullptr);
    const RECT area{0, 0, width, height};
    // The screen DC is needed only to create the canvas, so it is released before the page draws.
    MemCanvas canvas(screen, &area);
    ReleaseDC(nullptr, screen);
    page.Draw(&canvas);
    // Finishes pending drawing before the bitmap's pixels are read.
    GdiFlush();
    return tamo::image::ImageFromBitmap(canvas.GetBitmap());
}

// Each channel within a few steps: the pens blend their ink a little.
bool CloseColour(uint32_t a, uint32_t b)
{
    constexpr int kTolerance = 24;
    // The shifts are 0, 8 and 16, so blue, green and red are compared and alpha is ignored. For
    // the ink's green of 220, values from 196 to 244 pass.
    for (int shift = 0; shift < 24; shift += 8) {
        const int difference = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (difference > kTolerance || difference < -kTolerance)
            return false;
    }
    return true;
}

// The ink is within two pixels of the point: the pens smooth their edges.
bool InkNear(const Image& image, int32_t x, int32_t y, uint32_t argb)
{
    // Looks at 25 pixels and stops at the first match. The points passed in lie at least two
    // pixels inside the image, so each pixel looked at exists.
    for (int32_t dy = -2; dy <= 2; ++dy) {
        for (int32_t dx = -2; dx <= 2; ++dx) {
            if (CloseColour(image.PixelAt(x + dx, y + dy), argb))
                return true;
        }
    }
    return false;
}

// Counts exact matches only, so blended pixels at the edges of letters are left out. Alpha is
// forced on before comparing, because GDI text output may leave it at 0. Right and bottom of the
// box are exclusive.
int CountInBox(const Image& image, const RECT& box, uint32_t argb)
{
    int count = 0;
    for (int32_t y = box.top; y < box.bottom; ++y) {
        for (int32_t x = box.left; x < box.right; ++x)
            count += (image.PixelAt(x, y) | 0xFF000000u) == argb ? 1 : 0;
    }
    return count;
}

}  // namespace

TEST_F(PageDrawing, EveryElementKindDrawsOverColourAndPicture)
{
    for (bool withPicture : {false, true}) {
        SCOPED_TRACE(withPicture ? "picture" : "colour");
        RefPtr<BoardPage> page = withPicture ? PicturePage() : MakeRef<BoardPage>();
        if (!withPicture) {
            // A page without a picture has nothing to take this size from. With 320 by 240 set
            // here, the same points can be checked in both rounds.
            page->Reset(320, 240);
            page->SetBackgroundColor(kPageColor);
        }
        AddEveryKind(*page);
        Image drawn = DrawThroughMemCanvas(*page);
        ASSERT_EQ(drawn.Width(), 320);

        // The points follow from the coordinates in AddEveryKind. The rectangle runs from (20, 40)
        // to (100, 80), for example, so its left side passes (20, 60) and its top (60, 40).
        const struct {
            const char* kind;
            int32_t x;
            int32_t y;
        } inked[] = {
            {"line", 60, 20},          {"rect left", 20, 60},           {"rect top", 60, 40},
            {"rect bottom", 60, 80},   {"underline", 60, 100},          {"circle top", 60, 130},
            {"circle right", 90, 160}, {"arc at 45 degrees", 221, 139}, {"handwrite", 210, 20},
        };
        for (const auto& point : inked)
            EXPECT_TRUE(InkNear(drawn, point.x, point.y, kInkArgb)) << point.kind;
        // Inside the rectangle and the circle, and the arc's missing quarters,
        // the background shows.
        const uint32_t under = withPicture ? 0xFFFF0000u : kPageArgb;
        // Both points have x = 60 and so lie in the red half of the picture. No ink comes near
        // them, so the match must be exact.
        EXPECT_EQ(drawn.PixelAt(60, 60), under);
        EXPECT_EQ(drawn.PixelAt(60, 160), under);
        // This is the arc's 45 degree point mirrored through the centre (200, 160). It would carry
        // ink if a whole circle were drawn or the angles ran from the opposite side.
        EXPECT_FALSE(InkNear(drawn, 179, 181, kInkArgb));  // the arc's lower left
        // Text: letters inside their box, nothing of them outside it.
        EXPECT_GT(CountInBox(drawn, kTextBox, kTextArgb), 100);
        // The strip above the text box, across the full width of the page.
        EXPECT_EQ(CountInBox(drawn, RECT{0, 0, 320, kTextBox.top}, kTextArgb), 0);
        // The background where nothing is drawn.
        if (withPicture) {
            // These points are clear of every element: one in the red half left of the text, one
            // in the blue half and one inside the white square, near its lower right corner.
            EXPECT_EQ(drawn.PixelAt(130, 230), 0xFFFF0000u);
            EXPECT_EQ(drawn.PixelAt(300, 120), 0xFF0000FFu);
            EXPECT_EQ(drawn.PixelAt(235, 75), 0xFFFFFFFFu);
        } else {
            EXPECT_EQ(drawn.PixelAt(130, 230), kPageArgb);
            EXPECT_EQ(drawn.PixelAt(300, 120), kPageArgb);
        }
        // Done after the checks, because it changes the pixels. Alpha left at 0 by GDI would
        // otherwise make parts of the saved PNG transparent.
        drawn.MakeOpaque();
        tamo::image::SaveImageFile(
            drawn, Output(withPicture ? "page-every-kind-picture.png" : "page-every-kind-colour.png"),
            tamo::image::ImageFormat::kPng);
    }
}

TEST_F(PageDrawing, ColourPageFillsOpaqueAndPicturePageShowsThePicture)
{
    RefPtr<BoardPage> plain = MakeRef<BoardPage>();
    plain->SetBackgroundColor(kPageColor);
    MemorySurface colour(64, 48);
    plain->DrawInto(colour.Dc(), POINT{0, 0}, nullptr);
    const Image filled = colour.Pixels();
    EXPECT_EQ(filled.PixelAt(0, 0), kPageArgb);  // alpha written, not left at 0
    // The last pixel of the surface shows that the fill reaches the far corner.
    EXPECT_EQ(filled.PixelAt(63, 47), kPageArgb);

    RefPtr<BoardPage> page = PicturePage();
    int32_t width = 0;
    int32_t height = 0;
    // No size was set on this page, so 320 by 240 can only come from the picture.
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
        // The centre is (100, 50) and the half sizes are 4 and 3. With the extra pixel the box
        // runs from 95 up to but not including 105 across, and from 46 up to but not including 54
        // down.
        page->DrawAroundInto(surface.Dc(), POINT{0, 0}, nullptr, HitRegion{100, 50, 4, 3});
        const Image drawn = surface.Pixels();
        const uint32_t background = withPicture ? 0xFFFF0000u : kPageArgb;
        // The box is the centre +- the half size +- 1, right and bottom exclusive.
        EXPECT_EQ(drawn.PixelAt(95, 46), background);
        EXPECT_EQ(drawn.PixelAt(104, 53), background);
        // The first pixels outside the box on the left, the right and the bottom are still black.
        // Alpha is masked out, as only the colour matters here.
        EXPECT_EQ(drawn.PixelAt(94, 50) & 0xFFFFFF, 0u);
        EXPECT_EQ(drawn.PixelAt(105, 50) & 0xFFFFFF, 0u);
        EXPECT_EQ(drawn.PixelAt(100, 54) & 0xFFFFFF, 0u);
        // The clip is gone afterwards.
        RECT clip{};
        // Without a clip the box is the whole bitmap, 320 wide. A clip left behind would end at
        // 105.
        EXPECT_EQ(GetClipBox(surface.Dc(), &clip), SIMPLEREGION);
        EXPECT_EQ(clip.right, 320);
    }
}

TEST_F(PageDrawing, SnapshotFeedsThumbnailsAndBackBuffers)
{
    RefPtr<BoardPage> page = PicturePage();
    MemorySurface target(320, 240);
    // Before a thumbnail is set there is no snapshot, so one call returns null and the other
    // false.
    EXPECT_EQ(page->CreateSnapshotBitmap(target.Dc()), nullptr);
    EXPECT_FALSE(page->DrawThumbnail(target.Dc(), 32, 24));

    MemorySurface view(320, 240);
    page->DrawInto(view.Dc(), POINT{0, 0}, nullptr);
    // The surface deletes this bitmap itself when the test ends, so the page must not take
    // ownership of it.
    page->SetThumbnail(view.Bitmap());
    ASSERT_FALSE(page->Snapshot().IsEmpty());

    HBITMAP snapshot = page->CreateSnapshotBitmap(target.Dc());
    ASSERT_NE(snapshot, nullptr);
    DIBSECTION section{};
    // GetObjectW fills the whole DIBSECTION only for a DIB section. For any other bitmap it
    // returns a smaller size, so this also checks the kind of bitmap.
    ASSERT_EQ(GetObjectW(snapshot, sizeof section, &section), static_cast<int>(sizeof section));
    EXPECT_EQ(section.dsBmih.biBitCount, 32);
    EXPECT_GT(section.dsBmih.biHeight, 0);  // bottom-up rows
    ExpectPicturePixels(tamo::image::ImageFromBitmap(snapshot));
    // The caller owns the bitmaps that the page creates and has to delete them.
    DeleteObject(snapshot);

    HBITMAP blank = page->CreateBlankBitmap(target.Dc());
    ASSERT_NE(blank, nullptr);
    GetObjectW(blank, sizeof section, &section);
    EXPECT_EQ(section.dsBm.bmWidth, 320);
    // The new bitmap is where the pens' pixel writes on that DC now land:
    // (5, 7) from the top is row 240 - 1 - 7 of the bottom-up bits.
    EXPECT_EQ(tamo::hook::GetPixelTarget(), target.Dc());
    tamo::hook::RedirectedSetPixel(target.Dc(), 5, 7, RGB(0x12, 0x34, 0x56));
    const auto* bits = static_cast<const uint32_t*>(section.dsBm.bmBits);
    // The index is 232 * 320 + 5 = 74245, with one 32-bit value for each pixel. In memory red
    // comes above green and blue, so RGB(0x12, 0x34, 0x56) reads back as 0x123456.
    EXPECT_EQ(bits[(240 - 1 - 7) * 320 + 5] & 0xFFFFFFu, 0x123456u);
    // The pixel target is state outside this test. It is cleared before the bitmap is deleted, so
    // that no later pixel write lands in freed bits.
    tamo::hook::ClearPixelTarget(target.Dc());
    DeleteObject(blank);

    // A 180 by 135 thumbnail is filtered: pixels at the edge between red
    // and blue mix both, where picking pixels would give one or the other.
    MemorySurface thumb(180, 135);
    EXPECT_TRUE(page->DrawThumbnail(thumb.Dc(), 180, 135));
    const Image small = thumb.Pixels();
    EXPECT_EQ(small.PixelAt(20, 100), 0xFFFF0000u);
    EXPECT_EQ(small.PixelAt(170, 100), 0xFF0000FFu);
    bool blended = false;
    // The edge at x = 160 of 320 falls at 160 * 180 / 320 = 90 in the thumbnail, so these eight
    // columns lie around it.
    for (int32_t x = 86; x < 94; ++x) {
        const uint32_t edge = small.PixelAt(x, 100);
        // Pure red has no blue and pure blue has no red, so a pixel with more than 8 of both must
        // be a mixture.
        blended = blended || ((edge & 0xFF) > 0x08 && ((edge >> 16) & 0xFF) > 0x08);
    }
    EXPECT_TRUE(blended);
}

TEST_F(PageDrawing, CapturedBitmapBecomesAStoredBmpBackground)
{
    MemorySurface capture(50, 40);
    // The right side is exclusive: columns 0 to 24 are filled and 25 to 49 stay black.
    RECT left{0, 0, 25, 40};
    HBRUSH brush = CreateSolidBrush(RGB(250, 200, 10));
    FillRect(capture.Dc(), &left, brush);
    DeleteObject(brush);

    RefPtr<BoardPage> page = MakeRef<BoardPage>();
    std::pair<int32_t, int32_t> reported{0, 0};
    page->SetSizeCallback([&](int32_t w, int32_t h) { reported = {w, h}; });
    // A null bitmap is ignored and does not mark the page as modified.
    page->SetBackgroundBitmap(nullptr);
    EXPECT_FALSE(page->IsModified());
    SelectObject(capture.Dc(), GetStockObject(BLACK_BRUSH));
    page->SetBackgroundBitmap(capture.Bitmap());
    EXPECT_TRUE(page->IsModified());
    EXPECT_EQ(reported, std::make_pair(50, 40));
    EXPECT_EQ(page->Picture().GetWidth(), 50);
    // The capture is also kept as stored picture data, as a loaded file would be, and not just as
    // something to draw.
    EXPECT_FALSE(page->Picture().CompressedData().empty());

    MemorySurface surface(50, 40);
    page->DrawInto(surface.Dc(), POINT{0, 0}, nullptr);
    // 250, 200, 10 is 0xFA, 0xC8, 0x0A, here with full alpha.
    EXPECT_EQ(surface.Pixels().PixelAt(5, 5), 0xFFFAC80Au);
    EXPECT_EQ(surface.Pixels().PixelAt(45, 5) & 0xFFFFFF, 0u);
}

TEST_F(PageDrawing, SaveAsImageWritesTheFormatOfTheExtension)
{
    RefPtr<BoardPage> page = PicturePage();
    // The extension decides the format, whether in small or capital letters, and a name without
    // one gives a JPEG. Each signature is the start of a file of that format.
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
        // A file left by an earlier run would pass the checks even if nothing were saved now.
        std::filesystem::remove(path);
        page->SaveAsImage(path.string());
        std::ifstream file(path, std::ios::binary);
        std::string head(4, '\0');
        file.read(head.data(), 4);
        // The signature is compared over its own length, which is found from its terminating zero.
        // One that contains a zero byte would be cut short.
        EXPECT_EQ(head.substr(0, std::string(c.signature).size()), c.signature);
        // Reading the file back shows that it is complete and not just a correct header. Only the
        // size is compared, since JPEG does not keep exact pixels.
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
        // The inner block closes the file, so its contents are written and the handle is free
        // before SaveAsImage gets the path.
        std::ofstream old(kept, std::ios::binary);
        old << "old";
    }
    // Two ways to fail with the same code: an extension that cannot be saved, in a folder that
    // exists, and a good extension in a folder that does not.
    for (const std::string& path : {kept.string(), (Output("no-such-folder") / "page.png").string()}) {
        SCOPED_TRACE(path);
        try {
            page->SaveAsImage(path);
            // Reached only if nothing was thrown. It records the failure and lets the loop go on
            // to the next path.
            ADD_FAILURE() << "saved";
        } catch (const CApException& error) {
            EXPECT_EQ(error.code, kErrInvalidSavePath);
        }
    }
    // The old text survives only if the path is refused before the file is opened for writing, as
    // opening it would already empty it.
    std::ifstream file(kept, std::ios::binary);
    std::string contents;
    file >> contents;
    EXPECT_EQ(contents, "old");
}

TEST_F(PageDrawing, PictureSurvivesABoardFileAndDrawsTheSame)
{
    const std::string path = Output("picture-board.wbx").string();
    {
        // The first document ends with this block, so the picture checked below can only come from
        // the file.
        BoardDocument document;
        // Clear leaves the document with one page, and that is the page the next call gets.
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
    // The surface below is made for this size, so the test stops if the page came back with
    // another.
    ASSERT_EQ(width, 320);
    MemorySurface surface(320, 240);
    page->DrawInto(surface.Dc(), POINT{0, 0}, nullptr);
    ExpectPicturePixels(surface.Pixels());
}

TEST_F(PageDrawing, PicturesThatCannotBeReadLeaveThePageAsItWas)
{
    RefPtr<BoardPage> page = PicturePage();
    const std::string png = PicturePng();
    // Half a PNG still starts with a valid signature, so checking the first bytes is not enough:
    // the load has to notice that pixel data is missing.
    for (const std::string& bytes : {std::string("not a picture"), png.substr(0, png.size() / 2)}) {
        try {
            page->LoadBackgroundBytes(bytes);
            ADD_FAILURE() << "loaded";
        } catch (const CApException& error) {
            EXPECT_EQ(error.code, kErrInvalidImageFormat);
        }
    }
    // Checked after both failures: the old picture must still be known by its size and must still
    // draw in full.
    EXPECT_EQ(page->Picture().GetWidth(), 320);
    MemorySurface surface(320, 240);
    page->DrawInto(surface.Dc(), POINT{0, 0}, nullptr);
    ExpectPicturePixels(surface.Pixels());
}
