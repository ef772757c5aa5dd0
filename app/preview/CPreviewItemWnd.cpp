/*
 * Keeps one page's picture as an image and paints it, with its frame, into the bar's window. Page
 * callbacks only mark the picture stale and ask for a repaint; rendering waits until Draw finds
 * the item's rectangle inside the painted area. Render then gets the pixels from the canvas
 * showing the page, from the page's own thumbnail, or by letting the page draw itself on this
 * object.
 */
#include "app/preview/CPreviewItemWnd.h"

#include "platform/image/GdiImage.h"
#include "platform/image/ImageError.h"

CPreviewItemWnd::CPreviewItemWnd(HWND barWindow) : m_barWindow(barWindow) {}

CPreviewItemWnd::~CPreviewItemWnd()
{
    // The page is reference counted and can outlive this item, while its callbacks hold a bare
    // `this`; left in place, they would call into a destroyed object.
    if (m_page) {
        m_page->SetChangeCallback(nullptr);
        m_page->SetSizeCallback(nullptr);
    }
}

void CPreviewItemWnd::SetPage(RefPtr<BoardPage> page)
{
    m_page = std::move(page);
    if (!m_page)
        return;
    m_page->GetSize(m_pageWidth, m_pageHeight);
    m_stale = true;
    m_page->SetChangeCallback([this] { OnPageChanged(); });
    m_page->SetSizeCallback([this](int32_t width, int32_t height) { OnPageSizeChanged(width, height); });
}

void CPreviewItemWnd::OnPageChanged()
{
    m_stale = true;
    Invalidate();
}

void CPreviewItemWnd::OnPageSizeChanged(int32_t width, int32_t height)
{
    if (m_page) {
        // One zero dimension is enough to make both the screen's: 0 x 600 on a 1920 x 1080 screen
        // becomes 1920 x 1080.
        const bool screen = width == 0 || height == 0;
        m_pageWidth = screen ? GetSystemMetrics(SM_CXSCREEN) : width;
        m_pageHeight = screen ? GetSystemMetrics(SM_CYSCREEN) : height;
    }
    Invalidate();
    m_stale = true;
}

void CPreviewItemWnd::SetRect(int x, int y, int width, int height)
{
    // The picture stays valid when the rectangle moves, so scrolling needs no new render; Draw
    // stretches the image into whatever rectangle is current.
    m_rect = RECT{x, y, x + width, y + height};
}

bool CPreviewItemWnd::HitTest(POINT clientPoint) const
{
    return PtInRect(&m_rect, clientPoint) != FALSE;
}

void CPreviewItemWnd::InvalidateIfStale()
{
    if (m_stale)
        Invalidate();
}

void CPreviewItemWnd::Invalidate()
{
    if (m_barWindow)
        InvalidateRect(m_barWindow, &m_rect, FALSE);
}

void CPreviewItemWnd::Draw(HDC dc, const RECT* paintArea)
{
    RECT common;
    // Only the yes or no of the intersection counts. An empty rectangle never intersects, so an
    // item without a place is not rendered.
    if (!m_page || !paintArea || !IntersectRect(&common, &m_rect, paintArea))
        return;
    if (m_stale)
        Render();
    tamo::image::StretchImage(dc, m_image, m_rect);
    HBRUSH brush = CreateSolidBrush(m_selected ? RGB(255, 0, 0) : RGB(255, 255, 255));
    FrameRect(dc, &m_rect, brush);
    // FrameRect draws a border one unit thick; a second one, a pixel further in, doubles the red
    // frame.
    if (m_selected) {
        RECT inner = m_rect;
        InflateRect(&inner, -1, -1);
        FrameRect(dc, &inner, brush);
    }
    DeleteObject(brush);
}

void CPreviewItemWnd::Render()
{
    // Cleared before the page draws, so a change reported during the render leaves the item stale
    // for the next paint.
    m_stale = false;
    const int width = m_rect.right - m_rect.left;
    const int height = m_rect.bottom - m_rect.top;
    if (width <= 0 || height <= 0)
        return;
    HDC screen = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
    HDC memory = CreateCompatibleDC(screen);
    // Made from the screen DC: a new memory DC holds a monochrome bitmap, and a bitmap compatible
    // with it would be monochrome too.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ previous = SelectObject(memory, bitmap);

    if (IDrawCanvas* shown = m_page->ShowingCanvas()) {
        // The page on the board: its back buffer already holds the picture.
        SetStretchBltMode(memory, COLORONCOLOR);
        StretchBlt(memory, 0, 0, width, height, shown->GetDrawDC(), 0, 0, m_pageWidth, m_pageHeight, SRCCOPY);
    } else if (!m_page->DrawThumbnail(memory, width, height)) {
        int32_t pageWidth = 0;
        int32_t pageHeight = 0;
        m_page->GetSize(pageWidth, pageHeight);
        if (pageWidth > 0 && pageHeight > 0) {
            HDC pageDc = CreateCompatibleDC(screen);
            HBITMAP pageBitmap = CreateCompatibleBitmap(screen, pageWidth, pageHeight);
            HGDIOBJ pagePrevious = SelectObject(pageDc, pageBitmap);
            // GetDrawDC hands this DC to the page, and only for the length of the Draw call.
            m_drawDc = pageDc;
            m_page->Draw(this);
            m_drawDc = nullptr;
            // GDI lets a bitmap be selected into just one DC at a time, so it leaves this one
            // before the page gets it.
            SelectObject(pageDc, pagePrevious);
            m_page->SetThumbnail(pageBitmap);
            m_page->DrawThumbnail(memory, width, height);
            DeleteDC(pageDc);
            DeleteObject(pageBitmap);
        }
    }

    SelectObject(memory, previous);
    try {
        m_image = tamo::image::ImageFromBitmap(bitmap);
    } catch (const tamo::image::ImageError&) {
        // After a failed conversion the item holds an empty image and is not stale, so the next
        // attempt comes with the next page change.
        m_image = tamo::image::Image();
    }
    DeleteObject(bitmap);
    DeleteDC(memory);
    DeleteDC(screen);
}
