// The picture converter: pictures become one page at the requested size,
// within the budget, titled by their cleaned file name; bad input fails with
// its own code and text and leaves no file behind.
#include <gtest/gtest.h>

#include "ConverterTestSupport.h"
#include "convserver/common/ImageType.h"
#include "convserver/convert/CConvImageThread.h"
#include "convserver/convert/ResourceText.h"
#include "convserver/resource/ServerResources.h"
#include "tests/support/TestOutput.h"

using namespace tamo::convserver;
using namespace tamo::convserver::test;

namespace {

// Builds a request in the structure's own order, which has the budget before the sizes. A width or
// height of 0 leaves that side to be worked out from the picture.
ConvRequest Request(const std::wstring& path, LONG width, LONG height, int type = kImageJpeg, LONG budget = 0)
{
    return ConvRequest{path, type, budget, width, height, nullptr};
}

}  // namespace

// The names begin with spaces that the title must lose while the source is still found under its
// real name. A width of 1024 for 1600 x 1200 gives a height of 1024 * 1200 / 1600 = 768.
TEST(ImageConverter, PngAndJpegBecomeOnePageWithinTheBudget)
{
    TempFolder folder;
    const struct {
        const wchar_t* name;
        const wchar_t* title;
    } cases[] = {
        {L" Holiday photo.png", L"Holiday photo.png"},
        {L"  Board sketch.jpg", L"Board sketch.jpg"},
    };
    for (const auto& c : cases) {
        // Narrowing character by character is enough here, as the titles are plain ASCII.
        SCOPED_TRACE(testing::Message() << std::string(c.title, c.title + wcslen(c.title)));
        const std::wstring source = folder.File(c.name);
        WriteTestPicture(source, 1600, 1200);
        // Declared outside the converter's scope, because the path is needed once the converter is
        // gone.
        std::wstring pagePath;
        {
            // The converter owns its page file and deletes it when destroyed, so everything that
            // reads the page has to happen inside this block.
            CConvImageThread converter(Request(source, 1024, 0, kImageJpeg, 153600));
            const ConversionLog log = RunToEnd(converter);
            EXPECT_EQ(log.reports,
                      (std::vector<std::string>{"printing", "converting", "progress 0 1", "complete"}));
            EXPECT_EQ(log.exitCode, CConvImageThread::kExitDone);
            EXPECT_EQ(converter.GetPageCount(), 1);
            std::wstring title;
            PageSize size;
            ASSERT_TRUE(converter.GetPageInfo(0, pagePath, title, size));
            // Pages count from 0, so with one page index 1 is already past the end.
            EXPECT_FALSE(converter.GetPageInfo(1, pagePath, title, size));
            EXPECT_EQ(title, c.title);
            EXPECT_EQ(size.width, 1024);
            EXPECT_EQ(size.height, 768);
            const SIZE saved = PictureSize(pagePath);
            EXPECT_EQ(saved.cx, 1024);
            EXPECT_EQ(saved.cy, 768);
            // The limit is in bytes and holds for the file on disk. The noise in the test picture
            // compresses badly, which gives the limit something to do.
            EXPECT_LE(ReadBytes(pagePath).size(), 153600u);
            EXPECT_EQ(pagePath.substr(pagePath.size() - 4), L".jpg");
            // Keeps a copy to look at after the run, replacing that of an earlier one, since the
            // page itself is about to be deleted.
            CopyFileW(pagePath.c_str(),
                      tamo::test::OutputPath(std::wstring(L"picture-page") + c.name).c_str(), FALSE);
        }
        EXPECT_FALSE(FileExists(pagePath)) << "the page goes with its converter";
        EXPECT_TRUE(FileExists(source));
    }
}

