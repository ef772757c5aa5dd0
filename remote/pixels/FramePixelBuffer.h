#pragma once
// A rectangular frame of pixels in one block, row after row (the stride is
// the width, or a little more where the memory wants aligned rows), in the
// session's pixel format. Subclasses own the memory: plain
// memory, or a GDI DIB section on Windows.
//
// The drawing operations clip to the frame: a rectangle reaching outside it
// (a server still drawing at an old size) never writes outside the block.

#include <cstddef>
#include <cstdint>

#include "remote/pixels/PixelFormat.h"
#include "remote/pixels/Rect.h"

namespace morvu {

class ColourMap;

class FramePixelBuffer {
public:
    virtual ~FramePixelBuffer() = default;

    virtual void setPF(const PixelFormat& pf) { m_pf = pf; }
    virtual const PixelFormat* getPF() const { return &m_pf; }
    virtual int getStride() const { return m_stride; }
    // Called with every changed region; nothing needs it here.
    virtual void damageRegion(const Rect&) {}
    virtual ColourMap* getColourMap() const { return m_colourMap; }

    virtual void fillRect(const Rect& rect, std::uint32_t pixel);
    // pixels are packed at the rectangle's width.
    virtual void imageRect(const Rect& rect, const void* pixels);
    // The source is the destination moved back by delta; overlap is allowed.
    virtual void copyRect(const Rect& destination, const Point& delta);
    // One mask bit per pixel, most significant first, each row on a new byte.
    virtual void maskRect(const Rect& rect, const void* pixels, const void* mask);
    // Every pixel through rgbFromPixel and back: applies a new colour map.
    virtual void ReformatPixels();
    // destinationStride in pixels; 0 means the rectangle's width.
    virtual void getImage(void* destination, const Rect& rect, int destinationStride = 0) const;

    // rect's top-left pixel where rect lies inside the frame and is not
    // empty, with the bytes from one row to the next; otherwise null.
    std::uint8_t* rowsOf(const Rect& rect, std::size_t* strideBytes) const;

    int width() const { return m_width; }
    int height() const { return m_height; }
    Rect bounds() const { return {0, 0, m_width, m_height}; }
    const std::uint8_t* data() const { return m_data; }

    // Bytes per pixel of the current format: 1, 2 or 4; any other size
    // throws InternalErrException "unsupported pixel size".
    int bytesPerPixel() const;

protected:
    FramePixelBuffer() : m_pf(PixelFormat{}) {}
    FramePixelBuffer(const FramePixelBuffer&) = delete;
    FramePixelBuffer& operator=(const FramePixelBuffer&) = delete;

    std::uint8_t* rowAt(int x, int y) const
    {
        return m_data + (static_cast<std::size_t>(y) * m_stride + x) * bytesPerPixel();
    }

    std::uint8_t* m_data = nullptr;  // first pixel of the top row, or none
    PixelFormat m_pf;
    int m_width = 0;
    int m_height = 0;
    int m_stride = 0;  // pixels from one row to the next
    ColourMap* m_colourMap = nullptr;
};

}  // namespace morvu
