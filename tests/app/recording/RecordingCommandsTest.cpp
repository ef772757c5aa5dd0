// The main dialog's recording commands under Wine with the test tone, over a
// stand-in for the dialog: the error box without an audio device, and a
// Board-mode recording with its clock, pause, Capture Screen and Stop whose
// file holds the page that the canvas wrote when writing began.
#include <winsock2.h>

#include "app/recording/CRecordingCommands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "uikit/resource/ResourceIds.h"
#include "app/settings/AppSettings.h"
#include "board/model/BoardEventWriter.h"
#include "board/model/ElementCollection.h"
#include "platform/ui/AppModule.h"
#include "recorder/screen/RecordedScreenSamples.h"
#include "recorder/screen/ScreenStreamFormat.h"
#include "tests/support/TestOutput.h"

namespace {

// Runs the recording commands against a small real window in place of the main dialog. Messages
// for that window are handed back to the commands by its procedure, so the start of writing and
// the clock's ticks need the test to pump messages. Two tests make OnRecord fail and read the
// error box from a timer while the box is open. The third follows one recording through start,
// pause, resume and stop, then counts the page samples in its file.
constexpr wchar_t kToneDevice[] = L"Tamo Test Tone";

// Handles messages for about the given time. The unsigned difference stays right when GetTickCount
// wraps to zero, and the 10 ms limit on the wait lets the loop check the time even when no message
// comes.
void Pump(DWORD ms)
{
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// The dialog's side: a real window that routes the private message and the
// clock timer back to the commands, like the main dialog does.
class FakeDialog final : public IRecordingHost {
public:
    // Messages sent during CreateWindowExW find no stored pointer yet and go to DefWindowProcW.
    // From the second test on, RegisterClassW fails because the class is already there, and the
    // window is made from the first registration.
    FakeDialog()
    {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = Proc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"TamoFakeMainDialog";
        RegisterClassW(&windowClass);
        window = CreateWindowExW(0, L"TamoFakeMainDialog", L"main", WS_POPUP, 0, 0, 100, 40, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), this);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~FakeDialog() { DestroyWindow(window); }

    HWND DialogWindow() override { return window; }
    HWND PreviewBarWindow() override { return nullptr; }
    HWND CanvasWindow() override { return window; }
    bool IsWindowMode() override { return false; }
    bool IsReplayMode() override { return false; }
    // Writes one white board page and flushes it. The counter shows the test both when writing
    // began and that it began only once.
    void NotifyRecordingStarted() override
    {
        ++pageResets;
        const COLORREF white = 0x00FFFFFF;
        CurrentRecorder().WritePageReset(&page, ResetPageKind::Board, 0, 0, 1, &white, nullptr,
                                         ViewResend::Skip);
        CurrentRecorder().FlushEvents();
    }
    void SetClock(const std::string& text, COLORREF colour) override
    {
        clock = text;
        clockColour = colour;
    }
    void StartReplay(const std::string&) override {}

    HWND window = nullptr;
    // Null until SetUp has made the commands and again from TearDown on; Proc then leaves its
    // messages to DefWindowProcW.
    CRecordingCommands* commands = nullptr;
    ElementCollection page;
    int pageResets = 0;
    std::string clock;
    COLORREF clockColour = 0;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto* self = reinterpret_cast<FakeDialog*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self && self->commands) {
            if (message == CRecordingCommands::kMsgRecordStarted) {
                self->commands->OnRecordStarted();
                return 0;
            }
            if (message == WM_TIMER) {
                self->commands->OnTimer(wParam);
                return 0;
            }
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
};

std::function<void(HWND)> g_onBox;

// Ticks while the error box is open inside OnRecord, and runs the test's callback once the box is
// visible. The callback is taken out of g_onBox first, so an empty g_onBox afterwards means that
// the box was seen.
void CALLBACK BoxTimer(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND box = FindWindowW(L"#32770", L"Error");
    if (!box || !IsWindowVisible(box) || !g_onBox)
        return;
    KillTimer(nullptr, timer);
    auto act = std::move(g_onBox);
    g_onBox = nullptr;
    act(box);
}

std::wstring ItemText(HWND dialog, int id)
{
    wchar_t text[512] = {};
    GetDlgItemTextW(dialog, id, text, 512);
    return text;
}

class RecordingCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        tamo::ui::Module().Init(GetModuleHandleW(nullptr));
        settings.m_audioEnabled = true;
        settings.m_audioDevice = kToneDevice;
        settings.m_programFolder = std::string(TAMO_SOURCE_DIR) + "/recorder/profiles/";
        settings.m_videoWidth = 320;
        settings.m_videoHeight = 240;
        settings.m_screenServerPassword = "unused12";
        folder = tamo::test::OutputPath(L"commands");
        // Each test starts with an empty folder: one checks that a failed start leaves no file,
        // another looks for lesson0.RVZ by name.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        settings.m_recordNamePattern = folder + L"\\lesson?.RVZ";
        commands = std::make_unique<CRecordingCommands>(dialog, settings);
        dialog.commands = commands.get();
    }
    void TearDown() override
    {
        // The window outlives the commands, so the pointer goes first; a message arriving later
        // would otherwise reach a destroyed object.
        dialog.commands = nullptr;
        commands.reset();
        CoUninitialize();
    }

