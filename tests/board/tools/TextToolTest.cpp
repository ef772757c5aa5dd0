// The text tool on a real board canvas: a click places the block and opens
// the input window, typing shows in the preview window, Done makes a text
// element that the canvas adds to its page; the board file keeps it and the
// reopened page draws the same pixels. Screenshots land in test-output/board/.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "uikit/resource/ResourceIds.h"
#include "uikit/system/ScreenRect.h"
#include "board/canvas/BoardCanvas.h"
#include "board/canvas/MemCanvas.h"
#include "board/elements/TextElem.h"
#include "board/elements/TextFont.h"
#include "board/model/BoardDocument.h"
#include "board/pens/DrawPenRegistry.h"
#include "board/tools/TextHandler.h"
#include "platform/image/GdiImage.h"
#include "platform/image/ImageCodec.h"
#include "platform/ui/AppModule.h"
#include "tests/board/canvas/CanvasTestSupport.h"
#include "tests/support/TestOutput.h"

using namespace canvastest;

namespace {

// The window is larger than the page, which leaves room in it for mouse positions beside the page.
constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;
constexpr int kPageWidth = 400;
constexpr int kPageHeight = 300;
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kInk = RGB(0, 0, 200);

// One pass over the queue without waiting. Callers that need a timer to fire have to repeat it.
void Pump()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Draws the page into a bitmap in memory, so the result does not depend on what is visible on the
// screen.
tamo::image::Image DrawPage(BoardPage& page)
{
    HDC screen = GetDC(nullptr);
    const RECT area{0, 0, kPageWidth, kPageHeight};
    MemCanvas canvas(screen, &area);
    // The screen context is needed only while the canvas is constructed.
    ReleaseDC(nullptr, screen);
    page.Draw(&canvas);
    // GDI may batch drawing calls. They have to be finished before the bitmap's pixels are read.
    GdiFlush();
    return tamo::image::ImageFromBitmap(canvas.GetBitmap());
}

// Counts pixels of exactly the pen's colour; blended edge pixels of smoothed text do not count.
// PixelAt has blue in the low byte, so RGB(0, 0, 200) reads as 0x0000C8, and the mask drops the
// top byte. The right and bottom edges of the box are excluded.
int CountInk(const tamo::image::Image& image, const RECT& box)
{
    int count = 0;
    for (int32_t y = box.top; y < box.bottom; ++y)
        for (int32_t x = box.left; x < box.right; ++x)
            count += (image.PixelAt(x, y) & 0xFFFFFF) == 0x0000C8u ? 1 : 0;
    return count;
}

// Builds a canvas window with a white page, a coloured pen and the text tool for each test. The
// canvas is given plain pointers to the pen and the tool, while the fixture holds references to
// both.
class TextToolTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        tamo::ui::Module().Init(GetModuleHandleW(nullptr));
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
        InitCommonControlsEx(&controls);
    }

    void SetUp() override
    {
        m_document.Clear();
        m_page = m_document.GetCurrentPage();
        m_page->Reset(kPageWidth, kPageHeight);
        m_page->SetBackgroundColor(kWhite);
        ASSERT_TRUE(m_canvas.CreateCanvas(nullptr, RECT{0, 0, kWindowWidth, kWindowHeight}));
        // The board rectangle, as the settings and the canvas's placing set it.
        g_screenRect = RECT{0, 0, kWindowWidth, kWindowHeight};
        m_canvas.SetPage(m_page);
        m_canvas.Show(SW_SHOW);
        m_pen = DrawPenRegistry::Instance().CreatePen("brushpen");
        ASSERT_TRUE(m_pen);
        m_pen->SetColor(kInk);
        m_canvas.SetPen(m_pen.Get());
        m_tool = MakeRef<CTextHandler>();
        m_canvas.SetTool(m_tool.Get());
        // The main dialog's hook: the tool's windows live on the canvas window.
        m_tool->SetOwnerWindow(WindowFromDC(m_canvas.GetDrawDC2()));
        Pump();
    }
    void TearDown() override
    {
        // The tool is taken off the canvas and released before the canvas window goes. Its own
        // windows hang on that window, and Windows destroys child and owned windows together with
        // it.
        m_canvas.SetTool(nullptr);
        m_tool = nullptr;
        m_canvas.DestroyWindow();
    }

    // A click on the page point.
    void ClickPage(int x, int y)
    {
        // Tests speak in page points; the conversion keeps them independent of where the canvas
        // places the page in its window.
        const POINT client = m_canvas.PageToWindow(POINT{x, y});
        SendMessageW(m_canvas.GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, At(client.x, client.y));
        SendMessageW(m_canvas.GetHwnd(), WM_LBUTTONUP, 0, At(client.x, client.y));
    }
    // Sends the characters straight to the edit field, whichever window has the focus. "\r" acts
    // as Enter.
    void Type(const std::string& keys)
    {
        for (char c : keys)
            SendMessageA(m_tool->InputWindow().EditField(), WM_CHAR, static_cast<WPARAM>(c), 1);
    }
    void Press(UINT id)
    {
        HWND dialog = m_tool->InputWindow().Handle();
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    }
    // Null when the page is empty or its newest element is not a text. The pointer is borrowed
    // from the page's list, so it must not be used after the element has left the page.
    const TextElem* LastText() const
    {
        const auto& elements = m_page->Elements().Elements();
        return elements.empty() ? nullptr : dynamic_cast<const TextElem*>(elements.back().Get());
    }

    // Declared first, so it is constructed before the document and the canvas and destroyed after
    // them.
    EventLog m_log;
    BoardDocument m_document;
    RefPtr<BoardPage> m_page;
    CBoardCanvas m_canvas;
    RefPtr<IDrawPen> m_pen;
    RefPtr<CTextHandler> m_tool;
};

}  // namespace

