// The drawing half of the page: the page on a canvas, the eraser's redraw,
// the cached snapshot for thumbnails, the board canvas's back buffers and
// the page saved as a picture file.
#include <windows.h>
#include <gdiplus.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "board/canvas/IDrawCanvas.h"
#include "board/canvas/MemCanvas.h"
#include "board/model/BoardPage.h"
#include "board/stream/ApErrorCodes.h"
#include "board/stream/CApException.h"
#include "platform/image/GdiImage.h"
#include "platform/image/ImageCodec.h"
#include "platform/image/ImageError.h"
#include "platform/hook/PixelHooks.h"

namespace {

constexpr int kBitsPerPixel = 32;

// A 32-bit bottom-up image of one pixel, as pattern brushes and
// CreateDIBSection take it (the pixel stands where a colour table would).
struct OnePixelImage {
    BITMAPINFOHEADER header;
    uint32_t pixel;
};

OnePixelImage OpaquePixel(COLORREF color)
{
    OnePixelImage image{};
    image.header.biSize = sizeof image.header;
    image.header.biWidth = 1;
    image.header.biHeight = 1;
    image.header.biPlanes = 1;
    image.header.biBitCount = kBitsPerPixel;
    image.header.biCompression = BI_RGB;
    image.pixel = 0xFF000000u | (static_cast<uint32_t>(GetRValue(color)) << 16) |
                  (static_cast<uint32_t>(GetGValue(color)) << 8) | GetBValue(color);
    return image;
}

// A pattern of one pixel of the colour at full alpha.
HBRUSH OpaquePatternBrush(COLORREF color)
{
    const OnePixelImage pattern = OpaquePixel(color);
    return CreateDIBPatternBrushPt(&pattern, DIB_RGB_COLORS);
}

// Whether a pattern copy onto a 32-bit section writes the pattern's alpha
// byte as it is. GDI's colour fills leave alpha at 0, and not every system
// keeps it for patterns either: asked once, of a section of one pixel.
bool PatternCopyKeepsAlpha()
{
    static const bool keeps = [] {
        constexpr COLORREF kProbe = RGB(0x12, 0x34, 0x56);
        const OnePixelImage image = OpaquePixel(kProbe);
        void* bits = nullptr;
        const HBITMAP section = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&image),
                                                 DIB_RGB_COLORS, &bits, nullptr, 0);
        const HDC dc = CreateCompatibleDC(nullptr);
        const HBRUSH brush = OpaquePatternBrush(kProbe);
        bool kept = false;
        if (section != nullptr && bits != nullptr && dc != nullptr && brush != nullptr) {
            const HGDIOBJ previousBitmap = SelectObject(dc, section);
            const HGDIOBJ previousBrush = SelectObject(dc, brush);
            kept = PatBlt(dc, 0, 0, 1, 1, PATCOPY) != FALSE && GdiFlush() != FALSE &&
                   *static_cast<const uint32_t*>(bits) == image.pixel;
            SelectObject(dc, previousBrush);
            SelectObject(dc, previousBitmap);
        }
        if (brush != nullptr)
            DeleteObject(brush);
        if (dc != nullptr)
            DeleteDC(dc);
        if (section != nullptr)
            DeleteObject(section);
        return kept;
    }();
    return keeps;
}

// An opaque fill of a 32-bit DIB section as a copy of a one-pixel pattern
// at full alpha: the pixels GDI+'s source-copy fill leaves, at a small part
// of its cost on a full-screen page (no full-size scratch buffer). False,
// with nothing drawn, unless the surface is such a section in device units
// (no mapping, origin shift or transform) and the system's pattern copy
// keeps the alpha.
bool FillOpaqueSection(HDC dc, const RECT& rect, COLORREF color)
{
    const auto bitmap = static_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP));
    DIBSECTION section{};
    if (bitmap == nullptr || GetObjectW(bitmap, sizeof section, &section) != sizeof section ||
        section.dsBm.bmBits == nullptr || section.dsBm.bmBitsPixel != kBitsPerPixel ||
        section.dsBmih.biCompression != BI_RGB) {
        return false;
    }
    POINT viewport{};
    POINT window{};
    if (GetMapMode(dc) != MM_TEXT || GetGraphicsMode(dc) != GM_COMPATIBLE ||
        !GetViewportOrgEx(dc, &viewport) || !GetWindowOrgEx(dc, &window) || viewport.x != 0 ||
        viewport.y != 0 || window.x != 0 || window.y != 0) {
        return false;
    }
    if (!PatternCopyKeepsAlpha())
        return false;
    const HBRUSH brush = OpaquePatternBrush(color);
    if (brush == nullptr) {
        return false;
    }
    const HGDIOBJ previous = SelectObject(dc, brush);
    const BOOL filled =
        PatBlt(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, PATCOPY);
    SelectObject(dc, previous);
    DeleteObject(brush);
    return filled != FALSE;
}

