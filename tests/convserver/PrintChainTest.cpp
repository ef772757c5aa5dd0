// The whole print path on a machine with the virtual printer installed by its
// installer: a sheet's print command (the test's ".xls" print verb) prints
// to the default printer, Wine's spooler hands the job to our port monitor,
// the monitor to the spooler hook, the hook reports it through the pipe to
// the listener (Wine runs the monitor inside the printing program, which
// plays the spooler), and the print converter renders the spool file into page
// images: with the interpreter package the server carries where the build
// made one (and then what each page shows is checked), else with the
// interpreter stand-in.
#include <windows.h>
#include <gdiplus.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ConverterTestSupport.h"
#include "OfficeRegistration.h"
#include "OwnStandInClasses.h"
#include "convserver/common/ImageType.h"
#include "convserver/convert/CConvPrintThread.h"
#include "convserver/convert/CConvWordThread.h"
#include "convserver/convert/SpoolerPrintSystem.h"
#include "convserver/printjob/SpoolFileCheck.h"
#include "convserver/threads/ErrorText.h"
#include "platform/ui/ComError.h"
#include "tests/support/TestOutput.h"
#include "tests/fixtures/office/OfficeFakeIds.h"
#include "vprinter/common/PrintJobMessage.h"

namespace tamo::convserver {
namespace {

namespace fs = std::filesystem;
using test::ConversionLog;
using test::FileExists;
using test::RunToEnd;
using test::TempFolder;
using test::WriteBytes;

constexpr wchar_t kPrinter[] = L"Dunvrelco Virtual Printer";
constexpr wchar_t kOtherPrinter[] = L"Dunvrelco Virtual Printer 1";
constexpr wchar_t kSheetClass[] = L"Software\\Classes\\TamoTest.Sheet";
constexpr wchar_t kSheetExtension[] = L"Software\\Classes\\.xls";

std::wstring Native(std::wstring path)
{
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

DWORD RunAndWait(std::wstring command)
{
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process))
        return 1000;
    DWORD exitCode = 1001;
    if (::WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0)
        ::GetExitCodeProcess(process.hProcess, &exitCode);
    else
        ::TerminateProcess(process.hProcess, 1001);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return exitCode;
}

bool SetDefaultString(const wchar_t* key, const std::wstring& value)
{
    HKEY handle = nullptr;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const bool set =
        ::RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    ::RegCloseKey(handle);
    return set;
}

// What a page printed by the word processor's stand-in shows, read from its
// picture: the black bars down the left third (one per page number) and
// whether the right half is blank.
struct PrintedMarks {
    int bars = 0;
    bool rightHalfBlank = false;
};

PrintedMarks ReadMarks(const std::wstring& path)
{
    // A run shorter than this is a compression ripple along an edge, not a bar or a gap.
    constexpr int kMinRunPx = 3;
    PrintedMarks marks;
    Gdiplus::Bitmap page(path.c_str());
    if (page.GetLastStatus() != Gdiplus::Ok)
        return marks;
    const int width = static_cast<int>(page.GetWidth());
    const int height = static_cast<int>(page.GetHeight());
    const auto dark = [&page](int x, int y) {
        Gdiplus::Color colour;
        page.GetPixel(x, y, &colour);
        return colour.GetR() + colour.GetG() + colour.GetB() < 3 * 96;
    };
    // Through the middle of the bars, across the printer's margins.
    int darkRun = 0;
    int lightRun = kMinRunPx;
    for (int y = 0; y < height; ++y) {
        if (dark(width * 22 / 100, y)) {
            if (++darkRun == kMinRunPx && lightRun >= kMinRunPx)
                ++marks.bars;
            if (darkRun >= kMinRunPx)
                lightRun = 0;
        } else {
            darkRun = 0;
            ++lightRun;
        }
    }
    marks.rightHalfBlank = true;
    for (int y = 0; y < height; y += 2)
        for (int x = width / 2; x < width; x += 2)
            marks.rightHalfBlank = marks.rightHalfBlank && !dark(x, y);
    return marks;
}

std::vector<std::wstring> UserTempFolder()
{
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
    return {std::wstring(temp, length)};
}

class PrintChain : public testing::Test {
protected:
    // Two virtual printers from the installer (the second plays the user's
    // own default printer), and the ".xls" print verb of this test only.
    void SetUp() override
    {
        const fs::path built = fs::path(Native(L"" TAMO_PRINTERSETUP_EXE)).parent_path();
        m_package = fs::path(m_folder.File(L"package"));
        fs::create_directories(m_package);
        for (const wchar_t* file : {L"printersetup.exe", L"spooltap.dll", L"corvelmon.dll", L"corvelui.dll"})
            fs::copy_file(built / file, m_package / file);
        fs::copy_file(fs::path(Native(L"" TAMO_CORVEL_PPD)), m_package / L"CORVEL.PPD");
        ASSERT_EQ(Setup(L"/uninstall /silent"), 0u);
        ASSERT_EQ(Setup(L"/install /silent"), 0u);
        ASSERT_EQ(Setup(L"/install /silent"), 0u);
        ASSERT_TRUE(::SetDefaultPrinterW(kOtherPrinter));

        ASSERT_TRUE(SetDefaultString(kSheetExtension, L"TamoTest.Sheet"));
        const std::wstring command = L"\"" + Native(L"" TAMO_SHEET_PRINTER) + L"\" /p \"%1\"";
        ASSERT_TRUE(
            SetDefaultString((std::wstring(kSheetClass) + L"\\shell\\print\\command").c_str(), command));
    }
    void TearDown() override
    {
        ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kSheetClass);
        ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kSheetExtension);
        EXPECT_EQ(Setup(L"/uninstall /silent"), 0u);
    }

    DWORD Setup(const wchar_t* arguments)
    {
        return RunAndWait(L"\"" + (m_package / L"printersetup.exe").wstring() + L"\" " + arguments);
    }

    PrintEnvironment Environment()
    {
        PrintEnvironment environment;
        environment.system = &m_spooler;
        environment.listener = &m_listener;
        environment.token = std::make_shared<CPrinterToken>(m_tokenName, m_spooler.PortCount(kPrinter));
        environment.printerName = kPrinter;
        environment.printLockName = L"tamo_chain_lock_" + std::to_wstring(::GetCurrentProcessId());
        environment.ghostscript = DefaultGhostscriptLocation();
        environment.timeouts.tokenWaitMs = 5000;
        environment.timeouts.startDocWaitMs = 30000;
        environment.timeouts.spoolIdleMs = 30000;
        return environment;
    }

    const std::wstring m_tokenName = L"tamo_chain_token_" + std::to_wstring(::GetCurrentProcessId());
    TempFolder m_folder;
    fs::path m_package;
    SpoolerPrintSystem m_spooler;
    CPrintNotifyListener m_listener{
        vprinter::kPrintJobPipe,
        SpoolerSide::Programs({Native(L"" TAMO_SHEET_PRINTER), Native(L"" TAMO_FAKE_WORD)}),
        UserTempFolder()};
};

