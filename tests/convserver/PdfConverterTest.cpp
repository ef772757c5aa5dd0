// The PDF converter and the interpreter layer under it, against the
// interpreter stand-in, which draws page k of a PDF with k bars down its
// left edge: pages arrive whole, in order, at the requested size, and bad
// documents or a missing interpreter fail cleanly.
#include <windows.h>
#include <gdiplus.h>
#include <gtest/gtest.h>

#include "ConverterTestSupport.h"
#include "convserver/common/ImageType.h"
#include "convserver/convert/CConvPDFThread.h"
#include "convserver/convert/ResourceText.h"
#include "convserver/ghostscript/CGhostscript.h"
#include "convserver/ghostscript/CGsDisplayHandler.h"
#include "convserver/package/PackageManifest.h"
#include "convserver/resource/ServerResources.h"
#include "tests/support/TestOutput.h"

namespace tamo::convserver {
// Written by the build from the stand-in it zipped.
extern const PackageManifest kGsPackageManifest;
}  // namespace tamo::convserver

using namespace tamo::convserver;
using namespace tamo::convserver::test;

namespace {

constexpr int kGsPackageId = 3202;
constexpr int kGsSwappedPackageId = 3203;
// The test's own prefix for unpacked folders, so that no other test's
// folders are counted.
constexpr wchar_t kTestPackagePrefix[] = L"zvt";

// The empty wide literal in front makes the whole joined literal wide.
const std::wstring kStandIn = L"" TAMO_GS_STANDIN;
const std::wstring kStandInWithoutPoll = L"" TAMO_GS_STANDIN_NOPOLL;

// Turns forward slashes into backslashes, the separator Windows expects in the full path of a
// library.
std::wstring Native(std::wstring path)
{
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

// Dark runs down the column where the stand-in draws its bars.
int CountBars(const std::wstring& pagePath)
{
    Gdiplus::Bitmap page(pagePath.c_str());
    const UINT height = page.GetHeight();
    // Bars lie from 1/4 to 5/4 inch of an 8.5-inch-wide page.
    const INT x = static_cast<INT>(page.GetWidth() * 3 / 34);
    int bars = 0;
    bool dark = false;
    // Leaves out a fortieth of the height at the top and bottom.
    for (UINT y = height / 40; y < height - height / 40; ++y) {
        Gdiplus::Color color;
        page.GetPixel(x, static_cast<INT>(y), &color);
        const bool nowDark = color.GetG() < 128;
        if (nowDark && !dark)
            ++bars;
        // Remembering the last row makes a bar count once, at its change from light to dark,
        // however many rows it covers.
        dark = nowDark;
    }
    return bars;
}

// Height 0 lets the page's proportions decide. The budget of 153600 bytes is the one the page
// files are measured against below.
ConvRequest Request(const std::wstring& path, LONG width = 1024, LONG height = 0)
{
    return ConvRequest{path, kImageJpeg, 153600, width, height, nullptr};
}

GhostscriptLocation AtPath(const std::wstring& path)
{
    return GhostscriptLocation{nullptr, nullptr, path};
}

GhostscriptLocation InPackage(int resourceId)
{
    // The returned location only points to the info, so the info must outlive this call. Each
    // package has its own slot, so a table of cases can hold locations of both.
    static PackageInfo infos[2];
    PackageInfo& info = infos[resourceId == kGsPackageId ? 0 : 1];
    info = PackageInfo{resourceId, kTestPackagePrefix, &kGsPackageManifest};
    return GhostscriptLocation{GetModuleHandleW(nullptr), &info, L""};
}

// Folders the interpreter package was unpacked into, in the temporary folder.
int PackageFolderCount()
{
    // GetTempPathW ends its result with a backslash, so the prefix can follow directly.
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    WIN32_FIND_DATAW entry{};
    int count = 0;
    const HANDLE find = FindFirstFileW((std::wstring(temp) + kTestPackagePrefix + L"*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    do {
        ++count;
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return count;
}

}  // namespace

TEST(PdfConverter, EachPageBecomesAPageImageInOrder)
{
    TempFolder folder;
    // The space and the dash in the name must neither split the path nor turn a part of it into an
    // option.
    const std::wstring source = folder.File(L"handout -1.pdf");
    WriteBytes(source, MakePdf({{612, 792}, {612, 792}, {792, 612}}));
    std::vector<std::wstring> paths;
    {
        CConvPDFThread converter(Request(source), InPackage(kGsPackageId));
        const ConversionLog log = RunToEnd(converter);
        // Comparing the whole list fixes the order too: one progress report for each page, counted
        // from 0, between "converting" and "complete".
        ASSERT_EQ(log.reports, (std::vector<std::string>{"printing", "converting", "progress 0 0",
                                                         "progress 1 0", "progress 2 0", "complete"}))
            << std::string(log.errorText.begin(), log.errorText.end());
        ASSERT_EQ(converter.GetPageCount(), 3);
        // 612 x 792 points at 150 dpi are 1275 x 1650 pixels; 1024 wide keeps the proportions.
        const PageSize sizes[] = {{1024, 1325}, {1024, 1325}, {1024, 791}};
        // The landscape page is 1650 x 1275 pixels, so its height is 1024 * 1275 / 1650 = 791.3,
        // kept as 791.
        for (LONG i = 0; i < 3; ++i) {
            std::wstring path, title;
            PageSize size;
            ASSERT_TRUE(converter.GetPageInfo(i, path, title, size));
            EXPECT_EQ(title, L"Page " + std::to_wstring(i + 1));
            EXPECT_EQ(size.width, sizes[i].width);
            EXPECT_EQ(size.height, sizes[i].height);
            const SIZE saved = PictureSize(path);
            EXPECT_EQ(saved.cx, sizes[i].width);
            EXPECT_EQ(saved.cy, sizes[i].height);
            EXPECT_LE(ReadBytes(path).size(), 153600u);
            EXPECT_EQ(CountBars(path), i + 1) << "page " << i + 1 << " holds another page's picture";
            // The page files go with the converter, so copies are put in the test output for
            // viewing.
            CopyFileW(path.c_str(),
                      tamo::test::OutputPath(L"pdf-page" + std::to_wstring(i + 1) + L".jpg").c_str(), FALSE);
            paths.push_back(path);
        }
        std::wstring path, title;
        PageSize size;
        // Index 3 is the first past the end. The index is signed, so a negative one needs its own
        // check.
        EXPECT_FALSE(converter.GetPageInfo(3, path, title, size));
        EXPECT_FALSE(converter.GetPageInfo(-1, path, title, size));
    }
    for (const std::wstring& path : paths)
        EXPECT_FALSE(FileExists(path));
    EXPECT_TRUE(FileExists(source)) << "the document is never deleted";
    EXPECT_EQ(PackageFolderCount(), 0) << "the unpacked interpreter stays only for the run";
}

TEST(PdfConverter, BadDocumentsAndAMissingInterpreterFailCleanly)
{
    TempFolder folder;
    const std::string pdf = MakePdf({{612, 792}, {612, 792}});
    WriteBytes(folder.File(L"cut.pdf"), pdf.substr(0, pdf.size() / 2));
    // States one page more than a signed 32-bit number can hold, though the file has only one.
    WriteBytes(folder.File(L"huge.pdf"), MakePdf({{612, 792}}, 2147483648LL));
    WriteBytes(folder.File(L"empty.pdf"), "");
    WriteBytes(folder.File(L"good.pdf"), pdf);
    const std::wstring failedText = ResourceText(IDS_GHOSTSCRIPT_FAILED);
    // If this text were empty, the comparisons below could pass without any message being
    // reported.
    ASSERT_FALSE(failedText.empty());
    const struct {
        const char* why;
        const wchar_t* name;
        GhostscriptLocation ghostscript;
        // True where the error must have a text other than the general one; the error code is the
        // same either way.
        bool packageFailure;
    } cases[] = {
        {"truncated", L"cut.pdf", AtPath(Native(kStandIn)), false},
        {"2^31 pages stated", L"huge.pdf", AtPath(Native(kStandIn)), false},
        {"empty file", L"empty.pdf", AtPath(Native(kStandIn)), false},
        {"no file", L"missing.pdf", AtPath(Native(kStandIn)), false},
        {"no library", L"good.pdf", AtPath(folder.File(L"gsdll64.dll")), false},
        {"entry point missing", L"good.pdf", AtPath(Native(kStandInWithoutPoll)), false},
        // Only a full path is loaded, never one found through the search path.
        {"relative library path", L"good.pdf", AtPath(L"gscript\\gsdll64.dll"), false},
        {"library swapped in the package", L"good.pdf", InPackage(kGsSwappedPackageId), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        CConvPDFThread converter(Request(folder.File(c.name)), c.ghostscript);
        const ConversionLog log = RunToEnd(converter);
        EXPECT_TRUE(log.Failed());
        EXPECT_EQ(log.errorCode, CConvPDFThread::kRenderFailed);
        if (c.packageFailure)
            EXPECT_NE(log.errorText, failedText);
        else
            EXPECT_EQ(log.errorText, failedText);
        EXPECT_FALSE(log.errorText.empty());
        EXPECT_EQ(converter.GetPageCount(), 0);
        // The converter still exists here, so a failed run must have removed its folder already
        // and not left that to the destructor.
        EXPECT_EQ(PackageFolderCount(), 0);
    }
}

TEST(PdfConverter, ACancelStopsTheRenderingAtTheNextPage)
{
    TempFolder folder;
    const std::wstring source = folder.File(L"long.pdf");
    WriteBytes(source, MakePdf(std::vector<std::pair<int, int>>(5, {612, 792})));
    CConvPDFThread converter(Request(source), AtPath(Native(kStandIn)));
    CConvThread::Callbacks callbacks;
    // Cancelling from inside the callback ties the cancel to a page instead of a delay. Pages
    // count from 0, so report 1 belongs to the second page, and two of the five pages remain.
    callbacks.progress = [&converter](LONG current, LONG) {
        if (current == 1)
            converter.Cancel();
    };
    bool failed = false;
    callbacks.error = [&failed](HRESULT, const wchar_t*) { failed = true; };
    // Bound before Start, so that no report of the conversion is missed.
    converter.BindCallbacks(std::move(callbacks));
    ASSERT_TRUE(converter.Start());
    // The limit of 60 seconds turns a conversion that never stops into a failed test.
    ASSERT_EQ(converter.Wait(60000), WAIT_OBJECT_0);
    EXPECT_EQ(converter.GetPageCount(), 2);
    EXPECT_TRUE(failed) << "a stopped rendering is not a finished document";
}

TEST(Ghostscript, ArgumentsAlwaysHoldSaferAndTheDisplayDevice)
{
    CGsDisplayHandler handler;
    CGsSettings settings;
    settings.SetDisplayHandler(&handler);
    settings.SetResolution(150);
    settings.SetFlags(kGsNoPause);
    // An empty argument is dropped: the expected list has no entry for it.
    settings.AddArg(L"");
    settings.AddArg(L"-dNOPLATFONTS");
    // The 7 given here comes back as the value of -sDisplayHandle.
    char** argv = settings.BuildArgs(7);
    const std::vector<std::string> expected = {
        "notused",           "-dTextAlphaBits=4", "-dGraphicAlphaBits=4", "-r150",
        "-dNOPAUSE",         "-dSAFER",           "-sDEVICE=display",     "-dDisplayFormat=67588",
        "-sDisplayHandle=7", "-K786432",          "-dNOPLATFONTS",
    };
    // Must hold before the loop indexes argv. The count leaves out the closing null pointer, which
    // is checked after the loop.
    ASSERT_EQ(settings.ArgCount(), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_STREQ(argv[i], expected[i].c_str());
    EXPECT_EQ(argv[expected.size()], nullptr);
    EXPECT_STREQ(GsDeviceName(40), "bitcmyk");
    EXPECT_STREQ(GsDeviceName(41), "unknown");

    CGsDisplayHandler argb(PixelFormat32bppARGB);
    // The default handler's 67588 is 0x10804 in hex, so the ARGB format differs from it by 0x10
    // alone.
    EXPECT_EQ(argb.DisplayFormat(), 0x10814u);
    // A document path is passed whole, so that it can never read as an option.
    const std::string file = GsFileArgument(L"-sOutputFile=x.pdf");
    // The name given begins with a dash and the result must not; being longer as well, it has
    // gained something rather than lost the dash.
    EXPECT_NE(file[0], '-');
    EXPECT_GT(file.size(), std::string("-sOutputFile=x.pdf").size());
}

TEST(Ghostscript, TheLoaderNeedsEveryEntryPointButTheFileRunner)
{
    TempFolder folder;
    WriteBytes(folder.File(L"a.pdf"), MakePdf({{612, 792}}));
    // Held over both blocks, since a Ghostscript library normally allows one instance per process.
    // Each block also destroys its interpreter before the next one is made.
    std::lock_guard run(GhostscriptMutex());
    {
        // Declared first and so destroyed last: the settings hold a pointer to it.
        CGsDisplayHandler handler;
        CGsSettings settings;
        settings.SetDisplayHandler(&handler);
        settings.AddAnsiArg(GsFileArgument(folder.File(L"a.pdf")));
        CGhostscript interpreter(settings, Native(kStandIn));
        EXPECT_TRUE(interpreter.IsReady());
    }
    {
        CGsDisplayHandler handler;
        CGsSettings settings;
        settings.SetDisplayHandler(&handler);
        CGhostscript interpreter(settings, Native(kStandInWithoutPoll));
        // The library itself loads, and only the missing entry point keeps the interpreter from
        // being ready, so the two states must be asked for separately.
        EXPECT_TRUE(interpreter.IsLoaded());
        EXPECT_FALSE(interpreter.IsReady());
    }
}
