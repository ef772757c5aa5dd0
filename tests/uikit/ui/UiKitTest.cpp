// The user-interface kit in real windows: scaler, picture buttons and tool
// palette, label, caption strip, layered windows, the error and about boxes
// and the small dialogs. Screenshots land in test-output/app/.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "UiTestResources.h"
#include "uikit/resource/ResourceIds.h"
#include "uikit/system/DibUtils.h"
#include "uikit/ui/CAboutDlg.h"
#include "uikit/ui/CAlphaBitmapButton.h"
#include "uikit/ui/CCameraPanelDlg.h"
#include "uikit/ui/CCaptionCommandBar.h"
#include "uikit/ui/CCornerPanelDlg.h"
#include "uikit/ui/CDialogScaler.h"
#include "uikit/ui/CErrorDlg.h"
#include "uikit/ui/CFullscreenWnd.h"
#include "uikit/ui/CImportImagesDlg.h"
#include "uikit/ui/CLabelCtrl.h"
#include "uikit/ui/CLayeredWindowLib.h"
#include "uikit/ui/CMainWindowsDisabler.h"
#include "uikit/ui/CProgressDlg.h"
#include "uikit/ui/CThicknessDlg.h"
#include "uikit/ui/CToolPaletteDlg.h"
#include "uikit/ui/CWorkerThread.h"
#include "platform/ui/AppModule.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/WindowImpl.h"
#include "tests/support/MessageCounter.h"
#include "tests/support/TestOutput.h"

using tamo::test::OutputPath;
using tamo::ui::Message;

namespace {

// ---------------------------------------------------------------------------
// Helpers.

void Pump(DWORD forMs = 0)
{
    // The loop body runs before the time is checked, so Pump() with 0 still empties the queue
    // once. The unsigned subtraction stays right when the tick counter wraps to zero during the
    // wait.
    const DWORD start = GetTickCount();
    do {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // The short sleep keeps a timed wait from spinning; a plain drain returns without any
        // delay.
        if (forMs)
            Sleep(5);
    } while (GetTickCount() - start < forMs);
}

// A 32-bit top-down picture of what a window paints with WM_PRINTCLIENT,
// over a field of `field` colour.
class Capture {
public:
    Capture(int width, int height, COLORREF field) : m_width(width), m_height(height)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        // A negative height puts row 0 at the top, so At() can index rows downwards. At 32 bits a
        // pixel the rows carry no padding, which makes the stride exactly m_width pixels.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        // m_bits points into memory that belongs to the bitmap: it is valid until DeleteObject in
        // the destructor and must not be freed separately.
        m_bitmap =
            CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&m_bits), nullptr, 0);
        m_dc = CreateCompatibleDC(nullptr);
        // The DC's first bitmap is kept because it has to be selected back before ours can be
        // deleted.
        m_previous = SelectObject(m_dc, m_bitmap);
        HBRUSH brush = CreateSolidBrush(field);
        const RECT all = {0, 0, width, height};
        FillRect(m_dc, &all, brush);
        DeleteObject(brush);
    }
    ~Capture()
    {
        // The order matters: GDI does not delete a bitmap that is still selected into a DC, so it
        // is deselected first, then the DC goes, then the bitmap.
        SelectObject(m_dc, m_previous);
        DeleteDC(m_dc);
        DeleteObject(m_bitmap);
    }
    HDC Dc() const { return m_dc; }
    HBITMAP Bitmap() const { return m_bitmap; }
    // Coordinates are not checked, so x must lie in 0..width-1 and y in 0..height-1.
    COLORREF At(int x, int y) const
    {
        // GDI may hold drawing calls back in a batch. Reading the memory directly without this
        // flush could return the pixels from before the last paint.
        GdiFlush();
        const std::uint32_t p = m_bits[y * m_width + x];
        // The bitmap stores red in the high byte while a COLORREF has it in the low one:
        // 0x000AC81E comes out as RGB(10, 200, 30). Without the swap red and blue would trade
        // places in the comparisons.
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    void Print(HWND window)
    {
        // The message is sent, not posted, so the window has finished drawing into the DC when
        // this returns. The picture does not depend on what covers the window on the screen.
        SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(m_dc), PRF_CLIENT);
    }

private:
    int m_width;
    int m_height;
    HBITMAP m_bitmap = nullptr;
    std::uint32_t* m_bits = nullptr;
    HDC m_dc = nullptr;
    HGDIOBJ m_previous = nullptr;
};

