// The PDF converter over the interpreter package the server carries, on
// real PDFs that the build made with the host's interpreter: each page must
// match the page the Poppler renderer draws of the same PDF at the same
// size, and page count, order, size and orientation must be exact. Hostile
// documents end with the converter's error, and the converter serves the
// next document after them.
#include <windows.h>
#include <gdiplus.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ConverterTestSupport.h"
#include "convserver/common/ConvLimits.h"
#include "convserver/common/ImageType.h"
#include "convserver/convert/CConvPDFThread.h"
#include "tests/support/TestOutput.h"

using namespace tamo::convserver;
using namespace tamo::convserver::test;

namespace {

// Mean absolute difference per channel, in 0..255, at which two renderings
// of one page still count as the same page: two renderers differ in
// anti-aliasing, hinting and image smoothing along every edge (a few levels
// on average), while a missing line of text, a wrong colour field or
// another page's content costs well above it.
constexpr double kMaxMeanErrorPerChannel = 6.0;

std::wstring RealPdf(const std::wstring& name)
{
    std::wstring path = L"" TAMO_REAL_PDFS L"/" + name;
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> bgr;
};

Pixels ReadPixels(const std::wstring& path)
{
    Pixels pixels;
    Gdiplus::Bitmap bitmap(path.c_str());
    if (bitmap.GetLastStatus() != Gdiplus::Ok)
        return pixels;
    pixels.width = static_cast<int>(bitmap.GetWidth());
    pixels.height = static_cast<int>(bitmap.GetHeight());
    const Gdiplus::Rect whole(0, 0, pixels.width, pixels.height);
    Gdiplus::BitmapData data{};
    if (bitmap.LockBits(&whole, Gdiplus::ImageLockModeRead, PixelFormat24bppRGB, &data) != Gdiplus::Ok)
        return Pixels{};
    pixels.bgr.resize(static_cast<size_t>(pixels.width) * pixels.height * 3);
    for (int y = 0; y < pixels.height; ++y) {
        const auto* row =
            static_cast<const unsigned char*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride;
        std::copy(row, row + pixels.width * 3,
                  pixels.bgr.begin() + static_cast<ptrdiff_t>(y) * pixels.width * 3);
    }
    bitmap.UnlockBits(&data);
    return pixels;
}

// The largest of the three channels' mean absolute differences.
double MeanError(const Pixels& a, const Pixels& b)
{
    double sums[3] = {};
    for (size_t i = 0; i < a.bgr.size(); ++i)
        sums[i % 3] += std::abs(static_cast<int>(a.bgr[i]) - static_cast<int>(b.bgr[i]));
    const double count = static_cast<double>(a.bgr.size() / 3);
    double worst = 0;
    for (double sum : sums)
        worst = std::max(worst, sum / count);
    return worst;
}

ConvRequest PngRequest(const std::wstring& path)
{
    // No size given: pages come at half the 150-dpi rendering.
    return ConvRequest{path, kImagePng, kMaxPageImageBytes, 0, 0, nullptr};
}

}  // namespace

TEST(RealPdf, EachPageMatchesTheReferenceRendererInCountOrderSizeAndOrientation)
{
    ASSERT_NE(DefaultGhostscriptLocation().package, nullptr) << "the interpreter package is carried";
    const struct {
        const wchar_t* name;
        std::vector<SIZE> pages;
    } documents[] = {
        {L"text-standard", {{637, 825}, {825, 637}}},  // standard fonts, not embedded: the carried fonts
        {L"text-embedded", {{637, 825}, {825, 637}}},
        {L"drawing", {{637, 825}, {825, 637}}},  // the second page is turned a quarter
        {L"photo", {{637, 825}}},                // a JPEG colour picture
    };
    for (const auto& document : documents) {
        SCOPED_TRACE(std::string(document.name, document.name + wcslen(document.name)));
        CConvPDFThread converter(PngRequest(RealPdf(std::wstring(document.name) + L".pdf")));
        const ConversionLog log = RunToEnd(converter, 120000);
        ASSERT_TRUE(log.Completed()) << std::string(log.errorText.begin(), log.errorText.end());
        ASSERT_EQ(converter.GetPageCount(), static_cast<LONG>(document.pages.size()));
        std::vector<Pixels> rendered;
        for (size_t i = 0; i < document.pages.size(); ++i) {
            const std::wstring page = std::wstring(document.name) + L"-" + std::to_wstring(i + 1);
            std::wstring path, title;
            PageSize size;
            ASSERT_TRUE(converter.GetPageInfo(static_cast<LONG>(i), path, title, size));
            EXPECT_EQ(size.width, document.pages[i].cx) << "page " << i + 1;
            EXPECT_EQ(size.height, document.pages[i].cy) << "page " << i + 1;
            CopyFileW(path.c_str(), tamo::test::OutputPath(L"real-" + page + L".png").c_str(), FALSE);
            CopyFileW(RealPdf(page + L".png").c_str(),
                      tamo::test::OutputPath(L"real-" + page + L"-pdftoppm.png").c_str(), FALSE);
            rendered.push_back(ReadPixels(path));
            const Pixels reference = ReadPixels(RealPdf(page + L".png"));
            ASSERT_EQ(rendered.back().width, reference.width);
            ASSERT_EQ(rendered.back().height, reference.height);
            const double error = MeanError(rendered.back(), reference);
            EXPECT_LE(error, kMaxMeanErrorPerChannel) << "page " << i + 1;
            std::printf("%ls page %zu: mean error per channel %.2f\n", document.name, i + 1, error);
        }
    }
}

namespace {

// A PDF of the given objects (numbered from 1, the first the catalogue) with
// a correct cross-reference table.
std::string PdfOf(const std::vector<std::string>& objects)
{
    std::string pdf = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

}  // namespace

TEST(RealPdf, HostileDocumentsEndWithTheConvertersErrorAndTheNextDocumentStillConverts)
{
    TempFolder folder;
    const std::string good = ReadBytes(RealPdf(L"text-standard.pdf"));
    ASSERT_FALSE(good.empty());
    WriteBytes(folder.File(L"truncated.pdf"), good.substr(0, good.size() / 2));
    // The page tree's only kid is the tree itself.
    WriteBytes(folder.File(L"loop.pdf"),
               PdfOf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [2 0 R] /Count 1 >>"}));
    GhostscriptLocation ghostscript = DefaultGhostscriptLocation();
    ASSERT_NE(ghostscript.package, nullptr);
    for (const wchar_t* name : {L"truncated.pdf", L"loop.pdf"}) {
        SCOPED_TRACE(std::string(name, name + wcslen(name)));
        CConvPDFThread converter(PngRequest(folder.File(name)), ghostscript);
        const ConversionLog log = RunToEnd(converter, 60000);
        EXPECT_TRUE(log.Failed());
        EXPECT_EQ(log.errorCode, CConvPDFThread::kRenderFailed);
        EXPECT_FALSE(log.errorText.empty());
        EXPECT_EQ(converter.GetPageCount(), 0);

        CConvPDFThread next(PngRequest(RealPdf(L"photo.pdf")), ghostscript);
        const ConversionLog nextLog = RunToEnd(next, 120000);
        EXPECT_TRUE(nextLog.Completed()) << "the converter serves the next document";
        EXPECT_EQ(next.GetPageCount(), 1);
    }
}
