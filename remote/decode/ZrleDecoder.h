#pragma once
// ZRLE (encoding 16): a zlib stream, continued across all ZRLE rectangles of
// a connection, that inflates to 64 x 64 tiles painted as solid fills or
// images. The tile bytes are read through the source's compression switch,
// so the same decoder serves a live connection and a recorded stream whose
// compressed sections are already inflated.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "remote/decode/Decoder.h"

namespace morvu {

class ZrleDecoder : public Decoder {
public:
    static constexpr int kEncoding = 16;
    static constexpr int kTileSide = 64;
    // A tile's pixels at 32 bits, and the room the run stores may pass its end by.
    static constexpr std::size_t kTileBufferBytes = kTileSide * kTileSide * 4 + 64;

    explicit ZrleDecoder(IAvDataSource* source);
    ~ZrleDecoder() override;

    // A tile's pixels are written straight into the display's frame where
    // the display offers it (IAvDisplay::HoldFrameRows), once all the
    // tile's bytes are read; otherwise they are handed over through
    // FillRect and ImageRect. Malformed tile data (a run past the tile's
    // end, a palette index past the palette) ends the rectangle with
    // InvalidMessageException before any pixel outside the tile is written
    // (in the frame, the tile may be left part drawn). Displays of other
    // than 8, 16 or 32 bits per pixel throw InternalErrException.
    void Decode(const Rect& rect, IAvDisplay* display) override;

    static std::unique_ptr<Decoder> Create(IAvDataSource* source);

private:
    template <class Pixel, int WireBytes, int WireOffset>
    void DecodeTiles(const Rect& rect, IAvDisplay* display);
    template <class Pixel, int WireBytes, int WireOffset>
    void DecodeTile(const Rect& tile, IAvDisplay* display);
    // A raw (bits 0) or packed tile's pixels from its bytes into `out`, rows
    // `stride` pixels apart: in the frame, or packed in the tile buffer,
    // where the stores may pass the tile's end.
    template <class Pixel, int WireBytes, int WireOffset>
    void MakePixels(int bits, const Pixel* palette, int paletteSize, int width, int height,
                    const std::uint8_t* wire, Pixel* out, std::size_t stride, bool inFrame);
    // A run-length tile's pixels into `out`, rows packed, the stores passing
    // the tile's end as FillRun does.
    template <class Pixel, int WireBytes, int WireOffset>
    void DecodeRuns(int mode, const Pixel* palette, int count, Pixel* out);

    // Tile bytes come from a buffer filled ahead within the rectangle's
    // compressed section where the source allows it: most reads are a byte
    // or a pixel and cost no call into the source.
    void ReadSlowly(void* buffer, std::size_t n);
    std::uint8_t ReadByte();
    // The next n bytes where they lie when read ahead, else copied into
    // `scratch` (n bytes of room); valid until the next read.
    const std::uint8_t* Take(std::size_t n, std::uint8_t* scratch);

    IAvDataSource* m_source;  // kept alive by the reader
    // One block for the four buffers below: a reader is made for every
    // connection and recording played, and one block is one heap call.
    std::unique_ptr<std::uint32_t[]> m_buffers;
    // The tile's palette, room for every entry byte: the entries past the
    // palette keep earlier values, so a lookup that is checked only after
    // it is made reads defined memory.
    std::uint32_t* m_palette;
    std::uint32_t* m_tile;  // kTileBufferBytes
    std::uint8_t* m_wire;   // raw tile bytes and packed indices
    std::uint8_t* m_ahead;  // inflated bytes read ahead: [begin, end)
    std::size_t m_aheadBegin = 0;
    std::size_t m_aheadEnd = 0;
};

}  // namespace morvu
