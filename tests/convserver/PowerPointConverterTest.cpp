// The presentation converter against the presentation application's
// stand-in, registered as "PowerPoint.Application" in the test prefix: the
// signature test, slide files matched by number, titles, page sizes,
// progress, cancel during the export, the failure rows, the export folder
// gone with the converter, and a hung application ended at the time limit.
#include <windows.h>
#include <gdiplus.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ConverterTestSupport.h"
#include "OfficeRegistration.h"
#include "OwnStandInClasses.h"
#include "convserver/common/ImageType.h"
#include "convserver/convert/CConvPPTThread.h"
#include "convserver/convert/FolderTree.h"
#include "convserver/threads/ErrorText.h"
#include "tests/fixtures/office/OfficeFakeIds.h"

using namespace tamo::convserver;
using namespace tamo::convserver::test;

namespace {

const std::string kCompoundV3 = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(16, '\0') +
                                std::string("\x3E\x00\x03\x00\xFE\xFF\x09\x00", 8);
const std::string kZip = std::string("PK\x03\x04\x14\x00", 6) + std::string(26, 'z');
// The stand-in's code for a failed call.
constexpr HRESULT kStandInError = static_cast<HRESULT>(0x80048240);

class PowerPointConverter : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterOfficeStandIn(L"PowerPoint.Application", tamo::test::CLSID_FakePowerPoint,
                              L"" TAMO_FAKE_POWERPOINT);
    }

    // A presentation: a signature, then the stand-in's settings.
    std::wstring Deck(const std::string& name, const std::string& signature, const std::string& settings)
    {
        const std::wstring path = m_folder.File(std::wstring(name.begin(), name.end()));
        WriteBytes(path, signature + "\n" + settings);
        return path;
    }

    static ConvRequest Request(const std::wstring& path, LONG width, LONG height)
    {
        return {path, kImageJpeg, 0, width, height, nullptr};
    }

    TempFolder m_folder;
};

// Bars drawn by the stand-in down the left side of slide n: n of them.
int CountBars(const std::wstring& page)
{
    Gdiplus::Bitmap picture(page.c_str());
    if (picture.GetLastStatus() != Gdiplus::Ok)
        return -1;
    const UINT width = picture.GetWidth();
    const UINT height = picture.GetHeight();
    int bars = 0;
    for (UINT bar = 0; bar < 15; ++bar) {
        Gdiplus::Color color;
        picture.GetPixel(static_cast<INT>(width * 175 / 1000),
                         static_cast<INT>(height * (50 + bar * 60 + 15) / 1000), &color);
        if (color.GetG() > 128)
            break;
        ++bars;
    }
    return bars;
}

bool FolderExists(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring FolderOf(const std::wstring& path)
{
    return path.substr(0, path.find_last_of(L'\\'));
}

// The stand-in under a class, ProgID and program file of this test alone, so
// that the application it starts is the test's own: the converter ends the
// processes of the application's program that started during its
// conversion, which must not take a stand-in another test started meanwhile.
// The entries and the copy go with the object; Wine keeps a killed server's
// class registered for good, so no other test may share the class.
class OwnStandInClass {
public:
    // `arguments`: more of the stand-in's command line.
    explicit OwnStandInClass(const std::wstring& arguments = L"")
    {
        GUID clsid{};
        EXPECT_EQ(CoCreateGuid(&clsid), S_OK);
        wchar_t text[64] = {};
        StringFromGUID2(clsid, text, 64);
        m_clsidKey = L"Software\\Classes\\CLSID\\" + std::wstring(text);
        const std::wstring id = std::to_wstring(GetCurrentProcessId());
        m_progId = L"TamoTest.HungPowerPoint." + id;
        m_imageName = L"TamoHungPowerPoint" + id + L".exe";
        wchar_t temporary[MAX_PATH + 1] = {};
        EXPECT_GT(GetTempPathW(MAX_PATH + 1, temporary), 0u);
        m_image = std::wstring(temporary) + m_imageName;
        std::wstring standIn = L"" TAMO_FAKE_POWERPOINT;
        for (wchar_t& c : standIn)
            if (c == L'/')
                c = L'\\';
        EXPECT_TRUE(CopyFileW(standIn.c_str(), m_image.c_str(), FALSE)) << GetLastError();
        SetDefault(L"Software\\Classes\\" + m_progId + L"\\CLSID", text);
        SetDefault(m_clsidKey + L"\\LocalServer32", L"\"" + m_image + L"\" /clsid " + text + arguments);
    }
    ~OwnStandInClass()
    {
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, (L"Software\\Classes\\" + m_progId).c_str());
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, m_clsidKey.c_str());
        DeleteFileW(m_image.c_str());
    }
    const wchar_t* ProgId() const { return m_progId.c_str(); }
    const std::wstring& ImageName() const { return m_imageName; }

