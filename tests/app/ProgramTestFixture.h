#pragma once
// The program started from a staged folder with the component stand-ins and
// driven from outside like a user would; shared by the program's end-to-end
// test files.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "StartupTestSupport.h"
#include "uikit/resource/ResourceIds.h"
#include "remote/server/ScreenServerLauncher.h"
#include "tests/tools/TestDriver.h"

namespace tamo::test {

namespace driver = tamo::driver;

// Bounds on waits for what the program shows or does: they end as soon as
// it is there, and are sized for a machine whose cores are all busy, where
// a start under Wine took over 20 s.
constexpr DWORD kStartMs = 60000;
constexpr DWORD kExitMs = 60000;
// Entering Window mode makes a tile window for every square of the screen;
// under Wine, while a recording runs beside other work, that can take longer
// than a start.
constexpr DWORD kWindowModeMs = 60000;
// How long a screen-capture module may take to come up or to end on a busy machine.
constexpr DWORD kServerEndMs = 30000;
constexpr wchar_t kScreenServerFileW[] = L"deskfeed.mod";

// The text of a message box.
constexpr int kMessageBoxText = 0xFFFF;

inline std::string ReadFileBytes(const std::wstring& path)
{
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct WindowSearch {
    DWORD processId;
    int controlId;
    HWND window;
};

inline BOOL CALLBACK WindowSearchProc(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<WindowSearch*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->processId && IsWindowVisible(window) && GetDlgItem(window, search->controlId)) {
        search->window = window;
        return FALSE;
    }
    return TRUE;
}

// A visible top-level window of the process with one of the controls.
inline HWND WindowWithControl(DWORD processId, std::initializer_list<int> controlIds, DWORD timeoutMs)
{
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    do {
        for (int id : controlIds) {
            WindowSearch search{processId, id, nullptr};
            EnumWindows(WindowSearchProc, reinterpret_cast<LPARAM>(&search));
            if (search.window)
                return search.window;
        }
        Sleep(50);
    } while (GetTickCount64() < deadline);
    return nullptr;
}

inline bool WriteFileBytes(const std::wstring& path, const std::string& bytes)
{
    std::ofstream out(std::filesystem::path(path), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

class ProgramTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterFilterFixtures(); }
    // A program that had to be ended from outside leaves its screen-capture
    // module running, or starting: one that runs is asked to end, and any
    // left is ended. (Under Wine a module whose starter was killed during
    // its start can hang in its own start for good.)
    void TearDown() override
    {
        if (ScreenServerRuns())
            StopScreenServer(Narrow(FixturePath(kScreenServerFileW)), 10000);
        driver::TerminateProcessesNamed(kScreenServerFileW, kServerEndMs);
    }

    // Starts the staged program as its debugger, so its debug output can be read.
    std::unique_ptr<driver::Process> Start(
        const std::wstring& folder, const std::wstring& arguments = L"",
        std::vector<std::pair<std::wstring, std::wstring>> environment = {})
    {
        driver::LaunchOptions options;
        options.program = folder + L"TamoPresenter.exe";
        options.arguments = arguments;
        options.folder = folder;
        options.environment = std::move(environment);
        options.debugOutput = driver::DebugOutput::Capture;
        return driver::Process::Start(options);
    }

    static HWND MainDialog(const driver::Process& process, const std::wstring& title = L"TamoPresenter")
    {
        return driver::FindTopWindow(process.Id(), L"#32770", title, kStartMs);
    }

    // Ends a program that may be showing a replay: the replay is closed as
    // a user closes it, then the program is asked to end, and waited for.
    static void EndProgramShowingAReplay(driver::Process& program)
    {
        // The replay's strip and, while it shows, the main dialog are
        // dialogs inside the replay's full-screen host.
        const auto dialogWith = [&program](int control) -> HWND {
            if (HWND host = driver::FindTopWindow(program.Id(), L"TamoFullscreenWin", L"", 0)) {
                for (HWND child = FindWindowExW(host, nullptr, L"#32770", nullptr); child;
                     child = FindWindowExW(host, child, L"#32770", nullptr))
                    if (GetDlgItem(child, control))
                        return child;
            }
            return WindowWithControl(program.Id(), {control}, 0);
        };
        HWND dialog = dialogWith(IDC_CLOCK);
        if (!dialog) {
            if (HWND strip = dialogWith(IDC_REPLAY_CLOSE)) {
                driver::PressButton(strip, IDC_REPLAY_CLOSE);
                Eventually([&] { return (dialog = dialogWith(IDC_CLOCK)) != nullptr; }, 10000);
            }
        }
        if (dialog)
            driver::PostCommand(dialog, ID_APP_EXIT);
        // A board drawn on after the replay is not kept.
        const ULONGLONG deadline = GetTickCount64() + kExitMs;
        DWORD code = 0;
        while (!program.WaitForExit(100, code)) {
            if (GetTickCount64() >= deadline) {
                program.Terminate();
                return;
            }
            if (HWND box = WindowWithControl(program.Id(), {IDNO}, 0))
                driver::PressButton(box, IDNO);
        }
    }

    // A press, a drag and a release on a canvas whose client area starts at
    // the screen's corner, as the mouse sends them.
    static void Drag(HWND canvas, POINT from, POINT to)
    {
        const auto at = [](LONG x, LONG y) { return static_cast<LPARAM>(MAKELONG(x, y)); };
        PostMessageW(canvas, WM_MOUSEMOVE, 0, at(from.x, from.y));
        PostMessageW(canvas, WM_LBUTTONDOWN, MK_LBUTTON, at(from.x, from.y));
        constexpr int kSteps = 20;
        for (int i = 1; i <= kSteps; ++i)
            PostMessageW(canvas, WM_MOUSEMOVE, MK_LBUTTON,
                         at(from.x + (to.x - from.x) * i / kSteps, from.y + (to.y - from.y) * i / kSteps));
        PostMessageW(canvas, WM_LBUTTONUP, 0, at(to.x, to.y));
    }

    static DWORD ExitCode(driver::Process& process)
    {
        DWORD code = 0xDEAD;
        EXPECT_TRUE(process.WaitForExit(kExitMs, code)) << "the program did not end";
        return code;
    }

    template <typename Condition>
    static bool Eventually(Condition condition, DWORD timeoutMs = 5000)
    {
        const ULONGLONG deadline = GetTickCount64() + timeoutMs;
        while (!condition()) {
            if (GetTickCount64() >= deadline)
                return false;
            Sleep(50);
        }
        return true;
    }

    // The last "Page n of m" line of the program's debug output once it has
    // written `count` of them.
    static std::string PageReport(const driver::Process& process, size_t count, DWORD timeoutMs = 5000)
    {
        std::string last;
        Eventually(
            [&] {
                size_t seen = 0;
                for (const std::string& line : process.DebugLines()) {
                    if (line.rfind("Page ", 0) == 0) {
                        ++seen;
                        last = line;
                    }
                }
                return seen >= count;
            },
            timeoutMs);
        while (!last.empty() && (last.back() == '\n' || last.back() == '\r'))
            last.pop_back();
        return last;
    }

    static bool ScreenServerRuns()
    {
        HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, "WinVNC_Win32_Instance_Mutex");
        if (mutex)
            CloseHandle(mutex);
        return mutex != nullptr;
    }
};

