// The program's file commands end to end: save, new and open with the offer
// to save, the recent list, exit without saving, pages out as pictures and
// the help entry without its file.
#include <gtest/gtest.h>
#include <windows.h>
#include <winspool.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ios>
#include <iterator>
#include <string>

#include "ProgramTestFixture.h"
#include "XInput.h"
#include "XScreen.h"
#include "uikit/resource/ResourceIds.h"
#include "tests/support/TestBitmaps.h"
#include "tests/support/TestOutput.h"

using namespace tamo::test;

namespace {

// The file-name boxes of the system's file dialogs (cmb13, edt1).
constexpr int kFileNameCombo = 0x47C;
constexpr int kFileNameEdit = 0x480;

class FileCommandsTest : public BoardProgramTest {
protected:
    void StartProgram(const wchar_t* name)
    {
        ASSERT_NO_FATAL_FAILURE(BoardProgramTest::StartProgram(name));
        ASSERT_TRUE(Eventually([&] { return WindowAt(200, 150) == m_canvas; }));
        m_blank = BlankPagePixel(200, 150);
    }

    void Command(UINT id) { driver::PostCommand(m_dialog, id); }

    HWND FileDialog()
    {
        return WindowWithControl(m_program->Id(), {kFileNameCombo, kFileNameEdit}, kStartMs);
    }

    // Runs a file command and gives its dialog `path`.
    void ChooseFile(UINT command, const std::wstring& path)
    {
        Command(command);
        HWND dialog = FileDialog();
        ASSERT_TRUE(dialog) << "file dialog of command " << command;
        // The dialog may show before its file-name box is made.
        ASSERT_TRUE(Eventually([&] { return driver::FillFileDialog(dialog, path); }));
        EXPECT_TRUE(Eventually([&] { return !IsWindow(dialog); }));
    }

    // Answers the offer to save, which must come.
    void AnswerOfferToSave(int answer)
    {
        HWND box = WindowWithControl(m_program->Id(), {IDYES}, kStartMs);
        ASSERT_TRUE(box) << "offer to save";
        EXPECT_EQ(driver::WindowText(GetDlgItem(box, kMessageBoxText)),
                  L"Board file has been modified since last saving.\nWould you like to save the changes?");
        driver::PressButton(box, answer);
        EXPECT_TRUE(Eventually([&] { return !IsWindow(box); }));
    }

    void DrawStroke(int y)
    {
        PostStroke(y);
        // Bounded like a start: under load the screen can lag well behind.
        EXPECT_TRUE(Eventually([&] { return InkAt(200, y, m_blank); }, kStartMs))
            << "stroke at " << y << "; pixel 0x" << std::hex << CanvasPixel(200, y) << ", 20 above 0x"
            << CanvasPixel(200, y - 20);
    }

    HWND WindowAt(int x, int y) const
    {
        POINT p{x, y};
        ClientToScreen(m_canvas, &p);
        return WindowFromPoint(p);
    }

    // True once the two rows show (or do not show) a stroke as given.
    bool BoardShows(bool upper, bool lower)
    {
        return Eventually([&] {
            const auto shows = [&](int y, bool ink) {
                return ink ? InkAt(200, y, m_blank) : CanvasPixel(200, y) == m_blank;
            };
            return shows(150, upper) && shows(300, lower);
        });
    }