TEST_F(PrintChain, APrintedSheetBecomesPageImagesAndTheUsersPrinterStaysDefault)
{
    ASSERT_TRUE(m_listener.OwnsPipe());
    struct Case {
        const char* sheet;
        int pages;
        bool landscape;
    };
    const Case cases[] = {
        {"pages=3\n", 3, false},
        {"pages=2\nlandscape\n", 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sheet);
        const std::wstring sheet = m_folder.File(L"marks.xls");
        WriteBytes(sheet, c.sheet);
        std::vector<std::wstring> paths;
        {
            CConvPrintThread converter(ConvRequest{sheet, kImageJpeg, 0, 0, 0, nullptr}, Environment());
            const ConversionLog log = RunToEnd(converter, 90000);
            ASSERT_TRUE(log.Completed()) << std::string(log.errorText.begin(), log.errorText.end());
            ASSERT_GE(log.reports.size(), 3u);
            EXPECT_EQ(log.reports[0], "printing");
            EXPECT_EQ(log.reports[1], "converting");
            ASSERT_EQ(converter.GetPageCount(), c.pages);
            for (LONG index = 0; index < c.pages; ++index) {
                std::wstring path, title;
                PageSize size;
                ASSERT_TRUE(converter.GetPageInfo(index, path, title, size));
                EXPECT_TRUE(FileExists(path));
                EXPECT_EQ(size.width > size.height, c.landscape) << index;
                paths.push_back(path);
            }
        }
        for (const std::wstring& path : paths)
            EXPECT_FALSE(FileExists(path)) << "page files go with the converter";
        std::wstring now;
        ASSERT_TRUE(m_spooler.GetDefaultPrinter(now));
        EXPECT_EQ(now, kOtherPrinter);
    }
}

