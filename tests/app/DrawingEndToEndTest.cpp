// The program's drawing commands end to end: tools and pens, a stroke with
// synthetic mouse input, pages, erase and undo, the magnifier, the slot
// editors and the state of the controls per mode.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ProgramTestFixture.h"
#include "XScreen.h"
#include "uikit/resource/ResourceIds.h"
#include "tests/support/TestOutput.h"

using namespace tamo::test;

namespace {

constexpr UINT kDropDown = 0x8064;
constexpr UINT kPanelScroll = 0x8021;

// The hot spot of a cursor resource of the built program, read as data.
std::optional<POINT> ProgramCursorHotSpot(int cursorId)
{
    HMODULE program = LoadLibraryExW(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!program)
        return std::nullopt;
    std::optional<POINT> hotSpot;
    if (HCURSOR cursor = static_cast<HCURSOR>(
            LoadImageW(program, MAKEINTRESOURCEW(cursorId), IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE))) {
        ICONINFO info{};
        if (GetIconInfo(cursor, &info)) {
            hotSpot = POINT{static_cast<LONG>(info.xHotspot), static_cast<LONG>(info.yHotspot)};
            DeleteObject(info.hbmMask);
            if (info.hbmColor)
                DeleteObject(info.hbmColor);
        }
        DestroyCursor(cursor);
    }
    FreeLibrary(program);
    return hotSpot;
}

// The cursor the foreground thread shows (the program's, while it has the foreground).
HCURSOR ForegroundCursor()
{
    CURSORINFO info{};
    info.cbSize = sizeof info;
    return GetCursorInfo(&info) ? info.hCursor : nullptr;
}

class DrawingTest : public BoardProgramTest {
protected:
    bool Checked(int id) const { return driver::ReadControl(m_dialog, id).checked; }
    bool Enabled(int id) const { return driver::ReadControl(m_dialog, id).enabled; }
    bool EventuallyEnabled(int id, bool enabled, DWORD timeoutMs = 5000)
    {
        return Eventually([&] { return Enabled(id) == enabled; }, timeoutMs);
    }

    void Click(int id) { driver::PressButton(m_dialog, id); }

    // True once the foreground cursor has stayed the same for `quietMs`.
    static bool CursorSettles(DWORD quietMs = 2000, DWORD timeoutMs = 30000)
    {
        HCURSOR last = ForegroundCursor();
        DWORD since = GetTickCount();
        for (const DWORD start = since; GetTickCount() - start < timeoutMs; Sleep(50)) {
            const HCURSOR now = ForegroundCursor();
            if (now != last) {
                last = now;
                since = GetTickCount();
            } else if (GetTickCount() - since >= quietMs) {
                return true;
            }
        }
        return false;
    }

    size_t PageLines() const
    {
        size_t count = 0;
        for (const std::string& line : m_program->DebugLines())
            count += line.rfind("Page ", 0) == 0 ? 1 : 0;
        return count;
    }

    // Waits until the dialog has handled every message posted to it so far:
    // a new page posted after them is reported (the board gets a page).
    void WaitForPostedMessages()
    {
        const size_t before = PageLines();
        driver::PostCommand(m_dialog, IDC_NEW_PAGE);
        ASSERT_TRUE(Eventually([&] { return PageLines() > before; }, kStartMs)) << "the new page";
    }

    // A change is saved at once; no change is seen once the dialog has
    // handled what came before.
    void ExpectSavedOrNot(const std::wstring& settings, const std::string& before, bool saved)
    {
        if (saved) {
            EXPECT_TRUE(Eventually([&] { return ReadFileBytes(settings) != before; })) << "saved";
            return;
        }
        ASSERT_NO_FATAL_FAILURE(WaitForPostedMessages());
        EXPECT_EQ(ReadFileBytes(settings), before) << "not saved";
    }

    // A stroke along a row of the canvas, as the mouse would draw it.
    void DrawStroke(int y) { PostStroke(y); }

