// Page image output: the budget loop (against a saver whose file size
// follows the quality exactly), scaling, the quarter turn of portrait pages
// and the real encoders.
#include <windows.h>
#include <gdiplus.h>
#include <gtest/gtest.h>

#include <functional>

#include "ConverterTestSupport.h"
#include "convserver/common/ImageType.h"
#include "convserver/output/PageFolder.h"
#include "convserver/output/PageImageOutput.h"

using namespace tamo::convserver;
using namespace tamo::convserver::test;

namespace {

// Writes files whose size is a function of the quality; PNG and the other
// types are written at the size of quality 100.
class SizedSaver : public IPageImageSaver {
public:
    explicit SizedSaver(std::function<size_t(ULONG)> sizeOf) : m_sizeOf(std::move(sizeOf)) {}

    bool SaveJpeg(Gdiplus::Image&, const std::wstring& path, ULONG quality) override
    {
        // Noted before the write, so an attempt that then fails is still in the list.
        saves.push_back("jpg " + std::to_string(quality));
        return Write(path, m_sizeOf(quality));
    }
    bool SaveByType(Gdiplus::Image&, const std::wstring& extension, const std::wstring& path) override
    {
        saves.push_back(std::string(extension.begin(), extension.end()));
        return Write(path, m_sizeOf(kStartJpegQuality));
    }

    // The calls in order, as "jpg <quality>" or the bare extension. The tests compare the whole
    // list, so one save too many or too few shows up as well as a wrong quality.
    std::vector<std::string> saves;
    // Makes every save fail before its file is created.
    bool fail = false;

private:
    bool Write(const std::wstring& path, size_t sizeBytes)
    {
        if (fail)
            return false;
        WriteBytes(path, std::string(sizeBytes, 'x'));
        return true;
    }
    std::function<size_t(ULONG)> m_sizeOf;
};

std::vector<std::wstring> FilesIn(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry{};
    const HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        // The entries "." and ".." are directories, so this test drops them too.
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(entry.cFileName);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return names;
}

Gdiplus::Bitmap& SmallBitmap()
{
    // Made on the first call rather than during static initialisation, since GDI+ objects need
    // GdiplusStartup to have run.
    static Gdiplus::Bitmap bitmap(8, 8, PixelFormat24bppRGB);
    return bitmap;
}

}  // namespace