TEST_F(TextToolTest, TypedTextBecomesAnElementThatSavesOpensAndDrawsTheSame)
{
    ClickPage(50, 60);
    ASSERT_TRUE(m_tool->IsEditing());
    CTextInputDlg& input = m_tool->InputWindow();
    CTextDrawWnd& preview = m_tool->DrawWindow();
    ASSERT_TRUE(input.IsWindow() && input.IsVisible());
    ASSERT_TRUE(preview.IsWindow() && preview.IsVisible());
    EXPECT_EQ(preview.GetParent(), m_canvas.GetHwnd());
    // GW_OWNER gives null for a child window, so this shows that the input window is an owned
    // window and not a child of the canvas.
    EXPECT_EQ(GetWindow(input.Handle(), GW_OWNER), m_canvas.GetHwnd());
    const POINT client = m_canvas.PageToWindow(POINT{50, 60});
    RECT placed = preview.GetWindowRect();
    // A rectangle is passed as its two corner points, which turns screen coordinates into client
    // coordinates of the canvas.
    MapWindowPoints(HWND_DESKTOP, m_canvas.GetHwnd(), reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_EQ(placed.left, client.x);
    EXPECT_EQ(placed.top, client.y);

    Type("ab\rcd");
    // Enter became "\r\n", and the line rule put a space before the break and one at the end.
    EXPECT_EQ(preview.Text(), "ab \r\ncd ");
    // Kept from before Done, because the finished element has to take over exactly this width and
    // height.
    const RECT measured = preview.GetTextRect();
    EXPECT_GT(measured.right - measured.left, 10);
    EXPECT_GT(measured.bottom - measured.top, 2 * 15);  // two lines of the 22-pixel font
    RECT shown = preview.GetClientRect();
    EXPECT_EQ(shown.right, measured.right - measured.left);
    // The preview takes the pen's colour at its next tick.
    for (DWORD start = GetTickCount();
         preview.Color() != kInk && GetTickCount() - start < 4 * CTextDrawWnd::kColorTimerMs;) {
        // Dispatches the preview's timer. The loop gives up after four timer periods, so a colour
        // that never arrives fails the check below and does not hang the test.
        Pump();
        Sleep(10);
    }
    EXPECT_EQ(preview.Color(), kInk);
    Pump();
    // Paints at once what is still invalid, so the picture shows the current state.
    UpdateWindow(m_canvas.GetHwnd());
    tamo::test::SaveWindowPng(m_canvas.GetHwnd(), tamo::test::OutputPath(L"text-tool-typing.png"));

    Press(IDC_TEXT_DONE);
    const TextElem* text = LastText();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Text(), L"ab \r\ncd ");
    // The pressure is copied from the element itself, so only x and y are really compared.
    EXPECT_EQ(text->Position(), (BoardPoint{50, 60, text->Position().pressure}));
    EXPECT_EQ(text->Width(), measured.right - measured.left);
    EXPECT_EQ(text->Height(), measured.bottom - measured.top);
    EXPECT_EQ(text->Size(), 22u);
    EXPECT_EQ(text->Style(), 0u);
    EXPECT_EQ(text->Format(), 0u);
    EXPECT_EQ(text->Color(), kInk);
    EXPECT_EQ(text->FaceName(), TextFromAnsi(input.GetFontName()));
    EXPECT_TRUE(m_log.Saw("element"));
    // Done hides both windows without destroying them, so the references taken above still work.
    // The input text is cleared for the next block.
    EXPECT_FALSE(m_tool->IsEditing());
    EXPECT_FALSE(input.IsVisible());
    EXPECT_FALSE(preview.IsVisible());
    EXPECT_EQ(input.GetText(), "");
    Pump();
    UpdateWindow(m_canvas.GetHwnd());
    tamo::test::SaveWindowPng(m_canvas.GetHwnd(), tamo::test::OutputPath(L"text-tool-committed.png"));

    // On the screen where the preview was.
    const RECT box{50, 60, 50 + text->Width(), 60 + text->Height()};
    const tamo::image::Image before = DrawPage(*m_page);
    // A low bound, because the number of fully coloured pixels depends on the font. The next check
    // covers rows 0 to 59, where the block must leave nothing.
    EXPECT_GT(CountInk(before, box), 20);
    EXPECT_EQ(CountInk(before, RECT{0, 0, kPageWidth, 60}), 0);

    const std::filesystem::path path(tamo::test::OutputPath(L"text-tool.wbx"));
    m_document.Save(path.string().c_str());
    // A second document, so whatever it draws has come from the file.
    BoardDocument reopened;
    reopened.Clear();
    reopened.Open(path.string().c_str());
    RefPtr<BoardPage> page = reopened.GetCurrentPage();
    ASSERT_EQ(page->Elements().Elements().size(), 1u);
    const auto* read = dynamic_cast<const TextElem*>(page->Elements().Elements().front().Get());
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->Equals(*text));
    EXPECT_EQ(read->Text(), text->Text());
    EXPECT_EQ(read->FaceName(), text->FaceName());
    EXPECT_EQ(read->Width(), text->Width());
    EXPECT_EQ(read->Height(), text->Height());
    EXPECT_EQ(read->Color(), text->Color());
    tamo::image::Image after = DrawPage(*page);
    // The loops take their coordinates from one image and use them in the other.
    ASSERT_EQ(after.Width(), before.Width());
    int different = 0;
    for (int32_t y = 0; y < after.Height(); ++y)
        for (int32_t x = 0; x < after.Width(); ++x)
            different += after.PixelAt(x, y) != before.PixelAt(x, y) ? 1 : 0;
    EXPECT_EQ(different, 0);
    // GDI drawing leaves no dependable alpha, so the picture is made opaque for the PNG. This
    // comes after the comparison, which reads the pixels as drawn.
    after.MakeOpaque();
    tamo::image::SaveImageFile(after,
                               std::filesystem::path(tamo::test::OutputPath(L"text-tool-reopened.png")),
                               tamo::image::ImageFormat::kPng);
}

