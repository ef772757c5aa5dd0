// docconvert.dll as its callers use it: loaded by path (a fresh library,
// so a fresh handle counter, for every test), its exports looked up by
// name. The presentation converter runs against the presentation
// application's stand-in registered as "PowerPoint.Application"; the
// printing converter against a test printer under the virtual printer's
// name and this test's own print verb, which plays the printer side.
#include <windows.h>
#include <shlwapi.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "OfficeRegistration.h"
#include "docconvert/DocConvert.h"
#include "tests/fixtures/office/OfficeFakeIds.h"

namespace tamo::docconvert {
namespace {

namespace fs = std::filesystem;

// Every export gives this code for a handle that is not live, and the tests expect it before any
// other complaint about the arguments.
constexpr HRESULT kUnknown = static_cast<HRESULT>(0x82000887);
// Opening a document for printing needs a printer of this name: without it open answers E_ABORT,
// and with it the printer becomes the default until the environment is destroyed.
constexpr wchar_t kTestPrinter[] = L"Tandrel Virtual Printer";
// This one is made the default before each printing test, so a test can tell the converter's
// switch to its own printer from its return to the user's.
constexpr wchar_t kUsersPrinter[] = L"Tamo Test Users Printer";
// The extension's key names this class, and the class holds the print verb. Both keys lie under
// HKEY_LOCAL_MACHINE, so the tests need the right to write there.
constexpr wchar_t kDocClass[] = L"Software\\Classes\\TamoTest.PrintDoc";
constexpr wchar_t kDocExtension[] = L"Software\\Classes\\.dcvtest";

// LoadLibraryW wants backslashes in a path, while a path from the build may have forward ones. The
// argument is a copy, so it is changed in place and returned.
std::wstring Native(std::wstring path)
{
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

// The lengths are given because the literals hold zero bytes, at which a plain C string would end.
// The parts make 8 + 16 + 8 = 32 bytes, and a test cuts off the last one to get a file that is
// refused.
const std::string kCompoundV3 = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(16, '\0') +
                                std::string("\x3E\x00\x03\x00\xFE\xFF\x09\x00", 8);

// Binary mode keeps line ends and header bytes as given. The stream is a temporary that closes at
// the end of the statement, so the file is complete before a caller hands its path on. An existing
// file is replaced.
void WriteFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// The exports as function pointers, typed from the declarations in DocConvert.h so that a changed
// signature shows up when this is compiled. The struct does not own the module: the fixture loads
// and frees it, and the pointers are good only in between.
struct Library {
    HMODULE module = nullptr;
    decltype(&DocCvtCreateEnv) create = nullptr;
    decltype(&DocCvtDestroyEnv) destroy = nullptr;
    decltype(&DocCvtOpenFile) open = nullptr;
    decltype(&DocCvtCloseFile) close = nullptr;
    decltype(&DocCvtConvert) convert = nullptr;
    decltype(&DocCvtGetPageNum) pageNum = nullptr;
    decltype(&DocCvtGetPageTitle) pageTitle = nullptr;
    decltype(&DocCvtGetPagePath) pagePath = nullptr;
    decltype(&DocCvtGetLastError) lastError = nullptr;

    template <typename F>
    void Find(F& function, const char* name)
    {
        // The step through void* avoids the compiler's complaint about casting between unrelated
        // function types.
        function = reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
        // A failed ASSERT leaves only this function, so SetUp goes on to the next name. The test
        // body is still skipped, because gtest sees the fatal failure.
        ASSERT_NE(function, nullptr) << name;
    }

    std::wstring Title(int handle, int index)
    {
        // The buffer starts zeroed, so a call that fails without writing gives an empty string.
        // The size passed is in characters, not bytes.
        wchar_t text[300] = {};
        EXPECT_EQ(pageTitle(handle, index, text, 300), S_OK);
        return text;
    }
    std::wstring Path(int handle, int index)
    {
        wchar_t text[300] = {};
        EXPECT_EQ(pagePath(handle, index, text, 300), S_OK);
        return text;
    }
    // The code is returned rather than checked, because the export answers with the stored failure
    // itself, not with S_OK for a successful lookup.
    std::pair<HRESULT, std::wstring> Error(int handle)
    {
        wchar_t text[300] = {};
        const HRESULT code = lastError(handle, text, 300);
        return {code, text};
    }
    int Pages(int handle)
    {
        // Starting at -1 tells a call that wrote nothing from one that reported no pages.
        int count = -1;
        EXPECT_EQ(pageNum(handle, &count), S_OK);
        return count;
    }
};

// Gives each test its own scratch folder and a newly loaded library. Destroying handles is left to
// the tests, and a derived fixture must run this SetUp first and this TearDown last, since its own
// folders lie inside m_folder.
class DocConvertLibrary : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs that run side by side out of each other's folder, and
        // the tick count separates one run from the next.
        m_folder = fs::temp_directory_path() / (L"docconvert_" + std::to_wstring(::GetCurrentProcessId()) +
                                                L"_" + std::to_wstring(::GetTickCount()));
        fs::create_directories(m_folder);
        // Joined to a literal with the L prefix, the macro's path becomes a wide string.
        m_lib.module = ::LoadLibraryW(Native(L"" TAMO_DOCCONVERT_DLL).c_str());
        ASSERT_NE(m_lib.module, nullptr);
        m_lib.Find(m_lib.create, "DocCvtCreateEnv");
        m_lib.Find(m_lib.destroy, "DocCvtDestroyEnv");
        m_lib.Find(m_lib.open, "DocCvtOpenFile");
        m_lib.Find(m_lib.close, "DocCvtCloseFile");
        m_lib.Find(m_lib.convert, "DocCvtConvert");
        m_lib.Find(m_lib.pageNum, "DocCvtGetPageNum");
        m_lib.Find(m_lib.pageTitle, "DocCvtGetPageTitle");
        m_lib.Find(m_lib.pagePath, "DocCvtGetPagePath");
        m_lib.Find(m_lib.lastError, "DocCvtGetLastError");
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp stopped early, so the module may be null here.
        if (m_lib.module)
            ::FreeLibrary(m_lib.module);
        // With an error code remove_all does not throw, so a file still in use cannot turn the
        // clean-up into a failure.
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    int Create(const wchar_t* type)
    {
        // If create fails, the caller goes on with -1, which the library refuses as unknown.
        int handle = -1;
        EXPECT_EQ(m_lib.create(&handle, type), S_OK);
        return handle;
    }

    fs::path m_folder;
    Library m_lib;
};

TEST_F(DocConvertLibrary, HandlesCountFromZeroAndUnknownHandlesAreRefused)
{
    // Both converters draw from one counter: the printing one gets 0 and the presentation one 1.
    // After 0 is destroyed the next handle is 2, not the free 0.
    EXPECT_EQ(Create(L"doc"), 0);
    EXPECT_EQ(Create(L"ppt"), 1);
    EXPECT_EQ(m_lib.destroy(0), S_OK);
    EXPECT_EQ(m_lib.destroy(0), kUnknown);
    EXPECT_EQ(Create(L"ppt"), 2);  // never reused

    int count = 0;
    wchar_t text[8];
    // Three ways to be unknown: 0 was destroyed, 3 is the next number and not handed out yet, and
    // -1 is below the range. Some calls also pass null pointers, and the handle is still what gets
    // reported.
    for (const int handle : {0, 3, -1}) {
        EXPECT_EQ(m_lib.open(handle, L"x.ppt"), kUnknown);
        EXPECT_EQ(m_lib.close(handle), kUnknown);
        EXPECT_EQ(m_lib.convert(handle, nullptr, nullptr), kUnknown);
        EXPECT_EQ(m_lib.pageNum(handle, &count), kUnknown);
        EXPECT_EQ(m_lib.pageTitle(handle, 0, text, 8), kUnknown);
        EXPECT_EQ(m_lib.pagePath(handle, 0, text, 8), kUnknown);
        EXPECT_EQ(m_lib.lastError(handle, nullptr, 0), kUnknown);
        EXPECT_EQ(m_lib.destroy(handle), kUnknown);
    }
    // An arbitrary value that must survive: a refused create leaves the caller's variable alone.
    int handle = 77;
    EXPECT_EQ(m_lib.create(&handle, nullptr), E_INVALIDARG);
    EXPECT_EQ(m_lib.create(nullptr, L"ppt"), E_INVALIDARG);
    EXPECT_EQ(handle, 77);
    // Handles 1 and 2 are still live here, so the refused calls above did not disturb them.
    EXPECT_EQ(m_lib.destroy(1), S_OK);
    EXPECT_EQ(m_lib.destroy(2), S_OK);
}

TEST_F(DocConvertLibrary, TheTypeChoosesTheConverterAndErrorsStayReadable)
{
    // The flag says whether the type should give the presentation converter. Case does not matter
    // but the whole word does: "PPT" counts, "pptx" goes to the printing converter.
    const std::vector<std::pair<const wchar_t*, bool>> types = {
        {L"ppt", true}, {L"PPT", true}, {L"Ppt", true}, {L"pptx", false}, {L"doc", false}, {L"", false}};
    for (const auto& [type, presentation] : types) {
        const int handle = Create(type);
        EXPECT_EQ(m_lib.Pages(handle), 0) << type;
        if (presentation) {
            // Only the presentation converter knows a convert before open.
            EXPECT_EQ(m_lib.convert(handle, nullptr, nullptr), kNotOpened) << type;
            // Reading an error does not clear it: the same code comes back from three reads in a
            // row. A null buffer of size 0 asks for the code alone.
            EXPECT_EQ(m_lib.lastError(handle, nullptr, 0), kNotOpened);
            // Filled with marks so that the terminator has to come from the library. Of the long
            // message a buffer of 5 takes four characters and the terminator, "Powe".
            wchar_t shortText[5] = {L'#', L'#', L'#', L'#', L'#'};
            EXPECT_EQ(m_lib.lastError(handle, shortText, 5), kNotOpened);
            EXPECT_STREQ(shortText, L"Powe");
            EXPECT_EQ(m_lib.Error(handle).second, L"PowerPoint file is not opened yet");
        } else {
            // The converters differ here: the printing one answers E_INVALIDARG to a null path,
            // the presentation one E_FAIL.
            EXPECT_EQ(m_lib.open(handle, nullptr), E_INVALIDARG) << type;
        }
        wchar_t text[8];
        // Nothing is converted yet, so even index 0 is out of range.
        EXPECT_EQ(m_lib.pageTitle(handle, 0, text, 8), E_INVALIDARG);
        EXPECT_EQ(m_lib.pagePath(handle, 0, nullptr, 8), E_INVALIDARG);
        EXPECT_EQ(m_lib.destroy(handle), S_OK);
    }
}

// The presentation converter ------------------------------------------------

struct Progress {
    // Page and page count of each call, in the order the calls came.
    std::vector<std::pair<int, int>> calls;
    // The page at which the callback starts to answer FALSE; 0 lets the conversion run to its end.
    int stopAfter = 0;
};

BOOL WINAPI RecordProgress(void* user, int page, int count)
{
    auto* progress = static_cast<Progress*>(user);
    progress->calls.emplace_back(page, count);
    // With stopAfter 1, page 1 already gives 1 < 1, which is FALSE, so a converter that heeds the
    // answer makes one call. With 2, page 1 would go on and page 2 stop.
    return progress->stopAfter == 0 || page < progress->stopAfter;
}

// The window extent (width, height) a Windows metafile sets; 0 x 0 when the
// file is no metafile or sets none.
std::pair<int, int> MetafileWindowExtent(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reads 16 bits, low byte first: the bytes 0C 02 give 0x020C. Past the end it gives 0 instead
    // of reading outside the string. The casts to uint8_t keep bytes above 0x7F from becoming
    // negative.
    auto word = [&](size_t at) {
        return at + 2 <= bytes.size() ? (uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8) : 0;
    };
    // The header takes 18 bytes, the same 9 words it states as its own size. A shorter file or
    // another start is taken for no metafile.
    if (bytes.size() < 18 || word(0) != 1 || word(2) != 9)
        return {0, 0};
    for (size_t at = 18; at + 6 <= bytes.size();) {
        // A record starts with its size in 16-bit words, as 32 bits with the low half first,
        // followed by its function number.
        const size_t words = word(at) | static_cast<size_t>(word(at + 2)) << 16;
        // Size and function number alone take 3 words, so less is damage. A size of 0 would also
        // leave the position where it is and loop forever.
        if (words < 3)
            break;
        // This record sets the window extent and stores the height before the width. For a 400 x
        // 300 slide the word at +6 is 300 and at +8 is 400, returned as {400, 300}. Its 5 words
        // are 3 of record header and 2 of values, and the first such record decides.
        if (word(at + 4) == 0x020C && words >= 5)
            return {static_cast<short>(word(at + 8)), static_cast<short>(word(at + 6))};
        // Sizes count words and the position counts bytes: a record of 5 words moves it on by 10.
        at += words * 2;
    }
    return {0, 0};
}

class PresentationConverter : public DocConvertLibrary {
protected:
    void SetUp() override
    {
        DocConvertLibrary::SetUp();
        // This has to come before a test opens a deck, since the converter reaches the application
        // by this registered name.
        convserver::test::RegisterOfficeStandIn(L"PowerPoint.Application", tamo::test::CLSID_FakePowerPoint,
                                                L"" TAMO_FAKE_POWERPOINT);
        ::GetCurrentDirectoryW(MAX_PATH, m_oldDirectory);
        // Kept apart from the folder that holds the deck, so a test can see that slide files went
        // where TMP or the current directory says and not beside the deck.
        m_slides = m_folder / L"slides";
        fs::create_directories(m_slides);
    }
    void TearDown() override
    {
        ::SetCurrentDirectoryW(m_oldDirectory);
        // An empty value removes the variable, so the next test does not inherit a folder that is
        // about to be deleted.
        _wputenv(L"TMP=");
        // Comes last because it deletes m_folder: Windows does not remove a directory that is
        // still a process's current one, and a test may have made m_slides just that.
        DocConvertLibrary::TearDown();
    }

