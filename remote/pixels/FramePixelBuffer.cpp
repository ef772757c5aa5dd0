#include "remote/pixels/FramePixelBuffer.h"

#include <cstring>
#include <type_traits>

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
// (64 pixels at most) and all rows of a rectangle are as long: the way a row
// is written is chosen once for the rectangle, not for every row. A row is
// written inline from both ends with two pieces that may overlap, where a
// library call per row would cost more than the copy (far more where the C
// runtime's memcpy is slow to call). Long rows still go to memcpy.
constexpr std::size_t kInlineRowBytes = 512;
constexpr std::size_t kLargestPiece = 64;

// A tile's rows lie a frame row apart, too short for the processor to see a
// stream in them, and a frame is mostly larger than the core's caches: the
// rows some way ahead of the one being written are asked for, so that their
// cache misses overlap with the writing. They are asked into the second
// level, which has room for more requests in flight than the first. Long
// rows are left to the processor.
constexpr int kPrefetchRows = 8;

// Written out as the instruction: GCC deletes __builtin_prefetch in a loop
// that does nothing else, and the rows went unprefetched in the Windows
// builds. A prefetch never faults, wherever it points.
inline void PrefetchLine(const std::uint8_t* at)
{
#if defined(__x86_64__) || defined(__i386__)
    __asm__ volatile("prefetcht1 %0" : : "m"(*at));
#else
    __builtin_prefetch(at, 1, 2);
#endif
}

// Every cache line of a row of n bytes, Piece <= n <= 2 * Piece (or longer
// where Loop); its first and last bytes always.
template <std::size_t Piece, bool Loop>
inline void PrefetchRow(const std::uint8_t* at, std::size_t n)
{
    PrefetchLine(at);
    if constexpr (Loop) {
        for (std::size_t i = 64; i < n; i += 64)
            PrefetchLine(at + i);
    } else if constexpr (Piece == 64) {
        PrefetchLine(at + 64);
    }
    PrefetchLine(at + n - 1);
}

template <std::size_t Piece>
using PieceBytes = std::integral_constant<std::size_t, Piece>;

// Rows of n bytes, Piece <= n <= 2 * Piece, or n > 2 * Piece where Loop
// (then in Piece steps and a last piece from the end, which may overlap):
// `write(to, y, offset, PieceBytes<Piece>)` writes Piece bytes of row y's
// content from its offset. Short rows kPrefetchRows ahead are asked for
// while these are written.
template <std::size_t Piece, bool Loop, class Write>
inline void WriteRows(std::uint8_t* row, std::size_t strideBytes, std::size_t n, int height, Write write)
{
    constexpr PieceBytes<Piece> piece;
    const auto one = [&](std::uint8_t * at, int y) __attribute__((always_inline))
    {
        if constexpr (Loop) {
            for (std::size_t i = 0; i + Piece < n; i += Piece)
                write(at + i, y, i, piece);
        } else {
            write(at, y, 0, piece);
        }
        write(at + n - Piece, y, n - Piece, piece);
    };
    int y = 0;
    if (n <= kInlineRowBytes) {
        for (; y < kPrefetchRows && y < height; ++y)
            PrefetchRow<Piece, Loop>(row + y * strideBytes, n);
        y = 0;
        for (; y + kPrefetchRows < height; ++y, row += strideBytes) {
            PrefetchRow<Piece, Loop>(row + kPrefetchRows * strideBytes, n);
            one(row, y);
        }
    }
    for (; y < height; ++y, row += strideBytes)
        one(row, y);
}

// As WriteRows, with the piece size that suits rows of n bytes (n > 0).
template <class Write>
inline void WriteRowsOf(std::uint8_t* row, std::size_t strideBytes, std::size_t n, int height, Write write)
{
    if (n > 2 * kLargestPiece)
        WriteRows<kLargestPiece, true>(row, strideBytes, n, height, write);
    else if (n >= 64)
        WriteRows<64, false>(row, strideBytes, n, height, write);
    else if (n >= 32)
        WriteRows<32, false>(row, strideBytes, n, height, write);
    else if (n >= 16)
        WriteRows<16, false>(row, strideBytes, n, height, write);
    else if (n >= 8)
        WriteRows<8, false>(row, strideBytes, n, height, write);
    else if (n >= 4)
        WriteRows<4, false>(row, strideBytes, n, height, write);
    else if (n >= 2)
        WriteRows<2, false>(row, strideBytes, n, height, write);
    else
        WriteRows<1, false>(row, strideBytes, n, height, write);
}

}  // namespace

int FramePixelBuffer::bytesPerPixel() const
{
    const int bytes = m_pf.bitsPerPixel / 8;
    if ((bytes != 1 && bytes != 2 && bytes != 4) || m_pf.bitsPerPixel % 8 != 0)
        throw InternalErrException("unsupported pixel size");
    return bytes;
}

std::uint8_t* FramePixelBuffer::rowsOf(const Rect& rect, std::size_t* strideBytes) const
{
    if (!m_data || rect.IsEmpty() || rect.left < 0 || rect.top < 0 || rect.right > m_width ||
        rect.bottom > m_height)
        return nullptr;
    *strideBytes = static_cast<std::size_t>(m_stride) * bytesPerPixel();
    return rowAt(rect.left, rect.top);
}

void FramePixelBuffer::fillRect(const Rect& rect, std::uint32_t pixel)
{
    const Rect r = rect.Intersect(bounds());
    if (r.IsEmpty() || !m_data)
        return;
    const int bytes = bytesPerPixel();
    // The pixel repeated: every piece of a row starts on a pixel boundary
    // (rows and pieces are whole pixels), so each is the pattern from its
    // start.
    std::uint8_t pattern[kLargestPiece];
    for (std::size_t i = 0; i < kLargestPiece; i += static_cast<std::size_t>(bytes))
        StorePixel(pattern + i, bytes, pixel);
    WriteRowsOf(rowAt(r.left, r.top), static_cast<std::size_t>(m_stride) * bytes,
                static_cast<std::size_t>(r.Width()) * bytes, r.Height(),
                [&](std::uint8_t* to, int, std::size_t, auto piece) { std::memcpy(to, pattern, piece()); });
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
    if (rowBytes > kInlineRowBytes) {
        for (int y = 0; y < r.Height(); ++y, source += sourceStride, row += strideBytes)
            std::memcpy(row, source, rowBytes);
    } else {
        WriteRowsOf(row, strideBytes, rowBytes, r.Height(),
                    [&](std::uint8_t* to, int y, std::size_t offset, auto piece) {
                        std::memcpy(to, source + static_cast<std::size_t>(y) * sourceStride + offset,
                                    piece());
                    });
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