    COLORREF m_blank = 0;
};

TEST_F(FileCommandsTest, SaveNewOpenAndRecentKeepTheBoard)
{
    StartProgram(L"e2e-files");
    const std::wstring board = m_folder + L"x.WBX";
    DrawStroke(150);
    ChooseFile(ID_FILE_SAVE, board);
    ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(board); })) << "saved";
    EXPECT_TRUE(driver::SaveWindowPng(m_canvas, OutputPath(L"file-saved-board.png")));

    // A second stroke modifies the board again. New, Yes, then Cancel in the
    // save dialog: the program keeps running with both strokes.
    DrawStroke(300);
    Command(ID_NEW_FILE);
    AnswerOfferToSave(IDYES);
    HWND save = FileDialog();
    ASSERT_TRUE(save) << "the save dialog of the offer";
    driver::PressButton(save, IDCANCEL);
    EXPECT_TRUE(Eventually([&] { return !IsWindow(save); }));
    Sleep(300);
    EXPECT_TRUE(IsWindow(m_dialog));
    EXPECT_TRUE(BoardShows(true, true)) << "cancelled: nothing replaced";

    // New with No drops the changes.
    Command(ID_NEW_FILE);
    AnswerOfferToSave(IDNO);
    EXPECT_TRUE(BoardShows(false, false)) << "a blank board";

    // Open brings back the board as saved: the first stroke only.
    ChooseFile(ID_FILE_OPEN, board);
    EXPECT_TRUE(BoardShows(true, false)) << "opened";

    // A new board unmodified asks nothing; the first recent file reopens x.WBX.
    Command(ID_NEW_FILE);
    EXPECT_TRUE(BoardShows(false, false));
    Command(ID_RECENT_FILE_FIRST);
    EXPECT_TRUE(BoardShows(true, false)) << "the recent list's first entry is x.WBX";

    // Opening a recent file over a modified board offers to save it; Cancel
    // keeps the drawing.
    DrawStroke(300);
    Command(ID_RECENT_FILE_FIRST);
    AnswerOfferToSave(IDCANCEL);
    EXPECT_TRUE(BoardShows(true, true));

    // The Menu button opens the file menu; Escape closes it.
    driver::PressButton(m_dialog, IDC_MENU_BUTTON);
    HWND menu = driver::FindTopWindow(m_program->Id(), L"#32768", L"", kStartMs);
    ASSERT_TRUE(menu) << "the file menu";
    driver::PostKey(menu, VK_ESCAPE);
    EXPECT_TRUE(Eventually([&] { return !IsWindow(menu) || !IsWindowVisible(menu); }));

    // A recent file that has gone is reported and the board stays as it was.
    const std::wstring gone = m_folder + L"y.WBX";
    ChooseFile(ID_FILE_SAVE, gone);
    ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(gone); }));
    ASSERT_TRUE(std::filesystem::remove(gone));
    Command(ID_RECENT_FILE_FIRST);
    HWND error = driver::FindTopWindow(m_program->Id(), L"#32770", L"Error", kStartMs);
    ASSERT_TRUE(error);
    EXPECT_EQ(driver::ReadControl(error, IDC_ERROR_MESSAGE).text,
              L"The specified file name and path is not found.  Please specify another file and try opening "
              L"again.");
    driver::PressButton(error, IDOK);
    EXPECT_TRUE(Eventually([&] { return !IsWindow(error); }));
    EXPECT_TRUE(BoardShows(true, true));

    // An entry past the list does nothing.
    Command(ID_RECENT_FILE_LAST);
    Sleep(300);
    EXPECT_FALSE(driver::FindTopWindow(m_program->Id(), L"#32770", L"Error", 500));

    const std::wstring settings = DataFolder(m_folder) + L"setting.ini";
    const std::string before = ReadFileBytes(settings);
    ExitWithoutSaving();
    EXPECT_EQ(ReadFileBytes(settings), before) << "exit does not write the settings";
}

// The recent list outlives the run that made it: a board saved with Ctrl+S
// is the first recent file after the program is ended and started again,
// and choosing it from the menu shows the board. Keys, clicks and the
// stroke come from the X server, as a user's do.
TEST_F(FileCommandsTest, ASavedBoardIsTheFirstRecentFileAfterARestart)
{
    StartProgram(L"e2e-recent-restart");
    XInput input(m_folder);
    const auto screen = [&](int x, int y) {
        POINT p{x, y};
        ClientToScreen(m_canvas, &p);
        return std::to_string(p.x) + " " + std::to_string(p.y);
    };
    std::string stroke = "mousemove " + screen(100, 150) + " sleep 0.2 mousedown 1";
    for (int x = 110; x <= 300; x += 10)
        stroke += " sleep 0.02 mousemove " + screen(x, 150);
    ASSERT_TRUE(input.Run(stroke + " sleep 0.1 mouseup 1"));
    ASSERT_TRUE(Eventually([&] { return InkAt(200, 150, m_blank); }, kStartMs)) << "the stroke shows";

    const std::wstring board = m_folder + L"kept.WBX";
    ASSERT_TRUE(input.Run("key ctrl+s"));
    HWND save = FileDialog();
    ASSERT_TRUE(save) << "the save dialog";
    ASSERT_TRUE(input.Run("type --delay 20 '" + Narrow(board) + "'"));
    ASSERT_TRUE(input.Run("key Return"));
    ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(board) && !IsWindow(save); }, kStartMs))
        << "saved";
    ASSERT_TRUE(input.Run("key ctrl+x"));
    EXPECT_EQ(ExitCode(*m_program), 57665u) << "a saved board ends without the offer to save";

    ASSERT_NO_FATAL_FAILURE(StartStagedProgram());
    EXPECT_TRUE(BoardShows(false, false)) << "a fresh board at start";
    const RECT button = driver::ReadControl(m_dialog, IDC_MENU_BUTTON).screenRect;
    ASSERT_TRUE(input.Run("mousemove " + std::to_string((button.left + button.right) / 2) + " " +
                          std::to_string((button.top + button.bottom) / 2) + " click 1"));
    HWND menu = driver::FindTopWindow(m_program->Id(), L"#32768", L"", kStartMs);
    ASSERT_TRUE(menu) << "the file menu";
    // Down to "Recent Files..." (the fourth item), into it, and its first entry.
    ASSERT_TRUE(input.Run("key --delay 100 Down Down Down Down Right Return"));
    EXPECT_TRUE(BoardShows(true, false)) << "the first recent file is the saved board";
    EXPECT_TRUE(driver::SaveWindowPng(m_canvas, OutputPath(L"recent-after-restart.png")));
    ExitWithoutSaving();
}