// From 800 x 600, one given side sets the other in proportion: height 300 gives 300 * 800 / 600 =
// 400. With neither given the picture keeps its size; with both, it is stretched to them, and 300
// x 300 gives up the 4:3 shape.
TEST(ImageConverter, SizeRuleGivesThePageSize)
{
    TempFolder folder;
    const std::wstring source = folder.File(L"p.png");
    WriteTestPicture(source, 800, 600);
    const struct {
        LONG width, height, pageWidth, pageHeight;
    } cases[] = {
        {1024, 0, 1024, 768},
        {0, 300, 400, 300},
        {0, 0, 800, 600},
        {300, 300, 300, 300},
    };
    for (const auto& c : cases) {
        CConvImageThread converter(Request(source, c.width, c.height, kImagePng));
        // Has to stop the test on failure: without a finished page there is no path or size to
        // compare.
        ASSERT_TRUE(RunToEnd(converter).Completed());
        std::wstring path, title;
        PageSize size;
        ASSERT_TRUE(converter.GetPageInfo(0, path, title, size));
        EXPECT_EQ(size.width, c.pageWidth);
        EXPECT_EQ(size.height, c.pageHeight);
        // The reported size and the file's real size are checked apart, since a converter could
        // report one and save another.
        const SIZE saved = PictureSize(path);
        EXPECT_EQ(saved.cx, c.pageWidth);
        EXPECT_EQ(saved.cy, c.pageHeight);
    }
}

// Each case fails at a different step: finding the source, loading it, working out the size,
// making the bitmap. At width 10 the 1000 x 1 picture would be 0.01 pixels high, which leaves 0.
// The 64 x 64 picture at width 20000 would need 400 million pixels.
TEST(ImageConverter, BadInputFailsWithItsCodeAndText)
{
    TempFolder folder;
    WriteTestPicture(folder.File(L"thin.png"), 1000, 1);
    WriteTestPicture(folder.File(L"good.png"), 64, 64);
    const std::string good = ReadBytes(folder.File(L"good.png"));
    // Half a real PNG still begins like one, so it can only be refused for the data that is
    // lacking, unlike the text file.
    WriteBytes(folder.File(L"cut.png"), good.substr(0, good.size() / 2));
    WriteBytes(folder.File(L"text.jpg"), "this is no picture at all");
    const struct {
        const wchar_t* name;
        LONG width;
        HRESULT code;
        std::wstring text;
        LONG exitCode;
    } cases[] = {
        {L"missing.png", 1024, static_cast<HRESULT>(0xC0040003), ResourceText(IDS_IMAGE_MISSING),
         CConvImageThread::kExitNoSource},
        {L"text.jpg", 1024, E_INVALIDARG, L"Cannot load image.", CConvImageThread::kExitNotConverted},
        {L"cut.png", 1024, E_INVALIDARG, L"Cannot load image.", CConvImageThread::kExitNotConverted},
        {L"thin.png", 10, E_INVALIDARG, L"Cannot convert empty image.", CConvImageThread::kExitNotConverted},
        {L"good.png", 20000, E_INVALIDARG, L"Create resize bitmap failed.",
         CConvImageThread::kExitNotConverted},
    };
    // Were the resource absent, expected and reported text could both be empty and the comparison
    // below would pass for nothing.
    EXPECT_FALSE(ResourceText(IDS_IMAGE_MISSING).empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.name, c.name + wcslen(c.name)));
        CConvImageThread converter(Request(folder.File(c.name), c.width, 0));
        const ConversionLog log = RunToEnd(converter);
        EXPECT_TRUE(log.Failed());
        EXPECT_EQ(log.errorCode, c.code);
        EXPECT_EQ(log.errorText, c.text);
        EXPECT_EQ(log.exitCode, c.exitCode);
        // The count stays 1 after a failure, so it does not tell whether there is a page;
        // GetPageInfo does.
        EXPECT_EQ(converter.GetPageCount(), 1);
        std::wstring path, title;
        PageSize size;
        EXPECT_FALSE(converter.GetPageInfo(0, path, title, size));
    }
}
