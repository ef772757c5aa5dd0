// The "Recording" page in a real property sheet with the test capture
// devices, and the recording notice: what the page shows from the settings,
// what OK stores, and the notice's translucency.
#include <winsock2.h>

#include "app/recording/CRecordNoticeDlg.h"
#include "app/recording/CRecordSettingsPage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "uikit/resource/ResourceIds.h"
#include "app/settings/AppSettings.h"
#include "platform/ui/AppModule.h"
#include "platform/ui/PropertySheet.h"
#include "tests/support/TestOutput.h"

namespace {

// Drives a modal property sheet from inside its own message loop. The test leaves a callback in
// g_onSheet, starts a timer and calls DoModal; the timer procedure runs the callback once the
// sheet is visible. The callback compares the controls with the settings, changes some of them and
// posts OK, which ends DoModal, so that the test can look at what was stored. The recording notice
// is tested apart from this, with a window of its own and a short message loop.
std::function<void(HWND)> g_onSheet;

// Called through the sheet's message loop on each tick. A tick that finds no visible sheet returns
// and leaves the timer running for the next try.
void CALLBACK SheetTimer(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND sheet = FindWindowW(L"#32770", L"Preferences");
    if (!sheet || !IsWindowVisible(sheet) || !g_onSheet)
        return;
    // Stopped before the callback runs, so that messages handled inside the callback cannot bring
    // another tick.
    KillTimer(nullptr, timer);
    auto act = std::move(g_onSheet);
    // A moved-from std::function may still hold something, so it is emptied by hand; the test
    // takes an empty g_onSheet as proof that the sheet showed.
    g_onSheet = nullptr;
    act(sheet);
}

// The text of the selected entry, or an empty string when nothing is selected and CB_GETCURSEL
// gives CB_ERR (-1).
std::string ComboSelection(HWND page, int id)
{
    HWND combo = GetDlgItem(page, id);
    const LRESULT index = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (index < 0)
        return {};
    char text[256] = {};
    SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    return text;
}

bool Checked(HWND page, int id)
{
    return SendMessageW(GetDlgItem(page, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

class RecordSettingsPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        tamo::ui::Module().Init(GetModuleHandleW(nullptr));
        const std::wstring folder = tamo::test::OutputPath(L"settings-page");
        std::filesystem::create_directories(folder);
        // The closing backslash is needed: the test below appends "setting.ini" straight to this
        // string.
        settings.m_dataFolder = std::filesystem::path(folder).string() + "\\";
        settings.m_movieFolder = "C:\\Movie\\";
        settings.m_audioEnabled = true;
        settings.m_cameraEnabled = true;
        settings.m_audioDevice = L"Tamo Test Tone";
        settings.m_videoDevice = L"Tamo Test Camera";
        settings.m_videoWidth = 320;
        settings.m_videoHeight = 240;
        settings.m_recordNamePattern = L"C:\\Movie\\tamo??.RVZ";
    }
    void TearDown() override { CoUninitialize(); }

    CAppSettings settings;
};

TEST_F(RecordSettingsPageTest, ShowsTheSettingsAndStoresWhatOkConfirms)
{
    CRecordSettingsPage page(settings);
    tamo::ui::PropertySheet sheet(L"Preferences");
    sheet.AddPage(page);
    sheet.AddFlags(PSH_NOAPPLYNOW);
    // Captures locals by reference, which holds because it runs while DoModal is still on this
    // test's stack.
    g_onSheet = [&](HWND window) {
        HWND p = page.Handle();
        char name[256] = {};
        GetDlgItemTextA(p, IDC_RECORD_FILE_NAME, name, sizeof name);
        EXPECT_STREQ(name, "C:\\Movie\\tamo??.RVZ");
        EXPECT_EQ(ComboSelection(p, IDC_RECORD_AUDIO_DEVICE), "Tamo Test Tone");
        EXPECT_EQ(ComboSelection(p, IDC_RECORD_VIDEO_DEVICE), "Tamo Test Camera");
        EXPECT_EQ(ComboSelection(p, IDC_RECORD_VIDEO_SIZE), " 320 x 240");
        EXPECT_TRUE(Checked(p, IDC_RECORD_VIDEO_SOURCE));
        EXPECT_TRUE(Checked(p, IDC_RECORD_AUDIO_SOURCE));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(p, IDC_RECORD_VIDEO_DEVICE)));
        tamo::test::SaveWindowPng(window, tamo::test::OutputPath(L"record-settings-page.png"));

        // Unticking the camera disables its device and size.
        SendMessageW(GetDlgItem(p, IDC_RECORD_VIDEO_SOURCE), BM_SETCHECK, BST_UNCHECKED, 0);
        // BM_SETCHECK changes the tick without notifying the parent, so the click notification is
        // sent by hand to make the page react.
        SendMessageW(p, WM_COMMAND, MAKEWPARAM(IDC_RECORD_VIDEO_SOURCE, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(p, IDC_RECORD_VIDEO_SOURCE)));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(p, IDC_RECORD_VIDEO_DEVICE)));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(p, IDC_RECORD_VIDEO_SIZE)));
        SetDlgItemTextA(p, IDC_RECORD_FILE_NAME, "lesson.mp4");
        // Posted rather than sent, so that the sheet closes only after this callback has returned.
        PostMessageW(window, WM_COMMAND, IDOK, 0);
    };
    // Without a window SetTimer makes up its own id, so the returned one must be kept for
    // KillTimer.
    const UINT_PTR timer = SetTimer(nullptr, 0, 30, SheetTimer);
    EXPECT_GT(sheet.DoModal(nullptr), 0);
    KillTimer(nullptr, timer);
    EXPECT_FALSE(g_onSheet) << "the sheet never showed";
    g_onSheet = nullptr;

    EXPECT_EQ(settings.m_recordNamePattern, L"C:\\Movie\\lesson.RVZ");
    EXPECT_FALSE(settings.m_cameraEnabled);
    EXPECT_TRUE(settings.m_audioEnabled);
    EXPECT_EQ(settings.m_audioDevice, L"Tamo Test Tone");
    EXPECT_EQ(settings.m_videoWidth, 320);
    EXPECT_TRUE(std::filesystem::exists(settings.m_dataFolder + "setting.ini")) << "saved";
}

TEST(RecordNotice, IsTranslucentAndDraggableByAnyPoint)
{
    tamo::ui::Module().Init(GetModuleHandleW(nullptr));
    CRecordNoticeDlg notice;
    ASSERT_TRUE(notice.Create(nullptr));
    ShowWindow(notice.Handle(), SW_SHOWNOACTIVATE);
    BYTE alpha = 0;
    DWORD flags = 0;
    ASSERT_TRUE(GetLayeredWindowAttributes(notice.Handle(), nullptr, &alpha, &flags));
    // 229 of 255 is about 90 percent opaque.
    EXPECT_EQ(alpha, 229);
    RECT box{};
    GetWindowRect(notice.Handle(), &box);
    // HTCAPTION for a point makes Windows treat a press there as one on a title bar, which drags
    // the window.
    EXPECT_EQ(SendMessageW(notice.Handle(), WM_NCHITTEST, 0, MAKELPARAM(box.left + 5, box.top + 5)),
              HTCAPTION);
    UpdateWindow(notice.Handle());
    // Some 200 ms of message handling lets the notice paint before its picture is saved.
    for (int i = 0; i < 20; ++i) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        Sleep(10);
    }
    tamo::test::SaveWindowPng(notice.Handle(), tamo::test::OutputPath(L"record-notice.png"));
    notice.DestroyWindow();
}

}  // namespace