// Compares channel by channel with the limit included: at the default tolerance reds of 10 and 22
// still match, 10 and 23 do not. One channel too far off is enough to fail.
bool Near(COLORREF a, COLORREF b, int tolerance = 12)
{
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance &&
           std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

// A plain top-level window that records the commands and messages it gets.
class Host : public tamo::ui::WindowImpl {
public:
    // The handlers are installed while the object is built, before Make() creates the window, so
    // messages from its creation and first paint are recorded too.
    Host() : WindowImpl({L"TamoUiKitTestHost", CS_HREDRAW | CS_VREDRAW}) { Record(); }
    explicit Host(const wchar_t* className) : WindowImpl({className, CS_HREDRAW | CS_VREDRAW}) { Record(); }

    HWND Make(const wchar_t* title = L"Host", RECT rect = {100, 100, 500, 300})
    {
        return Create(nullptr, rect, title, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE);
    }

    // The whole wParam of a WM_COMMAND: control id in the low word, notification code in the high
    // word. A BN_CLICKED, which is 0, therefore compares equal to the bare id.
    std::vector<WPARAM> commands;
    std::vector<std::pair<UINT, WPARAM>> messages;
    // The update rectangle of the latest WM_PAINT in client coordinates. It shows which area a
    // child asked its parent to repaint.
    RECT lastPaint{};
    int paints = 0;

private:
    // The lambdas capture this, so a Host has to stay at its address for as long as its window can
    // receive messages.
    void Record()
    {
        Messages().OnMessage(WM_COMMAND, [this](Message& m) {
            commands.push_back(m.wParam);
            return 0;
        });
        Messages().OnMessage(WM_PAINT, [this](Message&) {
            PAINTSTRUCT paint;
            // BeginPaint also validates the update region. Without it Windows would keep producing
            // WM_PAINT and Pump() would not run out of messages.
            HDC dc = BeginPaint(m_hwnd, &paint);
            FillRect(dc, &paint.rcPaint, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            lastPaint = paint.rcPaint;
            ++paints;
            EndPaint(m_hwnd, &paint);
            return 0;
        });
        // The range takes in both the application messages from WM_APP and the registered ones
        // from 0xC000 up, so tests pick theirs out of the list by id afterwards.
        Messages().OnMessageRange(WM_APP, 0xFFFF, [this](Message& m) {
            messages.emplace_back(m.id, m.wParam);
            return 0;
        });
    }
};

// Runs `run` (which shows a modal dialog titled `title`) and calls `act` on
// that dialog once it is up.
std::function<void(HWND)> g_onDialog;
// Title and action are globals because a timer procedure has no parameter for caller data.
// RunModal() therefore serves one dialog at a time.
std::wstring g_dialogTitle;

// Runs from the modal dialog's own message loop, about every 30 ms. As long as the dialog is
// missing or still hidden it returns and leaves the timer running for another try.
void CALLBACK ModalTimerProc(HWND, UINT, UINT_PTR timer, DWORD)
{
    // L"#32770" is the window class Windows gives to dialogs. Together with the title it singles
    // out the box under test.
    HWND dialog = FindWindowW(L"#32770", g_dialogTitle.c_str());
    if (!dialog || !IsWindowVisible(dialog) || !g_onDialog)
        return;
    // The timer stops before the action runs: actions may call Pump(), which would otherwise
    // dispatch further ticks in the middle of the action.
    KillTimer(nullptr, timer);
    auto act = std::move(g_onDialog);
    // A moved-from std::function has no defined content, so it is cleared explicitly. RunModal()
    // reads an empty g_onDialog as proof that the action was started.
    g_onDialog = nullptr;
    act(dialog);
}

// `run` blocks until the dialog ends, so `act` has to bring about that end. The actions here post
// the closing command instead of sending it, so they finish before the dialog handles it.
INT_PTR RunModal(const wchar_t* title, const std::function<INT_PTR()>& run, std::function<void(HWND)> act)
{
    g_dialogTitle = title;
    g_onDialog = std::move(act);
    // With no window given, Windows ignores the id passed in and returns a new one, which is what
    // both KillTimer calls need.
    const UINT_PTR timer = SetTimer(nullptr, 0, 30, ModalTimerProc);
    const INT_PTR result = run();
    // Needed for a dialog that closed before it was ever seen; after a normal run the timer is
    // already gone and the call changes nothing.
    KillTimer(nullptr, timer);
    EXPECT_FALSE(g_onDialog) << "the dialog never showed";
    g_onDialog = nullptr;
    return result;
}

std::wstring ItemText(HWND dialog, int id)
{
    // The buffer starts zeroed, so a control that does not exist reads as an empty string. Text
    // longer than 511 characters is cut.
    wchar_t text[512] = {};
    GetDlgItemTextW(dialog, id, text, 512);
    return text;
}

// Screen coordinates; a rectangle of zeros if the handle is not a window.
RECT WindowRectOf(HWND window)
{
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

class UiKitTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The module handle and the common control
    // classes have to be in place before any test creates a dialog or loads a string.
    static void SetUpTestSuite()
    {
        tamo::ui::Module().Init(GetModuleHandleW(nullptr));
        INITCOMMONCONTROLSEX controls = {sizeof controls,
                                         ICC_WIN95_CLASSES | ICC_PROGRESS_CLASS | ICC_UPDOWN_CLASS};
        InitCommonControlsEx(&controls);
    }
};

// ---------------------------------------------------------------------------
// Dialog scaler.

class ScaledDialog : public tamo::ui::Dialog {
public:
    explicit ScaledDialog(UINT id) : Dialog(id) {}
};

TEST_F(UiKitTest, ScalerGivesTheFontHeightOfTheResolution)
{
    // Points become pixels by points * dpi / 72, rounded: 8 * 120 / 72 = 13.33 gives 13, and 8 *
    // 96 / 72 = 10.67 gives 11. The minus sign tells GDI that the height is that of the
    // characters, not of the cell.
    EXPECT_EQ(CDialogScaler::FontHeight(8, 120.0), -13);
    EXPECT_EQ(CDialogScaler::FontHeight(8, 96.0), -11);

    for (const auto& [dotsPerInch, height] : {std::pair{120.0, -13}, std::pair{96.0, -11}}) {
        ScaledDialog dialog(IDD_TEST_SCALED);
        ASSERT_TRUE(dialog.Create(nullptr));
        CDialogScaler scaler;
        scaler.Scale(GetModuleHandleW(nullptr), dialog.Handle(), IDD_TEST_SCALED, dotsPerInch);
        LOGFONTW font{};
        ASSERT_TRUE(GetObjectW(scaler.ScaledFont(), sizeof font, &font));
        EXPECT_EQ(font.lfHeight, height);
        EXPECT_STREQ(font.lfFaceName, L"Tahoma");
        // Handles are compared, not font properties: the controls must use the very font the
        // scaler owns, or they would keep another one after Restore().
        EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(dialog.GetDlgItem(IDC_TEST_FIRST), WM_GETFONT, 0, 0)),
                  scaler.ScaledFont());
        // Restored while the dialog still exists, so that its windows let go of the scaled font
        // before the scaler and the dialog go away.
        scaler.Restore();
        dialog.DestroyWindow();
    }
}

TEST_F(UiKitTest, ScalingTwiceIsStableAndKeepsOneFont)
{
    ScaledDialog dialog(IDD_TEST_SCALED);
    ASSERT_TRUE(dialog.Create(nullptr));
    // Kept to show later that Restore() puts back this exact handle rather than an equal font.
    const HFONT original = reinterpret_cast<HFONT>(SendMessageW(dialog.Handle(), WM_GETFONT, 0, 0));
    CDialogScaler scaler;
    scaler.Scale(GetModuleHandleW(nullptr), dialog.Handle(), IDD_TEST_SCALED, 120.0);
    const HFONT first = scaler.ScaledFont();
    // Screen rectangles of the dialog and two controls after the first scaling. If the second call
    // scaled the current sizes again, all three would grow.
    const RECT dialogOnce = dialog.GetWindowRect();
    const RECT buttonOnce = WindowRectOf(dialog.GetDlgItem(IDC_TEST_FIRST));
    const RECT labelOnce = WindowRectOf(dialog.GetDlgItem(IDC_TEST_SECOND));

    scaler.Scale(GetModuleHandleW(nullptr), dialog.Handle(), IDD_TEST_SCALED, 120.0);
    const RECT dialogTwice = dialog.GetWindowRect();
    EXPECT_TRUE(EqualRect(&dialogOnce, &dialogTwice));
    const RECT buttonTwice = WindowRectOf(dialog.GetDlgItem(IDC_TEST_FIRST));
    const RECT labelTwice = WindowRectOf(dialog.GetDlgItem(IDC_TEST_SECOND));
    EXPECT_TRUE(EqualRect(&buttonOnce, &buttonTwice));
    EXPECT_TRUE(EqualRect(&labelOnce, &labelTwice));
    // GetObjectType answers 0 for a handle that is no longer a GDI object, which shows that
    // scaling again does not leave the earlier font behind.
    EXPECT_EQ(GetObjectType(first), 0u) << "the first scaled font was freed";

    scaler.Restore();
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(dialog.Handle(), WM_GETFONT, 0, 0)), original);
    EXPECT_EQ(scaler.ScaledFont(), nullptr);
    scaler.Restore();  // nothing scaled: nothing happens
    dialog.DestroyWindow();
}

TEST_F(UiKitTest, ScalerEnlargesADialogWithAMenuByTheMenuBar)
{
    RECT plain{};
    RECT withMenu{};
    // Both ids are turned into UINT so the braced list has a single element type; the same scaling
    // at 120 dpi is then applied to both templates.
    for (UINT id : {UINT{IDD_TEST_SCALED}, UINT{IDD_TEST_SCALED_MENU}}) {
        ScaledDialog dialog(id);
        ASSERT_TRUE(dialog.Create(nullptr));
        CDialogScaler scaler;
        scaler.Scale(GetModuleHandleW(nullptr), dialog.Handle(), id, 120.0);
        (id == IDD_TEST_SCALED ? plain : withMenu) = dialog.GetWindowRect();
        RECT client = dialog.GetClientRect();
        EXPECT_GT(client.right, 0);
        dialog.DestroyWindow();
    }
    // The menu bar takes height outside the client area. The window has to grow by it, while the
    // width stays that of the template without a menu.
    EXPECT_GT(withMenu.bottom - withMenu.top, plain.bottom - plain.top);
    EXPECT_EQ(withMenu.right - withMenu.left, plain.right - plain.left);
}

// ---------------------------------------------------------------------------
// Picture buttons.

// Paints a known colour behind the buttons' images.
class SolidPainter : public IBackgroundPainter {
public:
    // Fills just the target rectangle and ignores the source one, since a single colour looks the
    // same from wherever it is taken.
    void PaintBackground(HDC dc, const RECT&, const RECT& target) override
    {
        HBRUSH brush = CreateSolidBrush(kColour);
        FillRect(dc, &target, brush);
        DeleteObject(brush);
        ++calls;
    }
    // Far from the magenta that fills the captures, so a test can tell a painted background from a
    // pixel nobody touched.
    static constexpr COLORREF kColour = RGB(10, 200, 30);
    // Lets a test confirm that the button really asked for its background instead of happening to
    // show a similar colour.
    int calls = 0;
};

