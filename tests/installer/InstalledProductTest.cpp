// The installed product as a user gets it, run by installer_acceptance.sh in
// a fresh Wine prefix after a silent install: the program started from the
// Start-menu entry's target draws, saves and reopens a board; records 10 s
// with the test capture devices and replays the lesson through the filters
// the installer registered; and imports a picture and a PDF handout through
// the conversion server that COM starts from the installed registration,
// which renders the PDF with the interpreter it carries. Nothing here
// registers a filter or a server: only the test capture devices, which are
// the machine's. Nothing here writes the program's settings or makes its
// folders either: the prefix holds nothing of ours before the first start.
// The cases run in order in one process.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "tests/app/ProgramTestFixture.h"
#include "tests/app/XInput.h"
#include "uikit/resource/ResourceIds.h"
#include "tests/fixtures/capture/RegisterTestSources.h"
#include "tests/support/PicturePixels.h"
#include "tests/support/TestBitmaps.h"
#include "tests/support/TestOutput.h"

using namespace tamo::test;

namespace {

constexpr wchar_t kStartMenuEntry[] =
    L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\TamoPresenter.lnk";
// The file-name boxes of the system's file dialogs (cmb13, edt1).
constexpr int kFileNameCombo = 0x47C;
constexpr int kFileNameEdit = 0x480;
constexpr DWORD kRecordedMs = 10000;
// A first conversion starts the server, which loads its converters.
constexpr DWORD kConvertMs = 90000;
constexpr DWORD kServerEndMs = 30000;
// Mean absolute difference per channel, in 0..255, at which the board's page
// and the Poppler renderer's page of the same PDF still count as the same
// page: the two renderers differ in anti-aliasing and hinting along every
// edge (a few levels on average; the board shows the server's picture pixel
// for pixel, so the board adds nothing), while a missing line of text, a
// wrong colour field or another page's content costs well above it.
constexpr double kMaxMeanErrorPerChannel = 6.0;
constexpr int kHandoutPages = 3;
// How long the program may take to answer a question about one of its boxes.
constexpr DWORD kReplyMs = 5000;

std::wstring HandoutFile(const std::wstring& name)
{
    std::wstring path = L"" TAMO_HANDOUT_DIR L"/" + name;
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

// The target of the Start-menu entry, read through the shell's link object.
std::wstring StartMenuTarget()
{
    std::wstring target;
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return target;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        wchar_t path[MAX_PATH + 1] = {};
        if (SUCCEEDED(file->Load(kStartMenuEntry, STGM_READ)) &&
            SUCCEEDED(link->GetPath(path, MAX_PATH + 1, nullptr, 0)))
            target = path;
        file->Release();
    }
    link->Release();
    return target;
}

// The text in an edit box of the program. GetWindowText of another
// process's window gives the window's own caption, which an edit box does
// not keep, so the box is asked itself.
std::wstring EditText(HWND edit)
{
    wchar_t text[2 * MAX_PATH] = {};
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(edit, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text),
                             SMTO_ABORTIFHUNG, kReplyMs, &copied))
        return L"";
    return std::wstring(text, std::min<size_t>(copied, std::size(text) - 1));
}

