// The print-job runner drives a page sequence and aborts on a failed page.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/ui/PrintJob.h"
#include "tests/support/TestOutput.h"

namespace tamo::ui {
namespace {

// Records the spooler calls; the pages really draw into the DC.
class RecordingSpooler : public PrintSpooler {
public:
    // Logs the output name only when one is set, and returns a result the test can choose: 0 plays
    // a spooler that refuses the document.
    int StartDoc(HDC, const DOCINFOW& info) override
    {
        calls.push_back(L"StartDoc " + std::wstring(info.lpszDocName) +
                        (info.lpszOutput ? L" " + std::wstring(info.lpszOutput) : L""));
        return startDocResult;
    }
    int StartPage(HDC) override { return Record(L"StartPage"); }
    int EndPage(HDC) override { return Record(L"EndPage"); }
    int EndDoc(HDC) override { return Record(L"EndDoc"); }
    int AbortDoc(HDC) override { return Record(L"AbortDoc"); }

    std::vector<std::wstring> calls;
    int startDocResult = 1;

private:
    // Logs the call and reports success with a positive value, as the GDI print functions do. The
    // DC is left alone, so all pages of a job land on the same bitmap.
    int Record(const wchar_t* call)
    {
        calls.push_back(call);
        return 1;
    }
};

// Draws page n as a stripe at x = 10 n; fails at `failingPage`.
class StripePages : public PrintJobInfo {
public:
    // The default failing page lies far outside the ranges used here, so without the argument no
    // page fails.
    explicit StripePages(RecordingSpooler& spooler, UINT failingPage = 0xFFFFFFFF)
        : m_spooler(spooler), m_failingPage(failingPage)
    {}
    void BeforePage(UINT page, HDC dc) override
    {
        m_spooler.calls.push_back(L"Before " + std::to_wstring(page));
        // AfterPage restores this state. There is room for one saved state, so each BeforePage
        // must be followed by its AfterPage before the next page begins.
        m_savedState = ::SaveDC(dc);
    }
    bool PrintPage(UINT page, HDC dc) override
    {
        m_spooler.calls.push_back(L"Print " + std::to_wstring(page));
        // The call is logged before the failure, so a failed page shows up in the list but leaves
        // no stripe.
        if (page == m_failingPage)
            return false;
        // FillRect leaves out the right edge, so page 1 covers x = 10 to 19 and neighbouring
        // stripes do not overlap.
        const RECT stripe = {static_cast<LONG>(10 * page), 0, static_cast<LONG>(10 * page + 10), 10};
        ::FillRect(dc, &stripe, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
        return true;
    }
    void AfterPage(UINT page, HDC dc) override
    {
        ::RestoreDC(dc, m_savedState);
        m_spooler.calls.push_back(L"After " + std::to_wstring(page));
    }
    void EndPrintJob(HDC, bool aborted) override
    {
        m_spooler.calls.push_back(aborted ? L"End aborted" : L"End");
    }

private:
    RecordingSpooler& m_spooler;
    UINT m_failingPage;
    int m_savedState = 0;
};

// A 40 x 10 white memory bitmap to print on.
struct MemoryPage {
    MemoryPage()
    {
        BITMAPINFO info = {};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), 40, 10, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
        dc = ::CreateCompatibleDC(nullptr);
        old = ::SelectObject(dc, bitmap);
        const RECT all = {0, 0, 40, 10};
        ::FillRect(dc, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    }
    // The old bitmap goes back into the DC first, because a bitmap cannot be deleted while it is
    // selected.
    ~MemoryPage()
    {
        ::SelectObject(dc, old);
        ::DeleteDC(dc);
        ::DeleteObject(bitmap);
    }
    // Samples row 5, halfway down the stripe. Only black counts as ink; the error value of
    // GetPixel masks to 0xFFFFFF and so reads as not inked.
    bool Inked(int x) const { return (::GetPixel(dc, x, 5) & 0xFFFFFF) == 0; }

    HBITMAP bitmap;
    HDC dc;
    HGDIOBJ old;
};

using Calls = std::vector<std::wstring>;

TEST(PrintJob, DrivesEveryPageOfTheRangeInOrder)
{
    MemoryPage paper;
    RecordingSpooler spooler;
    StripePages pages(spooler);
    EXPECT_EQ(PrintJob(L"TamoPresenter", L"FILE:").Run(paper.dc, pages, 1, 2, spooler), PrintResult::Printed);
    // The page callbacks run between StartPage and EndPage, and the job's own end callback comes
    // before EndDoc.
    EXPECT_EQ(spooler.calls, (Calls{L"StartDoc TamoPresenter FILE:", L"StartPage", L"Before 1", L"Print 1",
                                    L"After 1", L"EndPage", L"StartPage", L"Before 2", L"Print 2", L"After 2",
                                    L"EndPage", L"End", L"EndDoc"}));
    // Pages 1 and 2 cover x = 10 to 29, so the samples at 5 and 35 stay white.
    EXPECT_FALSE(paper.Inked(5));
    EXPECT_TRUE(paper.Inked(15));
    EXPECT_TRUE(paper.Inked(25));
    EXPECT_FALSE(paper.Inked(35));
    tamo::test::SaveBitmapPng(paper.bitmap, tamo::test::OutputPath(L"print-job-pages.png"));
}

TEST(PrintJob, AFailedPageAbortsTheDocument)
{
    MemoryPage paper;
    RecordingSpooler spooler;
    StripePages pages(spooler, 1);
    EXPECT_EQ(PrintJob(L"Board").Run(paper.dc, pages, 0, 3, spooler), PrintResult::Aborted);
    // The failed page still gets its AfterPage and EndPage, so the saved DC state is restored.
    // Then AbortDoc takes the place of EndDoc, and pages 2 and 3 are never started.
    EXPECT_EQ(spooler.calls, (Calls{L"StartDoc Board", L"StartPage", L"Before 0", L"Print 0", L"After 0",
                                    L"EndPage", L"StartPage", L"Before 1", L"Print 1", L"After 1", L"EndPage",
                                    L"End aborted", L"AbortDoc"}));
    EXPECT_TRUE(paper.Inked(5));
    EXPECT_FALSE(paper.Inked(25));  // nothing after the failed page
}

TEST(PrintJob, RefusedStartPrintsNothing)
{
    MemoryPage paper;
    RecordingSpooler spooler;
    spooler.startDocResult = 0;
    StripePages pages(spooler);
    EXPECT_EQ(PrintJob(L"Board").Run(paper.dc, pages, 0, 1, spooler), PrintResult::NotStarted);
    // A refused start ends the job at once: no page callback, no end callback and no AbortDoc.
    EXPECT_EQ(spooler.calls, (Calls{L"StartDoc Board"}));

    // The system's spooler refuses a DC that belongs to no printer.
    RecordingSpooler unused;
    // These pages log into a spooler that is not passed to Run, so an empty list proves that no
    // page callback was made.
    StripePages systemPages(unused);
    EXPECT_EQ(PrintJob(L"Board").Run(paper.dc, systemPages, 0, 1), PrintResult::NotStarted);
    EXPECT_TRUE(unused.calls.empty());
    EXPECT_EQ(PrintJob(L"Board").RunOnPrinter(L"No such printer", nullptr, systemPages, 0, 1),
              PrintResult::NotStarted);
}

}  // namespace
}  // namespace tamo::ui
