// The replay canvas as a real window under Xvfb. Board events written by the
// recorder's event stream are played into it without a graph, and what it
// shows is compared with the board page drawing the same board into memory:
// strokes, elements added and removed, zoom, pictures, the Window-mode
// overlay, the pointer, preroll and samples handed over from another thread.
#include <gtest/gtest.h>

#include <windows.h>
#include <gdiplus.h>
#include <objbase.h>

#include <filesystem>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "uikit/resource/ResourceIds.h"
#include "board/canvas/BoardCanvas.h"
#include "board/canvas/MemCanvas.h"
#include "board/elements/HandwriteElem.h"
#include "board/model/BoardEventWriter.h"
#include "board/model/BoardPage.h"
#include "board/model/OlePicture.h"
#include "platform/hook/PixelHooks.h"
#include "platform/image/GdiImage.h"
#include "platform/image/Image.h"
#include "platform/image/ImageCodec.h"
#include "board/tools/ToolRegistry.h"
#include "platform/ui/AppModule.h"
#include "recorder/screen/RecordedScreenSamples.h"
#include "recorder/screen/ScreenStreamFormat.h"
#include "replay/canvas/CReplayCanvas.h"
#include "tests/remote/FakeInputRenderer.h"
#include "tests/replay/ReplayTestEvents.h"
#include "tests/support/TestOutput.h"
#include "tests/tools/recording/RecordingGenerator.h"

namespace morvu {
namespace {

using namespace replaytest;
using tamo::image::Image;

// The page and the canvas window share this size, so an unzoomed page without a picture fills the
// client area exactly, with no scroll bars or margins. That is what lets a screenshot be compared
// with Reference pixel for pixel at offset 0.
constexpr int kWidth = 480;
constexpr int kHeight = 360;
constexpr COLORREF kPageColour = RGB(20, 80, 40);
constexpr COLORREF kRed = RGB(220, 20, 20);
constexpr COLORREF kBlue = RGB(30, 60, 230);
// A COLORREF holds red in its lowest byte, while PixelAt is compared as 0xRRGGBB, so kPageColour
// cannot be used directly: RGB(20, 80, 40) is the number 0x285014, and the pixel is 0x14, 0x50,
// 0x28. The two constants must be changed together.
constexpr std::uint32_t kPageColourPixel = 0x145028;  // kPageColour as 0xRRGGBB

// Handles what is queued now and returns without waiting for more. Samples given to OnData are
// played when the window's thread handles its messages, so a test that calls OnData itself must
// pump before it checks the result.
void Pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// The client area as the screen shows it.
Image Screenshot(HWND window)
{
    // Paints whatever part of the window is already marked invalid before the pixels are read;
    // without it the copy could hold the picture from before the last event. It paints nothing
    // when no part is invalid, so tests that want a full repaint call InvalidateRect first.
    UpdateWindow(window);
    RECT client;
    GetClientRect(window, &client);
    const HDC windowDc = GetDC(window);
    const HDC memory = CreateCompatibleDC(windowDc);
    const HBITMAP bitmap = CreateCompatibleBitmap(windowDc, client.right, client.bottom);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, client.right, client.bottom, windowDc, 0, 0, SRCCOPY);
    // GDI will not delete a bitmap that is still selected into a device context, so the old one is
    // put back before the bitmap is read and freed.
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(window, windowDc);
    Image image = tamo::image::ImageFromBitmap(bitmap);
    DeleteObject(bitmap);
    return image;
}

// Pixels that differ between a and b over a's size (b may be larger).
// Pixels of b outside its size count as differences.
int Differences(const Image& a, const Image& b, int dx = 0, int dy = 0)
{
    // The loop runs over a and looks up (x + dx, y + dy) in b, so 0 means that a is found whole
    // inside b at that offset; what b holds beyond it is not looked at. The order of the arguments
    // therefore matters when the sizes differ: the smaller image goes first.
    int count = 0;
    for (int y = 0; y < a.Height(); ++y) {
        for (int x = 0; x < a.Width(); ++x) {
            const int bx = x + dx;
            const int by = y + dy;
            if (bx < 0 || by < 0 || bx >= b.Width() || by >= b.Height()) {
                ++count;
                continue;
            }
            // The top byte is masked off, since an image read from the screen and one read from a
            // memory bitmap may differ there without differing in colour.
            count += (a.PixelAt(x, y) & 0xFFFFFF) != (b.PixelAt(bx, by) & 0xFFFFFF);
        }
    }
    return count;
}

// The saved picture takes no part in any check; it is there to be looked at when a comparison
// fails. The bitmap made for it is freed here, and the image itself is left as it was.
void Save(const Image& image, const wchar_t* name)
{
    const HBITMAP bitmap = tamo::image::ImageToBitmap(image);
    tamo::test::SaveBitmapPng(bitmap, tamo::test::OutputPath(name));
    DeleteObject(bitmap);
}

std::string PicturePng(int width, int height)
{
    // An opaque checkerboard of 40-pixel cells: (0, 0) gives 0 + 0, even, so blue, and (40, 0)
    // gives 1 + 0, odd, so yellow. A picture drawn one pixel off or at another scale differs along
    // the cell edges. PNG keeps the colours exact, which a comparison expecting 0 differences
    // needs.
    Image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.SetPixel(x, y, (x / 40 + y / 40) % 2 ? 0xFFE0C020u : 0xFF2050A0u);
    return tamo::image::EncodeImage(image, tamo::image::ImageFormat::kPng);
}

RefPtr<IDrawElem> Writing(const IDrawPen& pen, int x, int y)
{
    // Four points make three joined segments, each starting where the one before ended: i = 0 is
    // marked first, i = 1 middle and i = 2 last. Tests that play the segments one by one rely on
    // this order, and they may cast the result to HandwriteElem because that is what is built
    // here.
    RefPtr<HandwriteElem> writing = MakeRef<HandwriteElem>();
    writing->SetPen(&pen);
    const BoardPoint points[] = {
        {x, y, 120}, {x + 40, y + 30, 200}, {x + 90, y + 10, 160}, {x + 140, y + 60, 90}};
    for (int i = 0; i + 1 < 4; ++i)
        writing->AddStroke({kStrokeKindSegment, points[i], points[i + 1],
                            i == 0   ? kStrokeFirst
                            : i == 2 ? kStrokeLast
                                     : kStrokeMiddle});
    // Bounds and id are worked out after the last segment is in, so that they describe the
    // finished stroke. The window-mode stroke test takes its changed area and its counting area
    // from these bounds.
    writing->ComputeBounds();
    writing->ComputeId();
    return writing;
}

// Receives what the canvas posts to the replay dialog.
class OwnerWindow : public tamo::ui::WindowImpl {
public:
    OwnerWindow() : WindowImpl({L"TamoReplayOwnerSpy"})
    {
        Messages().OnMessage(WM_REPLAY_RENDERED, [this](tamo::ui::Message&) {
            ++rendered;
            return 0;
        });
        Create(nullptr, RECT{0, 0, 10, 10}, L"", WS_POPUP);
    }
    // Goes up by one for each WM_REPLAY_RENDERED the window handles, so it is current only after a
    // Pump.
    int rendered = 0;
};

class ReplayCanvasTest : public ::testing::Test {
protected:
    // Runs once for each suite, so it runs again for BoardRoundTripTest, which inherits it.
    // Whatever it sets up must therefore be undone in TearDownTestSuite or, like the module
    // instance, be guarded against a second setup.
    static void SetUpTestSuite()
    {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&s_gdiplus, &input, nullptr);
        BackgroundPicture::SetDecoderFactory([] { return std::make_unique<OlePicture>(); });
        tamo::hook::InstallPixelHooks();
        if (!tamo::ui::AppModule::Instance().GetModuleInstance())
            tamo::ui::AppModule::Instance().Init(GetModuleHandleW(nullptr));
    }
    static void TearDownTestSuite()
    {
        // Undone in the reverse order of the setup: hooks, picture decoder, GDI+, then COM, so
        // that nothing outlives what was started before it.
        tamo::hook::RemovePixelHooks();
        BackgroundPicture::SetDecoderFactory(nullptr);
        Gdiplus::GdiplusShutdown(s_gdiplus);
        CoUninitialize();
    }