// A test of the running program on its board: the staged folder, the
// process, its main dialog and its board canvas.
class BoardProgramTest : public ProgramTest {
protected:
    // Stages the program in a fresh folder and starts it.
    void StartProgram(const wchar_t* name)
    {
        m_folder = FreshFolder(name);
        StageProgram(m_folder);
        StartStagedProgram();
    }

    // Starts the program staged in m_folder and waits for its board.
    void StartStagedProgram()
    {
        m_program = Start(m_folder);
        ASSERT_TRUE(m_program);
        ASSERT_NO_FATAL_FAILURE(WaitForBoard());
    }

    // Waits for the started program's main dialog, its board canvas and the
    // foreground: the command state follows only while the program has it.
    void WaitForBoard()
    {
        m_dialog = MainDialog(*m_program);
        ASSERT_TRUE(m_dialog);
        m_canvas = driver::FindTopWindow(m_program->Id(), L"TamoBoardCanvas", L"", kStartMs);
        ASSERT_TRUE(m_canvas);
        ASSERT_TRUE(Eventually([&] {
            SetForegroundWindow(m_dialog);
            return GetForegroundWindow() == m_dialog;
        }));
    }

    // Exit declining to save; the program must end with the menu's code.
    void ExitWithoutSaving()
    {
        driver::PostCommand(m_dialog, ID_APP_EXIT);
        if (HWND box = WindowWithControl(m_program->Id(), {IDNO}, 3000))
            driver::PressButton(box, IDNO);
        EXPECT_EQ(ExitCode(*m_program), 57665u);
    }

