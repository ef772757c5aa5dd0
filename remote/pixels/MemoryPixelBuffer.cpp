/*
 * Both setters lead to Reallocate, which either keeps the block and changes only the format, or
 * moves the picture into a new zeroed block. The inherited drawing operations work through the
 * m_data and m_stride set here, so pointers into the frame do not outlive a change of size or
 * pixel size.
 */
#include "remote/pixels/MemoryPixelBuffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "remote/rfb/CAvException.h"
#include "remote/pixels/FramebufferLimits.h"

namespace morvu {

void MemoryPixelBuffer::setPF(const PixelFormat& pf)
{
    Reallocate(m_width, m_height, pf);
}

void MemoryPixelBuffer::setSize(int width, int height)
{
    Reallocate(width, height, m_pf);
}

void MemoryPixelBuffer::Reallocate(int width, int height, const PixelFormat& pf)
{
    // Both checks come before any member changes, so a refused request leaves the old frame
    // intact.
    if (width < 0 || height < 0 || width > kMaxFramebufferSide || height > kMaxFramebufferSide)
        throw InternalErrException("framebuffer size out of range");
    const int bits = pf.bitsPerPixel;
    if (bits != 0 && bits != 8 && bits != 16 && bits != 32)
        throw InternalErrException("unsupported pixel size");
    // Must be read before m_pf is replaced, since bytesPerPixel goes by the current format.
    const int oldBytes = m_data ? bytesPerPixel() : 0;
    // Same size and pixel size: the picture stays where it is.
    if (m_data && width == m_width && height == m_height && pf.bitsPerPixel == m_pf.bitsPerPixel) {
        m_pf = pf;
        return;
    }
    const int oldWidth = m_width;
    const int oldHeight = m_height;
    // Keeps the old block alive for the copy below and frees it on every way out.
    const std::unique_ptr<std::uint8_t, FreeDeleter> old = std::move(m_pixels);

    m_pf = pf;
    m_width = width;
    m_height = height;
    m_stride = width;
    // Stays null for an empty frame or a failed allocation, which makes the drawing operations
    // return early.
    m_data = nullptr;
    if (width == 0 || height == 0 || pf.bitsPerPixel == 0)
        return;
    const int bytes = bytesPerPixel();
    m_pixels.reset(static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(width) * height, bytes)));
    if (!m_pixels)
        throw InternalErrException("not enough memory for the framebuffer");
    m_data = m_pixels.get();
    if (oldBytes != bytes)
        return;
    // Only the common area is copied: going from 100x50 to 80x60 at 4 bytes copies 50 rows of 320
    // bytes.
    const auto rowBytes = static_cast<std::size_t>(std::min(width, oldWidth)) * bytes;
    for (int y = 0; y < std::min(height, oldHeight); ++y)
        std::memcpy(m_data + static_cast<std::size_t>(y) * width * bytes,
                    old.get() + static_cast<std::size_t>(y) * oldWidth * bytes, rowBytes);
}

}  // namespace morvu