    // What a failed pixel check saw: the window at the point, the visible
    // windows over it from the top (ours or another process's) and the screen.
    std::string Whereabouts(int x, int y) const
    {
        driver::SaveWindowPng(GetDesktopWindow(), OutputPath(L"pixel-check-failed.png"));
        char colour[16];
        std::snprintf(colour, sizeof colour, "%06lX", static_cast<unsigned long>(CanvasPixel(x, y)));
        POINT p{x, y};
        ClientToScreen(m_canvas, &p);
        std::string over;
        for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
            RECT r;
            if (!IsWindowVisible(w) || !GetWindowRect(w, &r) || !PtInRect(&r, p))
                continue;
            DWORD process = 0;
            GetWindowThreadProcessId(w, &process);
            char xWindow[24];
            std::snprintf(xWindow, sizeof xWindow, " X 0x%llx",
                          static_cast<unsigned long long>(
                              reinterpret_cast<UINT_PTR>(GetPropW(w, L"__wine_x11_whole_window"))));
            over += (over.empty() ? "" : ", ") + Narrow(driver::ClassName(w)) +
                    (process == m_program->Id() ? "" : " of process " + std::to_string(process)) +
                    (w == m_canvas ? " (the board)" : "") + xWindow;
        }
        // The X server's own order, which shows on the screen, may differ from Wine's.
        const std::wstring stacking = OutputPath(L"pixel-check-failed-x.txt");
        RunShellScript(OutputPath(L"pixel-check-failed-x.sh"),
                       "xwininfo -root -children >'" + UnixPath(stacking) + "' 2>&1\n");
        return "window at the point: " + Narrow(driver::ClassName(WindowAt(x, y))) + ", pixel 0x" + colour +
               "; from the top: " + over + " (screen in pixel-check-failed.png, X order in " +
               UnixPath(stacking) + ")";
    }

    HWND WindowAt(int x, int y) const
    {
        POINT p{x, y};
        ClientToScreen(m_canvas, &p);
        return WindowFromPoint(p);
    }
};