    fs::path Deck(const std::string& settings)
    {
        const fs::path path = m_folder / L"deck.ppt";
        WriteFile(path, kCompoundV3 + "\n" + settings);
        return path;
    }

    wchar_t m_oldDirectory[MAX_PATH] = {};
    fs::path m_slides;
};

TEST_F(PresentationConverter, ExportsEverySlideAsAMetafileWithItsTitle)
{
    _wputenv((L"TMP=" + m_slides.wstring()).c_str());
    // The second slide has no title, which brings out the made-up one: index 1 is called "Page 2",
    // because indexes count from 0 and page names from 1.
    const fs::path deck = Deck("slide Opening\nslide\nslide Results\n");
    const int handle = Create(L"ppt");
    ASSERT_EQ(m_lib.open(handle, deck.c_str()), S_OK) << testing::PrintToString(m_lib.Error(handle).second);
    Progress progress;
    ASSERT_EQ(m_lib.convert(handle, &RecordProgress, &progress), S_OK)
        << testing::PrintToString(m_lib.Error(handle).second);
    EXPECT_EQ(progress.calls, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    ASSERT_EQ(m_lib.Pages(handle), 3);
    EXPECT_EQ(m_lib.Title(handle, 0), L"Opening");
    EXPECT_EQ(m_lib.Title(handle, 1), L"Page 2");
    EXPECT_EQ(m_lib.Title(handle, 2), L"Results");
    std::vector<fs::path> pages;
    for (int i = 0; i < 3; ++i) {
        const fs::path page = m_lib.Path(handle, i);
        // Compares the folders themselves rather than their spelling, which can differ, for
        // example by short names.
        EXPECT_TRUE(fs::equivalent(page.parent_path(), m_slides)) << page;
        EXPECT_EQ(page.filename().wstring().rfind(L"doccvt", 0), 0u) << page;
        EXPECT_EQ(page.extension(), L".wmf");
        // Reading the extent out of the file shows that it really is a metafile and not just named
        // like one.
        EXPECT_EQ(MetafileWindowExtent(page), std::make_pair(400, 300)) << page;
        pages.push_back(page);
    }
    EXPECT_EQ(m_lib.close(handle), S_OK);
    // Closing a second time is no error.
    EXPECT_EQ(m_lib.close(handle), S_OK);
    EXPECT_EQ(m_lib.destroy(handle), S_OK);
    for (const fs::path& page : pages)
        EXPECT_FALSE(fs::exists(page)) << page;
}

TEST_F(PresentationConverter, ACallbackAnsweringFalseStopsAfterThatSlide)
{
    // TMP naming a missing folder: the slide files go to the current one.
    _wputenv((L"TMP=" + (m_folder / L"missing").wstring()).c_str());
    // The current directory is set to the slides folder so that the fallback can be told from any
    // other place.
    ASSERT_TRUE(::SetCurrentDirectoryW(m_slides.c_str()));
    const int handle = Create(L"ppt");
    ASSERT_EQ(m_lib.open(handle, Deck("slide One\nslide Two\nslide Three\n").c_str()), S_OK);
    Progress progress;
    progress.stopAfter = 1;
    // Stopping through the callback counts as success, not as a failure.
    EXPECT_EQ(m_lib.convert(handle, &RecordProgress, &progress), S_OK);
    EXPECT_EQ(progress.calls.size(), 1u);
    // The count stays that of the presentation, not of the slides exported. So an index below the
    // count can still be refused, as index 1 is below.
    EXPECT_EQ(m_lib.Pages(handle), 3);
    const fs::path page = m_lib.Path(handle, 0);
    EXPECT_TRUE(fs::equivalent(page.parent_path(), m_slides)) << page;
    wchar_t text[64];
    EXPECT_EQ(m_lib.pagePath(handle, 1, text, 64), E_INVALIDARG);
    EXPECT_EQ(m_lib.pageTitle(handle, 1, text, 64), E_INVALIDARG);
    EXPECT_EQ(m_lib.destroy(handle), S_OK);  // closes the open presentation
    EXPECT_FALSE(fs::exists(page));
}

TEST_F(PresentationConverter, OnlyCompoundFilesAreOpenedAndFailuresCarryTheirText)
{
    // Three files that fail the header check: plain text, a different header with enough bytes
    // behind it, and the right header one byte short.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"notes.ppt", "just some text, long enough to fill a header"},
        {"deck.pptx", std::string("PK\x03\x04\x14\x00", 6) + std::string(40, 'z')},
        {"short.ppt", kCompoundV3.substr(0, 31)},
    };
    // One handle serves the whole test, which also shows that a failed open leaves it fit for
    // another try.
    const int handle = Create(L"ppt");
    for (const auto& [name, bytes] : refused) {
        WriteFile(m_folder / name, bytes);
        EXPECT_EQ(m_lib.open(handle, (m_folder / name).c_str()), E_FAIL) << name;
        EXPECT_EQ(m_lib.Error(handle), std::make_pair(E_FAIL, std::wstring(L"Invalid PowerPoint file")));
    }
    EXPECT_EQ(m_lib.open(handle, nullptr), E_FAIL);

    // The application's own exception: its code and description.
    const HRESULT openCode = m_lib.open(handle, Deck("openfail\n").c_str());
    // A failing open and a failing export bring the same code here, so the text is what tells them
    // apart.
    EXPECT_EQ(openCode, static_cast<HRESULT>(0x80048240));
    EXPECT_EQ(m_lib.Error(handle).second, L"PowerPoint could not open the file.");
    ASSERT_EQ(m_lib.open(handle, Deck("slide A\nexportfail\n").c_str()), S_OK);
    EXPECT_EQ(m_lib.convert(handle, nullptr, nullptr), static_cast<HRESULT>(0x80048240));
    EXPECT_EQ(m_lib.Error(handle).second, L"PowerPoint could not export the slide.");
    EXPECT_EQ(m_lib.destroy(handle), S_OK);
}

// The printing converter -----------------------------------------------------

bool SetDefaultString(const std::wstring& key, const std::wstring& value)
{
    HKEY handle = nullptr;
    // Creates the key or opens it if it is there. The null value name in the next call means the
    // key's default value, where Windows looks for an extension's class and a verb's command.
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle,
                          nullptr) != ERROR_SUCCESS)
        return false;
    // The size is in bytes and includes the terminator: a value of two characters takes (2 + 1) *
    // 2 = 6.
    const bool set =
        ::RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    ::RegCloseKey(handle);
    return set;
}