// Builds a working button inside a host window. Members are destroyed in reverse order, so the
// button goes before the painter it was given a pointer to, and before its parent window.
struct ButtonFixture {
    Host host;
    SolidPainter painter;
    CAlphaBitmapButton button;
    HWND control = nullptr;

    enum class Strip { FromBitmap, FromResource };

    ButtonFixture(DWORD style, WORD bitmap, int images, int width = 30, int height = 30,
                  Strip from = Strip::FromBitmap)
        : button(style)
    {
        host.Make();
        // The child id 1041 is what the host later finds in the low word of its recorded commands.
        control = CreateWindowW(L"BUTTON", L"", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10, width, height,
                                host.Handle(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(1041)),
                                GetModuleHandleW(nullptr), nullptr);
        if (from == Strip::FromResource) {
            EXPECT_TRUE(button.SetImageStripResource(bitmap, images, RGB(0, 1, 2), ILC_COLORDDB));
        } else {
            HBITMAP strip = LoadBitmapResource(bitmap);
            EXPECT_TRUE(strip);
            // The strip is one row of equal images, so the width of one is the total divided by
            // their number: 120 pixels with five images give 24. RGB(0, 1, 2) is passed as the
            // mask colour.
            EXPECT_TRUE(button.SetImageStrip(strip, GetBitmapResourceWidth(bitmap) / images, RGB(0, 1, 2),
                                             ILC_COLORDDB));
            // The bitmap is deleted before the button first draws, so the button has to have taken
            // over the pixels during the call.
            DeleteObject(strip);
        }
        button.SetBackgroundPainter(&painter);
        button.SetTooltipText(L"Line");
        EXPECT_TRUE(button.SubclassWindow(control));
        button.Init();
        // Strips of four images or more use the fixed order of states of a toolbar button. A
        // shorter one gets just its normal image, and the other states have to be derived from it.
        if (images >= 4)
            button.SetToolbarImageIndices();
        else
            button.SetImageIndex(ButtonImage::Normal, 0);
        button.SetTransparent(true);
    }
    COLORREF Centre()
    {
        // Starts on magenta, so a pixel the button leaves alone is noticed. (15, 15) is the middle
        // for the default size of 30 by 30.
        Capture capture(30, 30, RGB(255, 0, 255));
        capture.Print(control);
        return capture.At(15, 15);
    }
};

// The tooltip window comes with the first mouse message, not with Init: a
// toolbar's dozens of buttons would otherwise each make a window before the
// dialog shows. Made then, it carries the text and the style set before.
TEST_F(UiKitTest, ButtonMakesItsTooltipWithTheFirstMouseMessage)
{
    ButtonFixture f(kAbsHoverMode, IDB_TOOL_LINE, 5);
    // Set while no tooltip window exists yet, so the button has to remember the style and apply it
    // when the window is made.
    f.button.SetTooltipStyle(TTS_ALWAYSTIP);
    // The root window is searched for because a popup cannot be owned by a child: the tooltip's
    // owner is the host, not the button.
    struct Search {
        HWND owner;
        std::vector<HWND> tips;
    } search{GetAncestor(f.control, GA_ROOT), {}};
    // Clears the list and searches again at each call, so the results before and after a message
    // can be compared.
    const auto tooltips = [&search] {
        search.tips.clear();
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND window, LPARAM context) {
                // EnumThreadWindows takes a plain function pointer, which a capturing lambda
                // cannot become; the search data travels through the LPARAM instead.
                auto* s = reinterpret_cast<Search*>(context);
                wchar_t name[64] = {};
                GetClassNameW(window, name, 64);
                // Filtering by owner keeps tooltips of other windows on this thread out of the
                // count.
                if (lstrcmpiW(name, TOOLTIPS_CLASSW) == 0 && GetWindow(window, GW_OWNER) == s->owner)
                    s->tips.push_back(window);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.tips;
    };
    EXPECT_TRUE(tooltips().empty());

    SendMessageW(f.control, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    const std::vector<HWND> made = tooltips();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0], f.button.Tooltip());
    EXPECT_TRUE(GetWindowLongPtrW(made[0], GWL_STYLE) & TTS_ALWAYSTIP);
    ASSERT_EQ(SendMessageW(made[0], TTM_GETTOOLCOUNT, 0, 0), 1);
    wchar_t text[64] = {};
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // TTM_ENUMTOOLSW copies the text into a buffer supplied by the caller, so the pointer has to
    // be set before the message is sent.
    tool.lpszText = text;
    ASSERT_TRUE(SendMessageW(made[0], TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&tool)));
    EXPECT_STREQ(text, L"Line");
    // The tool is identified by the button's window handle, not by its control id.
    EXPECT_EQ(tool.uId, reinterpret_cast<UINT_PTR>(f.control));

    // Further messages use the same window.
    SendMessageW(f.control, WM_MOUSEMOVE, 0, MAKELPARAM(6, 6));
    EXPECT_EQ(tooltips().size(), 1u);
}

