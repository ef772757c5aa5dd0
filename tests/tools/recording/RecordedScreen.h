#pragma once
// A small framebuffer and the update messages that paint it, in the form a
// recording's screen stream holds them: the bytes the client's update reader
// consumed, with the compressed sections of ZRLE rectangles already inflated.
#include <cstdint>
#include <vector>

#include "remote/encode/PixelTranslator.h"
#include "remote/encode/ScreenFrame.h"
#include "remote/encode/ZrleEncoder.h"
#include "remote/rfb/RfbSessionInfo.h"

struct z_stream_s;

namespace recgen {

class RecordedScreen {
public:
    // The format must be one the client asks for (8 or 16 bits true colour).
    RecordedScreen(int width, int height, const morvu::PixelFormat& format);
    ~RecordedScreen();
    RecordedScreen(const RecordedScreen&) = delete;
    RecordedScreen& operator=(const RecordedScreen&) = delete;

    const morvu::RfbSessionInfo& Session() const { return m_session; }
    // The picture as the server holds it (0x00RRGGBB).
    const morvu::ScreenFrame& Frame() const { return m_frame; }

    void Fill(const morvu::Rect& rect, std::uint32_t rgb);
    // One framebuffer update with one ZRLE rectangle of the current picture.
    std::vector<std::uint8_t> ZrleUpdate(const morvu::Rect& rect);
    // Copies the picture's `from` area to `to` and gives the CopyRect update.
    std::vector<std::uint8_t> CopyRectUpdate(const morvu::Rect& from, int toX, int toY);

private:
    void Inflate(const std::uint8_t* data, std::size_t sizeBytes, std::vector<std::uint8_t>& out);

    morvu::RfbSessionInfo m_session;
    morvu::ScreenFrame m_frame;
    morvu::PixelTranslator m_translator;
    morvu::ZrleEncoder m_encoder;
    // The client's side of the connection's one zlib stream.
    z_stream_s* m_inflate;
};

}  // namespace recgen