private:
    static void SetDefault(const std::wstring& path, const std::wstring& value)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }

    std::wstring m_progId;
    std::wstring m_clsidKey;
    std::wstring m_imageName;
    std::wstring m_image;
};

}  // namespace

TEST_F(PowerPointConverter, FilesWithoutAnOfficeSignatureFailBeforeTheApplicationStarts)
{
    std::string compoundV4 = kCompoundV3;
    compoundV4[26] = '\x04';
    for (const auto& [name, bytes] :
         {std::pair<std::string, std::string>{"text.ppt", "Just some text, not a deck."},
          {"short.pptx", kZip.substr(0, 31)},
          {"v4.ppt", compoundV4}}) {
        const std::wstring path = m_folder.File(std::wstring(name.begin(), name.end()));
        WriteBytes(path, bytes);
        CConvPPTThread converter(Request(path, 1024, 0));
        const ConversionLog log = RunToEnd(converter);
        EXPECT_EQ(log.reports, (std::vector<std::string>{"printing", "error"})) << name;
        EXPECT_EQ(log.errorCode, CConvPPTThread::kInvalidFile) << name;
        EXPECT_FALSE(log.errorText.empty()) << name;
        EXPECT_EQ(log.exitCode, 1) << name;
    }
}

TEST_F(PowerPointConverter, EverySlideBecomesItsPageWithTitleAndSize)
{
    std::string settings = "size 720 540\nexportdelay 100\n";
    for (int n = 1; n <= 12; ++n) {
        if (n == 3)
            settings += "slide\n";
        else if (n == 4)
            settings += "slide   Two\\vwords  \n";
        else
            settings += "slide Title " + std::to_string(n) + "\n";
    }
    const std::wstring deck = Deck("deck.pptx", kZip, settings);
    std::wstring exportFolder;
    {
        CConvPPTThread converter(Request(deck, 1024, 0));
        const ConversionLog log = RunToEnd(converter);
        ASSERT_TRUE(log.Completed()) << std::string(log.errorText.begin(), log.errorText.end());
        EXPECT_EQ(log.exitCode, 0);
        ASSERT_EQ(converter.GetPageCount(), 12);

        // Export progress counts the exported files only (of 2 x 12); the
        // slides then report 12 to 23.
        std::vector<std::string> slideReports;
        int last = -1;
        for (const std::string& report : log.reports) {
            if (report.rfind("progress ", 0) != 0)
                continue;
            const int current = std::stoi(report.substr(9));
            EXPECT_EQ(report.substr(report.rfind(' ') + 1), "24");
            EXPECT_GE(current, last) << report;
            last = current;
            if (current >= 12)
                slideReports.push_back(report);
        }
        // The export is reported before the slides: how many files the
        // watcher's first look finds depends on how fast the export runs.
        ASSERT_GE(log.reports.size(), 3u);
        ASSERT_EQ(log.reports[2].rfind("progress ", 0), 0u) << log.reports[2];
        EXPECT_LT(std::stoi(log.reports[2].substr(9)), 12) << log.reports[2];
        ASSERT_GE(slideReports.size(), 11u);
        EXPECT_EQ(slideReports.back(), "progress 23 24");

        for (LONG i = 0; i < 12; ++i) {
            std::wstring path, title;
            PageSize size;
            ASSERT_TRUE(converter.GetPageInfo(i, path, title, size));
            EXPECT_EQ(size.width, 1024);
            EXPECT_EQ(size.height, 768);
            const std::wstring name = path.substr(path.find_last_of(L'\\') + 1);
            EXPECT_EQ(name, L"Slide" + std::to_wstring(i + 1) + L".EMF.bmp.jpg");
            EXPECT_EQ(PictureSize(path).cx, 1024);
            // Slide 1 is not taken from Slide10.EMF, nor slide 10 from Slide1.
            EXPECT_EQ(CountBars(path), i + 1) << i + 1;
            const std::wstring expected = i == 2   ? L"Page 3"
                                          : i == 3 ? L"Two words"
                                                   : L"Title " + std::to_wstring(i + 1);
            EXPECT_EQ(title, expected);
        }
        std::wstring path, title;
        PageSize size;
        EXPECT_FALSE(converter.GetPageInfo(12, path, title, size));
        ASSERT_TRUE(converter.GetPageInfo(0, path, title, size));
        exportFolder = FolderOf(path);
        ASSERT_TRUE(FolderExists(exportFolder));
    }
    EXPECT_FALSE(FolderExists(exportFolder));
}

