/*
 * Copies one video sample at a time to the window's device context. The owner first supplies the
 * contexts, the media type, the kind of allocator and the two rectangles; DrawImage then chooses
 * between a blit from a DIB section and a draw from plain memory. The rectangles decide whether
 * the blit has to stretch.
 */
#include "platform/dshow/video/DrawImage.h"

#include "platform/dshow/video/BaseWindow.h"
#include "platform/dshow/video/ImageAllocator.h"

CDrawImage::CDrawImage(CBaseWindow* window) : m_pBaseWindow(window) {}

// Copies the handles rather than asking for them at each draw, so it must be called again if the
// window is recreated.
void CDrawImage::SetDrawContext()
{
    m_hdc = m_pBaseWindow->GetWindowHDC();
    m_MemoryDC = m_pBaseWindow->GetMemoryHDC();
}

void CDrawImage::SetTargetRect(const RECT* target)
{
    m_TargetRect = *target;
    // Only sizes count, not positions: a 320 x 240 source drawn to a 320 x 240 target at (10, 10)
    // is not stretched, while a 640 x 480 target is.
    m_bStretch = (m_TargetRect.right - m_TargetRect.left != m_SourceRect.right - m_SourceRect.left) ||
                 (m_TargetRect.bottom - m_TargetRect.top != m_SourceRect.bottom - m_SourceRect.top);
}

void CDrawImage::GetTargetRect(RECT* target) const
{
    *target = m_TargetRect;
}

void CDrawImage::SetSourceRect(const RECT* source)
{
    m_SourceRect = *source;
    // Sets the same target again so that m_bStretch is worked out against the new source.
    SetTargetRect(&m_TargetRect);
}

void CDrawImage::GetSourceRect(RECT* source) const
{
    *source = m_SourceRect;
}

RECT CDrawImage::ScaleSourceRect(const RECT* source) const
{
    // Source rectangles are kept in the connected type's pixels already.
    return *source;
}

BOOL CDrawImage::DrawImage(IMediaSample* sample)
{
    if (!m_hdc || !m_pMediaType || !m_pMediaType->Format() ||
        m_pMediaType->FormatLength() < sizeof(VIDEOINFOHEADER))
        return FALSE;
    // A sample of our own allocator is a DIB section; anything else is a
    // plain buffer that must hold a whole image before it is drawn.
    if (m_bUsingImageAllocator)
        FastRender(sample);
    else
        SlowRender(sample);
    // GDI may batch calls; flushing finishes the reads from the sample's memory before the sample
    // can be refilled.
    GdiFlush();
    return TRUE;
}

void CDrawImage::FastRender(IMediaSample* sample)
{
    // The cast holds only for samples of CImageAllocator, so NotifyAllocator must match the
    // allocator really in use.
    DIBDATA* dib = static_cast<CImageSample*>(sample)->GetDIBData();
    HGDIOBJ old = SelectObject(m_MemoryDC, dib->hBitmap);
    const RECT& s = m_SourceRect;
    const RECT& t = m_TargetRect;
    if (m_bStretch) {
        StretchBlt(m_hdc, t.left, t.top, t.right - t.left, t.bottom - t.top, m_MemoryDC, s.left, s.top,
                   s.right - s.left, s.bottom - s.top, SRCCOPY);
    } else {
        BitBlt(m_hdc, t.left, t.top, t.right - t.left, t.bottom - t.top, m_MemoryDC, s.left, s.top, SRCCOPY);
    }
    // A bitmap can be selected into only one context at a time and cannot be deleted while
    // selected, so the old one goes back after each draw.
    SelectObject(m_MemoryDC, old);
}

void CDrawImage::SlowRender(IMediaSample* sample)
{
    const auto* info = reinterpret_cast<const VIDEOINFO*>(m_pMediaType->Format());
    const BITMAPINFOHEADER* header = HEADER(info);
    BYTE* image = nullptr;
    if (FAILED(sample->GetPointer(&image)) || !image)
        return;
    // GDI reads as many bytes as the header implies, whatever the buffer holds. A 320 x 240 image
    // at 24 bits needs 960 * 240 = 230400 bytes; a shorter sample is skipped.
    if (sample->GetActualDataLength() < DibSizeBytes(*header))
        return;
    const LONG height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    const RECT& s = m_SourceRect;
    const RECT& t = m_TargetRect;
    // StretchDIBits counts source rows from the bottom of a bottom-up image.
    const LONG sourceY = header->biHeight > 0 ? height - s.bottom : s.top;
    // For a bottom-up image of 480 rows with source rows 0 to 360, sourceY is 480 - 360 = 120; a
    // top-down image uses the source top unchanged.
    StretchDIBits(m_hdc, t.left, t.top, t.right - t.left, t.bottom - t.top, s.left, sourceY, s.right - s.left,
                  s.bottom - s.top, image, reinterpret_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS,
                  SRCCOPY);
}