TEST_F(TextToolTest, StyleAlignmentAndTheLineRuleReachTheElement)
{
    const struct {
        const char* typed;
        UINT style;
        UINT alignment;
        const wchar_t* stored;
        uint32_t styleBits;
        uint32_t format;
    } cases[] = {
        {"x", 0, IDC_TEXT_LEFT, L"x ", 0, 0},
        {"x", IDC_TEXT_BOLD, IDC_TEXT_CENTER, L"x ", kTextStyleBold, 1},
        {"\xe4\xf6\xfc", IDC_TEXT_ITALIC, IDC_TEXT_RIGHT, L"\u00e4\u00f6\u00fc ", kTextStyleItalic, 2},
        // An empty field still makes an element, of the size measured for nothing.
        {"", 0, IDC_TEXT_LEFT, L"", 0, 0},
    };
    const LCID locale = GetThreadLocale();
    // The typed bytes E4 F6 FC are expected as ä, ö and ü. German has code page 1252, where they
    // have that meaning, so the thread's locale is set for the loop.
    SetThreadLocale(MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT));
    // All cases add to the same page, so the expected number of elements grows from 1 to 4.
    size_t count = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ClickPage(100, 100);
        if (c.style != 0)
            Press(c.style);
        // Pressed in every case, so the alignment of the case before does not carry over: the last
        // one goes back from right to left.
        Press(c.alignment);
        Type(c.typed);
        // Read before Done, which empties the input field.
        const RECT measured = m_tool->DrawWindow().GetTextRect();
        Press(IDC_TEXT_DONE);
        ASSERT_EQ(m_page->Elements().Elements().size(), ++count);
        const TextElem* text = LastText();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->Text(), c.stored);
        EXPECT_EQ(text->Style(), c.styleBits);
        // 0, 1 and 2 are also the values of DT_LEFT, DT_CENTER and DT_RIGHT. The preview and the
        // element must agree on them.
        EXPECT_EQ(text->Format(), c.format);
        EXPECT_EQ(m_tool->DrawWindow().Format(), c.format);
        EXPECT_EQ(text->Width(), measured.right - measured.left);
        if (c.style != 0)
            Press(c.style);  // back to plain for the next case
    }
    SetThreadLocale(locale);
}