TEST_F(PowerPointConverter, NoSizeGivenKeepsTheSlideSizeInPoints)
{
    const std::wstring deck = Deck("deck.ppt", kCompoundV3, "size 720 540\nslide One\nslide Two\n");
    CConvPPTThread converter(Request(deck, 0, 0));
    ASSERT_TRUE(RunToEnd(converter).Completed());
    std::wstring path, title;
    PageSize size;
    ASSERT_TRUE(converter.GetPageInfo(1, path, title, size));
    EXPECT_EQ(size.width, 720);
    EXPECT_EQ(size.height, 540);
    EXPECT_EQ(PictureSize(path).cy, 540);
}

TEST_F(PowerPointConverter, FailuresEndWithTheirCodeAndNoEmptyPages)
{
    const struct {
        const char* settings;
        std::vector<std::string> reports;
        HRESULT code;
        const wchar_t* text;  // null: the code's text
        LONG exitCode;
    } cases[] = {
        {"openfail\nslide A\n", {"printing", "error"}, kStandInError, nullptr, 1},
        {"exportfail\nslide A\n", {"printing", "converting", "error"}, kStandInError, nullptr, 2},
        {"skipfile 2\nslide A\nslide B\nslide C\n",
         {"printing", "converting", "error"},
         E_FAIL,
         L"Slide 2 was not exported.",
         2},
        {"badfile 2\nslide A\nslide B\nslide C\n",
         {"printing", "converting", "error"},
         E_FAIL,
         L"Load PPT bitmap failed.",
         2},
        {"closefail\nslide A\n", {"printing", "converting", "error", "complete"}, kStandInError, nullptr, 0},
    };
    for (const auto& c : cases) {
        const std::wstring deck = Deck("failing.pptx", kZip, c.settings);
        CConvPPTThread converter(Request(deck, 400, 300));
        ConversionLog log = RunToEnd(converter);
        std::vector<std::string> reports;
        for (const std::string& report : log.reports)
            if (report.rfind("progress", 0) != 0)
                reports.push_back(report);
        EXPECT_EQ(reports, c.reports) << c.settings;
        EXPECT_EQ(log.errorCode, c.code) << c.settings;
        EXPECT_EQ(log.errorText, c.text ? std::wstring(c.text) : ComErrorText(c.code)) << c.settings;
        EXPECT_EQ(log.exitCode, c.exitCode) << c.settings;
    }
}

TEST_F(PowerPointConverter, CancelDuringTheExportEndsTheSlideLoopAtOnce)
{
    const std::wstring deck =
        Deck("slow.pptx", kZip, "exportdelay 300\nslide A\nslide B\nslide C\nslide D\nslide E\nslide F\n");
    std::wstring folder;
    {
        CConvPPTThread converter(Request(deck, 400, 300));
        std::thread canceller([&converter] {
            Sleep(900);
            converter.Cancel();
        });
        const ConversionLog log = RunToEnd(converter);
        canceller.join();
        ASSERT_TRUE(log.Completed());
        ASSERT_EQ(converter.GetPageCount(), 6);
        for (LONG i = 0; i < 6; ++i) {
            std::wstring path, title;
            PageSize size;
            ASSERT_TRUE(converter.GetPageInfo(i, path, title, size));
            EXPECT_TRUE(path.empty());
            EXPECT_EQ(size.width, 0);
        }
        // No slide was rendered: only the export's file counts were reported.
        for (const std::string& report : log.reports) {
            if (report.rfind("progress ", 0) == 0) {
                EXPECT_LE(std::stoi(report.substr(9)), 6) << report;
            }
        }
    }
}

