// Board pages printed on a recording DC: what reaches the driver, where and
// with which pixels.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <vector>

#include "app/print/CPrinterCanvas.h"

namespace {

// Prints board pages into an in-memory enhanced metafile instead of a printer, then replays its
// records to see what was drawn. The enumeration callback fills one record with the count, target
// rectangle and centre pixel of the stretched DIBs, and counts other blits apart. The first test
// compares these with the placement that FitPageOnPaper computes for the same DC and margins. The
// second checks only whether a whole job succeeds.
struct StretchRecord {
    int count = 0;
    RECT dest{};
    COLORREF centre = CLR_INVALID;
    int otherDrawing = 0;
};

// Later DIBs overwrite the rectangle and centre of earlier ones, so both can be relied on only
// when the count is 1.
int CALLBACK CollectRecords(HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM param)
{
    auto* seen = reinterpret_cast<StretchRecord*>(param);
    if (record->iType == EMR_STRETCHDIBITS) {
        const auto* stretch = reinterpret_cast<const EMRSTRETCHDIBITS*>(record);
        ++seen->count;
        seen->dest = RECT{stretch->xDest, stretch->yDest, stretch->xDest + stretch->cxDest,
                          stretch->yDest + stretch->cyDest};
        const auto* base = reinterpret_cast<const BYTE*>(record);
        const auto* info = reinterpret_cast<const BITMAPINFOHEADER*>(base + stretch->offBmiSrc);
        // For another pixel format, or bits reaching past the record, the centre stays
        // CLR_INVALID, which no RGB value equals, so the colour check fails.
        if (info->biBitCount == 32 && stretch->offBitsSrc + stretch->cbBitsSrc <= record->nSize) {
            const int width = info->biWidth;
            const int height = info->biHeight < 0 ? -info->biHeight : info->biHeight;
            uint32_t pixel = 0;
            // Rows of 32-bit pixels need no padding, so the offset is simply (row * width +
            // column) * 4.
            const size_t at = (static_cast<size_t>(height / 2) * width + width / 2) * 4;
            if (at + 4 <= stretch->cbBitsSrc) {
                std::memcpy(&pixel, base + stretch->offBitsSrc + at, 4);
                // A DIB pixel holds red in bits 16 to 23 while a COLORREF holds it in the lowest
                // byte, hence the swap.
                seen->centre = RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
            }
        }
    } else if (record->iType == EMR_BITBLT || record->iType == EMR_STRETCHBLT) {
        ++seen->otherDrawing;
    }
    // Zero would end the enumeration at the first record, before any drawing is seen.
    return 1;
}

TEST(PrinterCanvas, APageReachesTheDriverAsOneDibFittedInsideTheMargins)
{
    BoardDocument document;
    document.Clear();
    document.GetCurrentPage()->SetBackgroundColor(RGB(10, 120, 200));
    int32_t width = 0;
    int32_t height = 0;
    document.GetCurrentPage()->GetSize(width, height);
    ASSERT_GT(width, 0);

    CPrinterCanvas canvas(&document, PrintMargins{});
    EXPECT_STREQ(canvas.GetName(), "printercanvas");
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(dc);
    // The paper is measured on the DC that is printed to, so the expected placement holds whatever
    // display the metafile takes its metrics from.
    PaperMetrics paper{GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES), GetDeviceCaps(dc, LOGPIXELSX),
                       GetDeviceCaps(dc, LOGPIXELSY)};
    canvas.BeforePage(dc);
    EXPECT_TRUE(canvas.PrintPage(0, dc));
    canvas.AfterPage(dc);
    // Past the last page: the job is to be cancelled.
    EXPECT_FALSE(canvas.PrintPage(1, dc));
    EXPECT_FALSE(canvas.PrintPage(-1, dc));
    // Closing ends the DC, so the refused pages had to be tried before this; the single DIB
    // counted below also shows that they added none.
    HENHMETAFILE recorded = CloseEnhMetaFile(dc);
    ASSERT_TRUE(recorded);

    StretchRecord seen;
    EnumEnhMetaFile(nullptr, recorded, CollectRecords, &seen, nullptr);
    DeleteEnhMetaFile(recorded);
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(seen.otherDrawing, 0) << "no device-dependent bitmap goes to the printer";
    const PrintPlacement expected = FitPageOnPaper(paper, PrintMargins{}, width, height);
    EXPECT_EQ(seen.dest.left, expected.x);
    EXPECT_EQ(seen.dest.top, expected.y);
    EXPECT_EQ(seen.dest.right - seen.dest.left, expected.width);
    EXPECT_EQ(seen.dest.bottom - seen.dest.top, expected.height);
    EXPECT_EQ(seen.centre, RGB(10, 120, 200)) << "the page's own pixels";
}

TEST(PrinterCanvas, AJobWithAPagePastTheLastIsAborted)
{
    BoardDocument document;
    document.Clear();
    CPrinterCanvas canvas(&document, PrintMargins{});
    // Page 0 exists, so the missing DC alone must make this job fail.
    EXPECT_FALSE(canvas.PrintJob(nullptr, L"TamoPresenter", nullptr, 0, 0)) << "no printer DC";
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(dc);
    // The range includes its last index: 0 to 1 asks a one-page document for a second page.
    EXPECT_FALSE(canvas.PrintJob(dc, L"TamoPresenter", nullptr, 0, 1));
    // The DC is still the caller's after the failed job; closing it yields a metafile that must be
    // deleted in turn.
    DeleteEnhMetaFile(CloseEnhMetaFile(dc));
}

}  // namespace
