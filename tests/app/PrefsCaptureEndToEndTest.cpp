// The preferences and the screen capture end to end: the sheet from its
// command with the language, width and tablet controls, and the capture
// palette with its whole-screen and region captures, the region both ways,
// cancelled, and interrupted by a quit request.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <olectl.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ProgramTestFixture.h"
#include "uikit/resource/ResourceIds.h"
#include "app/settings/AppSettings.h"
#include "tests/support/TestOutput.h"

using namespace tamo::test;

namespace {

// The file-name boxes of the system's file dialogs (cmb13, edt1).
constexpr int kFileNameCombo = 0x47C;
constexpr int kFileNameEdit = 0x480;

constexpr COLORREF kLeftColour = RGB(230, 20, 200);
constexpr COLORREF kRightColour = RGB(20, 210, 220);
// The marker window: left half one colour, right half another, split here.
constexpr RECT kMarker = {100, 100, 300, 300};
constexpr int kMarkerSplitX = 200;

LRESULT CALLBACK MarkerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT client;
        GetClientRect(window, &client);
        RECT left = client;
        left.right = kMarkerSplitX - kMarker.left;
        RECT right = client;
        right.left = left.right;
        HBRUSH a = CreateSolidBrush(kLeftColour);
        HBRUSH b = CreateSolidBrush(kRightColour);
        FillRect(dc, &left, a);
        FillRect(dc, &right, b);
        DeleteObject(a);
        DeleteObject(b);
        EndPaint(window, &paint);
        return 0;
    }
    if (message == WM_CLOSE) {
        DestroyWindow(window);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// A topmost two-coloured window on its own thread, so it keeps painting
// while the test waits.
class MarkerWindow {
public:
    MarkerWindow()
    {
        m_thread = std::thread([this] {
            WNDCLASSW windowClass = {};
            windowClass.lpfnWndProc = MarkerProc;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.lpszClassName = L"TamoTestMarker";
            RegisterClassW(&windowClass);
            m_window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"TamoTestMarker", L"",
                                       WS_POPUP | WS_VISIBLE, kMarker.left, kMarker.top,
                                       kMarker.right - kMarker.left, kMarker.bottom - kMarker.top, nullptr,
                                       nullptr, windowClass.hInstance, nullptr);
            MSG message;
            while (GetMessageW(&message, nullptr, 0, 0) > 0)
                DispatchMessageW(&message);
        });
        while (!m_window)
            Sleep(10);
        Sleep(300);
    }
    ~MarkerWindow()
    {
        PostMessageW(m_window, WM_CLOSE, 0, 0);
        m_thread.join();
    }

private:
    std::thread m_thread;
    HWND volatile m_window = nullptr;
};

// A picture file's pixels, top row first, as 0x00RRGGBB.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;

    COLORREF At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    // The box of the pixels of one colour; empty when there are none.
    RECT Box(COLORREF colour) const
    {
        RECT box = {width, height, 0, 0};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (At(x, y) == colour) {
                    box.left = std::min<LONG>(box.left, x);
                    box.top = std::min<LONG>(box.top, y);
                    box.right = std::max<LONG>(box.right, x + 1);
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
        return box.right > box.left ? box : RECT{};
    }
};