// Fills with the page colour at its alpha, written rather than blended, so
// a 32-bit surface ends up opaque where the page is. GDI+ does that; when it
// is not running, GDI fills the colour alone.
void FillPageColor(HDC dc, const RECT& rect, COLORREF color, int32_t alpha)
{
    if (alpha == BoardPage::kOpaque && FillOpaqueSection(dc, rect, color)) {
        return;
    }
    const Gdiplus::Color fill(static_cast<BYTE>(alpha), GetRValue(color), GetGValue(color), GetBValue(color));
    Gdiplus::Graphics graphics(dc);
    if (graphics.GetLastStatus() == Gdiplus::Ok) {
        graphics.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
        Gdiplus::SolidBrush brush(fill);
        if (graphics.FillRectangle(&brush, static_cast<INT>(rect.left), static_cast<INT>(rect.top),
                                   static_cast<INT>(rect.right - rect.left),
                                   static_cast<INT>(rect.bottom - rect.top)) == Gdiplus::Ok) {
            return;
        }
    }
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

// A 32-bit bottom-up DIB section of the given size on `dc`.
HBITMAP CreatePageDib(HDC dc, int32_t width, int32_t height)
{
    void* bits = nullptr;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = kBitsPerPixel;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biSizeImage = static_cast<DWORD>(width) * static_cast<DWORD>(height) * 4;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // The line-drawing pens paint pixel by pixel; their writes on dc land
    // in this bitmap from now on.
    if (bitmap != nullptr) {
        const SIZE size{width, height};
        tamo::hook::SetPixelTarget(dc, &size, static_cast<DWORD*>(bits));
    }
    return bitmap;
}

// A narrow path of the active code page as the system's wide path.
std::filesystem::path WidePath(const std::string& path)
{
    const int count = MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(count), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), wide.data(), count);
    return std::filesystem::path(wide);
}

}  // namespace

void BoardPage::Draw(IDrawCanvas* canvas)
{
    POINT origin{0, 0};
    canvas->GetOrigin(origin);
    DrawInto(canvas->GetDrawDC(), origin, canvas);
}

void BoardPage::DrawAround(IDrawCanvas* canvas, const HitRegion& region)
{
    POINT origin{0, 0};
    canvas->GetOrigin(origin);
    DrawAroundInto(canvas->GetDrawDC(), origin, canvas, region);
}

void BoardPage::DrawInto(HDC dc, POINT origin, IDrawCanvas* canvas)
{
    RECT clip{};
    GetClipBox(dc, &clip);
    OffsetRect(&clip, origin.x, origin.y);
    if (m_picture->IsEmpty())
        FillPageColor(dc, clip, m_backgroundColor, m_alpha);
    else
        m_picture->Draw(dc, 0, 0, m_picture->GetWidth(), m_picture->GetHeight(), 0, 0);
    m_elements->DrawAll(canvas);
}

void BoardPage::DrawAroundInto(HDC dc, POINT origin, IDrawCanvas* canvas, const HitRegion& region)
{
    const RECT box{region.cx - region.halfWidth - 1, region.cy - region.halfHeight - 1,
                   region.cx + region.halfWidth + 1, region.cy + region.halfHeight + 1};
    IntersectClipRect(dc, box.left, box.top, box.right, box.bottom);
    if (m_picture->IsEmpty()) {
        FillPageColor(dc, box, m_backgroundColor, m_alpha);
    } else {
        m_picture->Draw(dc, box.left, box.top, 2 * region.halfWidth + 2, box.bottom - box.top,
                        box.left - origin.x, box.top - origin.y);
    }
    m_elements->DrawHit(canvas, region);
    SelectClipRgn(dc, nullptr);
}

bool BoardPage::DrawThumbnail(HDC dc, int32_t width, int32_t height) const
{
    if (m_snapshot.IsEmpty())
        return false;
    tamo::image::StretchImage(dc, m_snapshot, RECT{0, 0, width, height});
    return true;
}

void BoardPage::SetThumbnail(HBITMAP bitmap)
{
    try {
        m_snapshot = tamo::image::ImageFromBitmap(bitmap);
    } catch (const tamo::image::ImageError&) {
        m_snapshot = tamo::image::Image();
    }
}

HBITMAP BoardPage::CreateBlankBitmap(HDC dc) const
{
    return CreatePageDib(dc, m_width, m_height);
}

HBITMAP BoardPage::CreateSnapshotBitmap(HDC dc) const
{
    if (m_snapshot.IsEmpty())
        return nullptr;
    HBITMAP bitmap = CreatePageDib(dc, m_width, m_height);
    if (bitmap == nullptr)
        return nullptr;
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    tamo::image::DrawImage(memory, m_snapshot, 0, 0);
    SelectObject(memory, previous);
    DeleteDC(memory);
    return bitmap;
}

void BoardPage::SaveAsImage(const std::string& path)
{
    const tamo::image::ImageFormat format = tamo::image::FormatFromExtension(path);
    if (format == tamo::image::ImageFormat::kNone)
        throw CApException(kErrInvalidSavePath, "no picture format for " + path);
    int32_t width = 0;
    int32_t height = 0;
    GetSize(width, height);

    // Drawn into memory the way the screen shows it, then written.
    tamo::image::Image image;
    HWND desktopWindow = GetDesktopWindow();
    HDC desktop = GetDC(desktopWindow);
    const RECT area{0, 0, width, height};
    {
        MemCanvas canvas(desktop, &area);
        ReleaseDC(desktopWindow, desktop);
        if (canvas.GetDrawDC() != nullptr && canvas.GetBitmap() != nullptr) {
            Draw(&canvas);
            try {
                image = tamo::image::ImageFromBitmap(canvas.GetBitmap());
            } catch (const tamo::image::ImageError&) {
            }
        }
    }
    if (image.IsEmpty())
        throw CApException(kErrInvalidSavePath, "cannot draw the page as a picture for " + path);
    try {
        tamo::image::SaveImageFile(image, WidePath(path), format);
    } catch (const tamo::image::ImageError& error) {
        throw CApException(kErrInvalidSavePath, error.what());
    }
}

void BoardPage::SetBackgroundBitmap(HBITMAP bitmap)
{
    if (bitmap == nullptr)
        return;
    m_picture->SetFromBitmap(bitmap);
    m_modified = true;
    if (m_sizeCallback)
        m_sizeCallback(m_picture->GetWidth(), m_picture->GetHeight());
    if (m_changeCallback)
        m_changeCallback();
}
