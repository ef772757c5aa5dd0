/*
 * Keeps a picture in memory and turns changes to it into framebuffer update messages. A caller
 * paints with Fill and then asks ZrleUpdate for the message, while CopyRectUpdate changes the
 * picture and describes the change in one step. The encoder and m_inflate are the two ends of one
 * zlib stream, so every encoded rectangle must be inflated, once and in order.
 */
#include "RecordedScreen.h"

#include <zlib.h>

#include <stdexcept>

namespace recgen {

namespace {

constexpr std::uint8_t kFramebufferUpdate = 0;
constexpr std::int32_t kCopyRectEncoding = 1;
constexpr std::size_t kZrleLengthBytes = 4;

// Writes the low 16 bits with the high byte first: 300 goes out as 01 2C.
void PutU16(std::vector<std::uint8_t>& out, int value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The update message with one rectangle, up to the rectangle's data.
std::vector<std::uint8_t> UpdateHeader(const morvu::Rect& rect, std::int32_t encoding)
{
    std::vector<std::uint8_t> out = {kFramebufferUpdate, 0};
    PutU16(out, 1);
    PutU16(out, rect.left);
    PutU16(out, rect.top);
    PutU16(out, rect.Width());
    PutU16(out, rect.Height());
    PutU32(out, static_cast<std::uint32_t>(encoding));
    return out;
}

}  // namespace

RecordedScreen::RecordedScreen(int width, int height, const morvu::PixelFormat& format)
    : m_translator(format), m_inflate(new z_stream{})
{
    m_session.width = static_cast<std::uint16_t>(width);
    m_session.height = static_cast<std::uint16_t>(height);
    m_session.pixelFormat = format;
    m_frame.Resize(width, height);
    if (inflateInit(m_inflate) != Z_OK) {
        // The destructor does not run when a constructor throws, so the stream is freed here.
        delete m_inflate;
        throw std::runtime_error("cannot start the inflater");
    }
}

RecordedScreen::~RecordedScreen()
{
    inflateEnd(m_inflate);
    delete m_inflate;
}

void RecordedScreen::Fill(const morvu::Rect& rect, std::uint32_t rgb)
{
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x)
            m_frame.Row(y)[x] = rgb;
}

std::vector<std::uint8_t> RecordedScreen::ZrleUpdate(const morvu::Rect& rect)
{
    std::vector<std::uint8_t> wire;
    m_encoder.Encode(m_frame, rect, m_translator, wire);
    std::vector<std::uint8_t> out = UpdateHeader(rect, morvu::ZrleEncoder::kEncoding);
    // The length stays as the server sent it; the data follows inflated.
    out.insert(out.end(), wire.begin(), wire.begin() + kZrleLengthBytes);
    // Inflating leaves the copied length counting compressed bytes, not the bytes that follow it.
    Inflate(wire.data() + kZrleLengthBytes, wire.size() - kZrleLengthBytes, out);
    return out;
}

std::vector<std::uint8_t> RecordedScreen::CopyRectUpdate(const morvu::Rect& from, int toX, int toY)
{
    // The source and target may overlap; reading from a copy keeps pixels already overwritten from
    // being copied again.
    const morvu::ScreenFrame before = m_frame;
    for (int y = 0; y < from.Height(); ++y)
        for (int x = 0; x < from.Width(); ++x)
            m_frame.Row(toY + y)[toX + x] = before.Row(from.top + y)[from.left + x];
    std::vector<std::uint8_t> out =
        UpdateHeader(morvu::Rect::FromSize(toX, toY, from.Width(), from.Height()), kCopyRectEncoding);
    PutU16(out, from.left);
    PutU16(out, from.top);
    return out;
}

void RecordedScreen::Inflate(const std::uint8_t* data, std::size_t sizeBytes, std::vector<std::uint8_t>& out)
{
    m_inflate->next_in = const_cast<Bytef*>(data);
    m_inflate->avail_in = static_cast<uInt>(sizeBytes);
    std::uint8_t buffer[16384];
    do {
        m_inflate->next_out = buffer;
        m_inflate->avail_out = sizeof buffer;
        const int result = inflate(m_inflate, Z_SYNC_FLUSH);
        if (result != Z_OK && result != Z_BUF_ERROR)
            throw std::runtime_error("the ZRLE data does not inflate");
        // A full buffer may mean more output is waiting, even with no input left. 40000 inflated
        // bytes take three passes: 16384, 16384 and 7232. If the output ends exactly at a full
        // buffer, the extra pass yields Z_BUF_ERROR and no bytes, which is not a failure.
        out.insert(out.end(), buffer, buffer + (sizeof buffer - m_inflate->avail_out));
    } while (m_inflate->avail_in > 0 || m_inflate->avail_out == 0);
}

}  // namespace recgen
