// The PDF converter over the interpreter package the server carries, on
// real PDFs that the build made with the host's interpreter: each page must
// match the page the Poppler renderer draws of the same PDF at the same
// size, and page count, order, size and orientation must be exact. Hostile
// documents end with the converter's error, and the converter serves the
// next document after them. The carried interpreter stops a PostScript
// program that keeps it busy at its clock, as the print converter's bound
// needs.
#include <windows.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "ConverterTestSupport.h"
#include "convserver/common/ConvLimits.h"
#include "convserver/common/ImageType.h"
#include "convserver/convert/CConvPDFThread.h"
#include "convserver/ghostscript/CGhostscript.h"
#include "convserver/ghostscript/CGsDisplayHandler.h"
#include "convserver/ghostscript/CGsSettings.h"
#include "convserver/package/PackageSetup.h"
#include "tests/support/PicturePixels.h"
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
        std::vector<tamo::test::PicturePixels> rendered;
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
            rendered.push_back(tamo::test::ReadPicturePixels(path));
            const tamo::test::PicturePixels reference =
                tamo::test::ReadPicturePixels(RealPdf(page + L".png"));
            ASSERT_EQ(rendered.back().width, reference.width);
            ASSERT_EQ(rendered.back().height, reference.height);
            const double error = tamo::test::MeanChannelError(rendered.back(), 0, 0, reference);
            EXPECT_LE(error, kMaxMeanErrorPerChannel) << "page " << i + 1;
            std::printf("%ls page %zu: mean error per channel %.2f\n", document.name, i + 1, error);
        }
    }
}

namespace {

// Bits into bytes, least significant first, as the deflate format packs them.
class BitWriter {
public:
    void Bits(uint32_t value, int count)
    {
        m_held |= static_cast<uint64_t>(value) << m_count;
        m_count += count;
        while (m_count >= 8) {
            bytes.push_back(static_cast<char>(m_held & 0xFF));
            m_held >>= 8;
            m_count -= 8;
        }
    }
    // A Huffman code goes in from its most significant bit.
    void Code(uint32_t code, int count)
    {
        uint32_t reversed = 0;
        for (int i = 0; i < count; ++i)
            reversed = (reversed << 1) | ((code >> i) & 1);
        Bits(reversed, count);
    }
    void Flush()
    {
        if (m_count > 0)
            Bits(0, 8 - m_count);
    }

    std::string bytes;

private:
    uint64_t m_held = 0;
    int m_count = 0;
};

// A zlib stream of `total` zero bytes written by hand with the fixed codes:
// one literal, then copies of 258 bytes from one byte back, 13 bits each.
std::string ZerosStream(uint64_t total)
{
    BitWriter out;
    out.bytes = "\x78\x01";
    out.Bits(1, 1);     // the last block
    out.Bits(1, 2);     // fixed codes
    out.Code(0x30, 8);  // literal 0
    uint64_t left = total - 1;
    for (; left >= 258; left -= 258) {
        out.Code(0xC5, 8);  // length 258
        out.Code(0, 5);     // distance 1
    }
    for (; left > 0; --left)
        out.Code(0x30, 8);
    out.Code(0, 7);  // end of block
    out.Flush();
    const uint32_t adler = static_cast<uint32_t>(total % 65521) << 16 | 1;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.bytes.push_back(static_cast<char>((adler >> shift) & 0xFF));
    return out.bytes;
}

std::string Deflate(const std::string& bytes)
{
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                  reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
        return {};
    packed.resize(size);
    return packed;
}

std::string Stream(const std::string& dictionary, const std::string& data)
{
    return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
}

// One letter page drawing one picture of 60000 x 60000 colour pixels: about
// 11 GB once unpacked, from a file of about 130 KB (packed twice).
std::string DecompressionBombPdf()
{
    constexpr uint64_t kSidePx = 60000;
    const std::string picture = Deflate(ZerosStream(kSidePx * kSidePx * 3));
    const std::string content = "q 612 0 0 792 0 0 cm /Im0 Do Q";
    return PdfOf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im0 4 0 R "
                  ">> >> /Contents 5 0 R >>",
                  Stream("/Type /XObject /Subtype /Image /Width 60000 /Height 60000 /ColorSpace /DeviceRGB "
                         "/BitsPerComponent 8 /Filter [/FlateDecode /FlateDecode]",
                         picture),
                  Stream("", content)});
}

}  // namespace

