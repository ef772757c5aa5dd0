/*
 * Receives the display device's size and page callbacks and keeps a private copy of the latest
 * page. Size records the geometry and the address of the device's image, and Page copies that
 * image into a GDI+ bitmap under the page lock. Poll runs alongside and asks for a stop once the
 * deadline has passed.
 */
#include "convserver/ghostscript/CGsDisplayHandler.h"

#include <cstring>

#include "convserver/common/ConvLimits.h"
#include "convserver/ghostscript/GsApi.h"

namespace tamo::convserver {

namespace {

int BytesPerPixel(Gdiplus::PixelFormat format)
{
    return static_cast<int>(Gdiplus::GetPixelFormatSize(format) / 8);
}

}  // namespace

CGsDisplayHandler::CGsDisplayHandler(Gdiplus::PixelFormat format) : m_format(format) {}

CGsDisplayHandler::~CGsDisplayHandler() = default;

int CGsDisplayHandler::Close()
{
    std::lock_guard lock(m_lock);
    m_bitmap.reset();
    return 0;
}

int CGsDisplayHandler::Presize(int width, int height, int raster, unsigned)
{
    return SizeAllowed(width, height, raster) ? 0 : -1;
}

bool CGsDisplayHandler::SizeAllowed(int width, int height, int raster) const
{
    // Computed in 64 bits so that a huge width cannot overflow before it is checked. At 24 bits
    // per pixel a width of 595 needs 1785 bytes: a raster of 1788 passes, 1784 does not.
    const int64_t rowBytes = int64_t{width} * BytesPerPixel(m_format);
    return width >= 0 && height >= 0 && width <= kMaxPageSidePx && height <= kMaxPageSidePx &&
           raster >= rowBytes;
}

int CGsDisplayHandler::Size(int width, int height, int raster, unsigned, unsigned char* image)
{
    if (!SizeAllowed(width, height, raster)) {
        // Forgetting the old image makes a later CopyPage fail instead of reading stale memory.
        m_width = m_height = m_raster = -1;
        m_image = nullptr;
        return -1;
    }
    m_width = width;
    m_height = height;
    m_raster = raster;
    m_image = image;
    return 0;
}

// A failed copy does not stop the run; it shows as a null PageBitmap.
int CGsDisplayHandler::Page(int, int)
{
    CopyPage();
    return 0;
}

unsigned CGsDisplayHandler::DisplayFormat() const
{
    switch (m_format) {
        case PixelFormat32bppARGB:
        case PixelFormat32bppPARGB:
            return gs::kDisplayFormatArgb;
        case PixelFormat32bppRGB:
            return gs::kDisplayFormatXrgb;
        case PixelFormat16bppGrayScale:
            return gs::kDisplayFormatGray16;
        default:
            return gs::kDisplayFormatRgb;
    }
}

int CGsDisplayHandler::Poll()
{
    // Zero means no limit. Once set, m_timedOut holds until the next StartClock.
    if (m_deadlineMs != 0 && GetTickCount64() >= m_deadlineMs)
        m_timedOut = true;
    return m_timedOut ? 1 : 0;
}

void CGsDisplayHandler::StartClock(DWORD limitMs)
{
    m_deadlineMs = GetTickCount64() + limitMs;
    m_timedOut = false;
}

// Takes the page lock itself, so the caller must not hold it. Each failure drops the bitmap, so an
// older page is never taken for the current one.
bool CGsDisplayHandler::CopyPage()
{
    std::lock_guard lock(m_lock);
    if (m_width <= 0 || m_height <= 0 || !m_image) {
        m_bitmap.reset();
        return false;
    }
    if (!m_bitmap || m_bitmap->GetWidth() != static_cast<UINT>(m_width) ||
        m_bitmap->GetHeight() != static_cast<UINT>(m_height)) {
        m_bitmap = std::make_unique<Gdiplus::Bitmap>(m_width, m_height, m_format);
        if (m_bitmap->GetLastStatus() != Gdiplus::Ok) {
            m_bitmap.reset();
            return false;
        }
    }
    const Gdiplus::Rect whole(0, 0, m_width, m_height);
    Gdiplus::BitmapData data{};
    if (m_bitmap->LockBits(&whole, Gdiplus::ImageLockModeWrite, m_format, &data) != Gdiplus::Ok) {
        m_bitmap.reset();
        return false;
    }
    const size_t rowBytes = static_cast<size_t>(m_width) * static_cast<size_t>(BytesPerPixel(m_format));
    // Rows are copied singly because the device's raster and the bitmap's stride may be padded
    // differently.
    for (int y = 0; y < m_height; ++y) {
        std::memcpy(static_cast<unsigned char*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride,
                    m_image + static_cast<size_t>(y) * static_cast<size_t>(m_raster), rowBytes);
    }
    m_bitmap->UnlockBits(&data);
    return true;
}

}  // namespace tamo::convserver
