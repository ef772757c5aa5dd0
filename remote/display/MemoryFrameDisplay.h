#pragma once
// A display that keeps the frame in memory and shows it nowhere: the update
// reader's target for decoding without a window (the decoder benchmark,
// tests, fuzzing). Its frame may be read from another thread while the
// reader draws.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "remote/display/IAvDisplay.h"
#include "remote/pixels/MemoryPixelBuffer.h"

namespace morvu {

class MemoryFrameDisplay : public IAvDisplay {
public:
    struct Frame {
        int width = 0;
        int height = 0;
        PixelFormat format;
        std::vector<std::uint8_t> pixels;  // rows packed, each pixel in the format's byte order

        // The colour at (x, y), which must lie in the frame: 16-bit components,
        // black for a colour-map format.
        Colour ColourAt(int x, int y) const;
    };

    void SetRenderer(CAvRenderer* renderer) override;
    void OnReady() override;
    void Resize(int width, int height) override;
    void BeginUpdate() override {}
    void EndUpdate() override;
    void BeginRect(const Rect&, int) override {}
    void EndRect(const Rect&, int) override {}
    void FillRect(const Rect& rect, const void* pixel) override;
    void ImageRect(const Rect& rect, const void* pixels) override;
    void CopyRect(const Rect& destination, int sourceX, int sourceY) override;
    bool HoldFrameRows(const Rect& rect, FrameRows* rows) override;
    void ReleaseFrameRows() override;
    void Reset() override {}
    const PixelFormat* GetPixelFormat() override;
    int GetBitsPerPixel() override;
    void ServerCutText(const char* text, int length) override;

    Frame Snapshot() const;
    std::uint64_t UpdateCount() const;
    std::string CutText() const;

private:
    mutable std::mutex m_lock;
    CAvRenderer* m_renderer = nullptr;
    PixelFormat m_format;
    MemoryPixelBuffer m_buffer;
    std::atomic<std::uint64_t> m_updates{0};  // read from any thread
    bool m_formatTaken = false;
    std::string m_cutText;
};

}  // namespace morvu