Picture ReadPicture(const std::wstring& path)
{
    Picture picture;
    HBITMAP bitmap = static_cast<HBITMAP>(
        LoadImageW(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    if (!bitmap)
        return picture;
    BITMAP info = {};
    GetObjectW(bitmap, sizeof info, &info);
    BITMAPINFO header = {};
    header.bmiHeader.biSize = sizeof header.bmiHeader;
    header.bmiHeader.biWidth = info.bmWidth;
    header.bmiHeader.biHeight = -info.bmHeight;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    std::vector<RGBQUAD> quads(static_cast<size_t>(info.bmWidth) * info.bmHeight);
    HDC dc = GetDC(nullptr);
    const int rows =
        GetDIBits(dc, bitmap, 0, static_cast<UINT>(info.bmHeight), quads.data(), &header, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    DeleteObject(bitmap);
    if (rows != info.bmHeight)
        return picture;
    picture.width = info.bmWidth;
    picture.height = info.bmHeight;
    for (const RGBQUAD& q : quads)
        picture.pixels.push_back(RGB(q.rgbRed, q.rgbGreen, q.rgbBlue));
    return picture;
}

int CentringOffset(int client, int page)
{
    return page < client ? (client - page) / 2 : 0;
}

// An edit's text: GetWindowText does not ask another process's controls.
std::wstring EditText(HWND edit)
{
    wchar_t text[64] = {};
    SendMessageW(edit, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(text));
    return text;
}

LPARAM At(int x, int y)
{
    return static_cast<LPARAM>(MAKELONG(x, y));
}

class PrefsCaptureTest : public BoardProgramTest {
protected:
    // Ends the program without saving a changed board.
    void Exit(bool boardChanged = false)
    {
        driver::PostCommand(m_dialog, ID_APP_EXIT);
        if (boardChanged) {
            HWND offer = WindowWithControl(m_program->Id(), {IDNO}, kStartMs);
            ASSERT_TRUE(offer) << "offer to save";
            driver::PressButton(offer, IDNO);
        }
        EXPECT_EQ(ExitCode(*m_program), DWORD{ID_APP_EXIT});
    }

    CAppSettings SavedSettings() const
    {
        CAppSettings settings;
        std::ifstream in(std::filesystem::path(DataFolder(m_folder) + L"setting.ini"), std::ios::binary);
        EXPECT_TRUE(in) << "setting.ini";
        if (in)
            settings.ReadCompressed(in);
        return settings;
    }

    // The current page saved as a BMP file through the page-picture command.
    Picture SavePage(const std::wstring& path)
    {
        DeleteFileW(path.c_str());
        driver::PostCommand(m_dialog, ID_SAVE_PAGE_PICTURE);
        HWND dialog = WindowWithControl(m_program->Id(), {kFileNameCombo, kFileNameEdit}, kStartMs);
        EXPECT_TRUE(dialog) << "save dialog";
        if (!dialog)
            return {};
        EXPECT_TRUE(Eventually([&] { return driver::FillFileDialog(dialog, path); }));
        EXPECT_TRUE(Eventually([&] { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }));
        Sleep(300);
        return ReadPicture(path);
    }

    HWND EnterCaptureMode()
    {
        driver::PostCommand(m_dialog, IDC_CAPTURE_SCREEN);
        HWND palette = WindowWithControl(m_program->Id(), {IDC_PALETTE_REGION}, kStartMs);
        EXPECT_TRUE(Eventually([&] { return !IsWindowVisible(m_dialog); }));
        return palette;
    }

    HWND StartRegionCapture()
    {
        HWND palette = EnterCaptureMode();
        EXPECT_TRUE(palette);
        if (!palette)
            return nullptr;
        driver::PressButton(palette, IDC_PALETTE_REGION);
        return driver::FindTopWindow(m_program->Id(), L"TamoScrPartialCapWin", L"", kStartMs);
    }

    void BackInBoardMode()
    {
        EXPECT_TRUE(Eventually([&] { return IsWindowVisible(m_dialog) != FALSE; }, kStartMs)) << "Board mode";
    }
};

}  // namespace

TEST_F(PrefsCaptureTest, PreferencesLanguageWidthsAndTabletSetup)
{
    StartProgram(L"prefs");
    const driver::ControlState widthButton = driver::ReadControl(m_dialog, IDC_WIDTH_1);
    const auto pixelsOf = [](const RECT& r) {
        std::vector<COLORREF> pixels;
        HDC screen = GetDC(nullptr);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                pixels.push_back(GetPixel(screen, x, y));
        ReleaseDC(nullptr, screen);
        return pixels;
    };
    const auto buttonPixels = [&] { return pixelsOf(widthButton.screenRect); };
    const std::vector<COLORREF> widthOneStrip = buttonPixels();
    const RECT colorButton = driver::ReadControl(m_dialog, IDC_COLOR_1).screenRect;
    const std::vector<COLORREF> redStrip = pixelsOf(colorButton);

    driver::PostCommand(m_dialog, ID_PREFERENCE);
    HWND sheet = driver::FindTopWindow(m_program->Id(), L"#32770", L"Preference", kStartMs);
    ASSERT_TRUE(sheet) << "the sheet opens from its command";
    HWND page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    ASSERT_TRUE(page);
    EXPECT_EQ(driver::WindowText(GetDlgItem(page, IDC_PREF_TABLET_SETUP)), L"&Setup");
    HWND language = GetDlgItem(page, IDC_PREF_LANGUAGE);
    ASSERT_GE(SendMessageW(language, CB_GETCOUNT, 0, 0), 2) << "Default and the program's own language";
    EXPECT_EQ(SendMessageW(language, CB_GETCURSEL, 0, 0), 0) << "Default";
    EXPECT_FALSE(IsWindowEnabled(m_dialog)) << "the dialog waits for the sheet";

    // The up-down keeps the width within 1 to 10, the edit and the preview following.
    HWND edit = GetDlgItem(page, IDC_PREF_WIDTH_EDIT_1);
    RECT previewRect;
    GetWindowRect(GetDlgItem(page, IDC_PREF_WIDTH_1), &previewRect);
    // The width-1 preview once painted: more than one colour, the same on two reads apart.
    std::vector<COLORREF> widthOnePreview;
    EXPECT_TRUE(Eventually([&] {
        widthOnePreview = pixelsOf(previewRect);
        Sleep(300);
        return !widthOnePreview.empty() &&
               widthOnePreview != std::vector<COLORREF>(widthOnePreview.size(), widthOnePreview.front()) &&
               pixelsOf(previewRect) == widthOnePreview;
    })) << "preview of 1 painted";
    EXPECT_EQ(EditText(edit), L"1");
    const auto press = [&](UINT key, int times) {
        for (int i = 0; i < times; ++i)
            driver::PostKey(edit, key);
    };
    press(VK_UP, 12);
    EXPECT_TRUE(Eventually([&] { return EditText(edit) == L"10"; })) << EditText(edit).c_str();
    Sleep(300);
    SaveWindowPng(sheet, OutputPath(L"preferences-width-10.png"));
    EXPECT_TRUE(Eventually([&] { return pixelsOf(previewRect) != widthOnePreview; })) << "preview of 10";
    press(VK_DOWN, 12);
    EXPECT_TRUE(Eventually([&] { return EditText(edit) == L"1"; }));
    EXPECT_TRUE(Eventually([&] { return pixelsOf(previewRect) == widthOnePreview; })) << "preview of 1";
    press(VK_UP, 12);
    EXPECT_TRUE(Eventually([&] { return EditText(edit) == L"10"; }));

    // The tablet's control panel is not there; Setup comes back all the same.
    driver::PressButton(page, IDC_PREF_TABLET_SETUP);
    Sleep(500);
    EXPECT_TRUE(Eventually([&] { return IsWindowEnabled(sheet) != FALSE; }, kStartMs)) << "Setup returned";
    EXPECT_EQ(EditText(edit), L"10");

    // The first default colour becomes white in the picker (the last cell:
    // down, up to "More Colors...", left).
    driver::PressButton(page, IDC_PREF_COLOR_1);
    HWND popup = nullptr;
    ASSERT_TRUE(Eventually([&] { return (popup = FindWindowW(L"ColorPicker", nullptr)) != nullptr; }));
    for (WPARAM key : {VK_DOWN, VK_UP, VK_LEFT, VK_RETURN})
        PostMessageW(popup, WM_KEYDOWN, key, 0);
    EXPECT_TRUE(Eventually([&] { return !IsWindow(popup); }));

    // A new language is saved at once and announced.
    SendMessageW(language, CB_SETCURSEL, 1, 0);
    driver::PressButton(sheet, IDOK);
    HWND box = driver::FindTopWindow(m_program->Id(), L"#32770", L"Language Changed", kStartMs);
    ASSERT_TRUE(box);
    EXPECT_EQ(
        driver::WindowText(GetDlgItem(box, kMessageBoxText)),
        L"Application User Interface has been changed.  It will take effect after the application restarts.");
    const CAppSettings saved = SavedSettings();
    EXPECT_NE(saved.m_languageId, 0) << "written before the message shows";
    driver::PressButton(box, IDOK);
    EXPECT_TRUE(Eventually([&] { return !IsWindow(sheet); }));
    EXPECT_TRUE(Eventually([&] { return IsWindowEnabled(m_dialog) != FALSE; }));

    // OK gave the toolbar the new strips and the settings file the new values.
    EXPECT_TRUE(Eventually([&] { return buttonPixels() != widthOneStrip; })) << "width strip follows";
    EXPECT_TRUE(Eventually([&] { return pixelsOf(colorButton) != redStrip; })) << "colour strip follows";
    EXPECT_EQ(SavedSettings().m_penWidths[0], 10u);
    EXPECT_EQ(SavedSettings().m_penColors[0], 0xFFFFFFu);

    // The same language again: nothing announced, nothing written.
    const std::string before = ReadFileBytes(DataFolder(m_folder) + L"setting.ini");
    driver::PostCommand(m_dialog, ID_PREFERENCE);
    sheet = driver::FindTopWindow(m_program->Id(), L"#32770", L"Preference", kStartMs);
    ASSERT_TRUE(sheet);
    page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    EXPECT_EQ(SendMessageW(GetDlgItem(page, IDC_PREF_LANGUAGE), CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(EditText(GetDlgItem(page, IDC_PREF_WIDTH_EDIT_1)), L"10");
    driver::PressButton(sheet, IDOK);
    EXPECT_TRUE(Eventually([&] { return !IsWindow(sheet); }));
    EXPECT_FALSE(driver::FindTopWindow(m_program->Id(), L"#32770", L"Language Changed", 500));
    EXPECT_EQ(ReadFileBytes(DataFolder(m_folder) + L"setting.ini"), before);

    // The Recording page is the sheet's second; Cancel keeps everything.
    driver::PostCommand(m_dialog, ID_PREFERENCE);
    sheet = driver::FindTopWindow(m_program->Id(), L"#32770", L"Preference", kStartMs);
    ASSERT_TRUE(sheet);
    SendMessageW(sheet, PSM_SETCURSEL, 1, 0);
    page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    EXPECT_TRUE(GetDlgItem(page, IDC_RECORD_FILE_NAME)) << "the Recording page";
    driver::PressButton(sheet, IDCANCEL);
    EXPECT_TRUE(Eventually([&] { return !IsWindow(sheet); }));
    EXPECT_EQ(ReadFileBytes(DataFolder(m_folder) + L"setting.ini"), before);
    Exit();
}

// Every window of a process, top-level and child, shown or not.
BOOL CALLBACK CollectChild(HWND window, LPARAM windows)
{
    reinterpret_cast<std::vector<HWND>*>(windows)->push_back(window);
    return TRUE;
}

std::vector<HWND> WindowsOf(DWORD processId)
{
    std::vector<HWND> top;
    EnumWindows(CollectChild, reinterpret_cast<LPARAM>(&top));
    std::vector<HWND> windows;
    for (HWND window : top) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner != processId)
            continue;
        windows.push_back(window);
        EnumChildWindows(window, CollectChild, reinterpret_cast<LPARAM>(&windows));
    }
    return windows;
}

// Another process's owner-draw and notify messages, posted and sent with a
// pointer that leads nowhere in the program, to every window it has while
// its preferences show (the colour buttons draw themselves there): the
// program ignores them, keeps running and its sheet still works.
TEST_F(PrefsCaptureTest, ForeignOwnerDrawAndNotifyMessagesAreIgnored)
{
    StartProgram(L"foreign-messages");
    driver::PostCommand(m_dialog, ID_PREFERENCE);
    HWND sheet = driver::FindTopWindow(m_program->Id(), L"#32770", L"Preference", kStartMs);
    ASSERT_TRUE(sheet);
    HWND page = nullptr;
    ASSERT_TRUE(Eventually([&] {
        return (page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0))) != nullptr;
    }));
    ASSERT_TRUE(GetDlgItem(page, IDC_PREF_COLOR_1));

    const LPARAM nowhere = static_cast<LPARAM>(0x10);
    const UINT messages[] = {OCM_DRAWITEM, OCM_NOTIFY,  OCM_MEASUREITEM, OCM_COMPAREITEM, OCM_DELETEITEM,
                             WM_NOTIFY,    WM_DRAWITEM, WM_MEASUREITEM,  WM_COMPAREITEM,  WM_DELETEITEM};
    const std::vector<HWND> windows = WindowsOf(m_program->Id());
    ASSERT_GT(windows.size(), 20u) << "the board, the main dialog, the sheet and their controls";
    int posted = 0;
    for (HWND window : windows) {
        const WPARAM id = static_cast<WPARAM>(GetDlgCtrlID(window));
        const std::wstring className = driver::ClassName(window);
        for (UINT message : messages) {
            // The system refuses to post a pointer message below WM_USER.
            if (PostMessageW(window, message, id, nowhere))
                ++posted;
            DWORD_PTR answer = 0;
            SendMessageTimeoutW(window, message, id, nowhere, SMTO_ABORTIFHUNG, 2000, &answer);
        }
        // Still running and answering: the posted messages are behind this one.
        DWORD_PTR answer = 0;
        SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, &answer);
        DWORD code = 0;
        ASSERT_FALSE(m_program->WaitForExit(0, code))
            << "ended with " << code << " after the messages to a window of class " << Narrow(className)
            << " \"" << Narrow(driver::WindowText(window)) << "\" (control " << id << ")";
    }
    EXPECT_GE(posted, static_cast<int>(windows.size()) * 5) << "every OCM_ message was posted";
    DWORD code = 0;
    ASSERT_FALSE(m_program->WaitForExit(500, code)) << "ended with " << code;
    SaveWindowPng(sheet, OutputPath(L"preferences-after-foreign-messages.png"));
    driver::PressButton(sheet, IDCANCEL);
    EXPECT_TRUE(Eventually([&] { return !IsWindow(sheet); }));
    Exit();
}

