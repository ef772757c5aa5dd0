// The colour picker in real windows: the popup driven by posted mouse and key
// messages from a thread timer while its own loop runs, the notifications
// its button sends, its placement, its face and the pen-colour drop-down
// that keeps a new colour in the settings file.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/settings/AppSettings.h"
#include "uikit/ui/CColorPickerButton.h"
#include "app/prefs/PenColorChoice.h"
#include "platform/ui/AppModule.h"
#include "platform/ui/WindowImpl.h"
#include "tests/support/TestOutput.h"

using tamo::ui::Message;
namespace fs = std::filesystem;

namespace {

// Drives a modal popup from within its own message loop. A test fills in a Script and hands it to
// Click, which starts a 20 ms thread timer and sends the button's click to the host. While that
// send is still running, Tick finds the popup, records what it looks like and runs the script's
// input once. The script and the notification codes kept by the host are read after Click returns.
// The pen-colour test has no access to the picker object, so it uses a simpler timer callback of
// its own.
constexpr int kButtonId = 1011;
constexpr int kRed = 16;
constexpr int kBlack = 0;
constexpr int kBrown = 1;
// Ticks of the driving timer after which a popup still open is closed.
constexpr int kWatchdogTicks = 100;

// What the timer does while the popup (or the colour dialog after it) runs.
struct Script {
    // Filled in by Click; while it is null, Tick acts as if no popup were open.
    CColorPickerButton* picker = nullptr;
    std::function<void(HWND popup)> onPopup;  // once, when the popup is open
    // Lets Tick dismiss the dialog that follows the popup; without it a "More Colors..." choice
    // would keep Click waiting.
    bool cancelColorDialog = false;
    // Seen from inside the popup's loop.
    RECT popupRect{};
    // CLR_INVALID is also what GetPixel returns on failure, so a pixel that was not read cannot
    // pass for red.
    COLORREF redCellPixel = CLR_INVALID;
    bool colorDialogSeen = false;
    bool ran = false;
    // Counted from the start of the timer, not from the popup's opening; at 20 ms a tick, the
    // limit of 100 comes after about two seconds.
    int ticks = 0;
};

// A timer procedure gets no pointer of the caller's, so the running script is passed through this
// global. It holds one script at a time, hence Click calls must not be nested.
Script* g_script = nullptr;

// Called for the thread's top-level windows; it picks out visible ones of the system dialog class,
// #32770. Returning TRUE keeps the enumeration going, so the dialog need not come first.
BOOL CALLBACK CancelDialog(HWND window, LPARAM)
{
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (std::wstring(className) == L"#32770" && IsWindowVisible(window)) {
        g_script->colorDialogSeen = true;
        // Posted rather than sent, so the dialog closes from its own loop and not in the middle of
        // the enumeration.
        PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    }
    return TRUE;
}

// Runs whenever a message loop on this thread dispatches the timer, which includes the popup's
// loop and the colour dialog's. The steps depend on the popup being visible, since its handle can
// exist before it is shown.
void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
{
    Script& s = *g_script;
    ++s.ticks;
    const HWND popup = s.picker ? s.picker->Popup() : nullptr;
    if (popup && !s.ran && IsWindowVisible(popup)) {
        // Set before any input or painting, so that a later tick cannot run the script a second
        // time.
        s.ran = true;
        GetWindowRect(popup, &s.popupRect);
        const RECT red = s.picker->CellRect(kRed);
        // Paints what is still pending at once; otherwise the pixel below could be read before the
        // cell is drawn.
        UpdateWindow(popup);
        const HDC dc = GetDC(popup);
        s.redCellPixel = GetPixel(dc, (red.left + red.right) / 2, (red.top + red.bottom) / 2);
        ReleaseDC(popup, dc);
        tamo::test::SaveWindowPng(popup, tamo::test::OutputPath(L"color-picker-popup.png"));
        s.onPopup(popup);
    } else if (popup && s.ticks > kWatchdogTicks) {
        // The watchdog uses the right button because that cancels the popup without choosing a
        // colour, so a stuck script ends in failed expectations instead of a hang.
        PostMessageW(popup, WM_RBUTTONDOWN, 0, 0);
    }
    // The colour dialog appears only after the popup has closed, so this waits until the script
    // has run and the popup is gone.
    if (!popup && s.ran && s.cancelColorDialog)
        EnumThreadWindows(GetCurrentThreadId(), &CancelDialog, 0);
}

// Ties the timer and g_script to one scope, so both are cleared even when a test leaves early.
class TimerScope {
public:
    explicit TimerScope(Script& script)
    {
        // Set before the timer starts, because Tick dereferences it without a check; the
        // destructor undoes the two in the opposite order.
        g_script = &script;
        m_id = SetTimer(nullptr, 0, 20, &Tick);
    }
    ~TimerScope()
    {
        KillTimer(nullptr, m_id);
        g_script = nullptr;
    }

private:
    UINT_PTR m_id;
};

POINT Centre(const RECT& r)
{
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Posting queues the message for the popup's own loop, as real input would be. Coordinates are
// relative to the popup's client area and packed into 16 bits each, so -20 travels as 0xFFEC and
// is -20 again when read as signed.
void PostMouse(HWND popup, UINT message, POINT client)
{
    PostMessageW(popup, message, 0, MAKELPARAM(client.x, client.y));
}

// The queue keeps the order of the keys. Only key-down messages are posted, so the popup has to
// act on those alone.
void PostKeys(HWND popup, std::vector<WPARAM> keys)
{
    for (WPARAM key : keys)
        PostMessageW(popup, WM_KEYDOWN, key, 0);
}

// A dialog-like host that reflects its children's notifications and
// records the picker's.
class Host : public tamo::ui::WindowImpl {
public:
    Host() : WindowImpl({L"TamoColorPickerTestHost", 0, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)})
    {
        // Recording comes first and leaves the message unhandled, so the reflection set up below
        // still passes it on to the picker.
        Messages().OnMessage(WM_NOTIFY, [this](Message& m) {
            const auto* notify = reinterpret_cast<const ColorPickerNotify*>(m.lParam);
            if (notify->header.idFrom == kButtonId)
                codes.push_back(notify->header.code);
            m.handled = false;
            return LRESULT{0};
        });
        Messages().ReflectNotifications();
    }
    // Kept in order of arrival and not cleared between clicks; a test that clicks repeatedly
    // empties it itself.
    std::vector<UINT> codes;
};

class ColorPickerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        tamo::ui::Module().Init(GetModuleHandleW(nullptr));
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
        InitCommonControlsEx(&controls);
    }

    // The host at `top` on the screen with an 80 x 24 picker button. The
    // real pointer goes to the far corner first: resting over the popup, it
    // would highlight a cell of its own.
    void Make(int top)
    {
        SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
        // A borderless popup's client area fills its window, so the button at (10, 10) covers x
        // 110 to 190 and y top + 10 to top + 34 on the screen.
        m_host.Create(nullptr, RECT{100, top, 300, top + 60}, L"picker host", WS_POPUP | WS_VISIBLE);
        m_button = CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10, 80, 24,
                                   m_host.Handle(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(kButtonId)),
                                   GetModuleHandleW(nullptr), nullptr);
        ASSERT_TRUE(m_button);
        ASSERT_TRUE(m_picker.SubclassWindow(m_button));
    }

    // Clicks the button as its parent hears it and runs `script` in the popup.
    void Click(Script& script)
    {
        script.picker = &m_picker;
        TimerScope timer(script);
        // The host reflects this to the picker, which runs the popup before the send returns. The
        // timer therefore lives as long as the popup does, and the script's results are complete
        // afterwards.
        SendMessageW(m_host.Handle(), WM_COMMAND, MAKEWPARAM(kButtonId, BN_CLICKED),
                     reinterpret_cast<LPARAM>(m_button));
    }

    Host m_host;
    HWND m_button = nullptr;
    // Declared after the host, so it is destroyed before it.
    CColorPickerButton m_picker;
};