// A printer of the test prefix on the file port, named as asked, on a test
// driver: Wine's PostScript driver with our printer description.
bool AddTestPrinter(const wchar_t* name)
{
    constexpr wchar_t kDriver[] = L"Tamo Test Driver";
    wchar_t folder[MAX_PATH + 1] = {};
    DWORD needed = 0;
    // This call takes the buffer's size in bytes, hence sizeof and not the number of characters.
    if (!::GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(folder), sizeof(folder),
                                      &needed))
        return false;
    ::CopyFileW(Native(L"" TAMO_CORVEL_PPD).c_str(), (std::wstring(folder) + L"\\CORVEL.PPD").c_str(), FALSE);
    DRIVER_INFO_3W driver = {};
    driver.cVersion = 3;
    driver.pName = const_cast<wchar_t*>(kDriver);
    // Must be the name the description was copied under just above, in the driver folder.
    driver.pDataFile = const_cast<wchar_t*>(L"CORVEL.PPD");
    driver.pDriverPath = const_cast<wchar_t*>(L"wineps.drv");
    driver.pConfigFile = const_cast<wchar_t*>(L"wineps.drv");
    // Both test printers share this driver, so the second call may find it installed already, and
    // that is fine.
    if (!::AddPrinterDriverW(nullptr, 3, reinterpret_cast<BYTE*>(&driver)) &&
        ::GetLastError() != ERROR_PRINTER_DRIVER_ALREADY_INSTALLED)
        return false;
    PRINTER_INFO_2W info = {};
    info.pPrinterName = const_cast<wchar_t*>(name);
    info.pPortName = const_cast<wchar_t*>(L"FILE:");
    info.pDriverName = const_cast<wchar_t*>(kDriver);
    info.pPrintProcessor = const_cast<wchar_t*>(L"WinPrint");
    info.pDatatype = const_cast<wchar_t*>(L"RAW");
    // The handle is only for access: closing it leaves the printer in place until
    // RemoveTestPrinter deletes it.
    const HANDLE printer = ::AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info));
    if (!printer)
        return false;
    ::ClosePrinter(printer);
    return true;
}