    void SetUp() override
    {
        // The assertion ends SetUp on failure, and gtest then skips the test body, so tests can
        // rely on a live window. Pump lets the messages from moving and showing the window run
        // before a test sends its first sample.
        ASSERT_TRUE(canvas.Create(owner.Handle()));
        canvas.Move(0, 0, kWidth, kHeight);
        canvas.Show(SW_SHOWNOACTIVATE);
        Pump();
    }

    // Hands the payload over as the renderer does: header word first.
    void Send(const Bytes& payload, bool preroll = false)
    {
        // OnData is given a buffer that ends with this call. The Pump that follows plays the
        // sample, so its effect on the player, and on the window unless it is preroll, can be
        // checked as soon as Send returns.
        Bytes sample{0x01, 0x00};
        sample.insert(sample.end(), payload.begin(), payload.end());
        canvas.OnData(sample.data(), static_cast<int>(sample.size()), preroll);
        Pump();
    }

    // Writes the page as the board canvas announces it, and plays it.
    void SendPage(BoardPage& page, bool preroll = false)
    {
        // The kind, scroll position and zoom keep the record's defaults, which play as a board
        // page at normal size. The picture is passed by pointer into the page, so the page must
        // live until the reset is written; the elements go out in the page's own order.
        PageResetRecord record;
        record.colour = page.GetBackgroundColor();
        record.picture = &page.Picture();
        CBoardEventStream::ElementList elements;
        for (const RefPtr<IDrawElem>& element : page.Elements().Elements())
            elements.push_back(element);
        writer.stream.WritePageReset(record, elements);
        Send(writer.Flush(), preroll);
    }

    // The page as the board draws it into memory, at its own size.
    static Image Reference(BoardPage& page, int width, int height)
    {
        // This picture goes through neither the event stream nor the replay canvas, so it is an
        // independent expectation for both. The caller gives the size because a page with a
        // picture takes the picture's size instead of the one set by NewPage.
        const HDC screen = GetDC(nullptr);
        const RECT rect{0, 0, width, height};
        MemCanvas memory(screen, &rect);
        ReleaseDC(nullptr, screen);
        page.Draw(&memory);
        return tamo::image::ImageFromBitmap(memory.GetBitmap());
    }

    RefPtr<BoardPage> NewPage()
    {
        RefPtr<BoardPage> page = MakeRef<BoardPage>();
        page->Reset(kWidth, kHeight);
        page->SetBackgroundColor(kPageColour);
        return page;
    }

    // The page image the canvas keeps apart from its window. Comparing it and a Screenshot
    // separately tells a wrongly played event from a wrongly painted window. The bitmap stays with
    // the canvas, so it is not deleted here as Screenshot deletes its own.
    Image BoardImage() const { return tamo::image::ImageFromBitmap(canvas.BoardImage()); }

    static ULONG_PTR s_gdiplus;
    // Members are destroyed in reverse order, so the canvas goes before the owner window it was
    // created on and posts to. Keep the owner declared first.
    OwnerWindow owner;
    CReplayCanvas canvas;
    EventWriter writer;
};

ULONG_PTR ReplayCanvasTest::s_gdiplus = 0;

