/*
 * Draws the reader's rectangles into m_buffer and hands copies of the result to other threads.
 * Drawing calls and Snapshot take m_lock one call at a time, while HoldFrameRows keeps it locked
 * past its return until ReleaseFrameRows. EndUpdate counts finished updates without the lock, so a
 * watcher can poll UpdateCount and then take a Snapshot.
 */
#include "remote/display/MemoryFrameDisplay.h"

#include <cstring>

#include "remote/rfb/CAvRenderer.h"

namespace morvu {

void MemoryFrameDisplay::SetRenderer(CAvRenderer* renderer)
{
    std::lock_guard lock(m_lock);
    m_renderer = renderer;
}

// The session's format becomes the frame's.
void MemoryFrameDisplay::OnReady()
{
    std::lock_guard lock(m_lock);
    // With no session to ask, the earlier format stays and m_formatTaken is not set, so a later
    // Resize still looks for the session's format.
    if (!m_renderer || !m_renderer->GetSessionInfo())
        return;
    m_format = m_renderer->GetSessionInfo()->pixelFormat;
    m_buffer.setPF(m_format);
    m_formatTaken = true;
}

void MemoryFrameDisplay::Resize(int width, int height)
{
    std::lock_guard lock(m_lock);
    // Before the session's format is first taken, a frame in the default
    // format would be made again at once: make it in the session's format.
    if (!m_formatTaken && m_renderer && m_renderer->GetSessionInfo())
        m_buffer.setPF(m_renderer->GetSessionInfo()->pixelFormat);
    m_buffer.setSize(width, height);
}

void MemoryFrameDisplay::EndUpdate()
{
    // Release: whoever sees the count sees the frame drawn before it.
    m_updates.fetch_add(1, std::memory_order_release);
}

void MemoryFrameDisplay::FillRect(const Rect& rect, const void* pixel)
{
    std::lock_guard lock(m_lock);
    std::uint32_t value = 0;
    // Loads the pixel's bytes as they lie in memory, without converting the byte order. memcpy is
    // used because the pointer need not be aligned for a 2- or 4-byte read.
    switch (m_buffer.bytesPerPixel()) {
        case 1:
            value = *static_cast<const std::uint8_t*>(pixel);
            break;
        case 2: {
            std::uint16_t v;
            std::memcpy(&v, pixel, 2);
            value = v;
            break;
        }
        default:
            std::memcpy(&value, pixel, 4);
            break;
    }
    m_buffer.fillRect(rect, value);
}

void MemoryFrameDisplay::ImageRect(const Rect& rect, const void* pixels)
{
    std::lock_guard lock(m_lock);
    m_buffer.imageRect(rect, pixels);
}

void MemoryFrameDisplay::CopyRect(const Rect& destination, int sourceX, int sourceY)
{
    std::lock_guard lock(m_lock);
    // Passes the distance moved, not the source position: a copy from x 90 to x 100 gives 10.
    m_buffer.copyRect(destination, {destination.left - sourceX, destination.top - sourceY});
}

bool MemoryFrameDisplay::HoldFrameRows(const Rect& rect, FrameRows* rows)
{
    std::unique_lock lock(m_lock);
    std::size_t strideBytes = 0;
    std::uint8_t* first = m_buffer.rowsOf(rect, &strideBytes);
    if (!first)
        return false;
    *rows = {first, strideBytes, m_buffer.bytesPerPixel()};
    // Gives up the guard without unlocking, so the mutex stays locked after the return; on the
    // false path above, the guard unlocks it. The mutex is not recursive, so this thread must not
    // make another locking call before ReleaseFrameRows.
    lock.release();  // until ReleaseFrameRows
    return true;
}

// Valid only after HoldFrameRows returned true, and on the same thread, as a mutex must be
// unlocked by the thread that locked it.
void MemoryFrameDisplay::ReleaseFrameRows()
{
    m_lock.unlock();
}

// The format is written only by OnReady, on the reader's thread, which is
// the only caller of these: no lock (a decoder asks once a rectangle).
const PixelFormat* MemoryFrameDisplay::GetPixelFormat()
{
    return &m_format;
}

int MemoryFrameDisplay::GetBitsPerPixel()
{
    return m_format.bitsPerPixel;
}

void MemoryFrameDisplay::ServerCutText(const char* text, int length)
{
    std::lock_guard lock(m_lock);
    // The length alone decides where the text ends; no terminator is needed.
    m_cutText.assign(text, static_cast<std::size_t>(length));
}

Colour MemoryFrameDisplay::Frame::ColourAt(int x, int y) const
{
    const std::size_t bytes = format.bitsPerPixel / 8u;
    // Rows have no padding: in a frame 10 wide, (3, 2) is pixel 23, which at 32 bits starts at
    // byte 92.
    const std::uint8_t* at =
        pixels.data() +
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * bytes;
    std::uint32_t pixel = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
        // Bytes 0x12 0x34 give 0x1234 in a big-endian format and 0x3412 in a little-endian one,
        // whatever the machine's own order.
        const std::size_t shift = 8 * (format.bigEndian ? bytes - 1 - i : i);
        pixel |= static_cast<std::uint32_t>(at[i]) << shift;
    }
    Colour colour;
    format.rgbFromPixel(pixel, nullptr, &colour);
    return colour;
}

MemoryFrameDisplay::Frame MemoryFrameDisplay::Snapshot() const
{
    // One lock covers size, format and pixels, so they agree with each other. The picture may
    // still be partway through an update, as the lock is free between rectangles.
    std::lock_guard lock(m_lock);
    Frame frame{m_buffer.width(), m_buffer.height(), *m_buffer.getPF(), {}};
    if (m_buffer.data())
        frame.pixels.assign(m_buffer.data(), m_buffer.data() + static_cast<std::size_t>(frame.width) *
                                                                   frame.height * m_buffer.bytesPerPixel());
    return frame;
}

std::uint64_t MemoryFrameDisplay::UpdateCount() const
{
    return m_updates.load(std::memory_order_acquire);
}

std::string MemoryFrameDisplay::CutText() const
{
    std::lock_guard lock(m_lock);
    return m_cutText;
}

}  // namespace morvu