class InstalledProductTest : public BoardProgramTest {
protected:
    // The installed product registers what it needs itself: no stand-in
    // filters here (the program tests' suite set-up registers them).
    static void SetUpTestSuite() {}

    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        m_target = StartMenuTarget();
        ASSERT_FALSE(m_target.empty()) << "the Start-menu entry names a program";
        const std::filesystem::path target(m_target);
        EXPECT_EQ(target.filename().wstring(), L"TamoPresenter.exe");
        m_installed = target.parent_path().wstring() + L"\\";
    }

    void TearDown() override
    {
        if (m_program && HasFailure()) {
            if (HWND box = driver::FindTopWindow(m_program->Id(), L"#32770", L"Error", 0))
                std::printf("error box: %s\n",
                            Narrow(driver::ReadControl(box, IDC_ERROR_MESSAGE).text).c_str());
            for (const std::string& line : m_program->DebugLines())
                std::printf("program: %s", line.c_str());
            const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
            driver::SaveWindowPng(GetDesktopWindow(),
                                  OutputPath(L"failed-" + std::wstring(name.begin(), name.end()) + L".png"));
        }
        if (m_program) {
            DWORD code = 0;
            if (!m_program->WaitForExit(0, code))
                m_program->Terminate();
        }
        if (ScreenServerRuns())
            StopScreenServer(Narrow(m_installed + L"deskfeed.mod"), 10000);
        CoUninitialize();
    }

    // The installed program from the Start-menu entry's target, in the
    // folder the entry gives (the install folder), with its debug output read.
    void StartInstalled(const std::wstring& arguments = L"")
    {
        m_folder = m_installed;
        m_program = Start(m_folder, arguments);
        ASSERT_TRUE(m_program) << "started " << Narrow(m_target);
        m_dialog = MainDialog(*m_program);
        ASSERT_TRUE(m_dialog) << "the main dialog";
        m_canvas = driver::FindTopWindow(m_program->Id(), L"TamoBoardCanvas", L"", kStartMs);
        ASSERT_TRUE(m_canvas) << "the board";
        ASSERT_TRUE(Eventually([&] {
            SetForegroundWindow(m_dialog);
            return GetForegroundWindow() == m_dialog;
        }));
    }

    HWND FileDialog()
    {
        return WindowWithControl(m_program->Id(), {kFileNameCombo, kFileNameEdit}, kStartMs);
    }

    // Runs a file command and gives its dialog `path`.
    void ChooseFile(UINT command, const std::wstring& path)
    {
        driver::PostCommand(m_dialog, command);
        HWND dialog = FileDialog();
        ASSERT_TRUE(dialog) << "file dialog of command " << command;
        ASSERT_TRUE(Eventually([&] { return driver::FillFileDialog(dialog, path); }));
        EXPECT_TRUE(Eventually([&] { return !IsWindow(dialog); }));
    }

    void DrawStroke(int y) { PostStroke(y); }

    void Exit()
    {
        driver::PostCommand(m_dialog, ID_APP_EXIT);
        if (HWND box = WindowWithControl(m_program->Id(), {IDNO}, 3000))
            driver::PressButton(box, IDNO);
        EXPECT_EQ(ExitCode(*m_program), 57665u);
        m_program.reset();
    }

    bool Visible(int id) const { return driver::ReadControl(m_dialog, id).visible; }

    static std::wstring AppDataFolder()
    {
        wchar_t appData[MAX_PATH + 1] = {};
        if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, appData)))
            return L"";
        return appData;
    }

    // The Recording page of Preferences, opened as the menu opens it.
    HWND OpenRecordingPage(HWND& sheet)
    {
        driver::PostCommand(m_dialog, ID_PREFERENCE);
        sheet = driver::FindTopWindow(m_program->Id(), L"#32770", L"Preference", kStartMs);
        if (!sheet)
            return nullptr;
        SendMessageW(sheet, PSM_SETCURSEL, 1, 0);
        HWND page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        return page && GetDlgItem(page, IDC_RECORD_FILE_NAME) ? page : nullptr;
    }

    // The microphone chosen on the Recording page of Preferences, where the
    // recordings' name shows the program's default: the list is opened and
    // the device clicked with the mouse, through the X server, as a user
    // does, and the box then shows it, also when Preferences opens again.
    void ChooseMicrophone(const std::wstring& device, const std::wstring& expectedPattern)
    {
        HWND sheet = nullptr;
        HWND page = OpenRecordingPage(sheet);
        ASSERT_TRUE(page) << "the Recording page of Preferences";
        std::wstring pattern;
        EXPECT_TRUE(Eventually([&] {
            pattern = EditText(GetDlgItem(page, IDC_RECORD_FILE_NAME));
            return pattern == expectedPattern;
        })) << Narrow(pattern);
        EXPECT_TRUE(driver::SaveWindowPng(sheet, OutputPath(L"installed-recording-page.png")));
        EXPECT_TRUE(driver::ReadControl(page, IDC_RECORD_AUDIO_SOURCE).checked) << "sound is on by default";

        XInput input(FreshFolder(L"installed-x"));
        HWND microphones = GetDlgItem(page, IDC_RECORD_AUDIO_DEVICE);
        const auto index =
            static_cast<int>(SendMessageW(microphones, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                          reinterpret_cast<LPARAM>(device.c_str())));
        ASSERT_NE(index, CB_ERR) << "the microphone is listed";
        HWND list = nullptr;
        ASSERT_TRUE(Eventually([&] {
            if (!list && !input.ClickMiddleOf(microphones))
                return false;
            list = driver::FindTopWindow(m_program->Id(), L"ComboLBox", L"", 1000);
            return list != nullptr;
        })) << "the list of microphones opens";
        // The device's line, scrolled into view with the wheel as a user would.
        RECT lines{};
        int line = -1;
        ASSERT_TRUE(Eventually([&] {
            const auto height = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
            const auto top = static_cast<int>(SendMessageW(list, LB_GETTOPINDEX, 0, 0));
            GetClientRect(list, &lines);
            MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&lines), 2);
            if (height <= 0 || top < 0)
                return false;
            if (index >= top && lines.top + (index - top + 1) * height <= lines.bottom) {
                line = lines.top + (index - top) * height + height / 2;
                return true;
            }
            const POINT middle{(lines.left + lines.right) / 2, (lines.top + lines.bottom) / 2};
            input.Run("mousemove --sync " + std::to_string(middle.x) + " " + std::to_string(middle.y) +
                      (index < top ? " click 4" : " click 5"));
            return false;
        })) << "the microphone's line shows in the list";
        ASSERT_TRUE(input.Click({lines.left + std::min(40L, (lines.right - lines.left) / 2), line}));
        ASSERT_TRUE(Eventually([&] { return !IsWindowVisible(list); })) << "the list closes";
        EXPECT_EQ(Narrow(EditText(microphones)), Narrow(device)) << "the box shows the chosen microphone";
        EXPECT_TRUE(driver::SaveWindowPng(sheet, OutputPath(L"installed-microphone-chosen.png")));
        driver::PressButton(sheet, IDOK);
        ASSERT_TRUE(Eventually([&] { return !IsWindow(sheet); }));

        // The choice was kept: Preferences shows it again.
        page = OpenRecordingPage(sheet);
        ASSERT_TRUE(page) << "the Recording page of Preferences, again";
        EXPECT_EQ(Narrow(EditText(GetDlgItem(page, IDC_RECORD_AUDIO_DEVICE))), Narrow(device))
            << "the chosen microphone is kept";
        driver::PressButton(sheet, IDCANCEL);
        ASSERT_TRUE(Eventually([&] { return !IsWindow(sheet); }));
    }

    std::wstring m_target;
    std::wstring m_installed;
};