TEST_F(PrintChain, AnotherServerHoldingTheOnlyTokenKeepsTheConversionWaiting)
{
    ASSERT_EQ(m_spooler.PortCount(kPrinter), 1);
    const std::wstring suffix = std::to_wstring(::GetCurrentProcessId());
    HANDLE held = ::CreateEventW(nullptr, TRUE, FALSE, (L"tamo_chain_held_" + suffix).c_str());
    HANDLE release = ::CreateEventW(nullptr, TRUE, FALSE, (L"tamo_chain_release_" + suffix).c_str());
    ASSERT_TRUE(held && release);
    std::wstring command = L"\"" + Native(L"" TAMO_TOKEN_HOLDER) + L"\" " + m_tokenName +
                           L" 1 tamo_chain_held_" + suffix + L" tamo_chain_release_" + suffix;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION holder = {};
    ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                 &startup, &holder));
    ASSERT_EQ(::WaitForSingleObject(held, 20000), WAIT_OBJECT_0);

    const std::wstring sheet = m_folder.File(L"marks.xls");
    WriteBytes(sheet, "pages=1\n");
    {
        PrintEnvironment environment = Environment();
        environment.timeouts.tokenWaitMs = 500;
        CConvPrintThread converter(ConvRequest{sheet, kImageJpeg, 0, 0, 0, nullptr}, environment);
        const ConversionLog log = RunToEnd(converter);
        EXPECT_EQ(log.reports, (std::vector<std::string>{"error"}));
        EXPECT_EQ(log.errorCode, CConvPrintThread::kPrintTimeout);
    }
    {
        // Printing starts once the other server gives its token back.
        std::thread giveBack([release] {
            ::Sleep(500);
            ::SetEvent(release);
        });
        CConvPrintThread converter(ConvRequest{sheet, kImageJpeg, 0, 0, 0, nullptr}, Environment());
        const ConversionLog log = RunToEnd(converter, 90000);
        giveBack.join();
        EXPECT_TRUE(log.Completed()) << std::string(log.errorText.begin(), log.errorText.end());
        EXPECT_EQ(converter.GetPageCount(), 1);
    }
    ::SetEvent(release);
    EXPECT_EQ(::WaitForSingleObject(holder.hProcess, 20000), WAIT_OBJECT_0);
    ::CloseHandle(holder.hThread);
    ::CloseHandle(holder.hProcess);
    ::CloseHandle(held);
    ::CloseHandle(release);
}

// The word processor's stand-in, registered as "Word.Application", opens and
// prints on behalf of a test thread that owns the objects in its
// single-threaded apartment, as the server's thread does.
class WordChain : public PrintChain {
protected:
    // The stand-in's code for a failed call.
    static constexpr HRESULT kWordError = static_cast<HRESULT>(0x800A1066);

    void SetUp() override
    {
        PrintChain::SetUp();
        ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        test::RegisterOfficeStandIn(L"Word.Application", tamo::test::CLSID_FakeWord, L"" TAMO_FAKE_WORD);
    }
    void TearDown() override
    {
        ::CoUninitialize();
        PrintChain::TearDown();
    }