TEST_F(DrawingTest, ToolsAndPensPairUpAndTheRightButtonTogglesTheEraser)
{
    StartProgram(L"e2e-tools");
    // The canvas shows its pen cursor on any mouse move over it, and Wine
    // makes one as the X server maps and focuses the program's windows, which
    // on a busy machine comes after they show: the cursors are read once the
    // board is on top and the cursor has stayed put for a while.
    ASSERT_TRUE(Eventually([&] { return WindowAt(200, 150) == m_canvas; }));
    ASSERT_TRUE(CursorSettles());
    EXPECT_TRUE(Eventually([&] { return Checked(IDC_PEN_BRUSH); }))
        << "handwriting with the brush pen at start";

    struct Step {
        int command;                // a toolbar button, or 0 for a right click on the canvas
        std::vector<int> selected;  // of the buttons below
        int cursor;                 // the board's cursor resource in Board mode
    };
    // The pencil that shape tools imply has no button of its own.
    const int buttons[] = {IDC_PEN_POINTER, IDC_PEN_BRUSH,      IDC_PEN_SPEED,
                           IDC_PEN_MARKER,  IDC_TOOL_LINE,      IDC_TOOL_RECT,
                           IDC_TOOL_CIRCLE, IDC_TOOL_UNDERLINE, IDC_TOOL_ERASER};
    const Step steps[] = {
        {IDC_TOOL_LINE, {IDC_TOOL_LINE}, 267},
        {IDC_PEN_MARKER, {IDC_PEN_MARKER}, 262},
        {IDC_TOOL_CIRCLE, {IDC_TOOL_CIRCLE}, 1025},
        {0, {IDC_TOOL_ERASER}, 268},
        {0, {IDC_TOOL_CIRCLE}, 1025},
        {IDC_PEN_SPEED, {IDC_PEN_SPEED}, 2008},
        {IDC_TOOL_RECT, {IDC_TOOL_RECT}, 265},
        {IDC_TOOL_UNDERLINE, {IDC_TOOL_UNDERLINE}, 264},
        {IDC_PEN_POINTER, {IDC_PEN_POINTER}, 2008},
        {IDC_TOOL_ERASER, {IDC_TOOL_ERASER}, 268},
        {IDC_PEN_BRUSH, {IDC_PEN_BRUSH}, 263},
        {IDC_PEN_PENCIL, {}, 261},
    };
    // Where each cursor points: pens at their tips, shape tools at the
    // cross's centre, the eraser at its edge, the plain pointer at its tip.
    const std::map<int, POINT> hotSpots = {{261, {2, 29}}, {262, {2, 29}}, {263, {2, 29}},
                                           {264, {9, 9}},  {265, {9, 9}},  {267, {9, 9}},
                                           {268, {9, 26}}, {1025, {9, 9}}, {2008, {1, 1}}};
    for (const auto& [id, expected] : hotSpots) {
        SCOPED_TRACE(id);
        const std::optional<POINT> hotSpot = ProgramCursorHotSpot(id);
        ASSERT_TRUE(hotSpot) << "the program ships the cursor";
        EXPECT_EQ(hotSpot->x, expected.x);
        EXPECT_EQ(hotSpot->y, expected.y);
    }

    // Another process's cursors cannot be read here, but the program's
    // shared cursors keep one handle per resource: the same resource shows
    // the same handle, another resource another one.
    std::map<int, HCURSOR> shown;
    HCURSOR previous = ForegroundCursor();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.command);
        if (step.command) {
            Click(step.command);
        } else {
            PostMessageW(m_canvas, WM_RBUTTONDOWN, MK_RBUTTON, MAKELONG(200, 200));
            PostMessageW(m_canvas, WM_RBUTTONUP, 0, MAKELONG(200, 200));
        }
        const auto matches = [&] {
            for (int id : buttons) {
                const bool expected =
                    std::find(step.selected.begin(), step.selected.end(), id) != step.selected.end();
                if (Checked(id) != expected)
                    return false;
            }
            return true;
        };
        EXPECT_TRUE(Eventually(matches));
        for (int id : buttons)
            EXPECT_EQ(Checked(id),
                      std::find(step.selected.begin(), step.selected.end(), id) != step.selected.end())
                << id;

        const auto known = shown.find(step.cursor);
        HCURSOR cursor = nullptr;
        if (known != shown.end()) {
            EXPECT_TRUE(Eventually([&] { return (cursor = ForegroundCursor()) == known->second; }));
        } else {
            // A resource not seen before gives a handle not seen before.
            EXPECT_TRUE(Eventually([&] {
                cursor = ForegroundCursor();
                if (!cursor || cursor == previous)
                    return false;
                for (const auto& [id, handle] : shown) {
                    if (handle == cursor)
                        return false;
                }
                return true;
            }));
            shown[step.cursor] = cursor;
        }
        previous = cursor;
    }
    ExitWithoutSaving();
}