TEST_F(InstalledProductTest, StartMenuEntryStartsTheProgramThatSavesAndReopensABoard)
{
    ASSERT_NO_FATAL_FAILURE(StartInstalled());
    // The program keeps its writable state in the user's profile, in a
    // folder it makes (the prefix had none before the tests).
    EXPECT_TRUE(
        Eventually([&] { return std::filesystem::is_directory(AppDataFolder() + L"\\TamoPresenter"); }));
    EXPECT_TRUE(driver::SaveWindowPng(GetDesktopWindow(), OutputPath(L"installed-start.png")));

    const COLORREF blank = BlankPagePixel(200, 150);
    DrawStroke(150);
    ASSERT_TRUE(Eventually([&] { return CanvasPixel(200, 150) != blank; })) << "the stroke shows";
    const COLORREF ink = SettledCanvasPixel(200, 150);
    const std::wstring board = FreshFolder(L"installed-board") + L"lesson.WBX";
    ChooseFile(ID_FILE_SAVE, board);
    ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(board); })) << "saved";
    EXPECT_TRUE(driver::SaveWindowPng(m_canvas, OutputPath(L"installed-board-saved.png")));
    Exit();

    // Started again with the file, as its file type opens it.
    ASSERT_NO_FATAL_FAILURE(StartInstalled(L"\"" + board + L"\""));
    EXPECT_TRUE(Eventually([&] { return SettledCanvasPixel(200, 150) == ink; }, kStartMs))
        << "the stroke is back";
    EXPECT_EQ(SettledCanvasPixel(200, 300), blank) << "and nothing else";
    EXPECT_TRUE(driver::SaveWindowPng(m_canvas, OutputPath(L"installed-board-reopened.png")));
    Exit();
}