    std::wstring Document(const std::string& settings)
    {
        const std::wstring path = m_folder.File(L"lesson.doc");
        WriteBytes(path, "test document\n" + settings);
        ::DeleteFileW(Calls(path).c_str());
        return path;
    }
    static std::wstring Calls(const std::wstring& document) { return document + L".calls"; }
};

TEST_F(WordChain, ADocumentPrintsThroughTheVirtualPrinterIntoPagesAndWordIsClosed)
{
    ASSERT_TRUE(m_listener.OwnsPipe());
    const std::wstring document = Document("pages=2\n");
    {
        CConvWordThread converter(ConvRequest{document, kImageJpeg, 0, 0, 0, nullptr}, Environment());
        const ConversionLog log = RunToEnd(converter, 90000, test::Waiting::DispatchingMessages);
        ASSERT_TRUE(log.Completed()) << std::string(log.errorText.begin(), log.errorText.end());
        EXPECT_EQ(log.reports[0], "printing");
        EXPECT_EQ(log.reports[1], "converting");
        ASSERT_EQ(converter.GetPageCount(), 2);
        for (LONG index = 0; index < 2; ++index) {
            std::wstring path, title;
            PageSize size;
            ASSERT_TRUE(converter.GetPageInfo(index, path, title, size));
            EXPECT_TRUE(FileExists(path));
            EXPECT_LT(size.width, size.height) << index;
            // The stand-in draws one bar per page number on a portrait page.
            CopyFileW(path.c_str(),
                      tamo::test::OutputPath(L"printed-" + std::to_wstring(index + 1) + L".jpg").c_str(),
                      FALSE);
            const PrintedMarks marks = ReadMarks(path);
            EXPECT_EQ(marks.bars, index + 1) << index;
            EXPECT_TRUE(marks.rightHalfBlank) << index;
        }
    }
    EXPECT_EQ(test::ReadBytes(Calls(document)), "Open\nPrintOut\nClose\nQuit\n");
    std::wstring now;
    ASSERT_TRUE(m_spooler.GetDefaultPrinter(now));
    EXPECT_EQ(now, kOtherPrinter);
}

TEST_F(WordChain, FailuresEndTheConversionAtOnceWithTheirText)
{
    // Opening fails in the constructor, which closes what it started.
    const std::wstring unopened = Document("openfail\n");
    try {
        CConvWordThread converter(ConvRequest{unopened, kImageJpeg, 0, 0, 0, nullptr}, Environment());
        ADD_FAILURE() << "a document Word cannot open made a converter";
    } catch (const ui::ComError& error) {
        EXPECT_EQ(error.Code(), kWordError);
    }
    EXPECT_EQ(test::ReadBytes(Calls(unopened)), "Open\nQuit\n");

    try {
        CConvWordThread converter(ConvRequest{unopened, kImageJpeg, 0, 0, 0, nullptr}, Environment(),
                                  DefaultPageSaver(), L"TamoTest.NoSuchWordProcessor");
        ADD_FAILURE() << "a converter without a word processor";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Failed to create Word Application");
    }

    // A failed print is reported as soon as the worker has failed, not after
    // the wait for the job.
    const std::wstring failing = Document("printfail\n");
    {
        CConvWordThread converter(ConvRequest{failing, kImageJpeg, 0, 0, 0, nullptr}, Environment());
        const ULONGLONG start = ::GetTickCount64();
        const ConversionLog log = RunToEnd(converter, 90000, test::Waiting::DispatchingMessages);
        EXPECT_LT(::GetTickCount64() - start, 15000u);
        EXPECT_EQ(log.reports, (std::vector<std::string>{"error"}));
        EXPECT_EQ(log.errorCode, CWordPrintThread::kGeneralFailure);
        EXPECT_EQ(log.errorText, ComErrorText(kWordError));
    }
    EXPECT_EQ(test::ReadBytes(Calls(failing)), "Open\nPrintOut\nClose\nQuit\n");

    // Cancelled before the print: Word never prints, and is closed.
    const std::wstring cancelled = Document("pages=1\n");
    {
        CConvWordThread converter(ConvRequest{cancelled, kImageJpeg, 0, 0, 0, nullptr}, Environment());
        converter.Cancel();
        const ConversionLog log = RunToEnd(converter, 90000, test::Waiting::DispatchingMessages);
        EXPECT_TRUE(log.reports.empty());
    }
    EXPECT_EQ(test::ReadBytes(Calls(cancelled)), "Open\nClose\nQuit\n");
}