TEST_F(DrawingTest, StrokePagesEraseAllAndUndo)
{
    StartProgram(L"e2e-stroke");
    const int y = 150;
    // The board shows once it has come to the top over its owner window.
    ASSERT_TRUE(Eventually([&] { return WindowAt(200, y) == m_canvas; }));
    EXPECT_TRUE(EventuallyEnabled(IDC_UNDO, false));

    // An unchanged single page: Page Up and Page Down keep it.
    Click(IDC_PAGE_UP);
    EXPECT_EQ(PageReport(1), "Page 1 of 1");
    Click(IDC_PAGE_DOWN);
    EXPECT_EQ(PageReport(2), "Page 1 of 1");
    const COLORREF blank = BlankPagePixel(200, y);

    // The stroke is only where this test starts from. A pointer move that the
    // window system makes itself as windows change under the pointer (the
    // program restacks its windows once after it starts) carries the real
    // buttons, up, and ends a posted stroke where it comes: a stroke cut so
    // is drawn again over it.
    const auto wholeStroke = [&] { return InkAt(110, y, blank) && InkAt(290, y, blank); };
    DrawStroke(y);
    for (int again = 0; again < 2 && !Eventually(wholeStroke); ++again)
        DrawStroke(y);
    ASSERT_TRUE(EventuallyEnabled(IDC_UNDO, true)) << "the stroke became an element of the page";
    EXPECT_TRUE(Eventually(wholeStroke)) << "the whole stroke; " << Whereabouts(290, y);
    EXPECT_TRUE(driver::SaveWindowPng(m_canvas, OutputPath(L"stroke-on-board.png")));

    // Erase All asks first; No keeps the stroke, Yes removes it as one undo step.
    for (int answer : {IDNO, IDYES}) {
        Click(IDC_ERASE_ALL);
        HWND box = WindowWithControl(m_program->Id(), {IDYES}, kStartMs);
        ASSERT_TRUE(box);
        EXPECT_EQ(driver::WindowText(GetDlgItem(box, kMessageBoxText)),
                  L"Are you sure to remove all the drawing elements?");
        driver::PressButton(box, answer);
        EXPECT_TRUE(Eventually([&] { return !IsWindow(box); }));
    }
    EXPECT_TRUE(Eventually([&] { return CanvasPixel(200, y) == blank; }))
        << "erased; " << Whereabouts(200, y);
    ASSERT_TRUE(EventuallyEnabled(IDC_UNDO, true));
    Click(IDC_UNDO);
    EXPECT_TRUE(Eventually([&] { return CanvasPixel(200, y) != blank; })) << "undo brings the stroke back";

    // The last page is modified now: Page Down appends a page, but not from
    // the blank page it made. A modified first page gets a page before it.
    // Ctrl+N and Ctrl+R come as accelerators: a new page after the current
    // one, and that page deleted again.
    const struct {
        int command;
        const char* report;
        bool accelerator;
    } steps[] = {
        {IDC_PAGE_DOWN, "Page 2 of 2", false}, {IDC_PAGE_DOWN, "Page 2 of 2", false},
        {IDC_PAGE_UP, "Page 1 of 2", false},   {IDC_PAGE_UP, "Page 1 of 3", false},
        {IDC_PAGE_DOWN, "Page 2 of 3", false}, {IDC_NEW_PAGE, "Page 3 of 4", false},
        {ID_NEW_PAGE, "Page 4 of 5", true},    {ID_DELETE_PAGE, "Page 4 of 4", true},
        {IDC_PAGE_UP, "Page 3 of 4", false},
    };
    size_t reports = 2;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.report);
        if (step.accelerator)
            PostMessageW(m_dialog, WM_COMMAND, MAKEWPARAM(step.command, 1), 0);
        else
            Click(step.command);
        EXPECT_EQ(PageReport(++reports), step.report);
    }
    // Page 3 is the blank page just made; page 2 holds the stroke.
    EXPECT_TRUE(Eventually([&] { return CanvasPixel(200, y) == blank; })) << Whereabouts(200, y);
    Click(IDC_PAGE_UP);
    EXPECT_EQ(PageReport(++reports), "Page 2 of 4");
    EXPECT_TRUE(Eventually([&] { return CanvasPixel(200, y) != blank; }));
    ExitWithoutSaving();
}