TEST_F(FileCommandsTest, PagesOutAsPicturesAndHelpWithoutItsFile)
{
    StartProgram(L"e2e-pictures");
    DrawStroke(150);
    for (int i = 0; i < 11; ++i)
        driver::PressButton(m_dialog, IDC_NEW_PAGE);

    const std::wstring jpegs = OutputPathIn(TAMO_TEST_OUTPUT "/jpegs", L"talk.jpg");
    for (int i = 0; i < 13; ++i) {
        wchar_t name[32];
        swprintf(name, 32, L"talk%02d.jpg", i);
        std::filesystem::remove(OutputPathIn(TAMO_TEST_OUTPUT "/jpegs", name));
    }
    ChooseFile(ID_SAVE_AS_JPEGS, jpegs);
    for (int i = 0; i < 12; ++i) {
        wchar_t name[32];
        swprintf(name, 32, L"talk%02d.jpg", i);
        const std::wstring file = OutputPathIn(TAMO_TEST_OUTPUT "/jpegs", name);
        EXPECT_TRUE(Eventually([&] { return ReadFileBytes(file).rfind("\xFF\xD8\xFF", 0) == 0; }))
            << "page " << i << " as JPEG";
    }
    Sleep(300);
    EXPECT_FALSE(std::filesystem::exists(OutputPathIn(TAMO_TEST_OUTPUT "/jpegs", L"talk12.jpg")));
    EXPECT_FALSE(std::filesystem::exists(jpegs)) << "the chosen name itself is not written";

    // The current page as a picture: the extension picks the format.
    const std::wstring bmp = m_folder + L"page.bmp";
    ChooseFile(ID_SAVE_PAGE_PICTURE, bmp);
    EXPECT_TRUE(Eventually([&] { return ReadFileBytes(bmp).rfind("BM", 0) == 0; }));

    // The staged program has no help folder.
    Command(ID_HELP);
    HWND box = driver::FindTopWindow(m_program->Id(), L"#32770", L"Error", kStartMs);
    ASSERT_TRUE(box);
    EXPECT_EQ(driver::ReadControl(box, IDC_ERROR_MESSAGE).text, L"Help file doesn't exist.");
    driver::PressButton(box, IDOK);
    EXPECT_TRUE(Eventually([&] { return !IsWindow(box); }));
    ExitWithoutSaving();
}

