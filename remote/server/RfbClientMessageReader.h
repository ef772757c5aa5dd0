#pragma once
// Reads the messages a viewer sends once the handshake is over. Every
// length and count is checked before anything is sized by it; a message
// the server cannot serve ends the session with InvalidMessageException,
// and a failing channel with ConnBrokenException. Nothing else leaves it.

#include <cstdint>
#include <vector>

#include "remote/pixels/PixelFormat.h"
#include "remote/pixels/Rect.h"

namespace morvu {

class IRfbServerLink;

enum class ClientMessageKind {
    SetPixelFormat = 1,
    SetEncodings,
    UpdateRequest,
    KeyEvent,
    PointerEvent,
    CutText,
};

enum class UpdateKind {
    Full = 1,
    Incremental,
};

struct ClientMessage {
    ClientMessageKind kind = ClientMessageKind::KeyEvent;
    PixelFormat format;                    // SetPixelFormat
    std::vector<std::int32_t> encodings;   // SetEncodings, in the client's order
    UpdateKind update = UpdateKind::Full;  // UpdateRequest
    Rect area;                             // UpdateRequest
};

class RfbClientMessageReader {
public:
    explicit RfbClientMessageReader(IRfbServerLink& link) : m_link(link) {}

    // Blocks until one whole message has arrived. Input events and cut text
    // are read and dropped: the program never controls the screen through us.
    ClientMessage Read();

private:
    void ReadPixelFormat(ClientMessage& message);
    void ReadEncodings(ClientMessage& message);
    void ReadUpdateRequest(ClientMessage& message);
    void SkipCutText();

    IRfbServerLink& m_link;
};

// True for the true-colour formats of 8, 16 or 32 bits per pixel whose
// components fit in the pixel: what the encoders can produce.
bool IsServablePixelFormat(const PixelFormat& format);

}  // namespace morvu
