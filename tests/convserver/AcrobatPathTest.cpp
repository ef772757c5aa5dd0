// The PDF converter's Acrobat path, against the Acrobat stand-in registered
// under this test's own class names: pages come from the clipboard at 170 %,
// the user's clipboard comes back, a file Acrobat cannot open fails, and a
// hung Acrobat is ended at the time limit.
#include <windows.h>
#include <gdiplus.h>
#include <gtest/gtest.h>
#include <objbase.h>

#include <cstring>

#include "ConverterTestSupport.h"
#include "OwnStandInClasses.h"
#include "convserver/common/ImageType.h"
#include "convserver/convert/CConvPDFThread.h"
#include "convserver/convert/ResourceText.h"
#include "convserver/resource/ServerResources.h"
#include "platform/com/RegistryKey.h"
#include "tests/fixtures/acrobat/FakeAcrobatIds.h"

using namespace tamo::convserver;
using namespace tamo::convserver::test;

namespace {

const AcrobatClasses kFakeClasses{L"TamoTest.FakeAcroDocument", L"TamoTest.FakeAcroRect"};

std::wstring ClsidText(const CLSID& clsid)
{
    wchar_t text[64] = {};
    StringFromGUID2(clsid, text, 64);
    return text;
}

// The stand-in registered as a local server for the test's duration.
class FakeAcrobatRegistration {
public:
    FakeAcrobatRegistration()
    {
        std::wstring server = L"" TAMO_FAKE_ACROBAT;
        for (wchar_t& c : server)
            if (c == L'/')
                c = L'\\';
        Register(kFakeClasses.document, tamo::test::CLSID_FakeAcroDocument, server);
        Register(kFakeClasses.rectangle, tamo::test::CLSID_FakeAcroRect, server);
    }
    ~FakeAcrobatRegistration()
    {
        for (const auto& [progId, clsid] :
             {std::pair{kFakeClasses.document, tamo::test::CLSID_FakeAcroDocument},
              std::pair{kFakeClasses.rectangle, tamo::test::CLSID_FakeAcroRect}}) {
            tamo::com::RegistryKey::DeleteTree(HKEY_LOCAL_MACHINE, L"Software\\Classes\\" + progId);
            tamo::com::RegistryKey::DeleteTree(HKEY_LOCAL_MACHINE,
                                               L"Software\\Classes\\CLSID\\" + ClsidText(clsid));
        }
    }

private:
    static void Register(const std::wstring& progId, const CLSID& clsid, const std::wstring& server)
    {
        tamo::com::RegistryKey key;
        ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, L"Software\\Classes\\" + progId + L"\\CLSID"),
                  ERROR_SUCCESS);
        key.SetString(nullptr, ClsidText(clsid));
        tamo::com::RegistryKey server32;
        ASSERT_EQ(server32.Create(HKEY_LOCAL_MACHINE,
                                  L"Software\\Classes\\CLSID\\" + ClsidText(clsid) + L"\\LocalServer32"),
                  ERROR_SUCCESS);
        server32.SetString(nullptr, L"\"" + server + L"\"");
    }
};

void PutText(const std::wstring& text)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    std::memcpy(GlobalLock(memory), text.c_str(), bytes);
    GlobalUnlock(memory);
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
}

std::wstring ClipboardText()
{
    std::wstring text;
    if (!OpenClipboard(nullptr))
        return L"<clipboard taken>";
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        text = static_cast<const wchar_t*>(GlobalLock(data));
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

}  // namespace

TEST(AcrobatPath, PagesComeThroughTheClipboardAndTheUsersClipboardComesBack)
{
    FakeAcrobatRegistration registration;
    TempFolder folder;
    const std::wstring source = folder.File(L"handout.pdf");
    WriteBytes(source, MakePdf({{612, 792}, {792, 612}}));
    PutText(L"notes the teacher copied");

    // Neither side asked for: the pages come at half the copied size, which
    // shows the rectangle each page was copied with.
    CConvPDFThread converter(ConvRequest{source, kImagePng, 0, 0, 0, nullptr}, GhostscriptLocation{},
                             kFakeClasses);
    const ConversionLog log = RunToEnd(converter);
    ASSERT_EQ(log.reports, (std::vector<std::string>{"printing", "converting", "progress 0 2", "progress 1 2",
                                                     "complete"}))
        << std::string(log.errorText.begin(), log.errorText.end());
    const PageSize expected[] = {{520, 673}, {673, 520}};  // 1040 x 1346 for 612 x 792 points
    for (LONG i = 0; i < 2; ++i) {
        std::wstring path, title;
        PageSize size;
        ASSERT_TRUE(converter.GetPageInfo(i, path, title, size));
        EXPECT_EQ(size.width, expected[i].width);
        EXPECT_EQ(size.height, expected[i].height);
        EXPECT_EQ(title, L"Page " + std::to_wstring(i + 1));
        const SIZE saved = PictureSize(path);
        EXPECT_EQ(saved.cx, expected[i].width);
        EXPECT_EQ(saved.cy, expected[i].height);
    }
    EXPECT_EQ(ClipboardText(), L"notes the teacher copied");
}

