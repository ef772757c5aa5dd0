/*
 * Rebuilds the final picture of a recording and counts how many of its pixels differ from a grab
 * of the real screen. ReadScreenStream goes through the file's samples and keeps counts, times and
 * the bytes since the latest restart. DecodeLastSession plays those bytes through RecordedSource
 * into an in-memory display, and PixelsDifferingFromScreen compares that frame with the pixels
 * from GrabScreen. The caller has to make the grab while the display still shows what the
 * recording ends with, and in the size of the frame, because the comparison uses one index for
 * both.
 */
#pragma once
// A recording's screen stream read back (chunks, restarts, the inflated
// bytes since the last restart) and decoded with our update reader, to be
// compared with what the display showed.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "recorder/screen/CScreenStreamReader.h"
#include "recorder/screen/RecordedScreenSamples.h"
#include "remote/display/MemoryFrameDisplay.h"
#include "remote/rfb/CAvException.h"
#include "remote/rfb/CAvRenderer.h"
#include "tests/support/TestOutput.h"

namespace morvu::test {

// The recorded protocol bytes after a restart, played to the update reader;
// compressed sections are already inflated in a recording.
class RecordedSource final : public IAvDataSource {
public:
    // The source keeps its own copy of the session and the bytes, so it does not depend on the
    // summary they came from.
    RecordedSource(const RfbSessionInfo& info, std::vector<std::uint8_t> bytes)
        : m_info(info), m_bytes(std::move(bytes))
    {}
    void Close() override {}
    const RfbSessionInfo* GetSessionInfo() override { return &m_info; }
    // Gives what is left when less than n remains, and reports the end by throwing, not by
    // returning 0. With 10 bytes and m_at at 8, a request for 5 returns 2 and the next one throws.
    std::size_t ReadSome(void* buffer, std::size_t n) override
    {
        if (m_at >= m_bytes.size())
            throw DataSourceTerminated();
        n = std::min(n, m_bytes.size() - m_at);
        std::memcpy(buffer, m_bytes.data() + m_at, n);
        m_at += n;
        return n;
    }
    // All or nothing: when too few bytes remain it throws and leaves m_at where it was. m_at never
    // passes the size, so the subtraction cannot wrap.
    void ReadExact(void* buffer, std::size_t n) override
    {
        if (m_bytes.size() - m_at < n)
            throw DataSourceTerminated();
        std::memcpy(buffer, m_bytes.data() + m_at, n);
        m_at += n;
    }
    // There is no server behind a recording, so whatever the reader sends is dropped and reported
    // as fully written.
    std::size_t Write(const void*, std::size_t n) override { return n; }
    void SetCompress(bool, std::uint32_t) override {}
    void ClearCompress() override {}
    void Recover() override {}
    void SetBandwidth(std::uint32_t) override {}
    void WaitBandwidth() override {}

private:
    RfbSessionInfo m_info;
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_at = 0;
};

// A chunk that restarts the stream counts in both chunks and restarts, and its time goes into both
// lists. Without a restart lastSession keeps its default value.
struct ScreenSummary {
    int chunks = 0;
    int restarts = 0;
    int boardSamples = 0;
    int keepAlives = 0;
    std::vector<std::uint64_t> restartTimes100ns;
    std::vector<std::uint64_t> chunkTimes100ns;
    std::vector<std::uint64_t> keepAliveTimes100ns;
    RfbSessionInfo lastSession;
    std::vector<std::uint8_t> sinceLastRestart;  // inflated bytes
};

inline ScreenSummary ReadScreenStream(const std::string& path)
{
    ScreenSummary summary;
    // One reader serves the whole file, so it sees the samples in the order in which they are
    // handed over.
    CScreenStreamReader reader;
    ForEachRecordedScreenSample(path, [&](const StoredScreenSample& stored) {
        const ScreenSample s = reader.Read(stored.bytes.data(), stored.bytes.size());
        switch (s.kind) {
            case screenstream::SampleKind::KeepAlive:
                ++summary.keepAlives;
                summary.keepAliveTimes100ns.push_back(stored.time100ns);
                break;
            case screenstream::SampleKind::BoardEvents:
                ++summary.boardSamples;
                break;
            case screenstream::SampleKind::Chunk:
                ++summary.chunks;
                summary.chunkTimes100ns.push_back(stored.time100ns);
                // Clearing comes before the append below, so the restart chunk's own bytes are
                // kept as the first of the new session. With inflated chunks of 100, 200 and 50
                // bytes and a restart at the second, 250 bytes remain.
                if (s.restart) {
                    ++summary.restarts;
                    summary.restartTimes100ns.push_back(stored.time100ns);
                    summary.lastSession = s.session;
                    summary.sinceLastRestart.clear();
                }
                // A chunk in another state still counts and leaves its time, but adds no bytes.
                if (s.state == ChunkState::Inflated)
                    summary.sinceLastRestart.insert(summary.sinceLastRestart.end(), s.bytes.begin(),
                                                    s.bytes.end());
                break;
        }
    });
    return summary;
}

// The screen as the display shows it, as 0x00RRGGBB.
inline std::vector<std::uint32_t> GrabScreen(int width, int height, const std::wstring& pngName)
{
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // Top row first, the order in which PixelsDifferingFromScreen walks the frame.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    // The copy must have reached the bitmap before its bits are read directly.
    GdiFlush();
    std::vector<std::uint32_t> pixels(static_cast<const std::uint32_t*>(bits),
                                      static_cast<const std::uint32_t*>(bits) + width * height);
    for (std::uint32_t& p : pixels)
        p &= 0xFFFFFF;
    // Saved while the bitmap still exists; an empty name means that no picture is wanted.
    if (!pngName.empty())
        tamo::test::SaveBitmapPng(bitmap, tamo::test::OutputPath(pngName));
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

// The screen as the recording's last session decodes it.
inline MemoryFrameDisplay::Frame DecodeLastSession(const ScreenSummary& summary)
{
    // Declared outside the block so that it outlives the reader that draws into it; the snapshot
    // is taken once reader and source are gone.
    MemoryFrameDisplay display;
    {
        RefPtr<RecordedSource> source(new RecordedSource(summary.lastSession, summary.sinceLastRestart));
        CAvRenderer reader;
        reader.SetDisplay(&display);
        reader.SetRefreshInterval(0);
        reader.RunToEnd(CRfbConnParams{}, source.Get());
    }
    return display.Snapshot();
}

// Pixels of the decoded frame that differ from the screen (0x00RRGGBB, the
// frame's size) by more than 16-bit colour loses; `skip` says which to leave out.
template <typename Skip>
int PixelsDifferingFromScreen(const MemoryFrameDisplay::Frame& frame,
                              const std::vector<std::uint32_t>& screen, Skip skip)
{
    const int bytesPerPixel = frame.format.bitsPerPixel / 8;
    int differing = 0;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            // skip receives this running index, not coordinates: in a frame 800 wide the pixel at
            // (10, 2) is 1610.
            const std::size_t at = static_cast<std::size_t>(y) * frame.width + x;
            if (skip(at))
                continue;
            const std::uint8_t* p = frame.pixels.data() + at * bytesPerPixel;
            // The bytes are put together low byte first: at 16 bits, 1F F8 becomes 0xF81F.
            std::uint32_t value = 0;
            for (int b = 0; b < bytesPerPixel; ++b)
                value |= std::uint32_t{p[b]} << (8 * b);
            Colour decoded;
            frame.format.rgbFromPixel(value, nullptr, &decoded);
            const std::uint32_t want = screen[at];
            // Decoded components have 16 bits, so the shift by 8 below brings them to the screen's
            // 0 to 255. A 5-bit component moves in steps of about 8 and a 6-bit one in steps of
            // about 4, and the limits lie above one step. Red 200 is kept as 25 of 31, which
            // scales back to about 206 and passes.
            const int r = static_cast<int>(want >> 16 & 0xFF), g = static_cast<int>(want >> 8 & 0xFF),
                      bl = static_cast<int>(want & 0xFF);
            // 16-bit colour keeps 5 or 6 bits of each component.
            if (std::abs((decoded.red >> 8) - r) > 12 || std::abs((decoded.green >> 8) - g) > 8 ||
                std::abs((decoded.blue >> 8) - bl) > 12)
                ++differing;
        }
    }
    return differing;
}

}  // namespace morvu::test