void RemoveTestPrinter(const wchar_t* name)
{
    HANDLE printer = nullptr;
    // Deleting a printer needs administrative access to it, which a plain open does not ask for.
    // If no such printer exists the open fails and nothing happens, so this can be called at any
    // time.
    PRINTER_DEFAULTSW access = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (::OpenPrinterW(const_cast<wchar_t*>(name), &printer, &access)) {
        ::DeletePrinter(printer);
        ::ClosePrinter(printer);
    }
}

std::wstring DefaultPrinter()
{
    wchar_t name[512] = {};
    // Counted in characters. The result is empty when there is no default printer or its name
    // cannot be had.
    DWORD length = 512;
    return ::GetDefaultPrinterW(name, &length) ? name : L"";
}

class PrintingConverter : public DocConvertLibrary {
protected:
    void SetUp() override
    {
        DocConvertLibrary::SetUp();
        // Printers left behind by a run that was cut short would make AddPrinterW fail, since
        // names must be unique.
        RemoveTestPrinter(kTestPrinter);
        RemoveTestPrinter(kUsersPrinter);
        ASSERT_TRUE(AddTestPrinter(kUsersPrinter));
        ASSERT_TRUE(AddTestPrinter(kTestPrinter));
        ASSERT_TRUE(::SetDefaultPrinterW(kUsersPrinter));
        // Printing a document goes from its extension to the class and from there to the print
        // command, so both entries are needed. The quotes round %1 keep a path with spaces in one
        // argument.
        ASSERT_TRUE(SetDefaultString(kDocExtension, L"TamoTest.PrintDoc"));
        ASSERT_TRUE(SetDefaultString(std::wstring(kDocClass) + L"\\shell\\print\\command",
                                     L"\"" + Native(L"" TAMO_FAKE_NOTIFIER) + L"\" /p \"%1\""));
        // A folder outside any job's own, for the tests that have pages put elsewhere.
        m_out = m_folder / L"out";
        fs::create_directories(m_out);
    }
    void TearDown() override
    {
        ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kDocClass);
        ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kDocExtension);
        RemoveTestPrinter(kTestPrinter);
        RemoveTestPrinter(kUsersPrinter);
        DocConvertLibrary::TearDown();
    }

    fs::path Document(const std::string& settings)
    {
        // The name must end in the registered extension, or the print verb above would not be
        // found. The content is the settings for the program that plays the printer side.
        const fs::path path = m_folder / L"report.dcvtest";
        WriteFile(path, settings);
        return path;
    }

    // The first page in a job folder of the converter's, once there is one.
    static fs::path JobPage()
    {
        std::error_code ignored;
        // If the folder cannot be listed, the error code form yields an empty range and the result
        // is simply "not yet". The fixture's own folder is not mistaken for a job's, as it starts
        // with "doc" and not "dcv".
        for (const fs::directory_entry& entry : fs::directory_iterator(fs::temp_directory_path(), ignored)) {
            const fs::path page = entry.path() / L"page1.emf";
            if (entry.path().filename().wstring().rfind(L"dcv", 0) == 0 && fs::exists(page, ignored))
                return page;
        }
        return {};
    }

    fs::path m_out;
};