TEST_F(UiKitTest, ButtonStripOfFiveImagesShowsEachState)
{
    ButtonFixture f(kAbsHoverMode, IDB_TOOL_RECT, 5);
    EXPECT_EQ(f.button.ImageCount(), 5);
    EXPECT_EQ(f.button.ImageWidth(), 24);
    EXPECT_TRUE(f.button.HasAlpha());
    EXPECT_TRUE(f.button.Tooltip());
    // The control was created as BS_PUSHBUTTON, so this shows that setting up the button turned it
    // into an owner-drawn one.
    EXPECT_EQ(GetWindowLongPtrW(f.control, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);

    // Normal: the rectangle glyph's hollow centre shows the painted background.
    const COLORREF normal = f.Centre();
    EXPECT_TRUE(Near(normal, SolidPainter::kColour)) << std::hex << normal;
    EXPECT_GT(f.painter.calls, 0);

    // Hover: the light plate.
    SendMessageW(f.control, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    // The message is sent by hand; no real pointer has to be over the window for the button to
    // count as hovered.
    EXPECT_TRUE(f.button.IsMouseOver());
    const COLORREF hover = f.Centre();
    EXPECT_GT(GetBValue(hover), 200);
    EXPECT_FALSE(Near(hover, normal));

    // Pressed: the blue-grey plate.
    SendMessageW(f.control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_TRUE(f.button.IsPressed());
    const COLORREF pushed = f.Centre();
    // The two plates are close in colour. The smaller tolerance of 4 lets a slight difference
    // count, where the default of 12 could call them equal.
    EXPECT_FALSE(Near(pushed, hover, 4));
    SendMessageW(f.control, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_FALSE(f.button.IsPressed());
    // One press and release must give exactly one command; a second entry would mean that both the
    // button and the control below it reported the click.
    ASSERT_EQ(f.host.commands.size(), 1u);
    EXPECT_EQ(f.host.commands[0], MAKEWPARAM(1041, BN_CLICKED));
    // Ends the hover state, so the selected image is tested without it.
    SendMessageW(f.control, WM_MOUSELEAVE, 0, 0);

    // Selected: image 4 alone, the warm plate.
    f.button.SetSelected(true);
    // A warm colour has much red and little blue, so two limits on the channels are enough and the
    // exact shade may change.
    const COLORREF selected = f.Centre();
    EXPECT_GT(GetRValue(selected), 230);
    EXPECT_LT(GetBValue(selected), 160);

    // Disabled: the disabled image, the background still under it.
    f.button.SetSelected(false);
    EnableWindow(f.control, FALSE);
    EXPECT_TRUE(Near(f.Centre(), SolidPainter::kColour));
    // Painted on a fresh capture, kept here rather than inside Centre(), because the whole picture
    // is saved afterwards.
    Capture disabled(30, 30, RGB(255, 0, 255));
    disabled.Print(f.control);
    tamo::test::SaveBitmapPng(disabled.Bitmap(), OutputPath(L"button-disabled.png"));
}

// Read straight from the resource, a strip gives the button the same images
// as the strip loaded as a bitmap first (strips of five images and of one);
// a missing resource gives none.
TEST_F(UiKitTest, StripReadFromTheResourceDrawsAsTheLoadedBitmap)
{
    struct Case {
        WORD bitmap;
        int images;
    };
    for (const Case& c : {Case{IDB_TOOL_RECT, 5}, Case{IDB_COLOR, 5}, Case{IDB_PALETTE_RETURN, 1}}) {
        SCOPED_TRACE(c.bitmap);
        // Two buttons that differ solely in where the strip comes from, so any difference in size,
        // alpha or pixels is due to the loading path.
        ButtonFixture loaded(kAbsHoverMode, c.bitmap, c.images);
        ButtonFixture read(kAbsHoverMode, c.bitmap, c.images, 30, 30, ButtonFixture::Strip::FromResource);
        EXPECT_EQ(read.button.ImageCount(), loaded.button.ImageCount());
        EXPECT_EQ(read.button.ImageWidth(), loaded.button.ImageWidth());
        EXPECT_EQ(read.button.ImageHeight(), loaded.button.ImageHeight());
        EXPECT_EQ(read.button.HasAlpha(), loaded.button.HasAlpha());
        // Collects all 900 pixels of a button in three steps: normal, hovered, and selected with
        // the hover still on. The steps build on one another, so both buttons must go through them
        // in this order, starting fresh.
        const auto states = [](ButtonFixture& f) {
            std::vector<COLORREF> pixels;
            for (int state = 0; state < 3; ++state) {
                if (state == 1)
                    SendMessageW(f.control, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
                if (state == 2)
                    f.button.SetSelected(true);
                Capture capture(30, 30, RGB(255, 0, 255));
                capture.Print(f.control);
                for (int y = 0; y < 30; ++y)
                    for (int x = 0; x < 30; ++x)
                        pixels.push_back(capture.At(x, y));
            }
            return pixels;
        };
        // Compares 2700 pixels exactly, without the tolerance of Near(): both paths have to
        // produce the same images, not merely similar ones.
        EXPECT_EQ(states(read), states(loaded));
    }
    CAlphaBitmapButton missing;
    // A failed load must also leave the button empty, as the image count of 0 shows, rather than
    // with half a strip.
    EXPECT_FALSE(missing.SetImageStripResource(0x7FFF, 5, RGB(0, 1, 2), ILC_COLORDDB));
    EXPECT_EQ(missing.ImageCount(), 0);
}

TEST_F(UiKitTest, RightClickInsideSendsTheDropDownNotificationOnly)
{
    ButtonFixture f(kAbsHoverMode, IDB_COLOR, 5);
    SendMessageW(f.control, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
    SendMessageW(f.control, WM_RBUTTONUP, 0, MAKELPARAM(5, 5));
    ASSERT_EQ(f.host.commands.size(), 1u);
    // The high word tells this apart from an ordinary click, which would carry BN_CLICKED with the
    // same control id.
    EXPECT_EQ(HIWORD(f.host.commands[0]), kDropDownNotification);
    EXPECT_EQ(LOWORD(f.host.commands[0]), 1041);

    // Released outside: nothing.
    SendMessageW(f.control, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
    // (200, 200) is far outside the 30 by 30 button. Moving out with the mouse button held drops
    // the pressed look at once, before the release.
    SendMessageW(f.control, WM_MOUSEMOVE, MK_RBUTTON, MAKELPARAM(200, 200));
    EXPECT_FALSE(f.button.IsPressed());
    SendMessageW(f.control, WM_RBUTTONUP, 0, MAKELPARAM(200, 200));
    EXPECT_EQ(f.host.commands.size(), 1u);
    // The mouse capture must be given up on this path as well; kept, it would send later mouse
    // input to the button wherever the pointer is.
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(UiKitTest, SelectedSingleImageButtonGetsTheFrameOnTheHighlight)
{
    ButtonFixture f(kAbsHoverMode, IDB_PALETTE_RETURN, 1, 30, 30);
    f.button.SetSelected(true);
    Capture capture(30, 30, RGB(255, 0, 255));
    capture.Print(f.control);
    // The corner pixel belongs to the frame and the next one diagonally inwards already to the
    // fill, so the frame is one pixel wide.
    EXPECT_EQ(capture.At(0, 0), RGB(128, 64, 64));
    EXPECT_EQ(capture.At(1, 1), GetSysColor(COLOR_BTNHIGHLIGHT));
}

TEST_F(UiKitTest, DisabledButtonWithoutDisabledImageIsEmbossed)
{
    // With a single image and no disabled one, the button has to make the disabled look itself.
    ButtonFixture f(0, IDB_PALETTE_RETURN, 1, 30, 30);
    f.button.SetTransparent(false);
    Capture enabled(30, 30, RGB(255, 0, 255));
    enabled.Print(f.control);
    EnableWindow(f.control, FALSE);
    Capture embossed(30, 30, RGB(255, 0, 255));
    embossed.Print(f.control);
    bool differs = false;
    bool shadow = false;
    // Rows and columns 3 to 26 are scanned. The border is left out because an edge drawn in the
    // shadow colour would satisfy the check without any embossed image.
    for (int y = 3; y < 27; ++y) {
        for (int x = 3; x < 27; ++x) {
            differs |= enabled.At(x, y) != embossed.At(x, y);
            shadow |= embossed.At(x, y) == GetSysColor(COLOR_BTNSHADOW);
        }
    }
    EXPECT_TRUE(differs);
    EXPECT_TRUE(shadow) << "drawn in the shadow colour";
}

TEST_F(UiKitTest, ImageLargerThanTheButtonIsCentredAndClipped)
{
    // Each image is 24 pixels wide and the button 16, so centring starts it at (16 - 24) / 2 = -4
    // and four pixels are lost on either side.
    ButtonFixture f(kAbsHoverMode, IDB_TOOL_RECT, 5, 16, 16);
    // The capture is larger than the button on purpose: anything drawn past the client area would
    // land on the magenta and show.
    Capture capture(40, 40, RGB(255, 0, 255));
    capture.Print(f.control);
    EXPECT_EQ(capture.At(20, 20), RGB(255, 0, 255)) << "nothing outside the client area";
    // The client area covers columns 0 to 15, so column 16 is the first one that must stay
    // untouched.
    EXPECT_EQ(capture.At(16, 3), RGB(255, 0, 255));
    EXPECT_TRUE(Near(capture.At(8, 8), SolidPainter::kColour));
}

TEST_F(UiKitTest, ImageListHandedToTheButtonIsDrawnAndFollowsItsImages)
{
    Host host;
    host.Make();
    HWND control = CreateWindowW(L"BUTTON", L"", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10, 30, 30,
                                 host.Handle(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(1021)),
                                 GetModuleHandleW(nullptr), nullptr);
    // Returns a 16 by 16 bitmap the caller has to delete. It is deselected before it is returned,
    // because an image list cannot take pixels from a bitmap still selected into a DC.
    const auto solid = [](COLORREF colour) {
        HDC screen = GetDC(nullptr);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 16);
        HDC memory = CreateCompatibleDC(screen);
        HGDIOBJ old = SelectObject(memory, bitmap);
        const RECT all = {0, 0, 16, 16};
        HBRUSH brush = CreateSolidBrush(colour);
        FillRect(memory, &all, brush);
        DeleteObject(brush);
        SelectObject(memory, old);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
        return bitmap;
    };
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 1, 0);
    HBITMAP red = solid(RGB(200, 0, 0));
    // The mask colour does not occur in the bitmap, so the whole image is opaque and its centre
    // shows the plain red.
    ImageList_AddMasked(images, red, RGB(0, 1, 2));
    CAlphaBitmapButton button(kAbsHoverMode, images);
    button.SetImageIndex(ButtonImage::Normal, 0);
    ASSERT_TRUE(button.SubclassWindow(control));
    button.Init();
    EXPECT_EQ(button.ImageWidth(), 16);
    const auto centre = [&] {
        Capture capture(30, 30, RGB(255, 0, 255));
        capture.Print(control);
        return capture.At(15, 15);
    };
    EXPECT_EQ(centre(), RGB(200, 0, 0));
    // Its images replaced by the owner: the button shows the new one.
    HBITMAP blue = solid(RGB(0, 0, 200));
    // The list handle stays the same and the new picture takes index 0 again, so the index given
    // to the button remains valid. A button that had cached its picture would go on showing red.
    ImageList_RemoveAll(images);
    ImageList_AddMasked(images, blue, RGB(0, 1, 2));
    EXPECT_EQ(centre(), RGB(0, 0, 200));
    // ImageList_AddMasked copies the pixels, so the bitmaps still belong to the test.
    DeleteObject(red);
    DeleteObject(blue);
}

// ---------------------------------------------------------------------------
// Tool palette.

TEST_F(UiKitTest, ToolPaletteLaysOutItsButtonsAndReportsPicks)
{
    Host owner;
    owner.Make(L"Palette owner");
    CToolPaletteDlg palette;
    ASSERT_TRUE(palette.Create(owner.Handle()));
    ::SetWindowPos(palette.Handle(), nullptr, 0, 703, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    palette.ShowWindow(SW_SHOW);
    // Gives the windows time to handle what showing the palette has set off before visibility is
    // checked.
    Pump(50);
    EXPECT_FALSE(IsWindowVisible(owner.Handle())) << "showing the palette hides its owner";
    EXPECT_TRUE(GetWindowLongPtrW(palette.Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);

    const UINT ids[] = {IDC_PALETTE_CAPTURE, IDC_PALETTE_REGION, IDC_PALETTE_RETURN};
    // Starting at -1 lets the first button sit at the very left edge of the screen; from then on
    // each must begin where the one before ended or further right.
    int lastRight = -1;
    for (UINT id : ids) {
        CAlphaBitmapButton* button = palette.Button(id);
        ASSERT_TRUE(button) << id;
        EXPECT_EQ(button->ImageHeight(), 24);
        EXPECT_EQ(button->ImageWidth(), id == IDC_PALETTE_RETURN ? 25 : 32);
        const RECT r = WindowRectOf(button->Handle());
        EXPECT_GE(r.left, lastRight) << "side by side";
        // The control may be up to four pixels narrower than its picture.
        EXPECT_GE(r.right - r.left, button->ImageWidth() - 4);
        lastRight = r.right;
    }
    tamo::test::SaveWindowPng(palette.Handle(), OutputPath(L"tool-palette.png"));

    // Capture the whole screen, capture a region, back to the board.
    SendMessageW(palette.Handle(), WM_COMMAND, MAKEWPARAM(IDC_PALETTE_CAPTURE, BN_CLICKED),
                 reinterpret_cast<LPARAM>(palette.GetDlgItem(IDC_PALETTE_CAPTURE)));
    EXPECT_FALSE(palette.IsVisible());
    // The capture command has just hidden the palette, so it is shown again for the next one; this
    // also hides the owner again.
    palette.ShowWindow(SW_SHOW);
    SendMessageW(palette.Handle(), WM_COMMAND, MAKEWPARAM(IDC_PALETTE_REGION, BN_CLICKED),
                 reinterpret_cast<LPARAM>(palette.GetDlgItem(IDC_PALETTE_REGION)));
    palette.ShowWindow(SW_SHOW);
    SendMessageW(palette.Handle(), WM_COMMAND, MAKEWPARAM(IDC_PALETTE_RETURN, BN_CLICKED),
                 reinterpret_cast<LPARAM>(palette.GetDlgItem(IDC_PALETTE_RETURN)));
    Pump(50);
    EXPECT_TRUE(IsWindowVisible(owner.Handle())) << "back to the board shows the owner";
    ASSERT_EQ(owner.commands.size(), 3u);
    // The capture button arrives under another id, IDC_CAPTURE, while the other two keep their
    // own. The order of the list also shows that no command was sent twice.
    EXPECT_EQ(owner.commands[0], WPARAM{IDC_CAPTURE});
    EXPECT_EQ(owner.commands[1], WPARAM{IDC_PALETTE_REGION});
    EXPECT_EQ(owner.commands[2], WPARAM{IDC_PALETTE_RETURN});

    // Answering HTCAPTION makes Windows treat the spot as a title bar, so the palette can be
    // dragged although it is hit on its surface.
    EXPECT_EQ(SendMessageW(palette.Handle(), WM_NCHITTEST, 0, 0), HTCAPTION);
    palette.DestroyWindow();
}

// ---------------------------------------------------------------------------
// Label, caption strip, layered windows.

TEST_F(UiKitTest, LayeredOpacityIsReadBack)
{
    // The fraction is dropped: 90 * 255 / 100 = 229.5 gives 229. A percentage above 100 is capped
    // at 255 instead of wrapping round in a byte.
    EXPECT_EQ(CLayeredWindowLib::AlphaForPercent(90), 229);
    EXPECT_EQ(CLayeredWindowLib::AlphaForPercent(150), 255);
    EXPECT_EQ(CLayeredWindowLib::AlphaForPercent(0), 0);

    Host window(L"TamoUiKitLayered");
    window.Make(L"Layered");
    CLayeredWindowLib layered;
    // The style has to come first, since Windows refuses layered attributes on a window without
    // it.
    CLayeredWindowLib::AddLayeredStyle(window.Handle());
    EXPECT_TRUE(window.GetExStyle() & WS_EX_LAYERED);
    for (const auto& [percent, alpha] : {std::pair<BYTE, BYTE>{90, 229}, std::pair<BYTE, BYTE>{150, 255}}) {
        EXPECT_TRUE(layered.SetOpacityPercent(window.Handle(), percent));
        BYTE readAlpha = 0;
        DWORD flags = 0;
        COLORREF key = 0;
        // Read from Windows rather than from the helper object, so the test sees what was really
        // applied.
        ASSERT_TRUE(GetLayeredWindowAttributes(window.Handle(), &key, &readAlpha, &flags));
        EXPECT_EQ(readAlpha, alpha);
        EXPECT_TRUE(flags & LWA_ALPHA);
    }
    CLayeredWindowLib::RemoveLayeredStyle(window.Handle());
    EXPECT_FALSE(window.GetExStyle() & WS_EX_LAYERED);
}

TEST_F(UiKitTest, TransparentLabelMakesItsParentRepaintItsArea)
{
    Host parent(L"TamoUiKitLabelParent");
    parent.Make(L"Label");
    HWND stat = CreateWindowW(L"STATIC", L"00:00:00", WS_CHILD | WS_VISIBLE | SS_CENTER, 40, 30, 120, 24,
                              parent.Handle(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_CLOCK)),
                              GetModuleHandleW(nullptr), nullptr);
    CLabelCtrl label;
    ASSERT_TRUE(label.SubclassWindow(stat));
    EXPECT_EQ(label.Text(), L"00:00:00");
    // The text has moved into the label object. Left in the control as well, the STATIC class
    // could draw it a second time under the label's own.
    EXPECT_EQ(label.GetWindowText(), L"") << "only the label draws the text";
    // Lets the paints from creating the windows pass, so lastPaint afterwards comes from the
    // label's change.
    Pump(50);

    label.SetTransparent(true, Redraw::No);
    label.SetText(L"00:00:01", Redraw::Now);
    // The label's place in its parent: 40 + 120 = 160 and 30 + 24 = 54. Repainting the whole
    // parent would fail this test too.
    const RECT expected = {40, 30, 160, 54};
    EXPECT_TRUE(EqualRect(&parent.lastPaint, &expected));

    const HFONT before = label.Font();
    // Sizes of zero and below are ignored. The same font handle afterwards shows that no new font
    // was made for them.
    label.SetFontSize(0, Redraw::No);
    label.SetFontSize(-3, Redraw::No);
    EXPECT_EQ(label.Font(), before);
    label.SetFontBold(true, Redraw::No);
    EXPECT_EQ(label.FontDescription().lfWeight, FW_BOLD);
    label.SetFontName(L"Tahoma", Redraw::No);
    label.SetFontSize(14, Redraw::Now);
    EXPECT_STREQ(label.FontDescription().lfFaceName, L"Tahoma");

    label.SetTransparent(false, Redraw::No);
    label.SetBackColor(RGB(20, 30, 60), Redraw::No);
    label.SetTextColor(RGB(255, 255, 255), Redraw::Now);
    // Exactly the size of the label; (2, 2) lies near its corner, away from the centred text, so
    // it must show the back colour.
    Capture capture(120, 24, RGB(255, 0, 255));
    capture.Print(stat);
    EXPECT_EQ(capture.At(2, 2), RGB(20, 30, 60));
    tamo::test::SaveBitmapPng(capture.Bitmap(), OutputPath(L"label.png"));
}

// Opens the two menu drawing methods to the test, so it can call them with its own structures
// instead of bringing up a real menu.
class CaptionBarProbe : public CCaptionCommandBar {
public:
    using CCaptionCommandBar::DrawMenuItem;
    using CCaptionCommandBar::MeasureMenuItem;
};

TEST_F(UiKitTest, CaptionStripIsAGradientWithUpwardText)
{
    Host owner;
    owner.Make(L"Menu owner");
    CaptionBarProbe bar;
    ASSERT_TRUE(bar.Create(owner.Handle()));
    tamo::ui::CommandBar::MenuItem item;
    item.id = kCaptionItemId;
    item.text = L"TAMO Presenter";
    MEASUREITEMSTRUCT measure{};
    ASSERT_TRUE(bar.MeasureMenuItem(measure, item));
    // Windows adds the width of a check mark to what an item of an owner-drawn menu asks for. It
    // is taken off beforehand so the strip ends up 21 pixels wide: with a mark of 15 the item asks
    // for 6.
    EXPECT_EQ(static_cast<int>(measure.itemWidth), 21 - GetSystemMetrics(SM_CXMENUCHECK));
    EXPECT_EQ(measure.itemHeight, 0u);

    constexpr int kWidth = 20;
    constexpr int kHeight = 240;
    Capture capture(kWidth, kHeight, RGB(255, 0, 255));
    DRAWITEMSTRUCT draw{};
    draw.CtlType = ODT_MENU;
    draw.itemID = kCaptionItemId;
    draw.hDC = capture.Dc();
    // The item is 20 pixels high while the checks below read down to row 239, so the strip has to
    // cover the height of the drawing surface, not just its item.
    draw.rcItem = {0, 0, kWidth, 20};
    ASSERT_TRUE(bar.DrawMenuItem(draw, item));
    // One row below the top the gradient may already have moved off its end colour, hence the
    // wider tolerance of 20.
    EXPECT_TRUE(Near(capture.At(kWidth / 2, 1), GetSysColor(COLOR_GRADIENTACTIVECAPTION), 20));
    bool caption = false;
    bool shadow = false;
    // Looks for the text and its black shadow in the lowest 100 rows, where upward text begins.
    // Single pixels in the exact colours are enough, so the font does not matter.
    for (int y = kHeight - 100; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            caption |= capture.At(x, y) == GetSysColor(COLOR_CAPTIONTEXT);
            shadow |= capture.At(x, y) == RGB(0, 0, 0);
        }
    }
    EXPECT_TRUE(caption);
    EXPECT_TRUE(shadow);
    for (int y = 0; y < 40; ++y)
        EXPECT_NE(capture.At(kWidth / 2, y), GetSysColor(COLOR_CAPTIONTEXT))
            << "the text starts at the bottom";
    tamo::test::SaveBitmapPng(capture.Bitmap(), OutputPath(L"caption-strip.png"));
}

// ---------------------------------------------------------------------------
// Error and about boxes.

TEST_F(UiKitTest, ErrorBoxFoldsItsDetailsAndRemembersThem)
{
    // The folded state is static and shared by all error boxes, so it is set here; otherwise the
    // result would depend on what ran before.
    CErrorDlg::SetExpanded(false);
    // Printf conversions in the detail are shown as they stand.
    const char kDetail[] = "Bad record 42 %s%n%x";
    RECT collapsed{};
    RECT expanded{};
    CErrorDlg first(IDS_TEST_MESSAGE, kDetail);
    const INT_PTR result = RunModal(
        L"Error", [&] { return first.DoModal(nullptr); },
        [&](HWND dialog) {
            EXPECT_EQ(ItemText(dialog, IDC_ERROR_MESSAGE), tamo::ui::Module().LoadString(IDS_TEST_MESSAGE));
            EXPECT_EQ(ItemText(dialog, IDC_ERROR_DETAIL_TEXT), L"Bad record 42 %s%n%x");
            EXPECT_EQ(ItemText(dialog, IDOK), L"&OK");
            EXPECT_EQ(ItemText(dialog, IDC_ERROR_DETAIL_BUTTON), L"&Detail >>");
            EXPECT_EQ(ItemText(dialog, IDC_ERROR_DETAIL_GROUP), L"&Detail >>");
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, IDC_ERROR_DETAIL_GROUP)));
            collapsed = WindowRectOf(dialog);
            const RECT message = WindowRectOf(GetDlgItem(dialog, IDC_ERROR_MESSAGE));
            // Folded, the box ends a fixed margin below the message; unfolded, the same margin
            // follows the detail group. The height thus comes from the controls and not from fixed
            // numbers.
            EXPECT_EQ(collapsed.bottom, message.bottom + CErrorDlg::BottomMarginPixels());
            tamo::test::SaveWindowPng(dialog, OutputPath(L"error-collapsed.png"));

            // Sent, so the box has already been resized when the next line reads it.
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_ERROR_DETAIL_BUTTON, BN_CLICKED), 0);
            EXPECT_EQ(ItemText(dialog, IDC_ERROR_DETAIL_BUTTON), L"<< &Detail");
            EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, IDC_ERROR_DETAIL_GROUP)));
            expanded = WindowRectOf(dialog);
            const RECT group = WindowRectOf(GetDlgItem(dialog, IDC_ERROR_DETAIL_GROUP));
            EXPECT_EQ(expanded.bottom, group.bottom + CErrorDlg::BottomMarginPixels());
            EXPECT_EQ(expanded.right - expanded.left, collapsed.right - collapsed.left);
            // Lets the controls that have just appeared paint themselves before the picture is
            // taken.
            Pump(50);
            tamo::test::SaveWindowPng(dialog, OutputPath(L"error-expanded.png"));
            PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        });
    EXPECT_EQ(result, IDOK);
    EXPECT_GT(expanded.bottom - expanded.top, collapsed.bottom - collapsed.top);
    EXPECT_GT(CErrorDlg::BottomMarginPixels(), 0);
    EXPECT_TRUE(CErrorDlg::IsExpanded());

    // The next box opens expanded; Escape ends it with Cancel.
    CErrorDlg second(IDS_TEST_MESSAGE, nullptr);
    const INT_PTR cancelled = RunModal(
        L"Error", [&] { return second.DoModal(nullptr); },
        [&](HWND dialog) {
            EXPECT_EQ(ItemText(dialog, IDC_ERROR_DETAIL_BUTTON), L"<< &Detail");
            // Equal to the height of the first box after unfolding: a box that opens unfolded must
            // arrive at the same layout as one unfolded by its button.
            EXPECT_EQ(WindowRectOf(dialog).bottom - WindowRectOf(dialog).top, expanded.bottom - expanded.top);
            EXPECT_EQ(ItemText(dialog, IDC_ERROR_DETAIL_TEXT), L"");
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        });
    EXPECT_EQ(cancelled, IDCANCEL);

    // A message id without a string shows an empty message, the detail stays.
    CErrorDlg unknown(4321, "kept");
    RunModal(
        L"Error", [&] { return unknown.DoModal(nullptr); },
        [&](HWND dialog) {
            EXPECT_EQ(ItemText(dialog, IDC_ERROR_MESSAGE), L"");
            EXPECT_EQ(ItemText(dialog, IDC_ERROR_DETAIL_TEXT), L"kept");
            // This box opened unfolded because the state was carried over, so one press folds it,
            // which the check after the dialog confirms.
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_ERROR_DETAIL_BUTTON, BN_CLICKED), 0);
            PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        });
    EXPECT_FALSE(CErrorDlg::IsExpanded());
}