TEST_F(ReplayCanvasTest, BoardPageRoundTripsWithStrokesAndRemovals)
{
    const RefPtr<IDrawPen> pencil = Pen("pencil", kRed, 3);
    const RefPtr<IDrawPen> brush = Pen("brushpen", kBlue, 5);
    RefPtr<BoardPage> page = NewPage();
    const RefPtr<IDrawElem> line = Line(30, 40, 400, 60, *pencil);
    const RefPtr<IDrawElem> writing = Writing(*brush, 60, 120);
    page->AddElement(line);
    page->AddElement(writing);
    SendPage(*page);
    EXPECT_STREQ(canvas.GetName(), "replaycanvas_b");
    EXPECT_EQ(Differences(Reference(*page, kWidth, kHeight), BoardImage()), 0);
    const Image shown = Screenshot(canvas.GetHwnd());
    Save(shown, L"board-page.png");
    EXPECT_EQ(Differences(Reference(*page, kWidth, kHeight), shown), 0);

    // A stroke drawn segment by segment, then finished as its element.
    const RefPtr<IDrawElem> live = Writing(*brush, 200, 220);
    // The segments come from a finished element, so the same stroke can be sent piece by piece and
    // then once more as a whole, and both forms must lead to the same picture.
    const auto& strokes = static_cast<const HandwriteElem&>(*live).Strokes();
    for (std::size_t i = 0; i < strokes.size(); ++i) {
        RECT changed = board::MakeRect(0, 0, kWidth, kHeight);
        // The pen goes with the first segment and null with the later ones, which continue the
        // stroke with the same pen. The changed area is simply the whole page here.
        writer.stream.WriteStrokeSegment(strokes[i], i == 0 ? brush.Get() : nullptr, changed);
        Send(writer.Flush());
    }
    // Segments stay pending until their element arrives: three are held here, and the element
    // added next must clear them, or the stroke would be kept twice.
    EXPECT_EQ(canvas.Player().PendingSegments().size(), strokes.size());
    writer.stream.WriteElementAdded(*live);
    Send(writer.Flush());
    page->AddElement(live);
    EXPECT_TRUE(canvas.Player().PendingSegments().empty());
    EXPECT_EQ(Differences(Reference(*page, kWidth, kHeight), BoardImage()), 0);

    // Removing the line repaints its area and whatever else touches it.
    writer.stream.WriteElementsRemoved({line->GetId()});
    Send(writer.Flush());
    // The expected page is built afresh without the line instead of removing it from the first
    // page, so an error in removing elements from a page cannot hide the same error in the replay.
    RefPtr<BoardPage> without = NewPage();
    without->AddElement(writing);
    without->AddElement(live);
    EXPECT_EQ(Differences(Reference(*without, kWidth, kHeight), BoardImage()), 0);
    const Image after = Screenshot(canvas.GetHwnd());
    Save(after, L"board-page-removed.png");
    EXPECT_EQ(Differences(Reference(*without, kWidth, kHeight), after), 0);
}

TEST_F(ReplayCanvasTest, ZoomShowsTheImageTwiceAtEvenScrollPositions)
{
    const RefPtr<IDrawPen> pencil = Pen("pencil", kRed, 2);
    RefPtr<BoardPage> page = NewPage();
    page->AddElement(Line(10, 10, 200, 150, *pencil));
    SendPage(*page);
    // An odd scroll position is moved up to the next even one, 31 to 32 and 17 to 18, so that the
    // window's left and top edges do not cut a doubled pixel in half.
    writer.stream.WriteViewChange(31, 17, 2);
    Send(writer.Flush());
    EXPECT_TRUE(canvas.IsZoomed());
    EXPECT_EQ(canvas.ScrollPosition().x, 32);
    EXPECT_EQ(canvas.ScrollPosition().y, 18);
    EXPECT_TRUE(GetWindowLongPtrW(canvas.GetHwnd(), GWL_STYLE) & WS_HSCROLL);

    const Image shown = Screenshot(canvas.GetHwnd());
    Save(shown, L"board-zoom.png");
    // At zoom 2 a window pixel shows board pixel (x + 32) / 2 by whole-number division: x = 0 and
    // x = 1 both give 16, and x = 2 gives 17. The loops use the screenshot's size, which is
    // smaller than the page because the scroll bars take part of the window.
    const Image board = BoardImage();
    int wrong = 0;
    for (int y = 0; y < shown.Height(); ++y)
        for (int x = 0; x < shown.Width(); ++x)
            wrong +=
                (shown.PixelAt(x, y) & 0xFFFFFF) != (board.PixelAt((x + 32) / 2, (y + 18) / 2) & 0xFFFFFF);
    EXPECT_EQ(wrong, 0);

    writer.stream.WriteViewChange(0, 0, 1);
    Send(writer.Flush());
    EXPECT_FALSE(canvas.IsZoomed());
    EXPECT_EQ(Differences(Reference(*page, kWidth, kHeight), Screenshot(canvas.GetHwnd())), 0);
}