    // A stroke along row `y` of the canvas from `fromX` to `toX`, posted
    // as the mouse would draw it.
    void PostStroke(int y, int fromX = 100, int toX = 300) const
    {
        const auto at = [](int x, int y) { return static_cast<LPARAM>(MAKELONG(x, y)); };
        PostMessageW(m_canvas, WM_MOUSEMOVE, 0, at(fromX, y));
        PostMessageW(m_canvas, WM_LBUTTONDOWN, MK_LBUTTON, at(fromX, y));
        for (int x = fromX + 10; x <= toX; x += 10)
            PostMessageW(m_canvas, WM_MOUSEMOVE, MK_LBUTTON, at(x, y));
        PostMessageW(m_canvas, WM_LBUTTONUP, 0, at(toX, y));
    }

    // The screen pixel at a client point of the board canvas.
    COLORREF CanvasPixel(int x, int y) const
    {
        POINT p{x, y};
        ClientToScreen(m_canvas, &p);
        HDC screen = GetDC(nullptr);
        const COLORREF colour = GetPixel(screen, p.x, p.y);
        ReleaseDC(nullptr, screen);
        return colour;
    }

    // Ink on the board at a client point: the pixel differs from the blank
    // page while the page shows just above it, before and after. A window
    // over the board (such as the full-screen owner while it is restacked)
    // differs from the page at both points, and is no stroke.
    bool InkAt(int x, int y, COLORREF blank) const
    {
        constexpr int kClearancePx = 20;
        return CanvasPixel(x, y - kClearancePx) == blank && CanvasPixel(x, y) != blank &&
               CanvasPixel(x, y - kClearancePx) == blank;
    }

    // The pixel once three reads 100 ms apart agree.
    COLORREF SettledCanvasPixel(int x, int y) const
    {
        COLORREF last = CanvasPixel(x, y);
        for (int same = 0, tries = 0; same < 2 && tries < 50; ++tries) {
            Sleep(100);
            const COLORREF now = CanvasPixel(x, y);
            same = now == last ? same + 1 : 0;
            last = now;
        }
        return last;
    }

    // A new page's colour as the program ships it: the settings' page colour
    // is 0x0F5000 unless the user picks another.
    static constexpr COLORREF kDefaultPageColour = 0x0F5000;

    // The blank page at a point, once the board has painted it there: on a
    // busy machine the window can show well before its first paint.
    COLORREF BlankPagePixel(int x, int y, DWORD timeoutMs = 20000) const
    {
        EXPECT_TRUE(Eventually([&] { return CanvasPixel(x, y) == kDefaultPageColour; }, timeoutMs))
            << "the blank page shows in its default colour";
        return kDefaultPageColour;
    }

    using ProgramTest::PageReport;
    std::string PageReport(size_t count, DWORD timeoutMs = 5000)
    {
        return ProgramTest::PageReport(*m_program, count, timeoutMs);
    }

    std::wstring m_folder;
    std::unique_ptr<driver::Process> m_program;
    HWND m_dialog = nullptr;
    HWND m_canvas = nullptr;
};

}  // namespace tamo::test
