// Feeds the update reader and the ZRLE decoder arbitrary server bytes after a
// valid initialisation. The first input byte picks the session's pixel
// format; the rest is the stream after the handshake, served as a recorded
// stream serves it (compressed sections already inflated). Checks that every
// drawing call stays inside the frame the reader announced.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "remote/rfb/CAvRenderer.h"
#include "remote/display/IAvDisplay.h"
#include "remote/pixels/MemoryPixelBuffer.h"

namespace morvu {
namespace {

// Frames larger than this are checked for bounds without being allocated.
constexpr long long kMaxAllocatedPixels = 1 << 16;

class FuzzSource : public IAvDataSource {
public:
    FuzzSource(const std::uint8_t* data, std::size_t size, const PixelFormat& pf) : m_data(data), m_size(size)
    {
        m_info.width = 80;
        m_info.height = 70;
        m_info.pixelFormat = pf;
    }
    void Close() override {}
    const RfbSessionInfo* GetSessionInfo() override { return &m_info; }
    std::size_t ReadSome(void* buffer, std::size_t n) override
    {
        const std::size_t k = n < m_size - m_offset ? n : m_size - m_offset;
        if (k == 0)
            throw DataSourceTerminated{};
        std::memcpy(buffer, m_data + m_offset, k);
        m_offset += k;
        return k;
    }
    void ReadExact(void* buffer, std::size_t n) override
    {
        if (m_size - m_offset < n)
            throw DataSourceTerminated{};
        std::memcpy(buffer, m_data + m_offset, n);
        m_offset += n;
    }
    std::size_t Write(const void*, std::size_t n) override { return n; }
    void SetCompress(bool, std::uint32_t) override {}
    void ClearCompress() override {}
    void Recover() override {}
    void SetBandwidth(std::uint32_t) override {}
    void WaitBandwidth() override {}

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_offset = 0;
    RfbSessionInfo m_info;
};

class CheckingDisplay : public IAvDisplay {
public:
    explicit CheckingDisplay(const PixelFormat& pf) : m_format(pf) {}
    void SetRenderer(CAvRenderer*) override {}
    void OnReady() override {}
    void Resize(int width, int height) override
    {
        m_frame = {0, 0, width, height};
        m_allocated = static_cast<long long>(width) * height <= kMaxAllocatedPixels;
        m_buffer.setPF(m_format);
        m_buffer.setSize(m_allocated ? width : 0, m_allocated ? height : 0);
    }
    void BeginUpdate() override {}
    void EndUpdate() override {}
    void BeginRect(const Rect& r, int) override { Check(r); }
    void EndRect(const Rect& r, int) override { Check(r); }
    void FillRect(const Rect& r, const void* pixel) override
    {
        Check(r);
        std::uint32_t v = 0;
        std::memcpy(&v, pixel, m_format.bitsPerPixel / 8);
        m_buffer.fillRect(r, v);
    }
    void ImageRect(const Rect& r, const void* pixels) override
    {
        Check(r);
        m_buffer.imageRect(r, pixels);
    }
    void CopyRect(const Rect& r, int sx, int sy) override
    {
        Check(r);
        Check(Rect::FromSize(sx, sy, r.Width(), r.Height()));
        m_buffer.copyRect(r, {r.left - sx, r.top - sy});
    }
    void Reset() override {}
    const PixelFormat* GetPixelFormat() override { return &m_format; }
    int GetBitsPerPixel() override { return m_format.bitsPerPixel; }
    void ServerCutText(const char* text, int length) override
    {
        volatile char sink = 0;
        for (int i = 0; i < length; ++i)
            sink = static_cast<char>(sink ^ text[i]);
    }

private:
    void Check(const Rect& r) const
    {
        if (r.IsEmpty() || !r.IsInside(m_frame))
            std::abort();
    }

    PixelFormat m_format;
    Rect m_frame;
    bool m_allocated = false;
    MemoryPixelBuffer m_buffer;
};

PixelFormat FormatFor(std::uint8_t selector)
{
    PixelFormat pf = PixelFormat::Rgb565();
    switch (selector % 5) {
        case 0:
            return pf;
        case 1:
            return PixelFormat::TrueColour8();
        case 2:  // 32 bits, 3 wire bytes
            pf.bitsPerPixel = 32;
            pf.depth = 24;
            pf.redMax = pf.greenMax = pf.blueMax = 255;
            pf.redShift = 16;
            pf.greenShift = 8;
            pf.blueShift = 0;
            return pf;
        case 3:  // 32 bits, 3 wire bytes in the high bytes
            pf.bitsPerPixel = 32;
            pf.depth = 24;
            pf.redMax = pf.greenMax = pf.blueMax = 255;
            pf.redShift = 24;
            pf.greenShift = 16;
            pf.blueShift = 8;
            return pf;
        default:  // 32 bits, 4 wire bytes
            pf.bitsPerPixel = 32;
            pf.depth = 30;
            pf.redMax = pf.greenMax = pf.blueMax = 1023;
            pf.redShift = 20;
            pf.greenShift = 10;
            pf.blueShift = 0;
            return pf;
    }
}

}  // namespace
}  // namespace morvu

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace morvu;
    if (size < 1)
        return 0;
    const PixelFormat pf = FormatFor(data[0]);
    CheckingDisplay display(pf);
    RefPtr<FuzzSource> source(new FuzzSource(data + 1, size - 1, pf));
    CAvRenderer reader;
    reader.SetDisplay(&display);
    reader.SetRefreshInterval(0);
    reader.RunToEnd(CRfbConnParams{}, source.Get());
    return 0;
}
