#pragma once
// One viewer of the screen server, after the handshake: it keeps the
// viewer's pixel format and encodings, remembers the pending update request
// and the picture the viewer last received, and answers a request with the
// tiles that changed since (all of the requested area for a full request),
// ZRLE when the viewer listed it, raw otherwise. A new screen size reaches a
// viewer that listed the desktop-size pseudo-encoding before the pixels.
//
// Runs on the thread of its connection only.

#include <cstdint>
#include <memory>
#include <vector>

#include "remote/encode/PixelTranslator.h"
#include "remote/encode/ScreenFrame.h"
#include "remote/server/RfbClientMessageReader.h"

namespace morvu {

class IRfbServerLink;
class ZrleEncoder;

class RfbServerSession {
public:
    // `width` x `height` is the size announced in ServerInit.
    RfbServerSession(IRfbServerLink& link, int width, int height);
    ~RfbServerSession();

    // Reads and applies one client message (see RfbClientMessageReader for
    // what it throws).
    void HandleMessage();

    bool HasPendingRequest() const { return m_pending; }

    // Answers the pending request from `frame` when there is something to
    // send; an incremental request without changes stays pending. True when
    // an update was sent. The session keeps the frame it sent (shared, not
    // copied: a frame is never changed once captured).
    bool SendUpdate(const std::shared_ptr<const ScreenFrame>& frame);

    std::uint64_t BytesSent() const { return m_bytesSent; }
    std::uint64_t PixelsSent() const { return m_pixelsSent; }

private:
    void Apply(const ClientMessage& message);
    void AppendRect(const ScreenFrame& frame, const Rect& rect, std::vector<std::uint8_t>& out);

    IRfbServerLink& m_link;
    RfbClientMessageReader m_reader;
    PixelFormat m_format;
    PixelTranslator m_translator;
    bool m_zrle = false;
    bool m_desktopSize = false;
    std::unique_ptr<ZrleEncoder> m_encoder;  // one zlib stream per connection

    bool m_pending = false;
    Rect m_fullArea;  // what full requests since the last update asked for
    int m_clientWidth;
    int m_clientHeight;
    std::shared_ptr<const ScreenFrame>
        m_sent;  // the picture as the viewer has it; none before the first update
    std::uint64_t m_bytesSent = 0;
    std::uint64_t m_pixelsSent = 0;
};

}  // namespace morvu
