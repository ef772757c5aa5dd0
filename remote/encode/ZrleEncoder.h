#pragma once
// ZRLE (encoding 16) for the sending side: the rectangle is cut into 64 x 64
// tiles, each sent in whichever form is smallest (solid, packed palette,
// plain or palette run lengths, raw), and all of a connection's tiles go
// through one zlib stream.

#include <cstdint>
#include <vector>

#include "remote/encode/ScreenFrame.h"
#include "remote/stream/ZlibOutStream.h"

namespace morvu {

class PixelTranslator;

class ZrleEncoder {
public:
    static constexpr int kEncoding = 16;
    static constexpr int kTileSide = 64;

    // Appends the rectangle's data (u32 length, then the compressed tiles)
    // to `out`. The rectangle must lie inside the frame.
    void Encode(const ScreenFrame& frame, const Rect& rect, const PixelTranslator& translator,
                std::vector<std::uint8_t>& out);

private:
    void EncodeTile(const ScreenFrame& frame, const Rect& tile, const PixelTranslator& translator);

    ZlibOutStream m_zlib;
    std::vector<std::uint8_t> m_tiles;    // uncompressed tile bytes of one rectangle
    std::vector<std::uint32_t> m_pixels;  // one tile in the client's format
};

// Raw encoding (0): the rectangle's pixels row by row in the client's format.
void EncodeRawRect(const ScreenFrame& frame, const Rect& rect, const PixelTranslator& translator,
                   std::vector<std::uint8_t>& out);

}  // namespace morvu