// A teacher who starts drawing the moment the board shows, before the
// program has settled or has the foreground, keeps the stroke.
TEST_F(DrawingTest, AStrokeDrawnAsTheBoardShowsIsKept)
{
    m_folder = FreshFolder(L"e2e-first-stroke");
    StageProgram(m_folder);
    m_program = Start(m_folder);
    ASSERT_TRUE(m_program);
    // Watched closely: the stroke must come as soon as the board is there.
    const DWORD id = m_program->Id();
    const ULONGLONG deadline = GetTickCount64() + kStartMs;
    while (!m_canvas && GetTickCount64() < deadline) {
        for (HWND w = FindWindowExW(nullptr, nullptr, L"TamoBoardCanvas", nullptr); w;
             w = FindWindowExW(nullptr, w, L"TamoBoardCanvas", nullptr)) {
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            if (owner == id && IsWindowVisible(w))
                m_canvas = w;
        }
        if (!m_canvas)
            Sleep(1);
    }
    ASSERT_TRUE(m_canvas) << "the board";
    const int y = 150;
    DrawStroke(y);

    ASSERT_NO_FATAL_FAILURE(WaitForBoard());
    EXPECT_TRUE(Eventually([&] {
        return WindowAt(200, y) == m_canvas && CanvasPixel(200, y) != kDefaultPageColour &&
               CanvasPixel(200, 100) == kDefaultPageColour;
    })) << "the stroke shows on the page; "
        << Whereabouts(200, y);
    // An element of the page, not only pixels: Undo takes it off.
    ASSERT_TRUE(EventuallyEnabled(IDC_UNDO, true));
    Click(IDC_UNDO);
    EXPECT_TRUE(Eventually([&] { return CanvasPixel(200, y) == kDefaultPageColour; })) << Whereabouts(200, y);
    ExitWithoutSaving();
}

TEST_F(DrawingTest, MagnifierAndCornerScroll)
{
    StartProgram(L"e2e-magnifier");
    // Not magnified: the corner panel's message does nothing.
    PostMessageW(m_dialog, kPanelScroll, 3, 0);
    Click(IDC_MAGNIFIER);
    EXPECT_TRUE(Eventually([&] { return Checked(IDC_MAGNIFIER); }));
    // The corner panel shows over the board at (0, 668).
    HWND panel = WindowWithControl(m_program->Id(), {IDC_CORNER_BOTTOM_RIGHT}, kStartMs);
    ASSERT_TRUE(panel);
    RECT placed;
    GetWindowRect(panel, &placed);
    EXPECT_EQ(placed.left, 0);
    EXPECT_EQ(placed.top, 668);
    const POINT middle{(placed.left + placed.right) / 2, (placed.top + placed.bottom) / 2};
    EXPECT_TRUE(Eventually([&] { return GetAncestor(WindowFromPoint(middle), GA_ROOT) == panel; }))
        << "not covered by the board";
    RECT client;
    GetClientRect(m_canvas, &client);
    // Corner 1 once more after the others: its line shows that the dialog
    // has handled every message posted before it.
    for (WPARAM corner : {WPARAM{0}, WPARAM{1}, WPARAM{2}, WPARAM{3}, WPARAM{4}, WPARAM{1}})
        PostMessageW(m_dialog, kPanelScroll, corner, 0);
    std::vector<std::string> scrolls;
    EXPECT_TRUE(Eventually(
        [&] {
            scrolls.clear();
            for (const std::string& line : m_program->DebugLines()) {
                if (line.rfind("Board scrolled to", 0) == 0)
                    scrolls.push_back(line);
            }
            return scrolls.size() >= 5;
        },
        kStartMs));
    ASSERT_EQ(scrolls.size(), 5u) << "one per corner of the magnified board, none for others";
    EXPECT_EQ(scrolls[4], scrolls[1]) << "one per corner of the magnified board, none for others";
    int pageWidth = 0;
    int pageHeight = 0;
    int x = 0;
    int y = 0;
    ASSERT_EQ(sscanf(scrolls[3].c_str(), "Board scrolled to %d, %d (page %d x %d)", &x, &y, &pageWidth,
                     &pageHeight),
              4);
    EXPECT_EQ(x, 2 * pageWidth - client.right);
    EXPECT_EQ(y, 2 * pageHeight - client.bottom);
    EXPECT_EQ(scrolls[0].rfind("Board scrolled to 0, 0 ", 0), 0u);

    Click(IDC_MAGNIFIER);
    EXPECT_TRUE(Eventually([&] { return !Checked(IDC_MAGNIFIER); }));
    EXPECT_FALSE(IsWindowVisible(panel));
    ExitWithoutSaving();
}