TEST_F(ReplayCanvasTest, PicturePagesTakeThePictureSize)
{
    // One picture is larger than the 480 by 360 window and one is smaller. Both are played into
    // the same canvas, so the second case also checks that the scroll bars and image size of the
    // first do not linger.
    struct Case {
        int width;
        int height;
        bool scrolls;
    } const cases[] = {{800, 600, true}, {200, 120, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        RefPtr<BoardPage> page = NewPage();
        page->LoadBackgroundBytes(PicturePng(c.width, c.height));
        page->AddElement(Line(5, 5, 150, 100, *Pen("pencil", kRed, 3)));
        SendPage(*page);
        EXPECT_EQ(canvas.ImageRect().right, c.width);
        EXPECT_EQ(canvas.ImageRect().bottom, c.height);
        EXPECT_EQ((GetWindowLongPtrW(canvas.GetHwnd(), GWL_STYLE) & WS_VSCROLL) != 0, c.scrolls);
        EXPECT_EQ(Differences(Reference(*page, c.width, c.height), BoardImage()), 0);
        const Image shown = Screenshot(canvas.GetHwnd());
        if (!c.scrolls) {
            // Centred on black.
            EXPECT_EQ(shown.PixelAt(0, 0) & 0xFFFFFF, 0u);
            // For the 200 by 120 picture in a 480 by 360 window this gives 140 and 120, the margin
            // at the left and at the top.
            const int dx = (shown.Width() - c.width) / 2;
            const int dy = (shown.Height() - c.height) / 2;
            EXPECT_EQ(Differences(Reference(*page, c.width, c.height), shown, dx, dy), 0)
                << "offset " << dx << "," << dy;
            Save(shown, L"board-picture-small.png");
        } else {
            // The screenshot goes first here because the window shows only the top left part of
            // the larger picture. The zero offset also checks that a new page starts unscrolled.
            EXPECT_EQ(Differences(shown, Reference(*page, c.width, c.height)), 0);
            Save(shown, L"board-picture-large.png");
        }
    }
}

// Pixels in the rectangle that are not white.
int InkIn(const Image& image, const RECT& r)
{
    // The right and bottom edges are excluded and nothing is clipped, so the rectangle must lie
    // inside the image. It suits window mode without a recorded screen, where the empty background
    // is white.
    int count = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            count += (image.PixelAt(x, y) & 0xFFFFFF) != 0xFFFFFF;
    return count;
}

// Pixels in the rectangle of clearly blue ink.
int BlueIn(const Image& image, const RECT& r)
{
    int count = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            const std::uint32_t p = image.PixelAt(x, y);
            // Blue must exceed red by more than 60. Full kBlue gives 230 - 30 = 200 and counts, as
            // does half ink over white with about 100; quarter ink gives about 50 and does not,
            // nor does white with 0. This keeps faint edge pixels out of the count.
            count += (p & 0xFF) > ((p >> 16) & 0xFF) + 60;
        }
    }
    return count;
}