    CAppSettings settings;
    // Declared before the commands, which are built from the dialog and the settings, so that both
    // are destroyed after them.
    FakeDialog dialog;
    std::wstring folder;
    std::unique_ptr<CRecordingCommands> commands;
};

TEST_F(RecordingCommandsTest, RecordWithoutAudioDeviceShowsTheErrorBox)
{
    // Audio stays enabled but names no device, which is the failure wanted here.
    settings.m_audioDevice.clear();
    std::wstring message;
    g_onBox = [&](HWND box) {
        message = ItemText(box, IDC_ERROR_MESSAGE);
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    };
    // Must be started before OnRecord, which does not return until the callback has closed the
    // box.
    const UINT_PTR timer = SetTimer(nullptr, 0, 30, BoxTimer);
    commands->OnRecord();
    KillTimer(nullptr, timer);
    EXPECT_FALSE(g_onBox) << "no error box";
    g_onBox = nullptr;
    EXPECT_EQ(message, tamo::ui::Module().LoadString(26012));
    EXPECT_FALSE(commands->IsRecording());
    EXPECT_TRUE(IsWindowEnabled(dialog.window)) << "the dialog is usable again";
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(RecordingCommandsTest, FailureWithoutATextOfItsOwnSaysSystemInternalError)
{
    // No recording profiles in the program folder.
    settings.m_programFolder = std::filesystem::path(folder).string() + "\\";
    std::wstring message;
    g_onBox = [&](HWND box) {
        message = ItemText(box, IDC_ERROR_MESSAGE);
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    };
    const UINT_PTR timer = SetTimer(nullptr, 0, 30, BoxTimer);
    commands->OnRecord();
    KillTimer(nullptr, timer);
    EXPECT_FALSE(g_onBox) << "no error box";
    g_onBox = nullptr;
    // The general text, where a missing audio device has its own, 26012.
    EXPECT_EQ(message, tamo::ui::Module().LoadString(26000));
    EXPECT_FALSE(commands->IsRecording());
}

TEST_F(RecordingCommandsTest, RecordPauseCaptureScreenAndStopInBoardMode)
{
    const DWORD pressed = GetTickCount();
    commands->OnRecord();
    // Writing begins on the posted message after the start wait. The clock
    // shows the file's time: it stands at zero until then, nothing is written.
    EXPECT_GE(GetTickCount() - pressed, CRecordingCommands::kStartWaitMs);
    ASSERT_TRUE(commands->IsRecording());
    EXPECT_EQ(dialog.clockColour, CRecordingCommands::kClockRunning);
    EXPECT_EQ(dialog.clock, "00:00:00");
    EXPECT_EQ(dialog.pageResets, 0);
    // Delivers the posted start message; Proc passes it to OnRecordStarted, and the page is
    // written in NotifyRecordingStarted.
    Pump(300);
    EXPECT_EQ(dialog.pageResets, 1);
    Pump(1200);
    // Two-digit fields of fixed width make the text comparison agree with the order of the times.
    EXPECT_GE(dialog.clock, "00:00:01") << "the clock runs once writing has begun";
    commands->OnRecord();  // while recording: nothing
    EXPECT_EQ(dialog.pageResets, 1);

    commands->OnCaptureScreenMode();
    EXPECT_TRUE(commands->IsPaused()) << "Capture Screen pauses";
    // A copy, since SetClock may overwrite dialog.clock while messages are pumped.
    const std::string standing = dialog.clock;
    // Longer than a second, so that a clock still running would have to show a different text by
    // the end.
    Pump(1200);
    EXPECT_EQ(dialog.clock, standing) << "the clock stands while paused";
    commands->OnPauseRecording();
    EXPECT_FALSE(commands->IsPaused());
    Pump(1200);
    EXPECT_GT(dialog.clock, standing);

    commands->OnStopRecording();
    EXPECT_FALSE(commands->IsRecording());
    EXPECT_EQ(dialog.clock, "00:00:00");
    EXPECT_EQ(dialog.clockColour, CRecordingCommands::kClockIdle);

    // The pattern was lesson?.RVZ; in the empty folder the question mark became 0.
    const std::filesystem::path file = std::filesystem::path(folder) / L"lesson0.RVZ";
    ASSERT_TRUE(std::filesystem::exists(file));
    int pages = 0;
    morvu::ForEachRecordedScreenSample(file.string(), [&](const morvu::StoredScreenSample& s) {
        const std::uint16_t word = morvu::screenstream::GetU16(s.bytes.data());
        // A sample counts as a page when its first word is not the keep-alive word, its kind bits
        // say board event and byte 5 is 64. The size is tested before that byte is read, as a
        // sample may be shorter.
        if (word != morvu::screenstream::kKeepAliveWord &&
            (word & morvu::screenstream::kKindMask) == morvu::screenstream::kBoardEventKind &&
            s.bytes.size() > 5 && s.bytes[5] == 64)
            ++pages;
    });
    // One page in all: neither the second OnRecord nor the pause and resume wrote another.
    EXPECT_EQ(pages, 1) << "the page written when writing began";
}

}  // namespace