TEST_F(DrawingTest, SlotEditorsSaveOnlyAChange)
{
    StartProgram(L"e2e-slots");
    const std::wstring settings = DataFolder(m_folder) + L"setting.ini";
    const std::string before = ReadFileBytes(settings);

    // Plain clicks choose a slot; ids past the slots choose nothing.
    Click(IDC_COLOR_3);
    EXPECT_TRUE(Eventually([&] { return Checked(IDC_COLOR_3); }));
    driver::PostCommand(m_dialog, 1016);
    driver::PostCommand(m_dialog, 1026);
    ASSERT_NO_FATAL_FAILURE(WaitForPostedMessages());
    EXPECT_TRUE(Checked(IDC_COLOR_3));
    EXPECT_TRUE(Checked(IDC_WIDTH_2));

    // The colour drop-down opens the picker: leaving it keeps the file as it
    // was; white (the last cell: down, up to "More Colors...", left) rewrites
    // it, and the check script reads the colour back from the copy.
    struct Pick {
        std::initializer_list<WPARAM> keys;
        bool saved;
    };
    for (const Pick& pick : {Pick{{VK_ESCAPE}, false}, Pick{{VK_DOWN, VK_UP, VK_LEFT, VK_RETURN}, true}}) {
        SCOPED_TRACE(pick.saved ? "white" : "escape");
        // A right click on the button opens it.
        const HWND button = GetDlgItem(m_dialog, IDC_COLOR_2);
        PostMessageW(button, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(4, 4));
        PostMessageW(button, WM_RBUTTONUP, 0, MAKELPARAM(4, 4));
        HWND popup = nullptr;
        ASSERT_TRUE(Eventually([&] { return (popup = FindWindowW(L"ColorPicker", nullptr)) != nullptr; }))
            << "the colour picker";
        for (WPARAM key : pick.keys)
            PostMessageW(popup, WM_KEYDOWN, key, 0);
        EXPECT_TRUE(Eventually([&] { return !IsWindow(popup); }));
        EXPECT_TRUE(Eventually([&] { return Checked(IDC_COLOR_2); }));
        ExpectSavedOrNot(settings, before, pick.saved);
    }
    CopyFileW(settings.c_str(), tamo::test::OutputPath(L"setting-white-pen.ini").c_str(), FALSE);
    const std::string picked = ReadFileBytes(settings);

    // The width drop-down: a width outside the strips changes nothing, a
    // width of 1 to 10 is saved at once.
    struct Case {
        const wchar_t* typed;
        bool saved;
    };
    for (const Case& c : {Case{L"55", false}, Case{L"4", true}}) {
        SCOPED_TRACE(Narrow(c.typed));
        PostMessageW(m_dialog, WM_COMMAND, MAKEWPARAM(IDC_WIDTH_3, kDropDown),
                     reinterpret_cast<LPARAM>(GetDlgItem(m_dialog, IDC_WIDTH_3)));
        HWND box = WindowWithControl(m_program->Id(), {IDC_THICKNESS_EDIT}, kStartMs);
        ASSERT_TRUE(box) << "the width dialog";
        SendMessageW(GetDlgItem(box, IDC_THICKNESS_EDIT), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.typed));
        driver::PressButton(box, IDOK);
        EXPECT_TRUE(Eventually([&] { return Checked(IDC_WIDTH_3); }));
        ExpectSavedOrNot(settings, picked, c.saved);
    }
    ExitWithoutSaving();
}