// Setup runs the system's own control-panel runner: one of the same name in
// the program's folder is never started.
TEST_F(PrefsCaptureTest, TabletSetupRunsTheSystemRunner)
{
    m_folder = FreshFolder(L"planted-runner");
    StageProgram(m_folder);
    ASSERT_TRUE(CopyFileA(TAMO_PLANTED_PROGRAM, Narrow(m_folder + L"RUNDLL32.EXE").c_str(), FALSE));
    const std::wstring marker = m_folder + L"planted-ran.txt";
    m_program = Start(m_folder, L"", {{L"TAMO_UPDATE_MARKER", marker}});
    ASSERT_TRUE(m_program);
    ASSERT_NO_FATAL_FAILURE(WaitForBoard());

    driver::PostCommand(m_dialog, ID_PREFERENCE);
    HWND sheet = driver::FindTopWindow(m_program->Id(), L"#32770", L"Preference", kStartMs);
    ASSERT_TRUE(sheet);
    HWND page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    ASSERT_TRUE(page);
    driver::PressButton(page, IDC_PREF_TABLET_SETUP);
    // The sheet is disabled while the runner runs and enabled when it has ended.
    EXPECT_TRUE(Eventually([&] { return IsWindowEnabled(sheet) == FALSE; }, 5000));
    EXPECT_TRUE(Eventually([&] { return IsWindowEnabled(sheet) != FALSE; }, kStartMs)) << "Setup returned";
    EXPECT_EQ(GetFileAttributesW(marker.c_str()), INVALID_FILE_ATTRIBUTES) << "the planted runner ran";
    driver::PressButton(sheet, IDCANCEL);
    EXPECT_TRUE(Eventually([&] { return !IsWindow(sheet); }));
    Exit();
}