TEST_F(UiKitTest, AboutBoxShowsTheTemplateAndClosesWithOkOrEscape)
{
    Host owner;
    // The owner spans 0 to 800, which puts its centre at 400. Two pixels are allowed for halving
    // odd widths.
    owner.Make(L"About owner", RECT{0, 0, 800, 600});
    for (const int command : {IDOK, IDCANCEL}) {
        CAboutDlg about;
        const INT_PTR result = RunModal(
            L"About", [&] { return about.DoModal(owner.Handle()); },
            [&](HWND dialog) {
                const RECT box = WindowRectOf(dialog);
                EXPECT_NEAR((box.left + box.right) / 2, 400, 2) << "centred over its owner";
                EXPECT_FALSE(GetDlgItem(dialog, IDC_ABOUT_VERSION))
                    << "the program's own template has no version text";
                if (command == IDOK)
                    tamo::test::SaveWindowPng(dialog, OutputPath(L"about.png"));
                PostMessageW(dialog, WM_COMMAND, static_cast<WPARAM>(command), 0);
            });
        EXPECT_EQ(result, command);
    }
}

// ---------------------------------------------------------------------------
// Small dialogs.

// Feeds a progress dialog from its own thread until stopped.
class ProgressJob : public CWorkerThread {
public:
    // Keeps a reference, so the dialog must outlive the job. The test declares the dialog first,
    // which means it is destroyed last.
    explicit ProgressJob(CProgressDlg& dialog) : m_dialog(dialog) {}
    // The wait has to happen in this destructor: by the time the base class's runs, m_dialog and
    // this Run() are no longer there for the thread to use.
    ~ProgressJob() override { StopAndWait(); }

protected:
    DWORD Run() override
    {
        m_dialog.SetRange(0, 100);
        // The counter runs from 0 to 99 and 1 is added for the bar, which therefore gets 1 to 100
        // and never 0. The stop request is checked before each step, so stopping takes about one
        // sleep.
        for (int position = 0; !StopRequested(); position = (position + 1) % 100) {
            m_dialog.SetPos(position + 1);
            Sleep(5);
        }
        return 0;
    }

private:
    CProgressDlg& m_dialog;
};