TEST(FolderTree, RemovesNestedFoldersWithTheirFiles)
{
    // Wine 8 makes no links that a test could follow: junctions are not
    // supported and symbolic links do not resolve, so the rule that links
    // are removed without being followed is not exercised here.
    TempFolder scratch;
    const std::wstring tree = scratch.File(L"export");
    ASSERT_TRUE(CreateDirectoryW(tree.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((tree + L"\\sub").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((tree + L"\\sub\\deeper").c_str(), nullptr));
    WriteBytes(tree + L"\\Slide1.EMF", "a");
    WriteBytes(tree + L"\\sub\\Slide2.EMF", "b");
    WriteBytes(tree + L"\\sub\\deeper\\Slide3.EMF", "c");

    RemoveFolderTree(tree);
    EXPECT_FALSE(FolderExists(tree));

    // A read-only file stays, and the folders that hold it.
    ASSERT_TRUE(CreateDirectoryW(tree.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((tree + L"\\kept").c_str(), nullptr));
    WriteBytes(tree + L"\\kept\\locked.EMF", "d");
    WriteBytes(tree + L"\\Slide1.EMF", "e");
    ASSERT_TRUE(SetFileAttributesW((tree + L"\\kept\\locked.EMF").c_str(), FILE_ATTRIBUTE_READONLY));
    RemoveFolderTree(tree);
    EXPECT_TRUE(FolderExists(tree + L"\\kept"));
    EXPECT_NE(GetFileAttributesW((tree + L"\\kept\\locked.EMF").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW((tree + L"\\Slide1.EMF").c_str()), INVALID_FILE_ATTRIBUTES);
    SetFileAttributesW((tree + L"\\kept\\locked.EMF").c_str(), FILE_ATTRIBUTE_NORMAL);

    // A folder being removed is held: it cannot be renamed away meanwhile
    // (here: while a handle opened the same way is held).
    const HANDLE held = CreateFileW(tree.c_str(), DELETE | FILE_LIST_DIRECTORY | SYNCHRONIZE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(MoveFileW(tree.c_str(), (tree + L"-moved").c_str()));
    CloseHandle(held);
    RemoveFolderTree(tree);
    EXPECT_FALSE(FolderExists(tree));
}

// A conversion that asks just as the application's last process goes idle
// and ends is refused by it; the conversion tries once more, with a fresh
// process, and converts.
TEST_F(PowerPointConverter, AnApplicationEndingAsItIsAskedIsStartedAfreshOnce)
{
    const std::wstring marker = m_folder.File(L"ending-once");
    const OwnStandInClass ownClass(L" /endingonce \"" + marker + L"\"");
    const std::vector<DWORD> before = OwnStandInClasses::Running(ownClass.ImageName());
    const std::wstring deck = Deck("after-idle.pptx", kZip, "slide A\nslide B\n");
    {
        CConvPPTThread converter(Request(deck, 400, 300), DefaultPageSaver(),
                                 CConvPPTThread::kDefaultTimeLimitMs, ownClass.ProgId());
        const ConversionLog log = RunToEnd(converter);
        EXPECT_NE(GetFileAttributesW(marker.c_str()), INVALID_FILE_ATTRIBUTES) << "the ending process ran";
        ASSERT_TRUE(log.Completed()) << std::string(log.errorText.begin(), log.errorText.end());
        EXPECT_EQ(converter.GetPageCount(), 2);
    }
    // The serving process ends once idle, so its copy can go with the class.
    EXPECT_TRUE(OwnStandInClasses::WaitUntilOnlyThoseRun(ownClass.ImageName(), before));
}

// An application that hangs in the presentation's opening holds the
// converter only until the time limit: its process is ended, the conversion
// fails with the timeout, and the next presentation converts.
TEST_F(PowerPointConverter, AHungApplicationIsEndedAtTheTimeLimitAndTheNextPresentationConverts)
{
    const OwnStandInClass ownClass;
    const std::vector<DWORD> before = OwnStandInClasses::Running(ownClass.ImageName());
    const std::wstring hung = Deck("hung.pptx", kZip, "slide A\nhang\n");
    {
        CConvPPTThread converter(Request(hung, 400, 300), DefaultPageSaver(), 5000, ownClass.ProgId());
        const ConversionLog log = RunToEnd(converter);
        EXPECT_EQ(log.reports, (std::vector<std::string>{"printing", "error"}));
        EXPECT_EQ(log.errorCode, CConvPPTThread::kTimedOut);
        EXPECT_NE(log.errorText.find(L"within 5 s"), std::wstring::npos)
            << std::string(log.errorText.begin(), log.errorText.end());
        EXPECT_EQ(converter.GetPageCount(), 0);
    }
    EXPECT_TRUE(OwnStandInClasses::WaitUntilOnlyThoseRun(ownClass.ImageName(), before))
        << "the hung application was ended";

    const std::wstring next = Deck("next.pptx", kZip, "slide A\nslide B\n");
    CConvPPTThread converter(Request(next, 400, 300));
    const ConversionLog log = RunToEnd(converter);
    ASSERT_TRUE(log.Completed()) << std::string(log.errorText.begin(), log.errorText.end());
    EXPECT_EQ(converter.GetPageCount(), 2);
}