TEST_F(ReplayCanvasTest, WindowModeDrawsElementsIntoTheOverlay)
{
    PageResetRecord window;
    window.kind = ResetPageKind::Window;
    const RefPtr<IDrawElem> line = Line(20, 100, 300, 100, *Pen("pencil", kRed, 4));
    writer.stream.WritePageReset(window, {line});
    Send(writer.Flush());
    // The window name tells the two modes apart: it ends in _b for a board page and has no suffix
    // in window mode.
    EXPECT_STREQ(canvas.GetName(), "replaycanvas");
    Image shown = Screenshot(canvas.GetHwnd());
    const std::uint32_t onLine = shown.PixelAt(150, 100) & 0xFFFFFF;
    EXPECT_NE(onLine, 0xFFFFFFu);
    EXPECT_GT((onLine >> 16) & 0xFF, (onLine & 0xFF) + 60) << std::hex << onLine;  // red ink
    EXPECT_EQ(shown.PixelAt(150, 200) & 0xFFFFFF, 0xFFFFFFu);

    Save(shown, L"window-overlay.png");

    // The overlay follows a larger window; ink beyond the old size shows.
    canvas.Move(0, 0, kWidth + 160, kHeight + 80);
    Pump();
    // The line runs from (500, 400) to (620, 400), wholly outside the old 480 by 360 area but
    // inside the new 640 by 440 one. An overlay left at its old size would lose it. The check at
    // (150, 100) afterwards makes sure that resizing kept the earlier ink.
    writer.stream.WriteElementAdded(
        *Line(kWidth + 20, kHeight + 40, kWidth + 140, kHeight + 40, *Pen("pencil", kRed, 4)));
    Send(writer.Flush());
    shown = Screenshot(canvas.GetHwnd());
    Save(shown, L"window-overlay-resized.png");
    EXPECT_NE(shown.PixelAt(kWidth + 80, kHeight + 40) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_NE(shown.PixelAt(150, 100) & 0xFFFFFF, 0xFFFFFFu);

    writer.stream.WriteElementsRemoved({line->GetId()});
    Send(writer.Flush());
    shown = Screenshot(canvas.GetHwnd());
    EXPECT_EQ(shown.PixelAt(150, 100) & 0xFFFFFF, 0xFFFFFFu);

    // A seek starts from a clear overlay.
    canvas.PrepareSeek();
    // Marks the whole window for painting, so that the screenshot shows the cleared overlay and
    // not pixels left from before the seek. The second line was still in the overlay until then,
    // so the count would find it if the seek had kept it.
    InvalidateRect(canvas.GetHwnd(), nullptr, FALSE);
    EXPECT_EQ(InkIn(Screenshot(canvas.GetHwnd()), RECT{0, 0, kWidth + 160, kHeight + 80}), 0);
}

TEST_F(ReplayCanvasTest, WindowModeInkIsBlendedOverTheRecordedScreen)
{
    PageResetRecord window;
    window.kind = ResetPageKind::Window;
    writer.stream.WritePageReset(window, {Line(20, 100, 300, 100, *Pen("pencil", kRed, 4))});
    Send(writer.Flush());
    // The screen as the renderer decodes it: the upper half grey.
    test::FakeInputRenderer renderer(kWidth, kHeight);
    // The canvas is driven as the screen client drives its display: renderer, then size, then
    // ready, and drawing between BeginUpdate and EndUpdate. The renderer is a local that dies
    // before the fixture's canvas, so it is detached again once the screenshot is taken.
    canvas.SetRenderer(&renderer);
    canvas.Resize(kWidth, kHeight);
    canvas.OnReady();
    const std::uint16_t grey = 0x4208;
    canvas.BeginUpdate();
    canvas.FillRect(Rect{0, 0, kWidth, kHeight / 2}, &grey);
    canvas.EndUpdate();
    Pump();
    InvalidateRect(canvas.GetHwnd(), nullptr, FALSE);
    const Image shown = Screenshot(canvas.GetHwnd());
    Save(shown, L"window-over-screen.png");
    canvas.SetRenderer(nullptr);

    const std::uint32_t screen = shown.PixelAt(150, 40) & 0xFFFFFF;
    // The grey is read at (150, 40) and must be the same at (400, 150), right of the line's end at
    // x = 300. The overlay must therefore leave the recorded screen unchanged wherever it holds no
    // ink.
    EXPECT_EQ(shown.PixelAt(400, 150) & 0xFFFFFF, screen);
    // Dividing by 16 compares the upper four bits of red and blue, which leaves room for the
    // rounding between 16-bit and 24-bit colour.
    EXPECT_EQ(((screen >> 16) & 0xFF) / 16, (screen & 0xFF) / 16) << std::hex << screen;  // grey
    EXPECT_LT(screen & 0xFF, 0x80u);
    const std::uint32_t onLine = shown.PixelAt(150, 100) & 0xFFFFFF;
    EXPECT_GT((onLine >> 16) & 0xFF, (onLine & 0xFF) + 60) << std::hex << onLine;
    // Once a recorded screen is present, its unpainted part shows black; the white background of
    // the other window-mode tests appears without one.
    EXPECT_EQ(shown.PixelAt(150, 300) & 0xFFFFFF, 0u);  // below the recorded screen
}

TEST_F(ReplayCanvasTest, WindowModeStrokeShowsWhileDrawnAndStaysAsItsElement)
{
    PageResetRecord window;
    window.kind = ResetPageKind::Window;
    writer.stream.WritePageReset(window, {});
    Send(writer.Flush());
    const RefPtr<IDrawPen> brush = Pen("brushpen", kBlue, 5);
    const RefPtr<IDrawElem> writing = Writing(*brush, 60, 120);
    RECT bounds;
    writing->GetBounds(&bounds);
    const auto& strokes = static_cast<const HandwriteElem&>(*writing).Strokes();
    for (std::size_t i = 0; i < strokes.size(); ++i) {
        writer.stream.WriteStrokeSegment(strokes[i], i == 0 ? brush.Get() : nullptr, bounds);
        Send(writer.Flush());
    }
    // No InvalidateRect comes first, so this checks that each segment marked its own area for
    // painting. The next screenshot repaints everything and so checks that the segments are
    // remembered, not just drawn once.
    EXPECT_GT(InkIn(Screenshot(canvas.GetHwnd()), bounds), 100);
    // A repaint draws the pending segments again.
    InvalidateRect(canvas.GetHwnd(), nullptr, FALSE);
    const Image pending = Screenshot(canvas.GetHwnd());
    Save(pending, L"window-stroke-pending.png");
    EXPECT_GT(BlueIn(pending, bounds), 100);

    writer.stream.WriteElementAdded(*writing);
    Send(writer.Flush());
    InvalidateRect(canvas.GetHwnd(), nullptr, FALSE);
    const Image finished = Screenshot(canvas.GetHwnd());
    Save(finished, L"window-stroke-element.png");
    EXPECT_TRUE(canvas.Player().PendingSegments().empty());
    // Blended into the overlay as blue ink by its coverage.
    EXPECT_GT(BlueIn(finished, bounds), 100);
    // The stroke's points lie between x = 60 and 200 and y = 120 and 180, so this far-off square
    // must stay free of ink.
    EXPECT_EQ(InkIn(finished, RECT{300, 250, 400, 350}), 0);
}

// Pixels of the pointer-sized square at (x, y) that are not the page colour.
int PointerPixelsAt(const Image& image, int x, int y)
{
    // Works only where the page is bare, since an element under the square would count as pointer
    // too. The square must lie inside the image: x + 31 and y + 31 are read without a check.
    int count = 0;
    for (int dy = 0; dy < 32; ++dy)
        for (int dx = 0; dx < 32; ++dx)
            count += (image.PixelAt(x + dx, y + dy) & 0xFFFFFF) != kPageColourPixel;
    return count;
}

TEST_F(ReplayCanvasTest, PointerIsDrawnMovedHiddenAndDisabled)
{
    RefPtr<BoardPage> page = NewPage();
    SendPage(*page);
    writer.stream.WritePointer(100, 80, PointerVisibility::Shown);
    Send(writer.Flush());
    Image shown = Screenshot(canvas.GetHwnd());
    Save(shown, L"pointer.png");
    EXPECT_GT(PointerPixelsAt(shown, 100, 80), 50);

    writer.stream.WritePointer(300, 200, PointerVisibility::Shown);
    Send(writer.Flush());
    shown = Screenshot(canvas.GetHwnd());
    // The place the pointer left must show the bare page again, so a move has to repaint the old
    // position as well as the new one.
    EXPECT_EQ(PointerPixelsAt(shown, 100, 80), 0);
    EXPECT_GT(PointerPixelsAt(shown, 300, 200), 50);

    // Zoom moves the pointer with the image.
    writer.stream.WriteViewChange(0, 0, 2);
    // Pointer positions are in page coordinates: (60, 50) at zoom 2 and scroll 0 is drawn at (120,
    // 100) in the window.
    writer.stream.WritePointer(60, 50, PointerVisibility::Shown);
    Send(writer.Flush());
    shown = Screenshot(canvas.GetHwnd());
    EXPECT_GT(PointerPixelsAt(shown, 120, 100), 50);
    EXPECT_EQ(PointerPixelsAt(shown, 300, 200), 0);
    writer.stream.WriteViewChange(0, 0, 1);
    Send(writer.Flush());

    canvas.SetPointerEnabled(false);
    // No sample is sent and nothing is invalidated by the test, so SetPointerEnabled must itself
    // get the pointer's area repainted. The event sent next must not bring the pointer back while
    // it is disabled.
    EXPECT_EQ(Differences(Reference(*page, kWidth, kHeight), Screenshot(canvas.GetHwnd())), 0);
    writer.stream.WritePointer(50, 50, PointerVisibility::Shown);
    Send(writer.Flush());
    EXPECT_EQ(Differences(Reference(*page, kWidth, kHeight), Screenshot(canvas.GetHwnd())), 0);
}

TEST_F(ReplayCanvasTest, SeekBeforeAnyPointerEventShowsNoPointer)
{
    RefPtr<BoardPage> page = NewPage();
    SendPage(*page);
    writer.stream.WritePointer(300, 200, PointerVisibility::Shown);
    Send(writer.Flush());
    EXPECT_GT(PointerPixelsAt(Screenshot(canvas.GetHwnd()), 300, 200), 50);

    // Back to the key frame at the start: only the page, no pointer yet.
    canvas.PrepareSeek();
    // Sent as preroll, so the window is brought up to date by OnSampleRendered below. The page
    // holds no pointer event; a pointer remembered from before the seek would show up as
    // differences.
    SendPage(*page, true);
    canvas.OnSampleRendered();
    Pump();
    const Image seeked = Screenshot(canvas.GetHwnd());
    Save(seeked, L"pointer-after-seek.png");
    EXPECT_EQ(Differences(Reference(*page, kWidth, kHeight), seeked), 0);

    // The next pointer event shows it again.
    writer.stream.WritePointer(100, 80, PointerVisibility::Shown);
    Send(writer.Flush());
    EXPECT_GT(PointerPixelsAt(Screenshot(canvas.GetHwnd()), 100, 80), 50);
}

TEST_F(ReplayCanvasTest, ExtremeRecordedCoordinatesLeaveThePageIntact)
{
    RefPtr<BoardPage> page = NewPage();
    SendPage(*page);
    const RefPtr<IDrawPen> pencil = Pen("pencil", kRed, 2);
    constexpr int kMin = std::numeric_limits<int>::min();
    constexpr int kMax = std::numeric_limits<int>::max();
    // These values overflow an int as soon as they are doubled for the zoom, and the width of the
    // changed area below, kMax - kMin, does not fit one either. All events go in one sample, so an
    // early one that ended it would also lose the element checked at the end.
    writer.stream.WriteViewChange(kMax, kMin, 2);
    writer.stream.WritePointer(kMax, kMin, PointerVisibility::Shown);
    writer.stream.WriteStrokeSegment({kStrokeKindSegment, {0, 0, 0}, {1, 1, 0}, kStrokeFirst}, pencil.Get(),
                                     board::MakeRect(kMin, kMin, kMax, kMax));
    writer.stream.WriteViewChange(kMin, kMax, 1);
    writer.stream.WritePointer(kMin, kMax, PointerVisibility::Shown);
    writer.stream.WriteElementAdded(*Line(0, 0, 1, 1, *pencil));
    Send(writer.Flush());
    EXPECT_EQ(canvas.Player().Elements().size(), 1u);
    // The last view change is at zoom 1, where the page fits the window and leaves nothing to
    // scroll, so both extreme positions must end at 0.
    EXPECT_FALSE(canvas.IsZoomed());
    EXPECT_EQ(canvas.ScrollPosition().x, 0);
    EXPECT_EQ(canvas.ScrollPosition().y, 0);
    page->AddElement(Line(0, 0, 1, 1, *pencil));
    InvalidateRect(canvas.GetHwnd(), nullptr, FALSE);
    EXPECT_EQ(Differences(Reference(*page, kWidth, kHeight), Screenshot(canvas.GetHwnd())), 0);
}

TEST_F(ReplayCanvasTest, BoardEventsOfARecordingFileReplayAsTheBoard)
{
    recgen::RecordingPlan plan;
    plan.lengthMs = 3000;
    plan.audio = false;
    plan.screen = false;  // Board mode: the screen stream carries board events and keep-alives
    plan.screenUpdateMs = 500;
    const std::string path = std::filesystem::path(tamo::test::OutputPath(L"board-events.rvz")).string();
    const recgen::RecordingSummary summary = recgen::WriteRecording(plan, path);

    int played = 0;
    // The length is tested first because the kind is read from the first two bytes. Returning
    // skips this sample alone; those of other kinds, such as keep-alives, are not counted in
    // played.
    ForEachRecordedScreenSample(path, [&](const StoredScreenSample& sample) {
        if (sample.bytes.size() < 2 || (screenstream::GetU16(sample.bytes.data()) &
                                        screenstream::kKindMask) != screenstream::kBoardEventKind)
            return;
        canvas.OnData(sample.bytes.data(), static_cast<int>(sample.bytes.size()), false);
        ++played;
    });
    Pump();
    EXPECT_EQ(played, summary.boardEventSamples);

    // The generator's page: white, one pencil line per screen update.
    RefPtr<BoardPage> page = NewPage();
    page->SetBackgroundColor(RGB(255, 255, 255));
    const RefPtr<IDrawPen> pencil = DrawPenRegistry::Instance().CreatePen("pencil");
    // Updates fall on multiples of 500 ms before the end: (3000 - 1) / 500 = 5. The - 1 leaves out
    // one that would fall exactly at 3000 ms. The pointer check below follows from it, 3 * 5 = 15.
    const int updates = static_cast<int>((plan.lengthMs - 1) / plan.screenUpdateMs);
    for (int i = 1; i <= updates; ++i)
        page->AddElement(Line(10 * i, 20, 10 * i + 100, 80, *pencil));
    EXPECT_EQ(canvas.Player().Elements().size(), static_cast<std::size_t>(updates));
    EXPECT_EQ(canvas.Player().PointerX(), 3 * updates);
    EXPECT_EQ(Differences(Reference(*page, kWidth, kHeight), BoardImage()), 0);
    canvas.SetPointerEnabled(false);
    const Image shown = Screenshot(canvas.GetHwnd());
    Save(shown, L"recording-file.png");
    EXPECT_EQ(Differences(Reference(*page, kWidth, kHeight), shown), 0);
}

TEST_F(ReplayCanvasTest, PrerollBuildsSilentlyUntilASampleIsShown)
{
    const Image before = Screenshot(canvas.GetHwnd());
    RefPtr<BoardPage> page = NewPage();
    page->AddElement(Line(30, 30, 300, 200, *Pen("pencil", kBlue, 4)));
    SendPage(*page, true);
    writer.stream.WriteViewChange(40, 30, 2);
    Send(writer.Flush(), true);
    // The window must be unchanged although the page image has already moved on. The view change
    // is held back in the same way, so IsZoomed is still false.
    EXPECT_EQ(Differences(before, Screenshot(canvas.GetHwnd())), 0);
    EXPECT_EQ(Differences(Reference(*page, kWidth, kHeight), BoardImage()), 0);
    EXPECT_FALSE(canvas.IsZoomed());

    // The first shown sample brings the window up to date, view included.
    canvas.OnSampleRendered();
    Pump();
    EXPECT_EQ(owner.rendered, 1);
    EXPECT_TRUE(canvas.IsZoomed());
    EXPECT_EQ(canvas.ScrollPosition().x, 40);
    EXPECT_EQ(canvas.ScrollPosition().y, 30);
    writer.stream.WriteViewChange(0, 0, 1);
    Send(writer.Flush());
    EXPECT_EQ(Differences(Reference(*page, kWidth, kHeight), Screenshot(canvas.GetHwnd())), 0);
}

TEST_F(ReplayCanvasTest, SamplesFromTheStreamingThreadArriveInOrderAsCopies)
{
    RefPtr<BoardPage> page = NewPage();
    SendPage(*page);
    std::thread streaming([this] {
        // The thread writes with its own EventWriter, since the fixture's is used by the window's
        // thread. The pointer events are Hidden because only the player's position is checked, not
        // the picture.
        EventWriter own;
        for (int i = 1; i <= 200; ++i) {
            own.stream.WritePointer(i, 2 * i, PointerVisibility::Hidden);
            Bytes sample{0, 0};
            const Bytes payload = own.Flush();
            sample.insert(sample.end(), payload.begin(), payload.end());
            if (i == 100) {
                const Bytes bad{0, 0, '0', 1, 0, 99};  // an unknown event ends only its sample
                canvas.OnData(bad.data(), static_cast<int>(bad.size()), false);
            }
            canvas.OnData(sample.data(), static_cast<int>(sample.size()), false);
            // The sender's buffer is gone before the window's thread reads it.
            std::fill(sample.begin(), sample.end(), std::uint8_t{0xEE});
        }
    });
    // The join comes before the Pump, so OnData must return without waiting for the window's
    // thread; if it waited, both threads would hang here. It also means that all the samples are
    // queued before the first one is played.
    streaming.join();
    Pump();
    // The last of 200 events wins, which shows that order was kept and that the bad sample sent
    // before number 100 did not stop the later ones. Overwritten buffers would have spoilt the
    // positions if the canvas had kept pointers to them.
    EXPECT_EQ(canvas.Player().PointerX(), 200);
    EXPECT_EQ(canvas.Player().PointerY(), 400);
    EXPECT_EQ(canvas.DroppedSamples(), 0u);

    // A seek drops what was sent before it and has not been played yet.
    EventWriter own;
    own.stream.WritePointer(7, 9, PointerVisibility::Hidden);
    const Bytes stale = own.Flush();
    Bytes sample{0, 0};
    sample.insert(sample.end(), stale.begin(), stale.end());
    canvas.OnData(sample.data(), static_cast<int>(sample.size()), false);
    // Called before the queue is pumped, so the position must stay at 200 and not become 7.
    canvas.PrepareSeek();
    Pump();
    EXPECT_EQ(canvas.Player().PointerX(), 200);

    // Samples still queued when the window goes are freed with it.
    const Bytes late{0, 0, '0', 1, 0, 33, 18, 0, 1, 5, 0, 1, 0, 0, 0, 5, 0, 1, 0, 0, 0};
    canvas.OnData(late.data(), static_cast<int>(late.size()), false);
    canvas.DestroyWindow();
    canvas.OnData(late.data(), static_cast<int>(late.size()), false);
    Pump();
    // Neither the sample queued before the window was destroyed nor the one sent after it may
    // reach the player.
    EXPECT_EQ(canvas.Player().PointerX(), 200);
}

// The board's recorder interface onto the recorder's event stream: what the
// board canvas announces becomes board-event samples, kept in order.
class StreamRecorder final : public IBoardEventWriter {
public:
    // Registers itself as the recorder the board code reports to, and the destructor takes it off
    // again, so two of these must not be alive at once.
    StreamRecorder() { SetCurrentRecorder(this); }
    ~StreamRecorder() override { SetCurrentRecorder(nullptr); }

    void WriteStrokeSegment(const HandwriteStroke& segment, RefPtr<IDrawPen> pen, const RECT* dirty) override
    {
        // Without a changed area an empty rectangle is written, as the stream takes a rectangle by
        // value.
        writer.stream.WriteStrokeSegment(segment, pen.Get(), dirty ? *dirty : RECT{});
    }
    void WriteElementAdded(const RefPtr<IDrawElem>& element) override
    {
        writer.stream.WriteElementAdded(*element);
    }
    void WriteElementsRemoved(const std::vector<uint32_t>& ids) override
    {
        writer.stream.WriteElementsRemoved(ids);
    }
    void WriteViewChange(int32_t x, int32_t y, int32_t zoom) override
    {
        writer.stream.WriteViewChange(x, y, zoom);
    }
    void WritePointer(int32_t x, int32_t y, PointerVisibility visibility) override
    {
        writer.stream.WritePointer(x, y, visibility);
    }
    void WritePageReset(const ElementCollection* elements, ResetPageKind kind, int32_t scrollX,
                        int32_t scrollY, int32_t zoom, const COLORREF* background,
                        const BackgroundPicture* picture, ViewResend) override
    {
        // Null pointers from the board become plain values: no background gives colour 0, and no
        // elements gives an empty list. The view resend argument is not used.
        PageResetRecord record{kind, scrollX, scrollY, zoom, background ? *background : 0, picture};
        writer.stream.WritePageReset(record,
                                     elements ? elements->Elements() : CBoardEventStream::ElementList{});
    }
    void FlushEvents() override
    {
        // What was written since the last flush becomes one sample. An empty flush adds none, so
        // Replay does not send samples that hold no events.
        Bytes payload = writer.Flush();
        if (!payload.empty())
            samples.push_back(std::move(payload));
    }
    void MakeKeyPoint() override {}

    EventWriter writer;
    std::vector<Bytes> samples;
};

// What the board canvas shows while it is drawn on with the mouse, recorded
// and replayed, is what the replay canvas shows.
class BoardRoundTripTest : public ReplayCanvasTest {
protected:
    void SetUp() override
    {
        ReplayCanvasTest::SetUp();
        // Placed at x = 500, right of the 480-pixel canvas: screenshots are copied from the window
        // on the screen, so overlapping windows would spoil each other's picture.
        ASSERT_TRUE(board.CreateCanvas(nullptr, RECT{500, 0, 500 + kWidth, kHeight}));
        board.Show(SW_SHOWNOACTIVATE);
        page = NewPage();
        board.SetPage(page);
        Pump();
    }
    void TearDown() override { board.DestroyWindow(); }

    void UseTool(const char* tool, const char* pen, COLORREF colour, int width)
    {
        // Kept in a member because the board is handed a bare pointer, which needs a pen that
        // stays alive while strokes are drawn.
        boardPen = Pen(pen, colour, width);
        board.SetPen(boardPen.Get());
        boardTool = ToolRegistry::Instance().GetTool(tool);
        ASSERT_TRUE(boardTool);
        board.SetTool(boardTool.Get());
    }
    void Drag(std::initializer_list<POINT> points)
    {
        // The messages are sent, not posted, so the board has handled the whole stroke when this
        // returns. The first point is the press and every later one a move, and the button is
        // released at the last: six points give one press, five moves and one release. The list
        // must not be empty.
        const HWND window = board.GetHwnd();
        const POINT* p = points.begin();
        SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p->x, p->y));
        for (++p; p != points.end(); ++p)
            SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p->x, p->y));
        const POINT last = *(points.end() - 1);
        SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(last.x, last.y));
    }
    // Plays every sample recorded so far.
    void Replay()
    {
        for (const Bytes& sample : recorder.samples)
            Send(sample);
        // Clearing makes the next Replay play only what was recorded since, on top of what the
        // canvas already holds.
        recorder.samples.clear();
        Pump();
    }

    CBoardCanvas board;
    RefPtr<BoardPage> page;
    RefPtr<IDrawPen> boardPen;
    RefPtr<IDrawTool> boardTool;
    StreamRecorder recorder;
};