TEST_F(DrawingTest, AcceleratorsOfDisabledCommandsAreSwallowed)
{
    StartProgram(L"e2e-accelerators");
    EXPECT_TRUE(EventuallyEnabled(IDC_UNDO, false));
    EXPECT_TRUE(Enabled(IDC_WINDOW_MODE));
    // Ctrl+C captures only in screen-capture mode: here nothing happens.
    // Ctrl+P after it opens the preferences: the keys before it have been
    // handled then.
    ASSERT_TRUE(driver::TypeChord(m_dialog, {VK_CONTROL, 'C'}));
    ASSERT_TRUE(driver::TypeChord(m_dialog, {VK_CONTROL, 'P'}));
    HWND sheet = driver::FindTopWindow(m_program->Id(), L"#32770", L"Preference", kStartMs);
    ASSERT_TRUE(sheet) << "the preferences after Ctrl+P";
    EXPECT_EQ(PageLines(), 0u) << "no capture";
    driver::PressButton(sheet, IDCANCEL);
    ASSERT_TRUE(Eventually([&] { return !IsWindow(sheet); }));
    EXPECT_EQ(PageLines(), 0u) << "no capture";
    // The same command from a menu is not an accelerator: it runs, and the
    // screen becomes a new last page.
    PostMessageW(m_dialog, WM_COMMAND, MAKEWPARAM(ID_CAPTURE, 0), 0);
    EXPECT_EQ(PageReport(1), "Page 2 of 2");
    EXPECT_FALSE(driver::FindTopWindow(m_program->Id(), L"#32770", L"Error", 500));
    ExitWithoutSaving();
}

// The slide show's stand-in: a "screenClass" window with a visible child,
// which must receive the page keys.
struct KeySeen {
    UINT message;
    WPARAM key;
    LPARAM bits;
};
std::vector<KeySeen> g_keys;