TEST(AcrobatPath, AFileAcrobatCannotOpenOrCopyFailsWithoutPages)
{
    FakeAcrobatRegistration registration;
    TempFolder folder;
    WriteBytes(folder.File(L"notes.pdf"), "not a PDF at all");
    // The stand-in copies nothing for a page this large.
    WriteBytes(folder.File(L"poster.pdf"), MakePdf({{5000, 5000}}));
    const struct {
        const wchar_t* name;
        HRESULT code;
        std::wstring text;
    } cases[] = {
        {L"notes.pdf", E_FAIL, L"Failed to open PDF file."},
        {L"poster.pdf", E_FAIL, L"Page 1 could not be copied from the document."},
    };
    for (const auto& c : cases) {
        CConvPDFThread converter(ConvRequest{folder.File(c.name), kImageJpeg, 153600, 1024, 0, nullptr},
                                 GhostscriptLocation{}, kFakeClasses);
        const ConversionLog log = RunToEnd(converter);
        EXPECT_TRUE(log.Failed());
        EXPECT_EQ(log.errorCode, c.code);
        EXPECT_EQ(log.errorText, c.text);
        EXPECT_EQ(converter.GetPageCount(), 0) << "no page is listed without its picture";
    }
}

// Started through COM for a service's caller, Acrobat would run under the
// service's account: the service renders with the interpreter only (here none
// is given, so the conversion fails with the interpreter's text).
TEST(AcrobatPath, AServicesCallerIsNeverServedByAcrobat)
{
    FakeAcrobatRegistration registration;
    TempFolder folder;
    const std::wstring source = folder.File(L"handout.pdf");
    WriteBytes(source, MakePdf({{612, 792}}));
    CConvPDFThread converter(ConvRequest{source, kImagePng, 0, 0, 0, TestCaller()}, GhostscriptLocation{},
                             kFakeClasses);
    const ConversionLog log = RunToEnd(converter);
    EXPECT_TRUE(log.Failed());
    EXPECT_EQ(log.errorText, ResourceText(IDS_GHOSTSCRIPT_FAILED));
    EXPECT_EQ(converter.GetPageCount(), 0);
}

// An Acrobat that hangs in opening the document holds the conversion only
// until the time limit: it is ended, the conversion fails with the timeout,
// and the next document converts.
TEST(AcrobatPath, AHungAcrobatIsEndedAtTheTimeLimitAndTheNextDocumentConverts)
{
    const std::wstring program = L"" TAMO_FAKE_ACROBAT;
    const std::vector<DWORD> before = OwnStandInClasses::Running(program);
    TempFolder folder;
    WriteBytes(folder.File(L"hung.pdf"), "%PDF-1.4\n%hang\n");
    {
        const OwnStandInClasses hungClasses(L"TamoTest.HungAcrobat", program, 2);
        const AcrobatClasses classes{hungClasses.ProgId(0), hungClasses.ProgId(1), 3000};
        CConvPDFThread converter(ConvRequest{folder.File(L"hung.pdf"), kImagePng, 0, 0, 0, nullptr},
                                 GhostscriptLocation{}, classes);
        const ConversionLog log = RunToEnd(converter);
        EXPECT_TRUE(log.Failed());
        EXPECT_EQ(log.errorCode, CConvPDFThread::kTimedOut);
        EXPECT_EQ(log.errorText, L"Acrobat did not finish the document within 3 s and was ended.");
        EXPECT_EQ(converter.GetPageCount(), 0);
    }
    EXPECT_TRUE(OwnStandInClasses::WaitUntilOnlyThoseRun(program, before)) << "the hung Acrobat was ended";

    FakeAcrobatRegistration registration;
    WriteBytes(folder.File(L"next.pdf"), MakePdf({{612, 792}}));
    CConvPDFThread converter(ConvRequest{folder.File(L"next.pdf"), kImagePng, 0, 0, 0, nullptr},
                             GhostscriptLocation{}, kFakeClasses);
    const ConversionLog log = RunToEnd(converter);
    ASSERT_TRUE(log.Completed()) << std::string(log.errorText.begin(), log.errorText.end());
    EXPECT_EQ(converter.GetPageCount(), 1);
}