TEST(PageBudget, LowersTheQualityUntilTheFileFitsAndKeepsOnlyThatFile)
{
    // In the first case a third over the budget is 204,800 bytes. Quality 60 gives 240,000, so the
    // step is still 10; 50 gives 200,000, so steps of 5 follow. 40 gives 160,000, still over
    // 153,600, and 35 gives 140,000, which fits. In "stops at 15" the 1300 bytes are less than a
    // third over 1000, hence steps of 5 from the start, until the size jumps at 15.
    const struct {
        const char* name;
        const wchar_t* extension;
        LONG budget;
        std::function<size_t(ULONG)> sizeOf;
        std::vector<std::string> saves;
        const wchar_t* keptExtension;
    } cases[] = {
        // 400,000 bytes at 100: steps of 10 while more than a third over, then 5.
        {"large JPEG",
         L"jpg",
         153600,
         [](ULONG q) { return size_t{4000} * q; },
         {"jpg 100", "jpg 90", "jpg 80", "jpg 70", "jpg 60", "jpg 50", "jpg 45", "jpg 40", "jpg 35"},
         L"jpg"},
        {"fits at once", L"jpg", 153600, [](ULONG) { return size_t{1000}; }, {"jpg 100"}, L"jpg"},
        {"no budget", L"png", 0, [](ULONG) { return size_t{1} << 20; }, {"png"}, L"png"},
        // A PNG over the budget is followed by JPEG files.
        {"PNG turns JPEG",
         L"png",
         1000,
         [](ULONG q) { return q >= 100 ? size_t{5000} : size_t{900}; },
         {"png", "jpg 90"},
         L"jpg"},
        // Never below quality 10: the quality-10 file stays, over budget.
        {"stops at 10",
         L"jpg",
         10,
         [](ULONG) { return size_t{100000}; },
         {"jpg 100", "jpg 90", "jpg 80", "jpg 70", "jpg 60", "jpg 50", "jpg 40", "jpg 30", "jpg 20",
          "jpg 10"},
         L"jpg"},
        // At 15, a step of 10 would go below 10: the quality-15 file stays.
        {"stops at 15",
         L"jpg",
         1000,
         [](ULONG q) { return q >= 20 ? size_t{1300} : size_t{100000}; },
         {"jpg 100", "jpg 95", "jpg 90", "jpg 85", "jpg 80", "jpg 75", "jpg 70", "jpg 65", "jpg 60", "jpg 55",
          "jpg 50", "jpg 45", "jpg 40", "jpg 35", "jpg 30", "jpg 25", "jpg 20", "jpg 15"},
         L"jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        SizedSaver saver(c.sizeOf);
        const std::wstring base = folder.File(L"page");
        // Goes in as a base name without extension and comes out as the full path of the file that
        // was kept.
        std::wstring path = base;
        ASSERT_TRUE(SaveImageWithBudget(SmallBitmap(), c.extension, path, c.budget, saver));
        EXPECT_EQ(saver.saves, c.saves);
        EXPECT_EQ(path, base + L"." + c.keptExtension);
        // Files of falling quality share one name, but a change of type does not: in "PNG turns
        // JPEG" this line shows that page.png is gone once page.jpg is kept.
        EXPECT_EQ(FilesIn(folder.File(L"")),
                  std::vector<std::wstring>{std::wstring(L"page.") + c.keptExtension});
    }
}

TEST(PageBudget, AFailedSaveLeavesNothing)
{
    TempFolder folder;
    SizedSaver saver([](ULONG) { return size_t{10}; });
    saver.fail = true;
    std::wstring path = folder.File(L"page");
    EXPECT_FALSE(SaveImageWithBudget(SmallBitmap(), L"jpg", path, 100, saver));
    EXPECT_TRUE(FilesIn(folder.File(L"")).empty());
}

TEST(PageImage, RenderedPageIsScaledSavedAndATurnReplacesItsFile)
{
    PageFolder folder;
    Gdiplus::Bitmap page(1240, 1754, PixelFormat24bppRGB);
    {
        // The inner scope ends the Graphics, and with it any pending drawing, before the bitmap is
        // converted.
        Gdiplus::Graphics graphics(&page);
        graphics.Clear(Gdiplus::Color(255, 255, 255));
        Gdiplus::SolidBrush black(Gdiplus::Color(0, 0, 0));
        graphics.FillRectangle(&black, 0, 0, 620, 100);  // a mark at the top left
    }
    std::wstring path = folder.NextBaseName();
    PageSize size;
    std::wstring errorText;
    // Height 0 leaves the height to the proportions: 1754 * 620 / 1240 = 877.
    const PageTarget target{620, 0, kImagePng, 0};
    ASSERT_EQ(ConvertPageImage(page, target, path, size, errorText), S_OK) << errorText.c_str();
    EXPECT_EQ(size.width, 620);
    EXPECT_EQ(size.height, 877);
    const SIZE saved = PictureSize(path);
    EXPECT_EQ(saved.cx, 620);
    EXPECT_EQ(saved.cy, 877);

    // RotatePageImage changes both size and path in place, so the old path is kept for the
    // comparison.
    const std::wstring before = path;
    ASSERT_TRUE(RotatePageImage(size, 90, path, target));
    EXPECT_EQ(size.width, 877);
    EXPECT_EQ(size.height, 620);
    EXPECT_NE(path, before);
    EXPECT_FALSE(FileExists(before)) << "the upright file is replaced, not left behind";
    // GDI+ keeps the file open as long as this bitmap lives. It is declared after the folder and
    // so destroyed first, which lets the folder delete the file.
    Gdiplus::Bitmap turned(path.c_str());
    ASSERT_EQ(turned.GetWidth(), 877u);
    ASSERT_EQ(turned.GetHeight(), 620u);
    // A quarter turn clockwise takes the top-left mark to the top right.
    Gdiplus::Color topRight, topLeft;
    // At half scale the mark is 310 x 50. Turned, it covers x from 827 to 877 and y from 0 to 310,
    // so (860, 10) lies well inside it and (10, 10) far outside. The wide limits 64 and 192 leave
    // room for blending by the scaling.
    turned.GetPixel(860, 10, &topRight);
    turned.GetPixel(10, 10, &topLeft);
    EXPECT_LT(topRight.GetR(), 64);
    EXPECT_GT(topLeft.GetR(), 192);

    // Landscape pages, and turns other than 90, stay as they are.
    EXPECT_FALSE(RotatePageImage(size, 90, path, target));
    EXPECT_EQ(size.width, 877);

    // A 1 x 1 picture stands for a page without content, which the conversion must refuse.
    Gdiplus::Bitmap empty(1, 1, PixelFormat24bppRGB);
    std::wstring emptyPath = folder.NextBaseName();
    EXPECT_EQ(ConvertPageImage(empty, PageTarget{0, 0, kImageJpeg, 0}, emptyPath, size, errorText), E_FAIL);
}

TEST(PageImage, EachTypeIsWrittenByItsEncoder)
{
    // The first bytes of each format. The escape in "\x89PNG" ends at P because P is no hex digit;
    // a signature going on with A to F would have to be split into two literals.
    const struct {
        int type;
        const char* signature;
    } cases[] = {
        {kImageBmp, "BM"},
        {kImageJpeg, "\xff\xd8\xff"},
        {kImageGif, "GIF8"},
        {kImagePng, "\x89PNG"},
    };
    PageFolder folder;
    for (const auto& c : cases) {
        std::wstring path = folder.NextBaseName();
        // Without a saver argument the default one is used, so this runs the real encoders.
        ASSERT_TRUE(SaveImageWithBudget(SmallBitmap(), ImageTypeExtension(c.type), path, 0));
        EXPECT_EQ(path.substr(path.size() - 3), ImageTypeExtension(c.type));
        // With start position 0, rfind can match only at the very beginning, which makes it a
        // prefix test.
        EXPECT_EQ(ReadBytes(path).rfind(c.signature, 0), 0u) << c.type;
    }
    CLSID clsid{};
    // The name extends a real MIME type by one character, so a search that compared only the
    // beginning would wrongly find an encoder.
    EXPECT_EQ(GdiplusPageSaver::GetEncoderClsid(L"image/tiff2", clsid), -1);
    std::wstring path = folder.NextBaseName();
    EXPECT_FALSE(SaveImageWithBudget(SmallBitmap(), L"xyz", path, 0));
}

TEST(PageImage, PageFoldersArePrivateAndGoWithTheirFiles)
{
    std::wstring first;
    {
        PageFolder a;
        PageFolder b;
        // Copied out, because the folder object is gone when the path is checked.
        first = a.Path();
        EXPECT_NE(a.Path(), b.Path());
        EXPECT_NE(a.NextBaseName(), a.NextBaseName());
        // Leaves a file behind on purpose: Windows removes only empty directories, so the folder
        // object has to delete its files first.
        WriteBytes(a.NextBaseName() + L".jpg", "page");
        // Creating an existing folder fails: no one can take a job's folder first.
        EXPECT_FALSE(CreateDirectoryW(a.Path().c_str(), nullptr));
    }
    EXPECT_FALSE(FileExists(first));
}