TEST_F(ColorPickerTest, PopupChoicesAndTheirNotifications)
{
    Make(100);
    const COLORREF kStart = RGB(1, 2, 3);
    struct Case {
        const char* what;
        COLORREF before;
        std::function<void(CColorPickerButton&, HWND)> drive;
        COLORREF after;
        std::vector<UINT> codes;
    };
    // A changed colour is announced before the popup's close-up and confirmed after it. Choosing
    // the colour already set ends in the same confirmation but without the change, and a cancelled
    // popup sends neither.
    const std::vector<UINT> kChanged = {kCpnDropDown, kCpnSelChange, kCpnCloseUp, kCpnSelEndOk};
    const std::vector<UINT> kCancelled = {kCpnDropDown, kCpnCloseUp, kCpnSelEndCancel};
    const Case cases[] = {
        {"click on red", kStart,
         [](CColorPickerButton& p, HWND popup) {
             PostMouse(popup, WM_MOUSEMOVE, Centre(p.CellRect(kRed)));
             PostMouse(popup, WM_LBUTTONUP, Centre(p.CellRect(kRed)));
         },
         RGB(255, 0, 0), kChanged},
        {"click on the colour it had",
         RGB(255, 0, 0),
         [](CColorPickerButton& p, HWND popup) { PostMouse(popup, WM_LBUTTONUP, Centre(p.CellRect(kRed))); },
         RGB(255, 0, 0),
         {kCpnDropDown, kCpnCloseUp, kCpnSelEndOk}},
        {"enter without a cell", kStart,
         [](CColorPickerButton&, HWND popup) { PostKeys(popup, {VK_RETURN}); }, kStart, kCancelled},
        {"release outside every cell", kStart,
         [](CColorPickerButton& p, HWND popup) {
             // Highlights red first, so the case proves that a release outside does not fall back
             // on the highlighted cell.
             PostMouse(popup, WM_MOUSEMOVE, Centre(p.CellRect(kRed)));
             PostMouse(popup, WM_LBUTTONUP, POINT{-20, -20});
         },
         kStart, kCancelled},
        {"right click after a highlight", kStart,
         [](CColorPickerButton& p, HWND popup) {
             PostMouse(popup, WM_MOUSEMOVE, Centre(p.CellRect(kRed)));
             PostMouse(popup, WM_RBUTTONDOWN, Centre(p.CellRect(kRed)));
         },
         kStart, kCancelled},
        {"escape after arrows", kStart,
         [](CColorPickerButton&, HWND popup) {
             PostKeys(popup, {VK_DOWN, VK_DOWN, VK_ESCAPE});
         },
         kStart, kCancelled},
        // From no cell down goes to the first colour (there is no default
        // box), down the columns, past the last row to "More Colors..." and on
        // to the first colour again.
        {"arrows wrap through More Colors", kStart,
         [](CColorPickerButton&, HWND popup) {
             // With 8 columns and 40 colours, the seven downs visit cells 0, 8, 16, 24, 32, then
             // "More Colors..." and 0 again. Right moves to cell 1, which is brown, and Enter
             // takes it.
             PostKeys(popup,
                      {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT, VK_RETURN});
         },
         CColorPickerButton::TableColor(kBrown), kChanged},
        {"up from the first colour reaches More Colors, left the last colour", kStart,
         [](CColorPickerButton&, HWND popup) {
             // Down highlights cell 0, up wraps to "More Colors...", left steps back to cell 39,
             // the last colour, and the space bar chooses as Enter does.
             PostKeys(popup, {VK_DOWN, VK_UP, VK_LEFT, VK_SPACE});
         },
         CColorPickerButton::TableColor(39), kChanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_picker.SetColor(c.before);
        // Emptied just before the click, so the comparison below sees this case's notifications
        // alone.
        m_host.codes.clear();
        Script script;
        script.onPopup = [&](HWND popup) { c.drive(m_picker, popup); };
        Click(script);
        EXPECT_TRUE(script.ran);
        EXPECT_EQ(m_picker.GetColor(), c.after);
        EXPECT_EQ(m_host.codes, c.codes);
        EXPECT_EQ(m_picker.Popup(), nullptr);
        // A mouse capture left behind would keep steering the pointer's messages to a window that
        // is done with them.
        EXPECT_EQ(GetCapture(), nullptr);
    }
}

TEST_F(ColorPickerTest, MoreColorsCancelledIsNoChoice)
{
    Make(100);
    m_picker.SetColor(CColorPickerButton::TableColor(kBlack));
    Script script;
    script.cancelColorDialog = true;
    script.onPopup = [&](HWND popup) {
        const RECT custom = m_picker.CellRect(CColorPickerButton::kCustomCell);
        // An empty rectangle would mean there is no such box, and the click at its centre would
        // prove nothing.
        EXPECT_GT(custom.bottom - custom.top, 0);
        PostMouse(popup, WM_MOUSEMOVE, Centre(custom));
        PostMouse(popup, WM_LBUTTONUP, Centre(custom));
    };
    Click(script);
    EXPECT_TRUE(script.colorDialogSeen);
    EXPECT_EQ(m_picker.GetColor(), CColorPickerButton::TableColor(kBlack));
    // The popup closes before the dialog opens, so the close-up is sent either way; the dialog's
    // outcome decides the last code.
    EXPECT_EQ(m_host.codes, (std::vector<UINT>{kCpnDropDown, kCpnCloseUp, kCpnSelEndCancel}));
}

TEST_F(ColorPickerTest, QuitWhileThePopupRunsEndsItAndReachesTheOuterLoop)
{
    Make(100);
    const COLORREF kStart = RGB(1, 2, 3);
    m_picker.SetColor(kStart);
    Script script;
    // Called from Tick, so the popup's loop is the one that meets the quit message first.
    script.onPopup = [](HWND) { PostQuitMessage(7); };
    Click(script);
    EXPECT_TRUE(script.ran);
    EXPECT_EQ(m_picker.Popup(), nullptr);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(m_picker.GetColor(), kStart);
    EXPECT_EQ(m_host.codes, (std::vector<UINT>{kCpnDropDown, kCpnCloseUp, kCpnSelEndCancel}));

    // The program's own loop must still see the quit and its exit code.
    bool quit = false;
    WPARAM code = 0;
    const ULONGLONG deadline = GetTickCount64() + 2000;
    while (!quit && GetTickCount64() < deadline) {
        MSG msg;
        // Taking the quit message off the queue here also keeps it from ending the loop of a later
        // test.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                quit = true;
                code = msg.wParam;
                break;
            }
            DispatchMessageW(&msg);
        }
        Sleep(10);
    }
    EXPECT_TRUE(quit);
    EXPECT_EQ(code, 7u);
}