TEST_F(InstalledProductTest, TenSecondsRecordedWithTheTestDevicesReplayThroughTheInstalledFilters)
{
    // The capture devices are the machine's: the test tone stands in for a
    // microphone. The program's own defaults name the recordings; the user
    // only chooses the microphone in Preferences, as the program asks.
    ASSERT_EQ(testsources::RegisterTestSources(TAMO_FIXTURES_DIR), S_OK);
    const std::wstring movies = AppDataFolder() + L"\\TamoPresenter\\Movie\\";
    ASSERT_FALSE(std::filesystem::exists(movies)) << "nothing recorded before";
    ASSERT_NO_FATAL_FAILURE(StartInstalled());
    ASSERT_NO_FATAL_FAILURE(ChooseMicrophone(L"Tamo Test Tone", movies + L"tamo??.RVZ"));

    driver::PostCommand(m_dialog, IDC_RECORD);
    ASSERT_TRUE(Eventually([&] { return Visible(IDC_STOP_RECORDING); }, kStartMs)) << "recording";
    DrawStroke(200);
    // The clock counts the time written.
    ASSERT_TRUE(Eventually([&] { return driver::ReadControl(m_dialog, IDC_CLOCK).text >= L"00:00:10"; },
                           kRecordedMs + kStartMs))
        << Narrow(driver::ReadControl(m_dialog, IDC_CLOCK).text);
    driver::PostCommand(m_dialog, IDC_STOP_RECORDING);
    ASSERT_TRUE(Eventually([&] { return Visible(IDC_RECORD); }, kStartMs)) << "stopped";
    // The first free name of the pattern, in the folder the program made.
    std::vector<std::wstring> lessons;
    for (const auto& entry : std::filesystem::directory_iterator(movies)) {
        if (entry.path().extension() == L".RVZ")
            lessons.push_back(entry.path().filename().wstring());
    }
    ASSERT_EQ(lessons, std::vector<std::wstring>{L"tamo00.RVZ"}) << "the recordings' folder holds the lesson";
    const std::wstring lesson = movies + L"tamo00.RVZ";

    // Replay Recording with the lesson: the installed reader and renderer play it.
    driver::PressButton(m_dialog, IDC_REPLAY);
    HWND dialog = FileDialog();
    ASSERT_TRUE(dialog) << "open-file dialog";
    ASSERT_TRUE(Eventually([&] { return driver::FillFileDialog(dialog, lesson); }));
    HWND host = nullptr;
    HWND strip = nullptr;
    ASSERT_TRUE(Eventually(
        [&] {
            host = driver::FindTopWindow(m_program->Id(), L"TamoFullscreenWin", L"", 100);
            strip = host ? FindWindowExW(host, nullptr, L"#32770", nullptr) : nullptr;
            return strip && GetDlgItem(strip, IDC_REPLAY_POSITION) &&
                   FindWindowExW(host, nullptr, L"CAvDispWin", L"ReplayCanvas");
        },
        kStartMs))
        << "the replay strip and canvas";
    const auto text = [&](int id) { return driver::ReadControl(strip, id).text; };
    EXPECT_TRUE(Eventually([&] { return text(IDC_REPLAY_TOTAL) == L"00:00:10"; }, kStartMs))
        << Narrow(text(IDC_REPLAY_TOTAL));
    EXPECT_TRUE(Eventually([&] { return text(IDC_REPLAY_PLAY_TIME) >= L"00:00:02"; }, kStartMs))
        << "playing: " << Narrow(text(IDC_REPLAY_PLAY_TIME));
    EXPECT_FALSE(driver::FindTopWindow(m_program->Id(), L"#32770", L"Error", 0)) << "no error box";
    EXPECT_TRUE(driver::SaveWindowPng(GetDesktopWindow(), OutputPath(L"installed-replay.png")));
    driver::PressButton(strip, IDC_REPLAY_CLOSE);
    ASSERT_TRUE(Eventually([&] { return !IsWindow(host); }, kStartMs)) << "back to the board";
    Exit();
}