TEST(RealPdf, HostileDocumentsEndWithTheConvertersErrorWithinItsBoundAndTheNextDocumentStillConverts)
{
    TempFolder folder;
    const std::string good = ReadBytes(RealPdf(L"text-standard.pdf"));
    ASSERT_FALSE(good.empty());
    WriteBytes(folder.File(L"truncated.pdf"), good.substr(0, good.size() / 2));
    // The page tree's only kid is the tree itself.
    WriteBytes(folder.File(L"loop.pdf"),
               PdfOf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [2 0 R] /Count 1 >>"}));
    const std::string bomb = DecompressionBombPdf();
    ASSERT_LT(bomb.size(), 200000u);
    WriteBytes(folder.File(L"bomb.pdf"), bomb);
    // A page a million points (350 m) square: far more pixels than a page may have.
    WriteBytes(folder.File(L"huge.pdf"),
               PdfOf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1000000 1000000] /Contents 4 0 R >>",
                      Stream("", "0 0 m 1000000 1000000 l S")}));
    GhostscriptLocation ghostscript = DefaultGhostscriptLocation();
    ASSERT_NE(ghostscript.package, nullptr);
    // A shorter bound than the server's, so that the bomb outlasts it at once.
    ghostscript.timeLimitMs = 10000;
    // What the bound may be overrun by: the interpreter checks its clock between operations.
    constexpr ULONGLONG kOverrunMs = 15000;
    for (const wchar_t* name : {L"truncated.pdf", L"loop.pdf", L"bomb.pdf", L"huge.pdf"}) {
        SCOPED_TRACE(std::string(name, name + wcslen(name)));
        CConvPDFThread converter(PngRequest(folder.File(name)), ghostscript);
        const ULONGLONG startMs = GetTickCount64();
        const ConversionLog log = RunToEnd(converter, 60000);
        const ULONGLONG tookMs = GetTickCount64() - startMs;
        std::printf("%ls ended after %llu ms\n", name, tookMs);
        EXPECT_LE(tookMs, ghostscript.timeLimitMs + kOverrunMs);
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

// A spool file may hold any PostScript: the carried library must ask the poll
// callback while a program runs, not only between pages. This program ends
// by itself after a minute, so that a library that never asks fails the test
// rather than hanging it.
TEST(RealPdf, TheCarriedInterpreterStopsABusyPostScriptProgramAtItsClock)
{
    TempFolder folder;
    WriteBytes(folder.File(L"busy.ps"),
               "%!PS-Adobe-3.0\n%%Pages: 1\n%%Page: 1 1\n"
               "realtime 60000 add { dup realtime le { exit } if } loop pop\n"
               "showpage\n%%EOF\n");
    const GhostscriptLocation location = DefaultGhostscriptLocation();
    ASSERT_NE(location.package, nullptr);
    std::lock_guard run(GhostscriptMutex());
    UnpackedPackage package(location.module, *location.package);
    const std::wstring library = package.PathOf(GhostscriptLibraryEntry());
    CGsDisplayHandler handler;
    CGsSettings settings;
    settings.SetDisplayHandler(&handler);
    const std::wstring resources = package.PathOf(L"gscript");
    settings.AddArg(L"-I" + resources + L";" + resources + L"\\fonts");
    settings.AddArg(L"-dNOPLATFONTS");
    settings.AddAnsiArg(GsFileArgument(folder.File(L"busy.ps")));
    handler.StartClock(2000);
    CGhostscript interpreter(settings, library);
    EXPECT_TRUE(interpreter.IsLoaded());
    EXPECT_TRUE(handler.TimedOut());
    EXPECT_FALSE(interpreter.IsReady());
}