TEST_F(ColorPickerTest, PopupOpensBelowTheButtonOrAboveItAtTheScreenBottom)
{
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    // At screenHeight - 50 the button ends 16 pixels above the screen's bottom, less than one row
    // of 18-pixel cells, so the popup has to open upwards.
    for (const int top : {100, screenHeight - 50}) {
        SCOPED_TRACE(top);
        Make(top);
        m_picker.SetColor(CColorPickerButton::TableColor(kRed));
        Script script;
        script.onPopup = [](HWND popup) { PostKeys(popup, {VK_ESCAPE}); };
        Click(script);
        // Without a popup the recorded rectangle is still empty and the comparisons below would
        // mean nothing.
        ASSERT_TRUE(script.ran);
        RECT button{};
        GetWindowRect(m_button, &button);
        EXPECT_EQ(script.popupRect.left, button.left);
        if (top == 100)
            EXPECT_EQ(script.popupRect.top, button.bottom);
        else
            EXPECT_EQ(script.popupRect.bottom, button.top);
        // 8 columns of 18 pixels within the popup's edges.
        EXPECT_GE(script.popupRect.right - script.popupRect.left,
                  CColorPickerButton::kColumns * CColorPickerButton::kColorBoxSide);
        EXPECT_EQ(script.redCellPixel, RGB(255, 0, 0));
        // Released before its button is destroyed, so the same picker can take over the new button
        // that Make creates in the next round.
        m_picker.UnsubclassWindow();
        DestroyWindow(m_button);
        m_host.DestroyWindow();
    }
}