TEST_F(UiKitTest, ProgressDialogFollowsItsWorkerAndCancels)
{
    CProgressDlg progress;
    ProgressJob job(progress);
    const INT_PTR result = RunModal(
        L"Converting Progress", [&] { return progress.DoModal(nullptr); },
        [&](HWND dialog) {
            ASSERT_TRUE(job.Start());
            HWND bar = GetDlgItem(dialog, IDC_PROGRESS_BAR);
            LRESULT position = 0;
            // A position of 0 means that nothing has arrived yet. Up to 400 rounds of at least 5
            // ms give the worker some two seconds, and pumping keeps this thread answering
            // messages meanwhile.
            for (int i = 0; i < 400 && position == 0; ++i) {
                Pump(5);
                position = SendMessageW(bar, PBM_GETPOS, 0, 0);
            }
            EXPECT_GT(position, 0);
            // With FALSE as wParam the message answers the upper limit of the range.
            EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, 0), 100);
            tamo::test::SaveWindowPng(dialog, OutputPath(L"progress.png"));
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(progress.Bar(), nullptr);
    // The worker is still running here too and goes on calling SetPos() until it is stopped below,
    // so calls without a window have to be harmless.
    progress.SetPos(5);  // after the dialog: nothing happens
    EXPECT_TRUE(job.Stop(5000));
}

