#include "app/print/CPrinterCanvas.h"

#include <cstdint>
#include <vector>

#include "board/canvas/OffscreenDC.h"

CPrinterCanvas::CPrinterCanvas(BoardDocument* document, const PrintMargins& margins)
    : m_document(document), m_margins(margins)
{}

void CPrinterCanvas::BeforePage(HDC dc)
{
    m_savedState = SaveDC(dc);
}

void CPrinterCanvas::AfterPage(HDC dc)
{
    RestoreDC(dc, m_savedState);
}

bool CPrinterCanvas::PrintPage(int32_t pageIndex, HDC dc)
{
    if (!m_document || pageIndex < 0 || pageIndex >= m_document->GetPageCount())
        return false;
    PaperMetrics paper;
    paper.widthDots = GetDeviceCaps(dc, PHYSICALWIDTH);
    paper.heightDots = GetDeviceCaps(dc, PHYSICALHEIGHT);
    paper.dotsPerInchX = GetDeviceCaps(dc, LOGPIXELSX);
    paper.dotsPerInchY = GetDeviceCaps(dc, LOGPIXELSY);
    // Displays and metafiles have no paper: their whole surface is the paper.
    if (paper.widthDots <= 0 || paper.heightDots <= 0) {
        paper.widthDots = GetDeviceCaps(dc, HORZRES);
        paper.heightDots = GetDeviceCaps(dc, VERTRES);
    }
    // Coordinates count from the paper's corner, so the margins are measured
    // from its edges.
    SetViewportOrgEx(dc, -GetDeviceCaps(dc, PHYSICALOFFSETX), -GetDeviceCaps(dc, PHYSICALOFFSETY), nullptr);

    RefPtr<BoardPage> page = m_document->GetPage(pageIndex);
    int32_t width = 0;
    int32_t height = 0;
    page->GetSize(width, height);
    const PrintPlacement placement = FitPageOnPaper(paper, m_margins, width, height);
    if (placement.Empty())
        return true;

    // Rendered at screen resolution, then handed to the driver as a DIB:
    // a bitmap compatible with a printer prints blank or monochrome on many
    // drivers.
    const RECT pageRect{0, 0, width, height};
    HDC desktop = GetWindowDC(GetDesktopWindow());
    OffscreenDC rendered(desktop, &pageRect);
    ReleaseDC(GetDesktopWindow(), desktop);
    if (!rendered.GetDC())
        return true;
    m_drawDc = rendered.GetDC();
    page->Draw(this);
    m_drawDc = nullptr;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    // The bitmap is selected into the memory DC; GetDIBits reads it all the same.
    if (!GetDIBits(rendered.GetDC(), rendered.GetBitmap(), 0, static_cast<UINT>(height), pixels.data(), &info,
                   DIB_RGB_COLORS))
        return true;
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, placement.x, placement.y, placement.width, placement.height, 0, 0, width, height,
                  pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    return true;
}

bool CPrinterCanvas::PrintJob(HDC dc, const wchar_t* documentName, const wchar_t* output, int32_t first,
                              int32_t last)
{
    if (!dc)
        return false;
    DOCINFOW document{};
    document.cbSize = sizeof document;
    document.lpszDocName = documentName;
    document.lpszOutput = output;
    if (StartDocW(dc, &document) <= 0)
        return false;
    bool cancelled = false;
    for (int32_t index = first; index <= last && !cancelled; ++index) {
        StartPage(dc);
        BeforePage(dc);
        cancelled = !PrintPage(index, dc);
        AfterPage(dc);
        EndPage(dc);
    }
    if (cancelled) {
        AbortDoc(dc);
        return false;
    }
    EndDoc(dc);
    return true;
}
