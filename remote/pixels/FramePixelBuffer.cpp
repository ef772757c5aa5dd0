#include "remote/pixels/FramePixelBuffer.h"

#include <cstring>

#include "remote/rfb/CAvException.h"
#include "remote/pixels/ColourMap.h"

namespace morvu {
namespace {

std::uint32_t LoadPixel(const std::uint8_t* p, int bytes)
{
    switch (bytes) {
        case 1:
            return *p;
        case 2: {
            std::uint16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        default: {
            std::uint32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
    }
}

void StorePixel(std::uint8_t* p, int bytes, std::uint32_t v)
{
    switch (bytes) {
        case 1:
            *p = static_cast<std::uint8_t>(v);
            break;
        case 2: {
            const auto v16 = static_cast<std::uint16_t>(v);
            std::memcpy(p, &v16, 2);
            break;
        }
        default:
            std::memcpy(p, &v, 4);
            break;
    }
}

}  // namespace

int FramePixelBuffer::bytesPerPixel() const
{
    const int bytes = m_pf.bitsPerPixel / 8;
    if ((bytes != 1 && bytes != 2 && bytes != 4) || m_pf.bitsPerPixel % 8 != 0)
        throw InternalErrException("unsupported pixel size");
    return bytes;
}

void FramePixelBuffer::fillRect(const Rect& rect, std::uint32_t pixel)
{
    const Rect r = rect.Intersect(bounds());
    if (r.IsEmpty() || !m_data)
        return;
    const int bytes = bytesPerPixel();
    const int w = r.Width();
    const auto rowBytes = static_cast<std::size_t>(w) * bytes;
    const auto strideBytes = static_cast<std::size_t>(m_stride) * bytes;
    // The first row pixel by pixel; the others copy it, which is faster than
    // storing each pixel again.
    std::uint8_t* const first = rowAt(r.left, r.top);
    switch (bytes) {
        case 1:
            std::memset(first, static_cast<int>(pixel & 0xFF), w);
            break;
        case 2: {
            const auto v = static_cast<std::uint16_t>(pixel);
            for (int x = 0; x < w; ++x)
                std::memcpy(first + 2 * x, &v, 2);
            break;
        }
        default:
            for (int x = 0; x < w; ++x)
                std::memcpy(first + 4 * x, &pixel, 4);
            break;
    }
    std::uint8_t* row = first;
    for (int y = r.top + 1; y < r.bottom; ++y) {
        row += strideBytes;
        std::memcpy(row, first, rowBytes);
    }
    damageRegion(r);
}

void FramePixelBuffer::imageRect(const Rect& rect, const void* pixels)
{
    const Rect r = rect.Intersect(bounds());
    if (r.IsEmpty() || !m_data)
        return;
    const int bytes = bytesPerPixel();
    const auto sourceStride = static_cast<std::size_t>(rect.Width()) * bytes;
    const auto* source = static_cast<const std::uint8_t*>(pixels) + (r.top - rect.top) * sourceStride +
                         static_cast<std::size_t>(r.left - rect.left) * bytes;
    const auto rowBytes = static_cast<std::size_t>(r.Width()) * bytes;
    const auto strideBytes = static_cast<std::size_t>(m_stride) * bytes;
    std::uint8_t* row = rowAt(r.left, r.top);
    for (int y = r.top; y < r.bottom; ++y, source += sourceStride, row += strideBytes)
        std::memcpy(row, source, rowBytes);
    damageRegion(r);
}

void FramePixelBuffer::copyRect(const Rect& destination, const Point& delta)
{
    // Both the destination and its source must lie in the frame.
    const Rect r = destination.Intersect(bounds()).Intersect(bounds().Translate(delta));
    if (r.IsEmpty() || !m_data)
        return;
    const int bytes = bytesPerPixel();
    const auto rowBytes = static_cast<std::size_t>(r.Width()) * bytes;
    if (delta.y > 0) {
        for (int y = r.bottom - 1; y >= r.top; --y)
            std::memmove(rowAt(r.left, y), rowAt(r.left - delta.x, y - delta.y), rowBytes);
    } else {
        for (int y = r.top; y < r.bottom; ++y)
            std::memmove(rowAt(r.left, y), rowAt(r.left - delta.x, y - delta.y), rowBytes);
    }
    damageRegion(r);
}

void FramePixelBuffer::maskRect(const Rect& rect, const void* pixels, const void* mask)
{
    const Rect r = rect.Intersect(bounds());
    if (r.IsEmpty() || !m_data)
        return;
    const int bytes = bytesPerPixel();
    const auto* source = static_cast<const std::uint8_t*>(pixels);
    const auto* maskBytes = static_cast<const std::uint8_t*>(mask);
    const int maskStride = (rect.Width() + 7) / 8;
    for (int y = r.top; y < r.bottom; ++y) {
        const int sy = y - rect.top;
        for (int x = r.left; x < r.right; ++x) {
            const int sx = x - rect.left;
            if (maskBytes[sy * maskStride + sx / 8] & (0x80 >> (sx % 8)))
                std::memcpy(rowAt(x, y), source + (static_cast<std::size_t>(sy) * rect.Width() + sx) * bytes,
                            bytes);
        }
    }
    damageRegion(r);
}

void FramePixelBuffer::ReformatPixels()
{
    if (!m_data)
        return;
    const int bytes = bytesPerPixel();
    Colour colour;
    for (int y = 0; y < m_height; ++y) {
        std::uint8_t* p = rowAt(0, y);
        for (int x = 0; x < m_width; ++x, p += bytes) {
            m_pf.rgbFromPixel(LoadPixel(p, bytes), m_colourMap, &colour);
            StorePixel(p, bytes, m_pf.pixelFromRGB(colour.red, colour.green, colour.blue));
        }
    }
}

void FramePixelBuffer::getImage(void* destination, const Rect& rect, int destinationStride) const
{
    const Rect r = rect.Intersect(bounds());
    if (r.IsEmpty() || !m_data)
        return;
    const int bytes = bytesPerPixel();
    const auto stride =
        static_cast<std::size_t>(destinationStride ? destinationStride : rect.Width()) * bytes;
    auto* target = static_cast<std::uint8_t*>(destination) + (r.top - rect.top) * stride +
                   static_cast<std::size_t>(r.left - rect.left) * bytes;
    const auto rowBytes = static_cast<std::size_t>(r.Width()) * bytes;
    for (int y = r.top; y < r.bottom; ++y, target += stride)
        std::memcpy(target, rowAt(r.left, y), rowBytes);
}

}  // namespace morvu
