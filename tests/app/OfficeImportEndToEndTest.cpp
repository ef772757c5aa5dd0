// Importing documents through the program's menu with the conversion server
// registered in the test prefix: the real server with a picture, a PDF file
// (through the interpreter stand-in) and a presentation (through the office
// stand-in); then a server whose converters play scripts, for cancel while
// printing and while converting, the progress range and a bad page image;
// and no server at all.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ProgramTestFixture.h"
#include "uikit/resource/ResourceIds.h"
#include "tests/convserver/ConverterTestSupport.h"
#include "tests/convserver/OfficeRegistration.h"
#include "tests/fixtures/office/OfficeFakeIds.h"
#include "tests/support/TestBitmaps.h"
#include "tests/support/TestOutput.h"

using namespace tamo::test;

namespace {

constexpr int kFileNameCombo = 0x47C;
constexpr int kFileNameEdit = 0x480;
constexpr DWORD kConvertMs = 60000;
constexpr DWORD kProgramMs = 60000;
constexpr wchar_t kImportFailed[] =
    L"Failed to import Microsoft Office file.  The file may be corrupted or the format is invalid.";
constexpr wchar_t kBadImage[] =
    L"Failed to load image due to invalid file format.  Please check the file format and try again.";

// Runs a program to its end; its exit code, or -1000.
long RunProgram(const std::wstring& program, const std::wstring& arguments)
{
    std::wstring commandLine = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return -1000;
    CloseHandle(process.hThread);
    DWORD code = static_cast<DWORD>(-1000);
    if (WaitForSingleObject(process.hProcess, kProgramMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    return static_cast<long>(code);
}

std::wstring Windows(std::wstring path)
{
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

// A server program staged with what it loads from beside itself.
std::wstring StageServer(const wchar_t* folderName, const wchar_t* program, const wchar_t* programName)
{
    const std::wstring folder = FreshFolder(folderName);
    CopyInto(Windows(program), folder, programName);
    CopyInto(Windows(L"" TAMO_METAFILERASTER_DLL), folder, L"metafileraster.dll");
    CreateDirectoryW((folder + L"gscript").c_str(), nullptr);
    CopyInto(Windows(L"" TAMO_GS_STANDIN), folder + L"gscript\\", L"gsdll64.dll");
    return folder + programName;
}

std::string Script(std::initializer_list<const char*> lines)
{
    std::string text;
    for (const char* line : lines)
        text += std::string(line) + "\r\n";
    return text;
}

class OfficeImportProgramTest : public BoardProgramTest {
protected:
    // The board shows the page at the middle of the screen, not the black
    // full-screen window that owns it, and keeps showing it.
    bool BoardShows() const
    {
        RECT client;
        GetClientRect(m_canvas, &client);
        return CanvasPixel(client.right / 2, client.bottom / 2) != RGB(0, 0, 0);
    }

    void ExpectBoardShows()
    {
        EXPECT_TRUE(Eventually([&] { return BoardShows(); })) << "the board shows after the import";
        Sleep(1500);
        EXPECT_TRUE(BoardShows()) << "the board still shows after the import";
    }

    // Starts the import command and gives its file dialog `path`.
    void ChooseDocument(const std::wstring& path)
    {
        driver::PostCommand(m_dialog, ID_IMPORT_OFFICE);
        HWND dialog = WindowWithControl(m_program->Id(), {kFileNameCombo, kFileNameEdit}, kStartMs);
        ASSERT_TRUE(dialog) << "the office file dialog";
        ASSERT_TRUE(Eventually([&] { return driver::FillFileDialog(dialog, path); }));
        EXPECT_TRUE(Eventually([&] { return !IsWindow(dialog); }));
    }

    // The next "Page n of m" report after `m_reports` of them.
    std::string NextPageReport()
    {
        std::string last;
        Eventually(
            [&] {
                size_t seen = 0;
                for (const std::string& line : m_program->DebugLines()) {
                    if (line.rfind("Page ", 0) == 0 && ++seen > m_reports)
                        last = line;
                }
                return seen > m_reports;
            },
            kConvertMs);
        ++m_reports;
        if (last.empty()) {
            for (const std::string& line : m_program->DebugLines())
                if (line.rfind("Command failed", 0) == 0 || line.rfind("Office", 0) == 0)
                    std::printf("program: %s", line.c_str());
        }
        while (!last.empty() && (last.back() == '\n' || last.back() == '\r'))
            last.pop_back();
        return last;
    }

    // The error box that must come; its detail line from the debug output.
    std::string TakeErrorBox(const std::wstring& message)
    {
        HWND box = driver::FindTopWindow(m_program->Id(), L"#32770", L"Error", kConvertMs);
        EXPECT_TRUE(box) << "error box";
        if (!box) {
            for (const std::string& line : m_program->DebugLines())
                std::printf("program: %s", line.c_str());
            HWND progress = driver::FindTopWindow(m_program->Id(), L"#32770", L"Converting Progress", 100);
            std::printf("progress dialog: %p visible %d\n", static_cast<void*>(progress),
                        progress ? IsWindowVisible(progress) : 0);
            DWORD code = 0;
            const bool ended = m_program->WaitForExit(0, code);
            std::printf("program ended %d code %lx\n", ended, static_cast<unsigned long>(code));
            driver::SaveWindowPng(GetDesktopWindow(), OutputPath(L"office-import-missing-box.png"));
            return {};
        }
        EXPECT_EQ(driver::ReadControl(box, IDC_ERROR_MESSAGE).text, message);
        std::string detail;
        for (const std::string& line : m_program->DebugLines()) {
            if (line.rfind("Command failed: ", 0) == 0)
                detail = line.substr(16);
        }
        while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r'))
            detail.pop_back();
        driver::PressButton(box, IDOK);
        EXPECT_TRUE(Eventually([&] { return !IsWindow(box); }));
        EXPECT_TRUE(Eventually([&] { return IsWindowEnabled(m_dialog) != FALSE; }));
        return detail;
    }

    HWND ProgressDialog() const
    {
        return driver::FindTopWindow(m_program->Id(), L"#32770", L"Converting Progress", kConvertMs);
    }

    size_t m_reports = 0;
};

TEST_F(OfficeImportProgramTest, FailuresAreReportedAndLeaveTheBoardAsItWas)
{
    const std::wstring server =
        StageServer(L"office-server-failures", L"" TAMO_CONVSERVER_EXE, L"ZephConvServer.exe");
    RunProgram(server, L"/UnregServer");
    StartProgram(L"e2e-office-failures");

    // Without a registered server.
    const std::wstring picture = m_folder + L"photo.png";
    ASSERT_TRUE(WriteTwoColourPng(picture, 40, 30));
    ChooseDocument(picture);
    // The box blames the missing server, not the file.
    EXPECT_EQ(TakeErrorBox(L"The document conversion server is not installed or not registered.  Please "
                           L"reinstall the application."),
              "26026 Failed to create document convert object");

    // A document that has gone cannot be copied.
    ChooseDocument(m_folder + L"gone.pdf");
    EXPECT_EQ(TakeErrorBox(L"Import file doesn't exist."),
              "26018 file " + Narrow(m_folder) + "gone.pdf not exist");

    // The server converts no text file; its text may not cross processes
    // under Wine, the code does.
    ASSERT_EQ(RunProgram(server, L"/RegServer"), 0);
    const std::wstring notes = m_folder + L"notes.txt";
    ASSERT_TRUE(WriteFileBytes(notes, "just words"));
    ChooseDocument(notes);
    const std::string unknown = TakeErrorBox(kImportFailed);
    EXPECT_EQ(unknown.rfind("26017", 0), 0u) << unknown;
    std::printf("unknown type detail: \"%s\"\n", unknown.c_str());
    ChooseDocument(picture);
    EXPECT_EQ(NextPageReport(), "Page 2 of 2") << "the server still serves";
    ExitWithoutSaving();
    EXPECT_TRUE(driver::WaitUntilNoProcessNamed(L"ZephConvServer.exe", 30000));
    EXPECT_EQ(RunProgram(server, L"/UnregServer"), 0);
}

TEST_F(OfficeImportProgramTest, TheServerTurnsPicturesPdfAndDecksIntoPages)
{
    const std::wstring server = StageServer(L"office-server", L"" TAMO_CONVSERVER_EXE, L"ZephConvServer.exe");
    ASSERT_EQ(RunProgram(server, L"/RegServer"), 0);
    tamo::convserver::test::RegisterOfficeStandIn(L"PowerPoint.Application", CLSID_FakePowerPoint,
                                                  L"" TAMO_FAKE_POWERPOINT);
    StartProgram(L"e2e-office");

    const std::wstring picture = m_folder + L"photo.png";
    ASSERT_TRUE(WriteTwoColourPng(picture, 400, 300));
    ChooseDocument(picture);
    EXPECT_EQ(NextPageReport(), "Page 2 of 2");
    ExpectBoardShows();
    EXPECT_TRUE(driver::SaveWindowPng(GetDesktopWindow(), OutputPath(L"office-import-png-screen.png")));

    // The first page of the document is shown after the import.
    const std::wstring pdf = m_folder + L"handout.pdf";
    ASSERT_TRUE(WriteFileBytes(pdf, tamo::convserver::test::MakePdf({{612, 792}, {612, 792}, {612, 792}})));
    ChooseDocument(pdf);
    EXPECT_EQ(NextPageReport(), "Page 3 of 5");
    ExpectBoardShows();
    EXPECT_TRUE(driver::SaveWindowPng(m_canvas, OutputPath(L"office-import-pdf-page1.png")));
    EXPECT_TRUE(driver::SaveWindowPng(GetDesktopWindow(), OutputPath(L"office-import-pdf-screen.png")));

    const std::wstring deck = m_folder + L"lesson.pptx";
    ASSERT_TRUE(WriteFileBytes(deck, std::string("PK\x03\x04\x14\x00", 6) + std::string(26, 'z') +
                                         "\nslide Introduction\nslide Summary\n"));
    ChooseDocument(deck);
    EXPECT_EQ(NextPageReport(), "Page 6 of 7");

    ExitWithoutSaving();
    EXPECT_TRUE(driver::WaitUntilNoProcessNamed(L"ZephConvServer.exe", 30000));
    EXPECT_EQ(RunProgram(server, L"/UnregServer"), 0);

    // Only the document the user chose is left; the temporary copies went.
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    size_t copies = 0;
    for (const auto& entry : std::filesystem::directory_iterator(temp))
        copies += entry.path().filename().wstring().rfind(L"WBX", 0) == 0;
    EXPECT_EQ(copies, 0u);
}

TEST_F(OfficeImportProgramTest, CancelProgressAndBadPagesWithAScriptedServer)
{
    const std::wstring server =
        StageServer(L"office-test-server", L"" TAMO_CONVSERVER_TEST_EXE, L"ZephConvTestServer.exe");
    ASSERT_TRUE(driver::WaitUntilNoProcessNamed(L"ZephConvServer.exe", 30000))
        << "the real server still serves the class";
    ASSERT_EQ(RunProgram(server, L"/RegServer"), 0);
    StartProgram(L"e2e-office-scripted");

    // Cancel while printing: no page, no error.
    const std::wstring printing = m_folder + L"printing.pdf";
    ASSERT_TRUE(
        WriteFileBytes(printing, Script({"printing", "step", "converting", "page 64 48 One", "complete"})));
    ChooseDocument(printing);
    HWND progress = ProgressDialog();
    ASSERT_TRUE(progress);
    Sleep(1500);
    driver::PressButton(progress, IDCANCEL);
    EXPECT_EQ(NextPageReport(), "Page 1 of 1");
    EXPECT_FALSE(driver::FindTopWindow(m_program->Id(), L"#32770", L"Error", 1000));

    // An unknown total shows as ten; the server refuses a cancel while
    // converting, which the user is told.
    const std::wstring converting = m_folder + L"converting.pdf";
    ASSERT_TRUE(WriteFileBytes(converting, Script({"converting", "progress 1 0", "step", "complete"})));
    ChooseDocument(converting);
    progress = ProgressDialog();
    ASSERT_TRUE(progress);
    HWND bar = GetDlgItem(progress, IDC_PROGRESS_BAR);
    EXPECT_TRUE(Eventually([&] { return SendMessageW(bar, PBM_GETRANGE, FALSE, 0) == 10; }, 20000));
    EXPECT_TRUE(driver::SaveWindowPng(progress, OutputPath(L"office-import-progress.png")));
    driver::PressButton(progress, IDCANCEL);
    EXPECT_EQ(TakeErrorBox(kImportFailed).rfind("26017", 0), 0u);
    if (HANDLE step = OpenEventW(EVENT_MODIFY_STATE, FALSE, L"TamoConvTestStep")) {
        SetEvent(step);
        CloseHandle(step);
    }

    // A page image that is no picture.
    const std::wstring badPage = m_folder + L"badpage.pdf";
    ASSERT_TRUE(WriteFileBytes(badPage, Script({"converting", "page 64 48 Empty", "complete"})));
    ChooseDocument(badPage);
    const std::string bad = TakeErrorBox(kBadImage);
    EXPECT_EQ(bad.rfind("26004", 0), 0u) << bad;

    // The import command again while an import runs (a pumped message can
    // bring it): no second import starts inside the first, which still ends
    // with its own result.
    const std::wstring held = m_folder + L"held.pdf";
    ASSERT_TRUE(WriteFileBytes(held, Script({"converting", "step", "page 64 48 Held", "complete"})));
    ChooseDocument(held);
    ASSERT_TRUE(ProgressDialog());
    driver::PostCommand(m_dialog, ID_IMPORT_OFFICE);
    EXPECT_FALSE(WindowWithControl(m_program->Id(), {kFileNameCombo, kFileNameEdit}, 2000))
        << "a file dialog inside the running import";
    if (HANDLE step = OpenEventW(EVENT_MODIFY_STATE, FALSE, L"TamoConvTestStep")) {
        SetEvent(step);
        CloseHandle(step);
    }
    EXPECT_EQ(TakeErrorBox(kBadImage).rfind("26004", 0), 0u);
    ExitWithoutSaving();
    EXPECT_TRUE(driver::WaitUntilNoProcessNamed(L"ZephConvServer.exe", 30000));
    EXPECT_EQ(RunProgram(server, L"/UnregServer"), 0);
}

}  // namespace