TEST_F(BoardRoundTripTest, StrokesAndZoomLookTheSame)
{
    // Comes before the first stroke, so that the replay has the page to draw the strokes on.
    board.NotifyChanged(PageResetReason::RecordingStarted);
    UseTool("handwrite", "brushpen", kBlue, 5);
    Drag({{40, 40}, {80, 60}, {120, 90}, {160, 100}, {200, 140}, {260, 150}});
    Drag({{300, 60}, {340, 120}, {360, 200}, {330, 260}});
    // The board shows the system cursor, which no screenshot holds; the
    // replayed pointer is compared by its position.
    canvas.SetPointerEnabled(false);
    Replay();
    // Both coordinates are the last point of the second drag, where the mouse was released.
    EXPECT_EQ(canvas.Player().PointerX(), 330);
    EXPECT_EQ(canvas.Player().PointerY(), 260);
    EXPECT_EQ(page->Elements().Elements().size(), 2u);
    EXPECT_EQ(canvas.Player().Elements().size(), 2u);
    Image shownBoard = Screenshot(board.GetHwnd());
    Image shownReplay = Screenshot(canvas.GetHwnd());
    Save(shownBoard, L"roundtrip-board.png");
    Save(shownReplay, L"roundtrip-replay.png");
    EXPECT_EQ(Differences(shownBoard, shownReplay), 0);

    // The board magnified and scrolled: the replay follows.
    board.SetZoom(2);
    // The position is odd on purpose of the comparison: both windows are compared with each other,
    // so the board and the replay must round it to even in the same way.
    board.SetScrollPos(101, 77);
    board.NotifyChanged(PageResetReason::PageChanged);
    Replay();
    EXPECT_TRUE(canvas.IsZoomed());
    shownBoard = Screenshot(board.GetHwnd());
    shownReplay = Screenshot(canvas.GetHwnd());
    Save(shownReplay, L"roundtrip-replay-zoom.png");
    EXPECT_EQ(Differences(shownBoard, shownReplay), 0);

    // A pencil stroke: the replay shows the page as the page draws itself.
    board.SetZoom(1);
    board.NotifyChanged(PageResetReason::PageChanged);
    UseTool("handwrite", "pencil", kRed, 3);
    Drag({{60, 250}, {140, 230}, {220, 270}, {300, 240}});
    Replay();
    EXPECT_FALSE(canvas.IsZoomed());
    // Two brush strokes and the pencil stroke. The page was announced again after each zoom
    // change, and that must replace the replay's elements, not add the first two a second time.
    EXPECT_EQ(canvas.Player().Elements().size(), 3u);
    InvalidateRect(canvas.GetHwnd(), nullptr, FALSE);
    EXPECT_EQ(Differences(Reference(*page, kWidth, kHeight), Screenshot(canvas.GetHwnd())), 0);
}

}  // namespace
}  // namespace morvu