TEST_F(PrefsCaptureTest, PaletteRegionBothWaysCancelAndWholeScreen)
{
    StartProgram(L"capture");
    MarkerWindow marker;
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    RECT dialogRect;
    GetWindowRect(m_dialog, &dialogRect);
    const int dialogHeight = dialogRect.bottom - dialogRect.top;

    // The palette shows at its place; the board and the dialog go.
    HWND palette = EnterCaptureMode();
    ASSERT_TRUE(palette);
    RECT at;
    GetWindowRect(palette, &at);
    EXPECT_EQ(at.left, 0);
    EXPECT_EQ(at.top, 703);
    HWND owner = GetWindow(m_dialog, GW_OWNER);
    EXPECT_TRUE(Eventually([&] { return !owner || !IsWindowVisible(owner); }));
    driver::PressButton(palette, IDC_PALETTE_RETURN);
    BackInBoardMode();
    const Picture blank = SavePage(OutputPath(L"capture-blank.bmp"));
    ASSERT_GT(blank.width, 0);
    const int cx = CentringOffset(screenWidth, blank.width);
    const int cy = CentringOffset(screenHeight, blank.height);

    // A drag across the marker's colour edge, pasted with a click: the
    // cut-out lands where the click was, on the page as it is shown.
    struct Drag {
        POINT from, to, paste;
    };
    const Drag drags[] = {
        {{180, 150}, {220, 190}, {500, 300}},  // top-left to bottom-right
        {{220, 190}, {180, 150}, {700, 300}},  // bottom-right to top-left: the same rectangle
    };
    for (const Drag& drag : drags) {
        HWND overlay = StartRegionCapture();
        ASSERT_TRUE(overlay);
        PostMessageW(overlay, WM_LBUTTONDOWN, MK_LBUTTON, At(drag.from.x, drag.from.y));
        PostMessageW(overlay, WM_MOUSEMOVE, MK_LBUTTON, At(200, 170));
        PostMessageW(overlay, WM_LBUTTONUP, 0, At(drag.to.x, drag.to.y));
        PostMessageW(overlay, WM_MOUSEMOVE, 0, At(drag.paste.x, drag.paste.y));
        Sleep(300);
        SaveWindowPng(overlay, OutputPath(L"capture-overlay-placing.png"));
        PostMessageW(overlay, WM_LBUTTONDOWN, MK_LBUTTON, At(drag.paste.x, drag.paste.y));
        EXPECT_TRUE(Eventually([&] { return !IsWindow(overlay); }));
        BackInBoardMode();
    }
    const Picture pasted = SavePage(OutputPath(L"capture-region.bmp"));
    ASSERT_EQ(pasted.width, blank.width);
    // Each paste: 20 x 40 of the left colour, then 20 x 40 of the right one.
    for (const Drag& drag : drags) {
        const int x = drag.paste.x - cx;
        const int y = drag.paste.y - cy;
        EXPECT_EQ(pasted.At(x, y), kLeftColour) << drag.paste.x;
        EXPECT_EQ(pasted.At(x + 19, y + 39), kLeftColour) << drag.paste.x;
        EXPECT_EQ(pasted.At(x + 20, y), kRightColour) << drag.paste.x;
        EXPECT_EQ(pasted.At(x + 39, y + 39), kRightColour) << drag.paste.x;
        EXPECT_NE(pasted.At(x + 40, y + 20), kRightColour) << drag.paste.x;
        EXPECT_NE(pasted.At(x + 20, y + 40), kRightColour) << drag.paste.x;
    }
    const RECT left = pasted.Box(kLeftColour);
    EXPECT_EQ(left.right - left.left, 700 - 500 + 20);
    EXPECT_EQ(left.bottom - left.top, 40);

    // A drag from left of and above the screen: positions are signed, and
    // only what the screenshot holds is cut out, from its corner.
    HWND overlay = StartRegionCapture();
    ASSERT_TRUE(overlay);
    PostMessageW(overlay, WM_LBUTTONDOWN, MK_LBUTTON, At(-50, -50));
    PostMessageW(overlay, WM_LBUTTONUP, 0, At(150, 150));
    PostMessageW(overlay, WM_LBUTTONDOWN, MK_LBUTTON, At(300, 450));
    EXPECT_TRUE(Eventually([&] { return !IsWindow(overlay); }));
    BackInBoardMode();
    const Picture corner = SavePage(OutputPath(L"capture-corner.bmp"));
    ASSERT_EQ(corner.width, blank.width);
    EXPECT_EQ(corner.At(300 - cx + 100, 450 - cy + 100), kLeftColour);
    EXPECT_EQ(corner.At(300 - cx + 149, 450 - cy + 149), kLeftColour);
    EXPECT_NE(corner.At(300 - cx, 450 - cy), kLeftColour);
    EXPECT_NE(corner.At(300 - cx + 150, 450 - cy + 150), kLeftColour) << "150 x 150 only";

    // A right click while placing leaves the page as it was.
    overlay = StartRegionCapture();
    ASSERT_TRUE(overlay);
    PostMessageW(overlay, WM_LBUTTONDOWN, MK_LBUTTON, At(150, 150));
    PostMessageW(overlay, WM_LBUTTONUP, 0, At(250, 250));
    PostMessageW(overlay, WM_MOUSEMOVE, 0, At(300, 500));
    PostMessageW(overlay, WM_RBUTTONDOWN, MK_RBUTTON, At(300, 500));
    EXPECT_TRUE(Eventually([&] { return !IsWindow(overlay); }));
    BackInBoardMode();
    const Picture kept = SavePage(OutputPath(L"capture-cancelled.bmp"));
    EXPECT_TRUE(kept.pixels == corner.pixels) << "the right click changed the page";

    // "C": the screen above the dialog becomes a new last page.
    palette = EnterCaptureMode();
    ASSERT_TRUE(palette);
    driver::PressButton(palette, IDC_PALETTE_CAPTURE);
    EXPECT_EQ(PageReport(*m_program, 1), "Page 2 of 2");
    BackInBoardMode();
    const Picture screen = SavePage(OutputPath(L"capture-screen.bmp"));
    EXPECT_EQ(screen.width, screenWidth);
    EXPECT_EQ(screen.height, screenHeight - dialogHeight) << "without the dialog";
    EXPECT_EQ(screen.At(150, 150), kLeftColour);
    EXPECT_EQ(screen.At(250, 250), kRightColour);
    Exit(true);
}

TEST_F(PrefsCaptureTest, QuitDuringRegionCaptureEndsTheProgram)
{
    StartProgram(L"capture-quit");
    HWND overlay = StartRegionCapture();
    ASSERT_TRUE(overlay);
    PostThreadMessageW(GetWindowThreadProcessId(overlay, nullptr), WM_QUIT, 7, 0);
    EXPECT_EQ(ExitCode(*m_program), 7u) << "the quit request reached the program's loop";
}
