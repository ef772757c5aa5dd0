// The colour picker's popup against messages from outside: another thread (as
// any process on the desktop may) sends the open popup a WM_NCCREATE whose
// CREATESTRUCT carries a pointer of its choosing, then makes it repaint. The
// popup must go on drawing its own grid. Screenshots land in
// test-output/uikit/.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/ui/AppModule.h"
#include "tests/support/TestOutput.h"
#include "uikit/ui/CColorPickerButton.h"

namespace {

constexpr int kRedCell = 16;
constexpr COLORREF kRed = RGB(255, 0, 0);
// Painted over the popup before each repaint: no colour of the grid.
constexpr COLORREF kWipe = RGB(10, 20, 30);
constexpr DWORD kWaitMs = 5000;

struct Intrusion {
    const char* what;
    void* createParam;
};

BOOL CALLBACK KeepPopup(HWND window, LPARAM found)
{
    wchar_t name[32] = {};
    GetClassNameW(window, name, 32);
    if (std::wstring(name) != L"ColorPicker" || !IsWindowVisible(window))
        return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

HWND WaitForPopup(DWORD threadId)
{
    const DWORD start = GetTickCount();
    HWND popup = nullptr;
    while (!popup && GetTickCount() - start < kWaitMs) {
        EnumThreadWindows(threadId, &KeepPopup, reinterpret_cast<LPARAM>(&popup));
        if (!popup)
            Sleep(10);
    }
    return popup;
}

COLORREF PixelAt(HWND window, POINT client)
{
    const HDC dc = GetDC(window);
    const COLORREF pixel = GetPixel(dc, client.x, client.y);
    ReleaseDC(window, dc);
    return pixel;
}

// Wipes the popup, has it repaint and waits until `where` shows red again;
// answers the pixel seen last.
COLORREF RepaintAndRead(HWND popup, POINT where)
{
    const HDC dc = GetDC(popup);
    RECT client{};
    GetClientRect(popup, &client);
    const HBRUSH wipe = CreateSolidBrush(kWipe);
    FillRect(dc, &client, wipe);
    DeleteObject(wipe);
    ReleaseDC(popup, dc);
    RedrawWindow(popup, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    const DWORD start = GetTickCount();
    COLORREF pixel = PixelAt(popup, where);
    while (pixel != kRed && GetTickCount() - start < kWaitMs) {
        Sleep(10);
        pixel = PixelAt(popup, where);
    }
    return pixel;
}

TEST(ColorPickerPopup, KeepsDrawingItsGridAfterACreationMessageFromOutside)
{
    tamo::ui::Module().Init(GetModuleHandleW(nullptr));
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    // The real pointer rests away from where the popup opens.
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);

    const HWND button = CreateWindowExW(0, L"BUTTON", L"", WS_POPUP | WS_VISIBLE | BS_PUSHBUTTON, 100, 100,
                                        80, 24, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(button);
    CColorPickerButton picker;
    ASSERT_TRUE(picker.SubclassWindow(button));
    const COLORREF kStart = RGB(1, 2, 3);
    picker.SetColor(kStart);

    const Intrusion intrusions[] = {
        {"a pointer nothing owns", reinterpret_cast<void*>(static_cast<UINT_PTR>(0x1234))},
        {"no picker at all", nullptr},
    };
    std::vector<COLORREF> seen;
    bool popupFound = false;
    const DWORD uiThread = GetCurrentThreadId();
    std::thread outsider([&] {
        const HWND popup = WaitForPopup(uiThread);
        popupFound = popup != nullptr;
        if (popup) {
            const RECT red = picker.CellRect(kRedCell);
            const POINT centre{(red.left + red.right) / 2, (red.top + red.bottom) / 2};
            for (const Intrusion& intrusion : intrusions) {
                CREATESTRUCTW create{};
                create.lpCreateParams = intrusion.createParam;
                create.lpszClass = L"ColorPicker";
                create.style = WS_POPUP;
                SendMessageW(popup, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create));
                seen.push_back(RepaintAndRead(popup, centre));
            }
            tamo::test::SaveWindowPng(popup, tamo::test::OutputPath(L"color-picker-after-intrusion.png"));
        }
        // Closes the popup's loop whatever happened above.
        PostThreadMessageW(uiThread, WM_KEYDOWN, VK_ESCAPE, 0);
    });
    const bool chosen = picker.ShowPicker();
    outsider.join();

    ASSERT_TRUE(popupFound) << "the popup never showed";
    ASSERT_EQ(seen.size(), std::size(intrusions));
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], kRed) << intrusions[i].what << ": the red cell after the repaint";
    EXPECT_FALSE(chosen) << "Escape closes the popup without a choice";
    EXPECT_EQ(picker.GetColor(), kStart);
    DestroyWindow(button);
}

}  // namespace
