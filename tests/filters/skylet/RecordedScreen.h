#pragma once
// A small 8-bit framebuffer's updates recorded the way the recorder does it:
// update messages as the reader consumes them (ZRLE tiles already inflated)
// through the real screen-stream writer, so each Flush makes one chunk
// sample. The expected frame is kept beside them.
#include <cstdint>
#include <vector>

#include "../../recorder/ScreenStreamFakes.h"
#include "recorder/events/CBoardEventStream.h"
#include "recorder/screen/CVncSampleWriter.h"
#include "recorder/screen/ScreenStreamFormat.h"

namespace morvu::testing {

class RecordedScreen {
public:
    static constexpr int kZrle = 16;

    RecordedScreen(int width, int height)
    {
        m_writer.SetClock(&m_clock);
        m_writer.SetRate(100'000'000, 1000);
        SetSession(width, height);
        m_writer.BeginWriting();
    }

    // A new connection at another size, as after a change of the screen in
    // Board mode: the next chunk restarts with the new description.
    void Reconnect(int width, int height)
    {
        Restart();
        SetSession(width, height);
    }

    // One rectangle (at most 64 x 64: one tile) of one pixel value.
    void Solid(int x, int y, int w, int h, std::uint8_t pixel)
    {
        Update(x, y, w, h);
        Put(1);
        Put(pixel);
        for (int r = y; r < y + h; ++r)
            for (int c = x; c < x + w; ++c)
                m_frame[r * m_width + c] = pixel;
    }
    // One raw tile whose pixels vary with the position and the salt.
    void Raw(int x, int y, int w, int h, std::uint8_t salt)
    {
        Update(x, y, w, h);
        Put(0);
        for (int r = y; r < y + h; ++r) {
            for (int c = x; c < x + w; ++c) {
                const auto pixel = static_cast<std::uint8_t>(r * 37 + c * 11 + salt);
                Put(pixel);
                m_frame[r * m_width + c] = pixel;
            }
        }
    }
    // Everything since the last chunk becomes one chunk sample.
    void Flush()
    {
        m_writer.Write(m_pending.data(), static_cast<int>(m_pending.size()));
        m_writer.Flush();
        m_pending.clear();
    }
    // The next chunk starts a new zlib stream (sequence 0).
    void Restart() { m_writer.FlushAndReset(); }
    void Pointer(int x, int y)
    {
        m_events.WritePointer(x, y, PointerVisibility::Shown);
        m_events.FlushEvents();
    }
    void KeepAlive()
    {
        m_timing.Advance(CVncSampleWriter::kKeepAliveIdleMs);
        m_writer.WriteKeepAlive();
    }

    const std::vector<RecordedSample>& Samples() const { return m_sink.samples; }
    const std::vector<std::uint8_t>& Frame() const { return m_frame; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

private:
    void SetSession(int width, int height)
    {
        m_width = width;
        m_height = height;
        m_frame.assign(static_cast<std::size_t>(width) * height, 0);
        RfbSessionInfo info;
        info.width = static_cast<std::uint16_t>(width);
        info.height = static_cast<std::uint16_t>(height);
        info.pixelFormat = PixelFormat::TrueColour8();
        m_writer.SetSessionInfo(&info);
    }
    void Update(int x, int y, int w, int h)
    {
        for (unsigned v : {0u, 0u, 0u, 1u})
            Put(static_cast<std::uint8_t>(v));
        for (int v : {x, y, w, h}) {
            Put(static_cast<std::uint8_t>(v >> 8));
            Put(static_cast<std::uint8_t>(v));
        }
        for (unsigned v : {0u, 0u, 0u, static_cast<unsigned>(kZrle)})
            Put(static_cast<std::uint8_t>(v));
        // The compressed length: the recorded stream holds the tiles inflated.
        for (int i = 0; i < 4; ++i)
            Put(0);
    }
    void Put(std::uint8_t b) { m_pending.push_back(b); }

    int m_width = 0;
    int m_height = 0;
    std::vector<std::uint8_t> m_frame;
    std::vector<std::uint8_t> m_pending;
    MemorySink m_sink;
    ManualClock m_clock;
    ManualTiming m_timing;
    CVncSampleWriter m_writer{m_sink, m_timing};
    CBoardEventStream m_events{m_writer};
};

}  // namespace morvu::testing
