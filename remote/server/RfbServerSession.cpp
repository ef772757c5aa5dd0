/*
 * Keeps one viewer's state and builds its framebuffer updates. Messages only change that state;
 * SendUpdate, called with a captured frame, does the sending, and only while a request is pending.
 * m_sent is the baseline for finding changes, and resetting it forces a repaint of the whole
 * visible area. An update is assembled completely in memory and written in one call, after which
 * the frame becomes the new baseline.
 */
#include "remote/server/RfbServerSession.h"

#include <algorithm>

#include "remote/encode/TileChanges.h"
#include "remote/encode/ZrleEncoder.h"
#include "remote/rfb/CRfbConnParams.h"
#include "remote/server/IRfbServerLink.h"
#include "remote/server/RfbServerHandshake.h"
#include "remote/server/RfbServerLimits.h"
#include "remote/stream/RfbWire.h"

namespace morvu {

namespace {

constexpr std::int32_t kRawEncoding = 0;
constexpr std::uint8_t kFramebufferUpdate = 0;
constexpr std::size_t kRectHeaderBytes = 12;

// Position, size and encoding in 12 bytes. The 16-bit casts need coordinates between 0 and 65535,
// which the callers get by clipping to the visible area.
void AppendRectHeader(std::vector<std::uint8_t>& out, const Rect& rect, std::int32_t encoding)
{
    std::uint8_t header[kRectHeaderBytes];
    std::uint8_t* p = rfbwire::WriteU16(header, static_cast<std::uint16_t>(rect.left));
    p = rfbwire::WriteU16(p, static_cast<std::uint16_t>(rect.top));
    p = rfbwire::WriteU16(p, static_cast<std::uint16_t>(rect.Width()));
    p = rfbwire::WriteU16(p, static_cast<std::uint16_t>(rect.Height()));
    rfbwire::WriteU32(p, static_cast<std::uint32_t>(encoding));
    out.insert(out.end(), header, header + sizeof header);
}

// No earlier frame counts as a different size, so a first update takes the full repaint path.
bool SameSize(const std::shared_ptr<const ScreenFrame>& a, const ScreenFrame& b)
{
    return a && a->width == b.width && a->height == b.height;
}

}  // namespace

// m_translator is built from m_format, so m_format must stay declared before it in the class.
RfbServerSession::RfbServerSession(IRfbServerLink& link, int width, int height)
    : m_link(link),
      m_reader(link),
      m_format(ServerPixelFormat()),
      m_translator(m_format),
      m_clientWidth(width),
      m_clientHeight(height)
{}

// Defined here, where ZrleEncoder is complete; the header only declares it, and unique_ptr needs
// the full type to delete it.
RfbServerSession::~RfbServerSession() = default;

void RfbServerSession::HandleMessage()
{
    Apply(m_reader.Read());
}

void RfbServerSession::Apply(const ClientMessage& message)
{
    switch (message.kind) {
        case ClientMessageKind::SetPixelFormat:
            m_format = message.format;
            m_translator = PixelTranslator(m_format);
            // The viewer's copy is in the old format: the next update repaints all.
            m_sent.reset();
            break;
        case ClientMessageKind::SetEncodings: {
            const auto& list = message.encodings;
            const auto zrle = std::find(list.begin(), list.end(), ZrleEncoder::kEncoding);
            const auto raw = std::find(list.begin(), list.end(), kRawEncoding);
            // The viewer's order is its preference: ZRLE listed before raw selects ZRLE, raw first
            // selects raw. If raw is missing, its iterator is the end of the list, so a listed
            // ZRLE still wins.
            m_zrle = zrle != list.end() && zrle < raw;
            m_desktopSize = std::find(list.begin(), list.end(), kRfbEncodingDesktopSize) != list.end();
            break;
        }
        case ClientMessageKind::UpdateRequest:
            m_pending = true;
            // Full requests that arrive before an update merge into one bounding area. An
            // incremental request adds none, but doesn't cancel an earlier full one.
            if (message.update == UpdateKind::Full)
                m_fullArea = m_fullArea.UnionRect(message.area);
            break;
        case ClientMessageKind::KeyEvent:
        case ClientMessageKind::PointerEvent:
        case ClientMessageKind::CutText:
            break;
    }
}

// Picks the rectangles to send, clips and limits them, then writes the message. Returning false
// leaves the request pending, so a later frame can still answer it.
bool RfbServerSession::SendUpdate(const std::shared_ptr<const ScreenFrame>& shared)
{
    if (!m_pending || !shared)
        return false;
    const ScreenFrame& frame = *shared;

    std::vector<Rect> rects;
    const bool resized = frame.width != m_clientWidth || frame.height != m_clientHeight;
    if (resized && m_desktopSize) {
        // Takes on the new size before the visible area is computed, so the pixels that follow
        // cover the whole new screen.
        m_clientWidth = frame.width;
        m_clientHeight = frame.height;
        m_sent.reset();
    }
    // A viewer that cannot change size keeps seeing the part that fits.
    const Rect visible = frame.Bounds().Intersect({0, 0, m_clientWidth, m_clientHeight});
    if (shared == m_sent && m_fullArea.IsEmpty() && !resized)
        return false;  // the very picture the viewer has
    // With no usable baseline the whole visible area goes out, which already includes whatever a
    // full request asked for.
    if (!SameSize(m_sent, frame)) {
        rects.push_back(visible);
    } else {
        // The frame's own change list is valid only against the frame it was made from. If the
        // list is based on serial 7 but the viewer still has 6, the changes in between would be
        // lost, so the pictures are compared instead. Serial 0 never matches.
        const bool noted = frame.baseSerial != 0 && frame.baseSerial == m_sent->serial;
        if (noted) {
            rects = frame.changes;
        } else {
            rects = ChangedTiles(*m_sent, frame);
            for (Rect& rect : rects)
                rect = TrimToChanges(*m_sent, frame, rect);
        }
        // Changes are found over the whole frame, which may be larger than the viewer's screen.
        for (Rect& rect : rects)
            rect = rect.Intersect(visible);
        const Rect full = m_fullArea.Intersect(visible);
        if (!full.IsEmpty())
            rects.push_back(full);
    }
    rects.erase(std::remove_if(rects.begin(), rects.end(), [](const Rect& r) { return r.IsEmpty(); }),
                rects.end());
    // The bounding box may repeat unchanged pixels, which is harmless, and it keeps the rectangle
    // count well within the 16-bit field.
    if (rects.size() > kMaxUpdateRects) {
        Rect bounds;
        for (const Rect& rect : rects)
            bounds = bounds.UnionRect(rect);
        rects.assign(1, bounds);
    }
    // A size change is worth sending even without pixels.
    if (rects.empty() && !(resized && m_desktopSize))
        return false;

    // Message type, a padding byte and two bytes for the rectangle count, filled in at the end
    // once it is known.
    std::vector<std::uint8_t> message{kFramebufferUpdate, 0, 0, 0};
    std::uint16_t count = 0;
    if (resized && m_desktopSize) {
        AppendRectHeader(message, {0, 0, m_clientWidth, m_clientHeight}, kRfbEncodingDesktopSize);
        ++count;
    }
    for (const Rect& rect : rects) {
        AppendRect(frame, rect, message);
        ++count;
    }
    rfbwire::WriteU16(message.data() + 2, count);
    m_link.WriteAll(message.data(), message.size());

    // Reached only if WriteAll didn't throw, so a failed write neither clears the request nor
    // makes this frame the baseline.
    m_bytesSent += message.size();
    m_pending = false;
    m_fullArea = Rect();
    m_sent = shared;
    return true;
}

void RfbServerSession::AppendRect(const ScreenFrame& frame, const Rect& rect, std::vector<std::uint8_t>& out)
{
    m_pixelsSent += static_cast<std::uint64_t>(rect.Area());
    if (!m_zrle) {
        AppendRectHeader(out, rect, kRawEncoding);
        EncodeRawRect(frame, rect, m_translator, out);
        return;
    }
    // Created at the first ZRLE rectangle and kept even if the viewer switches to raw and back.
    // The viewer decodes one continuous zlib stream, so a second encoder would break it.
    if (!m_encoder)
        m_encoder = std::make_unique<ZrleEncoder>();
    AppendRectHeader(out, rect, ZrleEncoder::kEncoding);
    m_encoder->Encode(frame, rect, m_translator, out);
}

}  // namespace morvu
