// Feeds the update reader and the ZRLE decoder arbitrary server bytes after a
// valid initialisation. The input starts with a five-byte header:
//
//   byte 0     bits 0-2: the session's pixel format (see FormatFor);
//              bit 3: the format's byte order is big-endian;
//              bits 4-5: how compressed sections are served (CompressedSections)
//   bytes 1-4  frame width and height, 16 bits each (little-endian), taken
//              into 1 .. kMaxFramebufferSide
//
// and the rest is the server's stream after the handshake. Checks that every
// drawing call stays inside the frame the reader announced.

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "remote/display/IAvDisplay.h"
#include "remote/pixels/FramebufferLimits.h"
#include "remote/pixels/MemoryPixelBuffer.h"
#include "remote/rfb/CAvException.h"
#include "remote/rfb/CAvRenderer.h"
#include "remote/stream/IRawByteReader.h"
#include "remote/stream/ZlibInStream.h"

namespace morvu {
namespace {

// Frames larger than this are checked for bounds without being allocated.
constexpr long long kMaxAllocatedPixels = 1 << 16;
constexpr std::size_t kHeaderBytes = 5;

enum class CompressedSections {
    // The section's bytes are content: they are deflated here, on one zlib
    // stream for the whole session, and inflated back by the connection's
    // own inflate stream, as a live session does.
    Deflated = 0,
    // Served as a recording serves them: already inflated.
    Inflated = 1,
    // The bytes are handed to the inflate stream as they stand (broken zlib data).
    AsTheyStand = 2,
};

class FuzzSource : public IAvDataSource, private IRawByteReader {
public:
    FuzzSource(const std::uint8_t* data, std::size_t size, const RfbSessionInfo& info,
               CompressedSections mode)
        : m_data(data), m_size(size), m_info(info), m_mode(mode), m_inflate(*this)
    {
        if (deflateInit(&m_deflate, Z_DEFAULT_COMPRESSION) != Z_OK)
            std::abort();
    }
    ~FuzzSource() override { deflateEnd(&m_deflate); }