TEST_F(InstalledProductTest, APictureBecomesAPageThroughTheInstalledConversionServer)
{
    ASSERT_NO_FATAL_FAILURE(StartInstalled());
    const std::wstring picture = FreshFolder(L"installed-import") + L"photo.png";
    ASSERT_TRUE(WriteTwoColourPng(picture, 400, 300));
    ChooseFile(ID_IMPORT_OFFICE, picture);
    EXPECT_EQ(PageReport(1, kConvertMs), "Page 2 of 2");
    // The page shows the picture's two colours.
    RECT client{};
    GetClientRect(m_canvas, &client);
    const auto alike = [](COLORREF c, int r, int g, int b) {
        return std::abs(GetRValue(c) - r) < 24 && std::abs(GetGValue(c) - g) < 24 &&
               std::abs(GetBValue(c) - b) < 24;
    };
    EXPECT_TRUE(Eventually(
        [&] {
            const COLORREF left = CanvasPixel(client.right / 2 - client.right / 8, client.bottom / 2);
            const COLORREF right = CanvasPixel(client.right / 2 + client.right / 8, client.bottom / 2);
            return alike(left, 32, 96, 192) && alike(right, 224, 160, 32);
        },
        kStartMs))
        << "the picture on the page";
    EXPECT_FALSE(driver::FindTopWindow(m_program->Id(), L"#32770", L"Error", 0)) << "no error box";
    EXPECT_TRUE(driver::SaveWindowPng(GetDesktopWindow(), OutputPath(L"installed-import.png")));
    Exit();
    // The server ends after its last client, so the uninstaller can remove it.
    EXPECT_TRUE(driver::WaitUntilNoProcessNamed(L"ZephConvServer.exe", kServerEndMs));
}

TEST_F(InstalledProductTest, APdfHandoutBecomesOneLikePagePerPdfPageThroughTheInstalledConversionServer)
{
    ASSERT_NO_FATAL_FAILURE(StartInstalled());
    // The handout's fonts are not in the PDF: the server draws them with its own.
    const std::wstring handout = FreshFolder(L"installed-pdf") + L"handout.pdf";
    ASSERT_TRUE(CopyFileW(HandoutFile(L"handout.pdf").c_str(), handout.c_str(), FALSE));
    std::vector<PicturePixels> references;
    for (int i = 1; i <= kHandoutPages; ++i) {
        references.push_back(ReadPicturePixels(HandoutFile(L"handout-" + std::to_wstring(i) + L".png")));
        ASSERT_GT(references.back().width, 0) << "reference page " << i;
    }
    // The pages differ from one another by far more than the bound, so a
    // page shown out of order cannot pass for the right one.
    for (int i = 0; i < kHandoutPages; ++i)
        for (int j = i + 1; j < kHandoutPages; ++j)
            ASSERT_GT(MeanChannelError(references[i], 0, 0, references[j]), 2 * kMaxMeanErrorPerChannel);

    ChooseFile(ID_IMPORT_OFFICE, handout);
    // Behind the blank first page, one page per PDF page; the first is shown.
    ASSERT_EQ(PageReport(1, kConvertMs), "Page 2 of " + std::to_string(kHandoutPages + 1));
    for (int i = 0; i < kHandoutPages; ++i) {
        SCOPED_TRACE("PDF page " + std::to_string(i + 1));
        if (i > 0) {
            driver::PressButton(m_dialog, IDC_PAGE_DOWN);
            ASSERT_EQ(PageReport(1 + i),
                      "Page " + std::to_string(i + 2) + " of " + std::to_string(kHandoutPages + 1));
        }
        const PicturePixels& reference = references[i];
        const std::wstring shown = OutputPath(L"installed-pdf-page-" + std::to_wstring(i + 1) + L".png");
        // The board shows a page larger than itself from its top left and a
        // smaller one in its middle.
        double error = 255;
        Eventually(
            [&] {
                if (!driver::SaveWindowPng(m_canvas, shown))
                    return false;
                const PicturePixels screen = ReadPicturePixels(shown);
                error = MeanChannelError(screen, std::max(0, (screen.width - reference.width) / 2),
                                         std::max(0, (screen.height - reference.height) / 2), reference);
                return error <= kMaxMeanErrorPerChannel;
            },
            kStartMs);
        CopyFileW(HandoutFile(L"handout-" + std::to_wstring(i + 1) + L".png").c_str(),
                  OutputPath(L"installed-pdf-page-" + std::to_wstring(i + 1) + L"-pdftoppm.png").c_str(),
                  FALSE);
        std::printf("PDF page %d: mean error per channel %.2f\n", i + 1, error);
        EXPECT_LE(error, kMaxMeanErrorPerChannel) << "the board page looks like the PDF page";
    }
    EXPECT_FALSE(driver::FindTopWindow(m_program->Id(), L"#32770", L"Error", 0)) << "no error box";
    EXPECT_TRUE(driver::SaveWindowPng(GetDesktopWindow(), OutputPath(L"installed-pdf.png")));
    Exit();
    EXPECT_TRUE(driver::WaitUntilNoProcessNamed(L"ZephConvServer.exe", kServerEndMs));
}

}  // namespace