TEST_F(UiKitTest, ThicknessDialogClampsPlacesAndReadsTheWidth)
{
    struct Case {
        int width;
        const wchar_t* typed;
        INT_PTR command;
        const wchar_t* shown;
        int result;
    };
    // The starting width is held to 1..10: 0 shows as 1, and 15 shows as 10, which is also what
    // remains after Cancel. Typed text is not limited, so 25 comes back as 25, and text without a
    // number gives 0.
    const Case cases[] = {
        {0, L"7", IDOK, L"1", 7},
        {15, nullptr, IDCANCEL, L"10", 10},
        {4, L"abc", IDOK, L"4", 0},
        {4, L"25", IDOK, L"4", 25},
    };
    for (const Case& c : cases) {
        CThicknessDlg thickness(c.width, 400, 500);
        const INT_PTR result = RunModal(
            L"Thickness Selection", [&] { return thickness.DoModal(nullptr); },
            [&](HWND dialog) {
                EXPECT_EQ(ItemText(dialog, IDC_THICKNESS_EDIT), c.shown);
                const RECT box = WindowRectOf(dialog);
                // The two position arguments are the middle of the bottom edge: the box stands on
                // y = 500 and is centred on x = 400.
                EXPECT_EQ(box.bottom, 500);
                EXPECT_NEAR((box.left + box.right) / 2, 400, 1);
                // A null pointer leaves the edit field as the dialog filled it.
                if (c.typed)
                    SetDlgItemTextW(dialog, IDC_THICKNESS_EDIT, c.typed);
                PostMessageW(dialog, WM_COMMAND, static_cast<WPARAM>(c.command), 0);
            });
        EXPECT_EQ(result, c.command);
        EXPECT_EQ(thickness.Width(), c.result) << c.width;
    }
}

TEST_F(UiKitTest, CornerPanelFillsItsGridAndReportsCorners)
{
    Host owner;
    owner.Make(L"Corner owner");
    CCornerPanelDlg panel;
    panel.SetNotifyWindow(owner.Handle());
    ASSERT_TRUE(panel.Create(owner.Handle()));
    panel.ShowWindow(SW_SHOW);
    RECT client = panel.GetClientRect();
    EXPECT_GT(client.right, 0);
    ::SetWindowPos(panel.Handle(), nullptr, 0, 0, 120, 90, SWP_NOMOVE | SWP_NOZORDER);
    // Read again after the resize, since the expected cell sizes follow from the new client area.
    client = panel.GetClientRect();
    RECT bottomRight = WindowRectOf(panel.GetDlgItem(IDC_CORNER_BOTTOM_RIGHT));
    // A RECT is two points in a row, so passing a count of 2 converts both corners from screen to
    // client coordinates.
    MapWindowPoints(nullptr, panel.Handle(), reinterpret_cast<POINT*>(&bottomRight), 2);
    EXPECT_EQ(bottomRight.left, client.right / 2);
    EXPECT_EQ(bottomRight.top, client.bottom / 2);
    // Halving drops a remainder: a client width of 101 gives cells of 50, the right edge lies at
    // 100 and one column stays free.
    EXPECT_EQ(bottomRight.right, 2 * (client.right / 2));

    // Relies on the four corner ids being consecutive from the top left one; BM_CLICK makes the
    // control itself report the click.
    for (int corner = 0; corner < 4; ++corner)
        SendMessageW(panel.GetDlgItem(IDC_CORNER_TOP_LEFT + corner), BM_CLICK, 0, 0);
    std::vector<WPARAM> corners;
    // The host records other messages in its range as well, so just the panel's are picked out, in
    // the order they came.
    for (const auto& [id, wParam] : owner.messages) {
        if (id == WM_TAMO_PANEL_SCROLL)
            corners.push_back(wParam);
    }
    EXPECT_EQ(corners, (std::vector<WPARAM>{0, 1, 2, 3}));
    EXPECT_EQ(SendMessageW(panel.Handle(), WM_NCHITTEST, 0, 0), HTCAPTION);
    tamo::test::SaveWindowPng(panel.Handle(), OutputPath(L"corner-panel.png"));
    panel.DestroyWindow();
}