TEST_F(FileCommandsTest, SeveralPicturesBecomePagesAfterTheCurrentOne)
{
    StartProgram(L"e2e-import");
    const COLORREF colours[] = {RGB(255, 0, 0), RGB(0, 160, 0), RGB(0, 0, 255)};
    const wchar_t* names[] = {L"one.bmp", L"two.bmp", L"three.bmp"};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(WriteFileBytes(m_folder + names[i], SolidBmpBytes(320, 240, colours[i])));

    // Page 2 of 5 is current.
    size_t reports = 0;
    for (int i = 0; i < 4; ++i)
        driver::PressButton(m_dialog, IDC_NEW_PAGE);
    reports += 4;
    EXPECT_EQ(PageReport(reports), "Page 5 of 5");
    for (int i = 0; i < 3; ++i)
        driver::PressButton(m_dialog, IDC_PAGE_UP);
    reports += 3;
    ASSERT_EQ(PageReport(reports), "Page 2 of 5");

    // The same list twice: Cancel imports nothing, OK imports it.
    for (int close : {IDCANCEL, IDOK}) {
        Command(ID_IMPORT_MULTIPLE_IMAGES);
        HWND list = WindowWithControl(m_program->Id(), {IDC_IMPORT_ADD_MORE}, kStartMs);
        ASSERT_TRUE(list) << "the import dialog";
        driver::PressButton(list, IDC_IMPORT_ADD_MORE);
        HWND files = FileDialog();
        ASSERT_TRUE(files);
        // To the pictures' folder first, then the three names in the wanted order.
        ASSERT_TRUE(Eventually([&] { return driver::FillFileDialog(files, m_folder); }));
        Sleep(500);
        ASSERT_TRUE(IsWindow(files));
        ASSERT_TRUE(driver::FillFileDialog(files, L"\"one.bmp\" \"two.bmp\" \"three.bmp\""));
        EXPECT_TRUE(Eventually([&] { return !IsWindow(files); }));
        HWND box = GetDlgItem(list, IDC_IMPORT_LIST);
        ASSERT_TRUE(Eventually([&] { return SendMessageW(box, LB_GETCOUNT, 0, 0) == 3; }));
        driver::PressButton(list, close);
        EXPECT_TRUE(Eventually([&] { return !IsWindow(list); }));
        if (close == IDCANCEL) {
            driver::PressButton(m_dialog, IDC_PAGE_DOWN);
            EXPECT_EQ(PageReport(++reports), "Page 3 of 5") << "cancelled";
            driver::PressButton(m_dialog, IDC_PAGE_UP);
            EXPECT_EQ(PageReport(++reports), "Page 2 of 5");
        }
    }

    // Page 2 stays current; pages 3 to 5 are the pictures in order and the
    // old page 3 is page 6 now. A picture page is shown at the picture's
    // size in the middle of the board.
    RECT client{};
    GetClientRect(m_canvas, &client);
    const int x = client.right / 2;
    const int y = client.bottom / 2;
    EXPECT_TRUE(Eventually([&] { return CanvasPixel(x, y) == m_blank; }));
    for (int i = 0; i < 4; ++i) {
        driver::PressButton(m_dialog, IDC_PAGE_DOWN);
        char expected[32];
        std::snprintf(expected, sizeof expected, "Page %d of 8", i + 3);
        EXPECT_EQ(PageReport(++reports), expected);
        const COLORREF wanted = i < 3 ? colours[i] : m_blank;
        EXPECT_TRUE(Eventually([&] { return CanvasPixel(x, y) == wanted; })) << expected;
    }
    EXPECT_TRUE(driver::SaveWindowPng(m_canvas, OutputPath(L"imported-pictures-page6.png")));
    ExitWithoutSaving();
}

// Runs where no printer is configured: without the test print server (see
// PagesTwoAndThreeReachARealPrinter).
TEST_F(FileCommandsTest, MissingPrinterIsReported)
{
    StartProgram(L"e2e-print");
    const struct {
        UINT command;
        const wchar_t* message;
        const char* detail;
    } cases[] = {
        // Says what is missing and what to do, not "contact technical support".
        {ID_PRINT, L"No printer is installed.  Please install a printer and try again.",
         "No printer is installed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detail);
        Command(c.command);
        HWND box = driver::FindTopWindow(m_program->Id(), L"#32770", L"Error", kStartMs);
        ASSERT_TRUE(box);
        EXPECT_EQ(driver::ReadControl(box, IDC_ERROR_MESSAGE).text, c.message);
        bool told = false;
        for (const std::string& line : m_program->DebugLines())
            told = told || line.find(c.detail) != std::string::npos;
        EXPECT_TRUE(told);
        driver::PressButton(box, IDOK);
        EXPECT_TRUE(Eventually([&] { return !IsWindow(box); }));
        EXPECT_TRUE(Eventually([&] { return IsWindowEnabled(m_dialog) != FALSE; }));
    }
    ExitWithoutSaving();
}

// A Windows path of a Linux path handed over by the test environment.
std::wstring FromUnixPath(const std::wstring& path)
{
    std::wstring windows = L"Z:" + path;
    for (wchar_t& c : windows)
        c = c == L'/' ? L'\\' : c;
    return windows;
}

std::wstring EnvironmentValue(const wchar_t* name)
{
    wchar_t value[1024] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, 1024);
    return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

// The printed PDF of the private print server once its size holds still.
std::filesystem::path WaitForPdf(const std::filesystem::path& folder, DWORD timeoutMs)
{
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    std::uintmax_t lastSize = 0;
    std::error_code error;
    while (GetTickCount64() < deadline) {
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            if (entry.path().extension() != L".pdf")
                continue;
            const std::uintmax_t size = std::filesystem::file_size(entry.path(), error);
            if (!error && size > 0 && size == lastSize)
                return entry.path();
            lastSize = error ? 0 : size;
        }
        Sleep(500);
    }
    return {};
}