LRESULT CALLBACK SlideShowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYDOWN || message == WM_KEYUP)
        g_keys.push_back({message, wParam, lParam});
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(DrawingTest, WindowModeStateAndSlideShowPageKeys)
{
    WNDCLASSW show{};
    show.lpfnWndProc = SlideShowProc;
    show.hInstance = GetModuleHandleW(nullptr);
    show.lpszClassName = L"screenClass";
    RegisterClassW(&show);
    WNDCLASSW child = show;
    child.lpszClassName = L"SlideShowViewFixture";
    RegisterClassW(&child);

    StartProgram(L"e2e-window-mode");
    Click(IDC_WINDOW_MODE);
    // Entering Window mode takes seconds under Wine; the board's file
    // commands are disabled once it is done.
    ASSERT_TRUE(EventuallyEnabled(IDC_OPEN_FILE, false, 60000));
    EXPECT_TRUE(driver::ReadControl(m_dialog, IDC_BOARD_MODE).visible);
    // No slide show yet: the page buttons wait for one.
    EXPECT_TRUE(EventuallyEnabled(IDC_PAGE_UP, false));
    for (int id : {IDC_OPEN_FILE, IDC_SAVE_FILE, IDC_IMPORT_PICTURE, IDC_MAGNIFIER, IDC_NEW_PAGE})
        EXPECT_FALSE(Enabled(id)) << id;
    for (int id : {IDC_PEN_BRUSH, IDC_TOOL_LINE, IDC_COLOR_1, IDC_ERASE_ALL, IDC_BOARD_MODE})
        EXPECT_TRUE(Enabled(id)) << id;
    EXPECT_FALSE(driver::ReadControl(m_dialog, IDC_PREVIEW_TOGGLE).visible);

    // Ink over the desktop: a stroke on the annotation canvas joins the
    // window page, which Undo then offers.
    HWND annotation = driver::FindTopWindow(m_program->Id(), L"TamoWindowCanvas", L"", kStartMs);
    ASSERT_TRUE(annotation);
    EXPECT_TRUE(EventuallyEnabled(IDC_UNDO, false));
    m_canvas = annotation;
    DrawStroke(400);
    EXPECT_TRUE(EventuallyEnabled(IDC_UNDO, true)) << "the stroke is on the window page";
    EXPECT_TRUE(driver::SaveWindowPng(GetDesktopWindow(), OutputPath(L"ink-over-desktop.png")));

    HWND slideShow = CreateWindowExW(0, L"screenClass", L"Slide Show", WS_POPUP | WS_VISIBLE, 200, 100, 300,
                                     200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    HWND view = CreateWindowExW(0, L"SlideShowViewFixture", L"", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200,
                                slideShow, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(slideShow && view);
    // The idle pass runs on the program's next message.
    PostMessageW(m_dialog, WM_NULL, 0, 0);
    EXPECT_TRUE(EventuallyEnabled(IDC_PAGE_UP, true));
    EXPECT_TRUE(Enabled(IDC_PAGE_DOWN));

    const struct {
        int command;
        WPARAM key;
        LPARAM down;
        LPARAM up;
    } cases[] = {
        {IDC_PAGE_UP, VK_PRIOR, 0x01490001, static_cast<LPARAM>(0xC1490001u)},
        {IDC_PAGE_DOWN, VK_NEXT, 0x01510001, static_cast<LPARAM>(0xC1510001u)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        g_keys.clear();
        Click(c.command);
        const bool arrived = Eventually([&] {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if ((msg.message == WM_KEYDOWN || msg.message == WM_KEYUP) && msg.hwnd != view)
                    ADD_FAILURE() << "page key went to another window";
                DispatchMessageW(&msg);
            }
            return g_keys.size() >= 2;
        });
        ASSERT_TRUE(arrived);
        EXPECT_EQ(g_keys[0].message, static_cast<UINT>(WM_KEYDOWN));
        EXPECT_EQ(g_keys[0].key, c.key);
        EXPECT_EQ(g_keys[0].bits, c.down);
        EXPECT_EQ(g_keys[1].message, static_cast<UINT>(WM_KEYUP));
        EXPECT_EQ(g_keys[1].bits, c.up);
    }
    EXPECT_FALSE(m_program->WaitForDebugLine("Page ", 0)) << "the board's pages stay as they are";

    // Erase All over the desktop does not ask.
    Click(IDC_ERASE_ALL);
    EXPECT_FALSE(WindowWithControl(m_program->Id(), {IDYES}, 1000));

    DestroyWindow(slideShow);
    UnregisterClassW(L"screenClass", GetModuleHandleW(nullptr));
    UnregisterClassW(L"SlideShowViewFixture", GetModuleHandleW(nullptr));
    ExitWithoutSaving();
}

// Command 1093 opens the camera panel, captioned from "define.ini" in the
// program's folder; OK closes it.
TEST_F(DrawingTest, CameraPanelCommandOpensThePanel)
{
    StartProgram(L"e2e-camera-panel");
    std::ofstream(std::filesystem::path(m_folder) / L"define.ini") << "Zoom Pan Tilt";
    driver::PostCommand(m_dialog, IDC_CAMERA_PANEL);
    HWND panel =
        WindowWithControl(m_program->Id(), {IDC_CAMERA_FIRST_BUTTON, IDC_CAMERA_LAST_BUTTON}, kStartMs);
    ASSERT_TRUE(panel) << "the camera panel";
    EXPECT_EQ(driver::WindowText(GetDlgItem(panel, IDC_CAMERA_FIRST_BUTTON)), L"Zoom");
    EXPECT_EQ(driver::WindowText(GetDlgItem(panel, IDC_CAMERA_FIRST_BUTTON + 2)), L"Tilt");
    driver::PressButton(panel, IDOK);
    EXPECT_TRUE(Eventually([&] { return !IsWindow(panel); }));
    ExitWithoutSaving();
}

}  // namespace