TEST_F(PrintingConverter, PrintedPagesAreListedAndCleanedUpAndForgedReportsRefused)
{
    // The forged reports name this file as a page. It must not be listed, and it must still be
    // there after destroy.
    const fs::path victim = m_folder / L"keep.txt";
    WriteFile(victim, "not a page");
    // Forgeries under the printing process's own window never shut out its report.
    const fs::path document =
        Document("name Report\nfolder job\npages 2\nforge " + victim.string() + "\nforgeries 3\n");
    const int handle = Create(L"doc");
    ASSERT_EQ(m_lib.open(handle, document.c_str()), S_OK)
        << testing::PrintToString(m_lib.Error(handle).second);
    // The switch of the default printer happens in open, before any conversion.
    EXPECT_EQ(DefaultPrinter(), kTestPrinter);
    Progress progress;
    progress.stopAfter = 1;  // its answer is ignored
    ASSERT_EQ(m_lib.convert(handle, &RecordProgress, &progress), S_OK);
    // Both pages are reported although the callback answers FALSE from page 1 on, unlike in the
    // presentation converter, where that ends the run.
    EXPECT_EQ(progress.calls, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
    ASSERT_EQ(m_lib.Pages(handle), 2);
    // The title joins the page's number, counted from 1, and the document name that came with the
    // report.
    EXPECT_EQ(m_lib.Title(handle, 0), L"Page 1 (Report)");
    EXPECT_EQ(m_lib.Title(handle, 1), L"Page 2 (Report)");
    // The pages went to the job's own folder, which the converter made.
    const fs::path first(m_lib.Path(handle, 0));
    const fs::path jobFolder = first.parent_path();
    EXPECT_EQ(first.filename(), L"page1.emf");
    EXPECT_EQ(fs::path(m_lib.Path(handle, 1)), jobFolder / L"page2.emf");
    EXPECT_NE(jobFolder, m_out);
    EXPECT_TRUE(fs::exists(jobFolder / L"page2.emf"));
    // The window that receives the reports is gone by the time convert returns.
    EXPECT_EQ(::FindWindowW(L"VPrintNotifyWnd", L"CorvelPrintNotifyWindow"), nullptr);

    EXPECT_EQ(m_lib.destroy(handle), S_OK);
    // Destroy gives the user's printer back, without a close before it.
    EXPECT_EQ(DefaultPrinter(), kUsersPrinter);
    EXPECT_FALSE(fs::exists(jobFolder)) << "the job's folder goes with its pages";
    EXPECT_TRUE(fs::exists(victim));
}

// A report with the job's key (which another process of the user can read
// in the printing process's environment) may name pages outside the job's
// folder: older files, or files made while the job ran. They are listed, but
// destroying the environment leaves them.
TEST_F(PrintingConverter, DestroyDeletesNothingOutsideTheJobsFolder)
{
    const fs::path older = m_out / L"older.emf";
    WriteFile(older, "made before the job");
    const fs::path made = m_out / L"made-while-printing.txt";
    const int handle = Create(L"doc");
    // The settings send the page to m_out, list the older file and make a new one, which gives 1 +
    // 1 + 1 = 3 pages in that order.
    ASSERT_EQ(m_lib.open(handle, Document("name Report\nfolder " + m_out.string() + "\npages 1\nlist " +
                                          older.string() + "\nmake " + made.string() + "\n")
                                     .c_str()),
              S_OK);
    ASSERT_EQ(m_lib.convert(handle, nullptr, nullptr), S_OK);
    ASSERT_EQ(m_lib.Pages(handle), 3);
    EXPECT_EQ(fs::path(m_lib.Path(handle, 0)), m_out / L"page1.emf");
    EXPECT_EQ(fs::path(m_lib.Path(handle, 1)), older);
    EXPECT_EQ(fs::path(m_lib.Path(handle, 2)), made);
    EXPECT_EQ(m_lib.destroy(handle), S_OK);
    // Being made during the job is not enough to be deleted: only the place counts, and all three
    // lie outside the job's folder.
    for (const fs::path& kept : {m_out / L"page1.emf", older, made})
        EXPECT_TRUE(fs::exists(kept)) << kept;
}

// Destroying an environment while another thread converts in it takes the
// handle away at once; the converter itself goes when that call returns.
TEST_F(PrintingConverter, DestroyDuringAConversionFreesTheConverterAfterIt)
{
    const int handle = Create(L"doc");
    // The delay holds the job open long enough for destroy to arrive while convert is still
    // running.
    ASSERT_EQ(m_lib.open(handle, Document("name Late\nfolder job\npages 1\ndelay 1500\n").c_str()), S_OK);
    // Starts as a failure so that S_OK can only come from the call itself. The other thread writes
    // it, so it is read only after the join.
    HRESULT converted = E_FAIL;
    std::thread converting([&] { converted = m_lib.convert(handle, nullptr, nullptr); });
    fs::path page;
    // Waits for the job's first page as the sign that the conversion is under way, for about 10
    // seconds at least (1000 rounds of 10 ms).
    for (int i = 0; i < 1000 && page.empty(); ++i) {
        page = JobPage();
        ::Sleep(10);
    }
    ASSERT_FALSE(page.empty()) << "the print command runs";
    EXPECT_EQ(m_lib.destroy(handle), S_OK);
    int count = 0;
    EXPECT_NE(m_lib.pageNum(handle, &count), S_OK) << "the handle is gone";
    // The checks below depend on this: the job's folder and the default printer are put right when
    // the running convert returns, not when destroy does.
    converting.join();
    EXPECT_EQ(converted, S_OK);
    EXPECT_FALSE(fs::exists(page.parent_path())) << "cleaned up once the conversion ended";
    EXPECT_EQ(DefaultPrinter(), kUsersPrinter);
}

TEST_F(PrintingConverter, AReportOfTheNameOnlyHasNoPages)
{
    const int handle = Create(L"doc");
    // The settings give a name and a folder but no pages. That is a finished job with nothing in
    // it, so convert succeeds and the callback is not called.
    ASSERT_EQ(m_lib.open(handle, Document("name Empty\nfolder " + m_out.string() + "\n").c_str()), S_OK);
    Progress progress;
    EXPECT_EQ(m_lib.convert(handle, &RecordProgress, &progress), S_OK);
    EXPECT_EQ(m_lib.Pages(handle), 0);
    EXPECT_TRUE(progress.calls.empty());
    EXPECT_EQ(m_lib.destroy(handle), S_OK);
}

TEST_F(PrintingConverter, OpenFileFailuresTellWhy)
{
    const int handle = Create(L"xls");
    // The extension is registered and the printer is there, so the missing file is the only reason
    // to fail.
    EXPECT_EQ(m_lib.open(handle, (m_folder / L"missing.dcvtest").c_str()), E_INVALIDARG);
    EXPECT_EQ(m_lib.Error(handle),
              std::make_pair(E_INVALIDARG, std::wstring(L"Specified file doesn't exist.")));
    RemoveTestPrinter(kTestPrinter);
    // Set again because deleting a printer can change which one is the default, and the last check
    // compares against it.
    ASSERT_TRUE(::SetDefaultPrinterW(kUsersPrinter));
    const int other = Create(L"xls");
    // This document does exist, so the failure comes from the missing printer.
    EXPECT_EQ(m_lib.open(other, Document("name x\n").c_str()), E_ABORT);
    EXPECT_EQ(m_lib.Error(other),
              std::make_pair(E_ABORT, std::wstring(L"Virtual Printer is not installed yet.")));
    EXPECT_EQ(m_lib.destroy(other), S_OK);
    EXPECT_EQ(m_lib.destroy(handle), S_OK);
    // Neither failed open, nor destroying its environment, has changed the user's default printer.
    EXPECT_EQ(DefaultPrinter(), kUsersPrinter);
}

}  // namespace
}  // namespace tamo::docconvert
