#pragma once
// Where the update reader draws. The framebuffer window and the replay
// canvas implement it; every call comes from the reader's update thread,
// except that the display itself calls back into the renderer for input.

#include <cstddef>
#include <cstdint>

#include "remote/pixels/PixelFormat.h"
#include "remote/pixels/Rect.h"

namespace morvu {

class CAvRenderer;

class IAvDisplay {
public:
    // At Start; null detaches (at Stop and when the source has ended).
    virtual void SetRenderer(CAvRenderer* renderer) = 0;
    // The session or its size is new: the display takes the session's
    // pixel format now.
    virtual void OnReady() = 0;
    virtual void Resize(int width, int height) = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    virtual void BeginRect(const Rect& rect, int encoding) = 0;
    virtual void EndRect(const Rect& rect, int encoding) = 0;
    // pixel points to one pixel of the session's format.
    virtual void FillRect(const Rect& rect, const void* pixel) = 0;
    // pixels are in the session's format, rows packed at the rectangle's width.
    virtual void ImageRect(const Rect& rect, const void* pixels) = 0;
    virtual void CopyRect(const Rect& destination, int sourceX, int sourceY) = 0;

    // The frame's own memory for a decoder to write `rect` in, instead of
    // handing its pixels over through FillRect and ImageRect (a copy and a
    // call per tile): where the display keeps the frame in memory and rect
    // lies inside it, fills `rows` and returns true, and the frame stays
    // held (other threads wait to read it) until ReleaseFrameRows, which the
    // caller makes before any other call on the display. A caller holds the
    // frame only while it writes, never while it waits for data. Otherwise
    // false, and nothing is held.
    struct FrameRows {
        std::uint8_t* first = nullptr;  // rect's top-left pixel
        std::size_t strideBytes = 0;    // from one row to the next
        int bytesPerPixel = 0;
    };
    virtual bool HoldFrameRows(const Rect&, FrameRows*) { return false; }
    virtual void ReleaseFrameRows() {}
    // The source has ended.
    virtual void Reset() = 0;
    virtual const PixelFormat* GetPixelFormat() = 0;
    virtual int GetBitsPerPixel() = 0;
    virtual void ServerCutText(const char* text, int length) = 0;

protected:
    ~IAvDisplay() = default;
};

}  // namespace morvu