TEST_F(TextToolTest, LeavingHidesTheWindowsComingBackShowsThemAndResetEndsEditing)
{
    ClickPage(30, 40);
    Type("kept");
    // The pointer leaves the page with the cursor away from both windows.
    ASSERT_TRUE(SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1));
    const POINT outside = m_canvas.PageToWindow(POINT{kPageWidth + 20, 10});
    SendMessageW(m_canvas.GetHwnd(), WM_MOUSEMOVE, 0, At(outside.x, outside.y));
    // Leaving the page only hides the windows; the block stays open and can be taken up again.
    EXPECT_TRUE(m_tool->IsEditing());
    EXPECT_FALSE(m_tool->WindowsShown());
    EXPECT_FALSE(m_tool->InputWindow().IsVisible());

    const POINT inside = m_canvas.PageToWindow(POINT{200, 200});
    SendMessageW(m_canvas.GetHwnd(), WM_MOUSEMOVE, 0, At(inside.x, inside.y));
    EXPECT_TRUE(m_tool->WindowsShown());
    EXPECT_TRUE(m_tool->DrawWindow().IsVisible());
    EXPECT_EQ(m_tool->Position().x, 30);  // the block stays where it was placed
    EXPECT_EQ(m_tool->Position().y, 40);

    // A second click moves the block.
    ClickPage(300, 250);
    EXPECT_EQ(m_tool->Position().x, 300);
    EXPECT_EQ(m_tool->Position().y, 250);

    // Shown again after the board rectangle shrank, the block is brought
    // back into it.
    SendMessageW(m_canvas.GetHwnd(), WM_MOUSEMOVE, 0, At(outside.x, outside.y));
    ASSERT_FALSE(m_tool->WindowsShown());
    // A global the tool's placing depends on. SetUp sets it to the full window again for the next
    // test.
    g_screenRect = RECT{0, 0, 300, 200};
    SendMessageW(m_canvas.GetHwnd(), WM_MOUSEMOVE, 0, At(inside.x, inside.y));
    // The block was at page point (300, 250), outside the smaller rectangle. It is expected
    // exactly on the bottom right corner, which is (300, 200) in the window and is converted here
    // to page coordinates.
    const POINT corner = m_canvas.WindowToPage(POINT{300, 200});
    EXPECT_EQ(m_tool->Position().x, corner.x);
    EXPECT_EQ(m_tool->Position().y, corner.y);
    RECT placed = m_tool->DrawWindow().GetWindowRect();
    MapWindowPoints(HWND_DESKTOP, m_canvas.GetHwnd(), reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_EQ(placed.left, 300);
    EXPECT_EQ(placed.top, 200);

    // The right button resets the tool: editing ends, the typed text stays.
    const POINT click = m_canvas.PageToWindow(POINT{10, 10});
    SendMessageW(m_canvas.GetHwnd(), WM_RBUTTONDOWN, MK_RBUTTON, At(click.x, click.y));
    EXPECT_FALSE(m_tool->IsEditing());
    EXPECT_FALSE(m_tool->InputWindow().IsVisible());
    EXPECT_EQ(m_tool->InputWindow().GetText(), "kept");
    // Resetting differs from Done: no element is made.
    EXPECT_TRUE(m_page->Elements().Elements().empty());
}

TEST_F(TextToolTest, MagnifyingEnlargesThePreviewAndEndsEditing)
{
    ClickPage(40, 40);
    Type("zoom");
    // The size before magnifying, against which both the enlarged window and the unchanged text
    // rectangle are checked.
    const RECT measured = m_tool->DrawWindow().GetTextRect();
    m_tool->SetZoom(2);
    const RECT shown = m_tool->DrawWindow().GetClientRect();
    EXPECT_EQ(shown.right, 2 * (measured.right - measured.left));
    EXPECT_EQ(shown.bottom, 2 * (measured.bottom - measured.top));
    // Only the window grows. The measured text rectangle stays in unmagnified pixels, the size a
    // finished element takes.
    EXPECT_EQ(m_tool->DrawWindow().GetTextRect().right - m_tool->DrawWindow().GetTextRect().left,
              measured.right - measured.left);
    // Changing the zoom ends editing and hides the windows, but keeps the typed text.
    EXPECT_FALSE(m_tool->IsEditing());
    EXPECT_FALSE(m_tool->WindowsShown());
    EXPECT_EQ(m_tool->InputWindow().GetText(), "zoom");
    m_tool->SetZoom(1);
}