    void Close() override {}
    const RfbSessionInfo* GetSessionInfo() override { return &m_info; }
    std::size_t ReadSome(void* buffer, std::size_t n) override
    {
        return m_compressed ? m_inflate.Read(buffer, n, ReadMode::Some) : ReadRaw(buffer, n, ReadMode::Some);
    }
    void ReadExact(void* buffer, std::size_t n) override
    {
        if (m_compressed)
            m_inflate.Read(buffer, n, ReadMode::Exact);
        else
            ReadRaw(buffer, n, ReadMode::Exact);
    }
    // Read-ahead within a section, as the live connection allows it.
    std::size_t ReadInSection(void* buffer, std::size_t n) override
    {
        return m_compressed ? m_inflate.Read(buffer, n, ReadMode::Some) : 0;
    }
    std::size_t Write(const void*, std::size_t n) override { return n; }
    void SetCompress(bool on, std::uint32_t n) override
    {
        if (m_mode == CompressedSections::Inflated)
            return;
        m_compressed = on;
        if (m_mode == CompressedSections::AsTheyStand) {
            m_inflate.SetRemaining(n);
            return;
        }
        // The next n bytes become the section's content, served deflated.
        const std::size_t take = n < m_size - m_offset ? n : m_size - m_offset;
        m_sectionOffset = 0;
        if (take == 0) {
            // zlib refuses a second flush with nothing new in between.
            m_section.clear();
            m_inflate.SetRemaining(0);
            return;
        }
        m_section.assign(deflateBound(&m_deflate, static_cast<uLong>(take)) + 16, 0);
        m_deflate.next_in = const_cast<Bytef*>(m_data + m_offset);
        m_deflate.avail_in = static_cast<uInt>(take);
        m_deflate.next_out = m_section.data();
        m_deflate.avail_out = static_cast<uInt>(m_section.size());
        if (deflate(&m_deflate, Z_SYNC_FLUSH) != Z_OK || m_deflate.avail_in != 0)
            std::abort();
        m_section.resize(m_section.size() - m_deflate.avail_out);
        m_offset += take;
        m_sectionOffset = 0;
        m_inflate.SetRemaining(static_cast<std::uint32_t>(m_section.size()));
    }
    void ClearCompress() override
    {
        if (!m_compressed)
            return;
        m_compressed = false;
        m_inflate.Drain();
        m_section.clear();
    }
    void Recover() override {}
    void SetBandwidth(std::uint32_t) override {}
    void WaitBandwidth() override {}

private:
    // Below the inflate stream: the section's deflated bytes while one is
    // being served, the input itself otherwise.
    std::size_t ReadRaw(void* buffer, std::size_t n, ReadMode mode) override
    {
        const bool fromSection = m_compressed && m_mode == CompressedSections::Deflated;
        const std::uint8_t* data = fromSection ? m_section.data() : m_data;
        const std::size_t size = fromSection ? m_section.size() : m_size;
        std::size_t& offset = fromSection ? m_sectionOffset : m_offset;
        const std::size_t left = size - offset;
        if (left == 0 || (mode == ReadMode::Exact && left < n))
            throw DataSourceTerminated{};
        const std::size_t k = n < left ? n : left;
        std::memcpy(buffer, data + offset, k);
        offset += k;
        return k;
    }
    // In place, as the live connection hands out its receive buffer.
    const std::uint8_t* ReadRawInPlace(std::size_t n, std::size_t* got, std::uint8_t*) override
    {
        const bool fromSection = m_compressed && m_mode == CompressedSections::Deflated;
        const std::uint8_t* data = fromSection ? m_section.data() : m_data;
        const std::size_t size = fromSection ? m_section.size() : m_size;
        std::size_t& offset = fromSection ? m_sectionOffset : m_offset;
        const std::size_t left = size - offset;
        if (left == 0)
            throw DataSourceTerminated{};
        const std::uint8_t* at = data + offset;
        *got = n < left ? n : left;
        offset += *got;
        return at;
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_offset = 0;
    RfbSessionInfo m_info;
    CompressedSections m_mode;
    bool m_compressed = false;
    z_stream m_deflate{};
    std::vector<std::uint8_t> m_section;
    std::size_t m_sectionOffset = 0;
    ZlibInStream m_inflate;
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
    // Every other tile is written straight into the frame, the rest handed
    // over through the calls above: both ways are fuzzed on every input.
    bool HoldFrameRows(const Rect& r, FrameRows* rows) override
    {
        Check(r);
        if (m_held)
            std::abort();
        m_offer = !m_offer;
        std::size_t strideBytes = 0;
        std::uint8_t* first = m_offer ? m_buffer.rowsOf(r, &strideBytes) : nullptr;
        if (!first)
            return false;
        *rows = {first, strideBytes, m_buffer.bytesPerPixel()};
        m_held = true;
        return true;
    }
    void ReleaseFrameRows() override
    {
        if (!m_held)
            std::abort();
        m_held = false;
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
    // A rectangle outside the frame, or any other call while the frame is
    // held, is a decoder fault.
    void Check(const Rect& r) const
    {
        if (r.IsEmpty() || !r.IsInside(m_frame) || m_held)
            std::abort();
    }

    PixelFormat m_format;
    Rect m_frame;
    bool m_allocated = false;
    bool m_offer = false;
    bool m_held = false;
    MemoryPixelBuffer m_buffer;
};

PixelFormat TrueColour(int bits, int depth, int max, int redShift, int greenShift, int blueShift)
{
    PixelFormat pf;
    pf.bitsPerPixel = static_cast<std::uint8_t>(bits);
    pf.depth = static_cast<std::uint8_t>(depth);
    pf.trueColour = 1;
    pf.redMax = pf.greenMax = pf.blueMax = static_cast<std::uint16_t>(max);
    pf.redShift = static_cast<std::uint8_t>(redShift);
    pf.greenShift = static_cast<std::uint8_t>(greenShift);
    pf.blueShift = static_cast<std::uint8_t>(blueShift);
    return pf;
}

// Every depth the client works with: one byte, two bytes, and four bytes
// with three wire bytes in the low or the high end (ZRLE's compact pixels)
// or all four on the wire.
PixelFormat FormatFor(std::uint8_t selector)
{
    PixelFormat pf;
    switch (selector & 7) {
        case 0:
            pf = PixelFormat::Rgb565();
            break;
        case 1:
            pf = PixelFormat::TrueColour8();
            break;
        case 2:
            pf = TrueColour(32, 24, 255, 16, 8, 0);
            break;
        case 3:
            pf = TrueColour(32, 24, 255, 24, 16, 8);
            break;
        case 4:
            pf = TrueColour(32, 30, 1023, 20, 10, 0);
            break;
        case 5:
            pf = TrueColour(16, 15, 31, 10, 5, 0);
            break;
        case 6:
            pf = TrueColour(32, 24, 255, 0, 8, 16);
            break;
        default:
            pf = TrueColour(32, 32, 255, 0, 8, 16);  // as case 6, but all four bytes on the wire
            break;
    }
    pf.bigEndian = (selector & 8) != 0 ? 1 : 0;
    return pf;
}

int FrameSide(const std::uint8_t* twoBytes)
{
    const int value = twoBytes[0] | twoBytes[1] << 8;
    return 1 + value % kMaxFramebufferSide;
}

}  // namespace
}  // namespace morvu

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace morvu;
    if (size < kHeaderBytes)
        return 0;
    RfbSessionInfo info;
    info.pixelFormat = FormatFor(data[0]);
    info.width = static_cast<std::uint16_t>(FrameSide(data + 1));
    info.height = static_cast<std::uint16_t>(FrameSide(data + 3));
    const auto mode = static_cast<CompressedSections>((data[0] >> 4) % 3);
    CheckingDisplay display(info.pixelFormat);
    RefPtr<FuzzSource> source(new FuzzSource(data + kHeaderBytes, size - kHeaderBytes, info, mode));
    CAvRenderer reader;
    reader.SetDisplay(&display);
    reader.SetRefreshInterval(0);
    reader.RunToEnd(CRfbConnParams{}, source.Get());
    return 0;
}
