/*
 * Calls from the reader are turned into text lines and, where they draw, applied to a memory
 * buffer. The constructor fixes the pixel format and Resize gives the buffer its size, so Resize
 * has to come before drawing. Drawing calls log before they touch the buffer, which keeps the list
 * in call order. Nothing here locks, so a test must not read the calls or pixels while another
 * thread is still drawing.
 */
#pragma once
// A display that draws into memory and logs every call as a short line, so
// tests can check both the picture and the order of the reader's calls.

#include <cstring>
#include <string>
#include <vector>

#include "remote/rfb/CAvRenderer.h"
#include "remote/display/IAvDisplay.h"
#include "remote/pixels/MemoryPixelBuffer.h"

namespace morvu::test {

// Gives edges, not a size: a 3 by 2 rectangle at 7,0 reads "7,0,10,2".
inline std::string Describe(const Rect& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

class RecordingDisplay : public IAvDisplay {
public:
    explicit RecordingDisplay(const PixelFormat& pf) : m_format(pf) { m_buffer.setPF(pf); }

    void SetRenderer(CAvRenderer* renderer) override { Log(renderer ? "SetRenderer" : "SetRenderer(null)"); }
    void OnReady() override { Log("OnReady"); }
    void Resize(int width, int height) override
    {
        Log("Resize " + std::to_string(width) + "x" + std::to_string(height));
        m_buffer.setSize(width, height);
    }
    void BeginUpdate() override { Log("BeginUpdate"); }
    void EndUpdate() override { Log("EndUpdate"); }
    void BeginRect(const Rect& r, int encoding) override
    {
        Log("BeginRect " + Describe(r) + " " + std::to_string(encoding));
    }
    void EndRect(const Rect& r, int) override { Log("EndRect " + Describe(r)); }
    void FillRect(const Rect& r, const void* pixel) override
    {
        Log("FillRect " + Describe(r));
        // Zeroed first because a pixel narrower than 32 bits fills just some of these bytes.
        std::uint32_t v = 0;
        std::memcpy(&v, pixel, static_cast<std::size_t>(m_buffer.bytesPerPixel()));
        m_buffer.fillRect(r, v);
    }
    void ImageRect(const Rect& r, const void* pixels) override
    {
        Log("ImageRect " + Describe(r));
        m_buffer.imageRect(r, pixels);
    }
    void CopyRect(const Rect& r, int sx, int sy) override
    {
        Log("CopyRect " + Describe(r) + " from " + std::to_string(sx) + "," + std::to_string(sy));
        // The buffer wants destination minus source: a rectangle at left 10 copied from sx 4 has a
        // delta of 6.
        m_buffer.copyRect(r, {r.left - sx, r.top - sy});
    }
    // Offered only when a test sets offerFrame; holding and releasing are
    // logged, and the holds counted, so that a test sees them paired.
    bool HoldFrameRows(const Rect& r, FrameRows* rows) override
    {
        // A refused hold is neither logged nor counted, so it needs no release.
        if (!offerFrame)
            return false;
        std::size_t strideBytes = 0;
        std::uint8_t* first = m_buffer.rowsOf(r, &strideBytes);
        if (!first)
            return false;
        Log("HoldFrameRows " + Describe(r));
        ++held;
        *rows = {first, strideBytes, m_buffer.bytesPerPixel()};
        return true;
    }
    void ReleaseFrameRows() override
    {
        Log("ReleaseFrameRows");
        // Back at 0 when holds and releases pair up; a release too many makes it negative.
        --held;
    }
    void Reset() override { Log("Reset"); }
    const PixelFormat* GetPixelFormat() override { return &m_format; }
    int GetBitsPerPixel() override { return m_format.bitsPerPixel; }
    void ServerCutText(const char* text, int length) override
    {
        // Built from the given length, so the text needs no terminating zero; the length must not
        // be negative.
        Log("ServerCutText " + std::to_string(length) + " " +
            std::string(text, static_cast<std::size_t>(length)));
    }

    // Does no bounds check: x and y must lie inside the current size. Unused high bytes stay 0, so
    // narrow pixels compare directly with plain numbers.
    std::uint32_t PixelAt(int x, int y) const
    {
        std::uint32_t v = 0;
        const int bytes = m_buffer.bytesPerPixel();
        std::memcpy(&v, m_buffer.data() + (static_cast<std::size_t>(y) * m_buffer.width() + x) * bytes,
                    static_cast<std::size_t>(bytes));
        return v;
    }

    std::vector<std::string> calls;
    bool offerFrame = false;
    int held = 0;  // frame holds not yet released
    MemoryPixelBuffer& buffer() { return m_buffer; }

private:
    void Log(std::string line) { calls.push_back(std::move(line)); }

    // Kept beside the buffer because GetPixelFormat hands out its address, which stays valid as
    // long as the display does.
    PixelFormat m_format;
    MemoryPixelBuffer m_buffer;
};

}  // namespace morvu::test