TEST_F(UiKitTest, ImportImagesMovesEntriesAndReturnsTheOrder)
{
    CImportImagesDlg import;
    const INT_PTR result = RunModal(
        L"Import Images", [&] { return import.DoModal(nullptr); },
        [&](HWND dialog) {
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_IMPORT_MOVE_UP)));
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_IMPORT_MOVE_DOWN)));
            import.AddPaths({L"C:\\a.bmp", L"C:\\b.jpg", L"C:\\c.gif"});
            HWND list = GetDlgItem(dialog, IDC_IMPORT_LIST);
            // LB_SETCURSEL does not notify the parent, so the selection change is sent by hand;
            // without it the dialog would not update its move buttons.
            const auto select = [&](int index) {
                SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
                SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_IMPORT_LIST, LBN_SELCHANGE),
                             reinterpret_cast<LPARAM>(list));
            };
            // Goes straight to the dialog and so works for a disabled button too. That is how the
            // moves past either end of the list reach the handler, which has to ignore them.
            const auto press = [&](int id) {
                SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
            };
            select(0);
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_IMPORT_MOVE_UP)));
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_IMPORT_MOVE_DOWN)));
            press(IDC_IMPORT_MOVE_UP);  // the first entry up: nothing
            select(2);
            press(IDC_IMPORT_MOVE_DOWN);  // the last entry down: nothing
            // With c.gif selected at index 2 the list a, b, c becomes a, c, b. The selection moves
            // along to index 1, so a further press would move the same entry.
            press(IDC_IMPORT_MOVE_UP);
            EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
            tamo::test::SaveWindowPng(dialog, OutputPath(L"import-images.png"));
            PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(import.Paths(), (std::vector<std::wstring>{L"C:\\a.bmp", L"C:\\c.gif", L"C:\\b.jpg"}));
}

TEST_F(UiKitTest, CameraPanelTakesCaptionsFromItsFileAndPostsButtonNumbers)
{
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    // GetTempPathA ends its answer with a backslash, and the folder name ends with one too, so the
    // file name can simply be appended.
    std::string folder = std::string(temp) + "tamo-camera-panel\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the panel reads it. Two blanks, a line break and a tab between the words show that any run
    // of white space separates captions.
    std::ofstream(folder + kCameraCaptionsFile) << "Zoom+  Zoom-\n\tFocus";

    Host companion(L"TamoUiKitCompanion");
    companion.Make(L"TamoCom");
    CCameraPanelDlg panel(folder);
    RunModal(
        L"Camera", [&] { return panel.DoModal(nullptr); },
        [&](HWND dialog) {
            EXPECT_EQ(ItemText(dialog, 1110), L"Zoom+");
            EXPECT_EQ(ItemText(dialog, 1111), L"Zoom-");
            EXPECT_EQ(ItemText(dialog, 1112), L"Focus");
            EXPECT_EQ(ItemText(dialog, 1113), L"b4") << "missing words leave the template's captions";
            // Buttons are numbered from 1, starting at id 1110: 1124 - 1110 + 1 = 15, and 1110
            // itself gives 1.
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(1124, BN_CLICKED), 0);
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(1110, BN_CLICKED), 0);
            PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        });
    // The numbers are posted, so they may still be waiting in the queue when the dialog has ended.
    Pump(50);
    std::vector<WPARAM> posted;
    for (const auto& [id, wParam] : companion.messages) {
        if (id == kCameraCompanionMessage)
            posted.push_back(wParam);
    }
    EXPECT_EQ(posted, (std::vector<WPARAM>{15, 1}));
    // The file goes first, because RemoveDirectoryA removes only an empty folder.
    DeleteFileA((folder + kCameraCaptionsFile).c_str());
    RemoveDirectoryA(folder.c_str());
}

TEST_F(UiKitTest, DisablerEnablesBothWindowsAgainAlsoAfterAnException)
{
    Host dialog(L"TamoUiKitMainDialog");
    Host bar(L"TamoUiKitPreviewBar");
    dialog.Make(L"Main");
    bar.Make(L"Preview");
    try {
        // Works by scope: the constructor disables both windows and the destructor enables them.
        // The exception leaves the block while the object is alive, so the checks after the catch
        // depend on stack unwinding.
        CMainWindowsDisabler disabled(dialog.Handle(), bar.Handle());
        EXPECT_FALSE(dialog.IsEnabled());
        EXPECT_FALSE(bar.IsEnabled());
        throw std::runtime_error("failure in a command");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(dialog.IsEnabled());
    EXPECT_TRUE(bar.IsEnabled());
}

TEST_F(UiKitTest, FullscreenWindowCarriesTheProgramsIconAndTitle)
{
    CFullscreenWnd window;
    ASSERT_TRUE(window.Create());
    EXPECT_EQ(window.GetWindowText(), L"TamoPresenter");
    EXPECT_TRUE(SendMessageW(window.Handle(), WM_GETICON, ICON_BIG, 0));
    EXPECT_TRUE(SendMessageW(window.Handle(), WM_GETICON, ICON_SMALL, 0));
    const RECT r = window.GetWindowRect();
    EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXSCREEN));
    // A nonzero answer tells Windows that the background is dealt with, so it is not erased before
    // painting. The message is sent without a DC here.
    EXPECT_EQ(SendMessageW(window.Handle(), WM_ERASEBKGND, 0, 0), 1);
}

// The full-screen window, counting the times it takes the keyboard focus.
using FocusCountingFullscreenWnd = tamo::test::MessageCounter<CFullscreenWnd, WM_SETFOCUS>;

// Activated, the window hands the activation over to its target before it
// would take the keyboard focus itself: the focus it takes raises a window on
// the screen under Wine, over the windows it owns. Without a target it keeps
// the activation and the focus.
TEST_F(UiKitTest, FullscreenWindowHandsItsActivationOverWithoutTakingTheFocus)
{
    FocusCountingFullscreenWnd window;
    ASSERT_TRUE(window.Create());
    Host board(L"TamoUiKitBoard");
    ASSERT_TRUE(board.Make(L"Board"));
    // The callback captures this variable by reference, so setting it to null later changes the
    // window's target without installing a new callback.
    HWND target = board.Handle();
    int activated = 0;
    window.SetActivationTarget([&] { return target; });
    window.SetActivatedHandler([&] { ++activated; });
    // Shown without activation, so the counts below start from zero and include just the explicit
    // SetActiveWindow calls.
    ShowWindow(window.Handle(), SW_SHOWNOACTIVATE);

    SetActiveWindow(window.Handle());
    EXPECT_EQ(GetActiveWindow(), board.Handle());
    EXPECT_EQ(GetFocus(), board.Handle());
    EXPECT_EQ(window.count, 0) << "the window never had the focus";
    // The handler is told of the activation even though the window passed it straight on to the
    // board.
    EXPECT_EQ(activated, 1);

    target = nullptr;
    SetActiveWindow(window.Handle());
    EXPECT_EQ(GetActiveWindow(), window.Handle());
    EXPECT_EQ(GetFocus(), window.Handle());
    // Keeping the activation counts as one more call, so the handler runs once for each activation
    // with or without a target.
    EXPECT_EQ(activated, 2);
}

}  // namespace
