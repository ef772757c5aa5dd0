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

// Decoders hand the frame one tile at a time, so most rows written are short
// (64 pixels at most): they are copied inline, in 16-byte pieces, where a
// library call per row would cost more than the copy (far more where the C
// runtime's memcpy is slow to call). Long rows still go to memcpy. A row is
// covered from both ends by pieces that may overlap, so rows of up to 64
// bytes take no loop.
constexpr std::size_t kInlineRowBytes = 512;

template <std::size_t Bytes>
inline void CopyPiece(std::uint8_t* to, const std::uint8_t* from)
{
    std::memcpy(to, from, Bytes);
}

inline void CopyRowBytes(std::uint8_t* to, const std::uint8_t* from, std::size_t n)
{
    if (n > kInlineRowBytes) {
        std::memcpy(to, from, n);
    } else if (n >= 64) {
        for (std::size_t i = 0; i + 64 < n; i += 64)
            CopyPiece<64>(to + i, from + i);
        CopyPiece<64>(to + n - 64, from + n - 64);
    } else if (n >= 32) {
        CopyPiece<32>(to, from);
        CopyPiece<32>(to + n - 32, from + n - 32);
    } else if (n >= 16) {
        CopyPiece<16>(to, from);
        CopyPiece<16>(to + n - 16, from + n - 16);
    } else if (n >= 8) {
        CopyPiece<8>(to + n - 8, from + n - 8);
        CopyPiece<8>(to, from);
    } else {
        for (std::size_t i = 0; i < n; ++i)
            to[i] = from[i];
    }
}

// A tile's rows lie a frame row apart, too short for the processor to see a
// stream in them, and a frame is mostly larger than the core's caches: the
// rows some way ahead of the one being written are asked for, so that their
// cache misses overlap with the writing. They are asked into the second
// level, which has room for more requests in flight than the first. Long
// rows are left to the processor.
constexpr int kPrefetchRows = 8;

// Written out as the instruction: GCC deletes __builtin_prefetch in a loop
// that does nothing else, and the rows went unprefetched in the Windows
// builds.
inline void PrefetchLine(const std::uint8_t* at)
{
#if defined(__x86_64__) || defined(__i386__)
    __asm__ volatile("prefetcht1 %0" : : "m"(*at));
#else
    __builtin_prefetch(at, 1, 2);
#endif
}

inline void PrefetchRowBytes(const std::uint8_t* at, std::size_t n)
{
    if (n > kInlineRowBytes)
        return;
    for (std::size_t i = 0; i < n; i += 64)
        PrefetchLine(at + i);
    PrefetchLine(at + n - 1);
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
    const auto rowBytes = static_cast<std::size_t>(r.Width()) * bytes;
    const auto strideBytes = static_cast<std::size_t>(m_stride) * bytes;
    // 16 bytes of the pixel repeated: any row of the fill, which starts on a
    // pixel boundary, is this pattern from its start.
    std::uint8_t pattern[16];
    for (int i = 0; i < 16; i += bytes)
        StorePixel(pattern + i, bytes, pixel);
    std::uint8_t* row = rowAt(r.left, r.top);
    const int height = r.Height();
    for (int y = 0; y < kPrefetchRows && y < height; ++y)
        PrefetchRowBytes(row + y * strideBytes, rowBytes);
    for (int y = 0; y < height; ++y, row += strideBytes) {
        if (y + kPrefetchRows < height)
            PrefetchRowBytes(row + kPrefetchRows * strideBytes, rowBytes);
        if (rowBytes >= 16) {
            // The last 16 bytes apart, overlapping the loop's: the row
            // length is a whole number of pixels, so they are the pattern too.
            for (std::size_t x = 0; x + 16 < rowBytes; x += 16)
                std::memcpy(row + x, pattern, 16);
            std::memcpy(row + rowBytes - 16, pattern, 16);
        } else {
            for (std::size_t x = 0; x < rowBytes; x += static_cast<std::size_t>(bytes))
                StorePixel(row + x, bytes, pixel);
        }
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
    const int height = r.Height();
    for (int y = 0; y < kPrefetchRows && y < height; ++y)
        PrefetchRowBytes(row + y * strideBytes, rowBytes);
    for (int y = 0; y < height; ++y, source += sourceStride, row += strideBytes) {
        if (y + kPrefetchRows < height)
            PrefetchRowBytes(row + kPrefetchRows * strideBytes, rowBytes);
        CopyRowBytes(row, source, rowBytes);
    }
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