// A word processor that hangs while it opens or prints the document holds
// the conversion only until the time limit: it is ended, the conversion fails
// with the timeout, and the next document converts.
TEST_F(WordChain, AHungWordIsEndedAtTheTimeLimitAndTheNextDocumentConverts)
{
    ASSERT_TRUE(m_listener.OwnsPipe());
    const std::wstring program = L"" TAMO_FAKE_WORD;
    const std::wstring timeoutText = L"Word did not finish the document within 3 s and was ended.";
    // The document hung in printing must open first: on a machine whose cores
    // are all busy, starting the word processor alone can take 3 s.
    const std::wstring printTimeoutText = L"Word did not finish the document within 20 s and was ended.";
    const std::vector<DWORD> before = test::OwnStandInClasses::Running(program);
    {
        const test::OwnStandInClasses hungClass(L"TamoTest.HungWord", program);
        const std::wstring unopened = Document("openhang\n");
        try {
            CConvWordThread converter(ConvRequest{unopened, kImageJpeg, 0, 0, 0, nullptr}, Environment(),
                                      DefaultPageSaver(), hungClass.ProgId().c_str(), 3000);
            ADD_FAILURE() << "a word processor that never opened the document made a converter";
        } catch (const ui::ComError& error) {
            EXPECT_EQ(error.Code(), CConvWordThread::kTimedOut);
            EXPECT_EQ(error.Text(), timeoutText);
        }
        EXPECT_TRUE(test::OwnStandInClasses::WaitUntilOnlyThoseRun(program, before))
            << "the word processor hung in opening was ended";
    }
    {
        // A class of its own again: the ended server's stays registered.
        const test::OwnStandInClasses hungClass(L"TamoTest.HungWord", program);
        const std::wstring unprinted = Document("printhang\n");
        {
            CConvWordThread converter(ConvRequest{unprinted, kImageJpeg, 0, 0, 0, nullptr}, Environment(),
                                      DefaultPageSaver(), hungClass.ProgId().c_str(), 20000);
            const ConversionLog log = RunToEnd(converter, 90000, test::Waiting::DispatchingMessages);
            EXPECT_EQ(log.reports, (std::vector<std::string>{"error"}));
            EXPECT_EQ(log.errorCode, CConvWordThread::kTimedOut);
            EXPECT_EQ(log.errorText, printTimeoutText);
        }
        EXPECT_TRUE(test::OwnStandInClasses::WaitUntilOnlyThoseRun(program, before))
            << "the word processor hung in printing was ended";
        EXPECT_EQ(test::ReadBytes(Calls(unprinted)), "Open\nPrintOut\n");
    }
    std::wstring now;
    ASSERT_TRUE(m_spooler.GetDefaultPrinter(now));
    EXPECT_EQ(now, kOtherPrinter);

    const std::wstring next = Document("pages=1\n");
    CConvWordThread converter(ConvRequest{next, kImageJpeg, 0, 0, 0, nullptr}, Environment());
    const ConversionLog log = RunToEnd(converter, 90000, test::Waiting::DispatchingMessages);
    ASSERT_TRUE(log.Completed()) << std::string(log.errorText.begin(), log.errorText.end());
    EXPECT_EQ(converter.GetPageCount(), 1);
}

}  // namespace
}  // namespace tamo::convserver