// A printer of the machine, installed for one test and removed after it, as
// its owner would install one: a PostScript driver with the printer's
// description, a port, the printer, made the default. Its port hands every
// job to the test environment's print server, whose PDF printer writes it
// out. (A printer Wine adds for a print server it sees is deleted again by
// every Wine process that sees none, which is every other test's.)
class TestPrinter {
public:
    static constexpr wchar_t kName[] = L"Tamo Test PDF";
    // The description of the print server's PDF printer
    // (printer-driver-cups-pdf), through Wine's drive for the Linux root.
    static constexpr wchar_t kDescription[] = L"Z:\\usr\\share\\ppd\\cups-pdf\\CUPS-PDF_opt.ppd";

    explicit TestPrinter(const std::wstring& printServer) : m_port(L"|lp -h " + printServer + L" -d TamoPDF")
    {
        Remove();
        if (GetFileAttributesW(kDescription) == INVALID_FILE_ATTRIBUTES) {
            m_error = L"no printer description " + std::wstring(kDescription);
            return;
        }
        DRIVER_INFO_3W driver = {};
        driver.cVersion = 3;
        driver.pName = const_cast<wchar_t*>(kName);
        driver.pDriverPath = const_cast<wchar_t*>(L"wineps.drv");
        driver.pDataFile = const_cast<wchar_t*>(kDescription);
        driver.pConfigFile = const_cast<wchar_t*>(L"wineps.drv");
        driver.pDefaultDataType = const_cast<wchar_t*>(L"RAW");
        if (!AddPrinterDriverExW(nullptr, 3, reinterpret_cast<BYTE*>(&driver),
                                 APD_COPY_NEW_FILES | APD_COPY_FROM_DIRECTORY)) {
            m_error = L"AddPrinterDriverEx failed: " + std::to_wstring(GetLastError());
            return;
        }
        if (!AddPort()) {
            m_error = L"the port could not be added: " + std::to_wstring(GetLastError());
            return;
        }
        PRINTER_INFO_2W printer = {};
        printer.pPrinterName = const_cast<wchar_t*>(kName);
        printer.pPortName = m_port.data();
        printer.pDriverName = const_cast<wchar_t*>(kName);
        printer.pPrintProcessor = const_cast<wchar_t*>(L"WinPrint");
        printer.pDatatype = const_cast<wchar_t*>(L"RAW");
        HANDLE handle = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&printer));
        if (!handle) {
            m_error = L"AddPrinter failed: " + std::to_wstring(GetLastError());
            return;
        }
        ClosePrinter(handle);
        if (!SetDefaultPrinterW(kName))
            m_error = L"SetDefaultPrinter failed: " + std::to_wstring(GetLastError());
    }
    ~TestPrinter() { Remove(); }
    TestPrinter(const TestPrinter&) = delete;
    TestPrinter& operator=(const TestPrinter&) = delete;

    // Empty once the printer is installed and the default.
    const std::wstring& Error() const { return m_error; }