TEST_F(ColorPickerTest, FaceShowsTheColourOrTheDefaultColour)
{
    Make(100);
    for (const COLORREF color : {RGB(0, 147, 0), CLR_DEFAULT}) {
        m_picker.SetColor(color);
        // Invalidating and updating forces the face to be drawn in the new colour before its
        // pixels are read.
        InvalidateRect(m_button, nullptr, TRUE);
        UpdateWindow(m_button);
        const HDC dc = GetDC(m_button);
        // Both points lie halfway down the 80 x 24 button: x = 20 falls in the colour swatch, x =
        // 70 in the part with the arrow.
        const COLORREF swatch = GetPixel(dc, 20, 12);
        const COLORREF arrowSide = GetPixel(dc, 70, 12);
        ReleaseDC(m_button, dc);
        EXPECT_EQ(swatch, color == CLR_DEFAULT ? m_picker.GetDefaultColor() : color);
        EXPECT_NE(arrowSide, swatch);
    }
    // Make creates the button as BS_PUSHBUTTON, which is zero, so these style bits can only come
    // from the subclassing.
    EXPECT_TRUE(GetWindowLongPtrW(m_button, GWL_STYLE) & BS_OWNERDRAW);
}

// The picker object lives inside ChoosePenColor: its popup is found by its
// class. Red is the first cell of the third row; the rows start at the top
// edge (there is no default box).
bool g_chooseRed = false;

// Does nothing until the popup is visible, then stops its own timer and posts one choice, so it
// acts once per SetTimer.
void CALLBACK PickInOwnPopup(HWND, UINT, UINT_PTR id, DWORD)
{
    const HWND popup = FindWindowW(L"ColorPicker", nullptr);
    if (!popup || !IsWindowVisible(popup))
        return;
    KillTimer(nullptr, id);
    if (g_chooseRed) {
        const int box = CColorPickerButton::kColorBoxSide;
        // With 18-pixel cells and edges of 2 pixels this is the point (11, 47): half a cell in
        // from the left, and two rows and a half down.
        PostMouse(
            popup, WM_LBUTTONUP,
            POINT{GetSystemMetrics(SM_CXEDGE) + box / 2, GetSystemMetrics(SM_CYEDGE) + 2 * box + box / 2});
    } else {
        PostKeys(popup, {VK_ESCAPE});
    }
}

TEST_F(ColorPickerTest, PenColourDropDownSavesOnlyANewColour)
{
    Make(100);
    const fs::path folder = fs::temp_directory_path() / "tamo-pen-color";
    fs::remove_all(folder);
    fs::create_directories(folder);
    CAppSettings settings;
    settings.m_dataFolder = folder.string() + "\\";
    settings.m_penColors[2] = RGB(1, 2, 3);
    const fs::path file = folder / "setting.ini";

    struct Case {
        const char* what;
        std::size_t slot;
        bool chooseRed;
        bool changed;
    };
    // The order matters: the first case leaves slot 2 red, so choosing red again in the second is
    // no change and must not write the file.
    const Case cases[] = {
        {"a new colour", 2, true, true},
        {"the same colour again", 2, true, false},
        {"no choice", 1, false, false},
        {"a slot that does not exist", 9, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removed before each case, so the file's existence afterwards shows whether this case
        // saved.
        fs::remove(file);
        g_chooseRed = c.chooseRed;
        const UINT_PTR timer = SetTimer(nullptr, 0, 20, &PickInOwnPopup);
        // Slot 9 lies beyond the array and must not be read, even for the comparison value.
        const COLORREF before = c.slot < CAppSettings::kPenColorSlots ? settings.m_penColors[c.slot] : 0;
        EXPECT_EQ(ChoosePenColor(m_host.Handle(), m_button, settings, c.slot), c.changed);
        // Still needed where no popup appeared, because the callback stops the timer only once it
        // has found one.
        KillTimer(nullptr, timer);
        EXPECT_EQ(fs::exists(file), c.changed);
        if (c.slot < CAppSettings::kPenColorSlots) {
            EXPECT_EQ(settings.m_penColors[c.slot], c.changed ? RGB(255, 0, 0) : before);
        }
        // The picker's own window is gone again.
        EXPECT_EQ(GetWindow(m_host.Handle(), GW_CHILD), m_button);
        EXPECT_EQ(GetWindow(m_button, GW_HWNDNEXT), nullptr);
    }
    fs::remove_all(folder);
}

}  // namespace