private:
    // Through the local port monitor, as the printer settings add one.
    bool AddPort()
    {
        HANDLE monitor = nullptr;
        PRINTER_DEFAULTSW access = {nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
        if (!OpenPrinterW(const_cast<wchar_t*>(L",XcvMonitor Local Port"), &monitor, &access))
            return false;
        DWORD needed = 0, status = 0;
        const BOOL added =
            XcvDataW(monitor, L"AddPort", reinterpret_cast<BYTE*>(m_port.data()),
                     static_cast<DWORD>((m_port.size() + 1) * sizeof(wchar_t)), nullptr, 0, &needed, &status);
        ClosePrinter(monitor);
        return added && (status == ERROR_SUCCESS || status == ERROR_ALREADY_EXISTS);
    }

    void Remove()
    {
        HANDLE printer = nullptr;
        PRINTER_DEFAULTSW access = {nullptr, nullptr, PRINTER_ALL_ACCESS};
        if (OpenPrinterW(const_cast<wchar_t*>(kName), &printer, &access)) {
            DeletePrinter(printer);
            ClosePrinter(printer);
        }
        DeletePrinterDriverW(nullptr, nullptr, const_cast<wchar_t*>(kName));
        HANDLE monitor = nullptr;
        PRINTER_DEFAULTSW admin = {nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
        if (OpenPrinterW(const_cast<wchar_t*>(L",XcvMonitor Local Port"), &monitor, &admin)) {
            DWORD needed = 0, status = 0;
            XcvDataW(monitor, L"DeletePort", reinterpret_cast<BYTE*>(m_port.data()),
                     static_cast<DWORD>((m_port.size() + 1) * sizeof(wchar_t)), nullptr, 0, &needed, &status);
            ClosePrinter(monitor);
        }
    }

    std::wstring m_port;
    std::wstring m_error;
};

// A real printer: a printer installed for this test whose jobs reach the test
// environment's print server (scripts/wine-env) and its PDF printer; only the
// run that asks for it gets the server's address (app_program_tests_printer,
// which fails when this case skips). Pages 2 and 3 of five are printed; a
// CTest entry reads the PDF with poppler.
TEST_F(FileCommandsTest, PagesTwoAndThreeReachARealPrinter)
{
    // Set only for the run that prints to the test print server.
    const std::wstring printServer = EnvironmentValue(L"TAMO_CUPS_SERVER");
    const std::wstring pdfFolder = EnvironmentValue(L"TAMO_PRINTER_PDF_DIR");
    if (printServer.empty() || pdfFolder.empty())
        GTEST_SKIP() << "no test print server here: app_program_tests_printer runs this case with it "
                        "(scripts/wine-env starts it; it needs cupsd, printer-driver-cups-pdf and root)";
    const std::filesystem::path folder(FromUnixPath(pdfFolder));
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        std::filesystem::remove(entry.path(), error);
    TestPrinter printer(printServer);
    ASSERT_EQ(printer.Error(), L"");

    StartProgram(L"e2e-printer");
    // Five pages; the second has a band high up, the third one low down.
    for (int page = 2; page <= 5; ++page) {
        Command(IDC_NEW_PAGE);
        char expected[32];
        std::snprintf(expected, sizeof expected, "Page %d of %d", page, page);
        EXPECT_EQ(PageReport(static_cast<size_t>(page - 1)), expected);
        if (page == 2 || page == 3) {
            for (int y = page == 2 ? 150 : 450, row = 0; row < 8; ++row)
                DrawStroke(y + 2 * row);
        }
    }

    Command(ID_PRINT);
    HWND dialog = driver::FindTopWindow(m_program->Id(), L"#32770", L"Print", kStartMs);
    if (!dialog) {
        for (const std::string& line : m_program->DebugLines())
            ADD_FAILURE() << "program said: " << line;
    }
    ASSERT_TRUE(dialog) << "print dialog";
    // The "Pages" choice (rad3) with the range in edt1 and edt2.
    constexpr int kAllPages = 0x420;
    constexpr int kPageRange = 0x422;
    ASSERT_TRUE(Eventually([&] { return GetDlgItem(dialog, kPageRange) && GetDlgItem(dialog, 0x481); }));
    SendMessageW(GetDlgItem(dialog, kAllPages), BM_SETCHECK, BST_UNCHECKED, 0);
    SendMessageW(GetDlgItem(dialog, kPageRange), BM_SETCHECK, BST_CHECKED, 0);
    SetDlgItemTextW(dialog, 0x480, L"2");
    SetDlgItemTextW(dialog, 0x481, L"3");
    driver::PressButton(dialog, IDOK);
    EXPECT_TRUE(Eventually([&] { return !IsWindow(dialog); }));
    EXPECT_TRUE(m_program->WaitForDebugLine("Printed pages 2 to 3: done", kStartMs));

    const std::filesystem::path pdf = WaitForPdf(folder, 60000);
    ASSERT_FALSE(pdf.empty()) << "no PDF from the printer in " << folder.string();
    EXPECT_TRUE(CopyFileW(pdf.c_str(), OutputPath(L"printed-pages-2-3.pdf").c_str(), FALSE));
    ExitWithoutSaving();
}

}  // namespace
