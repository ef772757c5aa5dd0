/*
 * Encodes rectangles of the screen for the wire, as ZRLE or raw. Encode cuts the rectangle into
 * tiles, EncodeTile appends each one's smallest form to m_tiles, and the whole buffer is then
 * compressed behind a length field. EncodeTile translates a tile's pixels first, so that colours
 * are compared and counted as the client will see them. It measures every form before writing one.
 * m_tiles and m_pixels are scratch buffers reused between calls, while m_zlib carries its state
 * from one rectangle to the next.
 */
#include "remote/encode/ZrleEncoder.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "remote/encode/PixelTranslator.h"
#include "remote/stream/RfbWire.h"

namespace morvu {

namespace {

// Subencodings of a ZRLE tile.
constexpr std::uint8_t kRawTile = 0;
constexpr std::uint8_t kSolidTile = 1;
constexpr std::uint8_t kPlainRleTile = 128;
constexpr int kMaxPackedPalette = 16;
constexpr int kMaxRlePalette = 127;

// The tile's colours, at most kMaxRlePalette of them, with a small open
// hash from colour to palette index.
class TilePalette {
public:
    // With at most 127 colours in 256 slots there is a free slot left, so the probing in Add ends.
    static constexpr int kSlots = 256;

    TilePalette() { std::fill(std::begin(m_slots), std::end(m_slots), std::int16_t{-1}); }

    // False once the tile has more colours than a palette holds.
    bool Add(std::uint32_t colour)
    {
        int slot = Hash(colour);
        while (m_slots[slot] >= 0) {
            if (m_colours[m_slots[slot]] == colour)
                return true;
            slot = (slot + 1) % kSlots;
        }
        // Reached only for a new colour: the 128th is refused, while colours already stored still
        // return true.
        if (m_size == kMaxRlePalette)
            return false;
        m_slots[slot] = static_cast<std::int16_t>(m_size);
        m_colours[m_size++] = colour;
        return true;
    }

    // The colour must have been added before. An empty slot holds -1, which is no valid index into
    // m_colours, and this loop does not test for it.
    int IndexOf(std::uint32_t colour) const
    {
        int slot = Hash(colour);
        while (m_colours[m_slots[slot]] != colour)
            slot = (slot + 1) % kSlots;
        return m_slots[slot];
    }

    int Size() const { return m_size; }
    std::uint32_t Colour(int index) const { return m_colours[index]; }

private:
    // The top 8 bits of the 32-bit product give a slot from 0 to 255, matching kSlots.
    static int Hash(std::uint32_t colour) { return static_cast<int>((colour * 2654435761u) >> 24); }

    std::int16_t m_slots[kSlots];
    std::uint32_t m_colours[kMaxRlePalette] = {};
    int m_size = 0;
};

// Bytes of a run length: 255 for each full 255 of (length - 1), then the rest.
std::size_t RunLengthBytes(std::size_t length)
{
    // Must agree with AppendRunLength, or the size estimates go wrong. Length 255 takes one byte
    // (254); length 256 takes two (255, 0).
    return (length - 1) / 255 + 1;
}

void AppendRunLength(std::vector<std::uint8_t>& out, std::size_t length)
{
    std::size_t rest = length - 1;
    // A rest of exactly 255 is written as 255 and then 0, because a byte below 255 is what ends
    // the length.
    for (; rest >= 255; rest -= 255)
        out.push_back(255);
    out.push_back(static_cast<std::uint8_t>(rest));
}

int IndexBits(int paletteSize)
{
    // The widths 1, 2 and 4 divide 8, so an index does not straddle two bytes.
    return paletteSize <= 2 ? 1 : paletteSize <= 4 ? 2 : 4;
}

}  // namespace

void ZrleEncoder::Encode(const ScreenFrame& frame, const Rect& rect, const PixelTranslator& translator,
                         std::vector<std::uint8_t>& out)
{
    m_tiles.clear();
    for (int y = rect.top; y < rect.bottom; y += kTileSide) {
        for (int x = rect.left; x < rect.right; x += kTileSide) {
            const Rect tile{x, y, std::min(x + kTileSide, rect.right), std::min(y + kTileSide, rect.bottom)};
            EncodeTile(frame, tile, translator);
        }
    }
    // Kept as an offset, not a pointer, because Compress appends to `out` and may move its memory.
    const std::size_t lengthAt = out.size();
    out.resize(lengthAt + 4);
    // The stream continues across calls, so rectangles have to reach the client in the order in
    // which they were encoded.
    m_zlib.Compress(m_tiles.data(), m_tiles.size(), out);
    // The length counts the compressed bytes only, without its own four.
    rfbwire::WriteU32(out.data() + lengthAt, static_cast<std::uint32_t>(out.size() - lengthAt - 4));
}

void ZrleEncoder::EncodeTile(const ScreenFrame& frame, const Rect& tile, const PixelTranslator& translator)
{
    const int width = tile.Width();
    const int height = tile.Height();
    const std::size_t count = static_cast<std::size_t>(width) * height;
    m_pixels.resize(count);
    std::uint32_t* pixel = m_pixels.data();
    for (int y = tile.top; y < tile.bottom; ++y) {
        const std::uint32_t* row = frame.Row(y) + tile.left;
        for (int x = 0; x < width; ++x)
            *pixel++ = translator.Translate(row[x]);
    }

    // One pass gathers the palette and the runs' costs.
    TilePalette palette;
    bool paletteFits = true;
    std::size_t plainRleBytes = 0;
    std::size_t paletteRleBytes = 0;
    const std::size_t cpixel = static_cast<std::size_t>(translator.CompressedBytesPerPixel());
    // Runs go on across row ends, since the tile is treated as one sequence of pixels.
    for (std::size_t i = 0; i < count;) {
        std::size_t end = i + 1;
        while (end < count && m_pixels[end] == m_pixels[i])
            ++end;
        const std::size_t length = end - i;
        plainRleBytes += cpixel + RunLengthBytes(length);
        // A single pixel costs just its index; a longer run adds the length bytes.
        paletteRleBytes += length == 1 ? 1 : 1 + RunLengthBytes(length);
        // Once the palette has overflowed it stays ruled out for this tile.
        if (paletteFits)
            paletteFits = palette.Add(m_pixels[i]);
        i = end;
    }

    std::uint8_t wire[4];
    const auto appendPixel = [&](std::uint32_t value) {
        const std::uint8_t* end = translator.WriteCompressedPixel(value, wire);
        m_tiles.insert(m_tiles.end(), static_cast<const std::uint8_t*>(wire), end);
    };

    // Handled before the comparison, so the palette forms below have at least two colours.
    if (paletteFits && palette.Size() == 1) {
        m_tiles.push_back(kSolidTile);
        appendPixel(m_pixels[0]);
        return;
    }

    const std::size_t rawBytes = count * cpixel;
    // The subencoding byte is left out of the totals because each form has exactly one. A tie
    // keeps the form chosen earlier.
    std::size_t best = rawBytes;
    enum class Form { Raw, Packed, PlainRle, PaletteRle } form = Form::Raw;
    if (plainRleBytes < best) {
        best = plainRleBytes;
        form = Form::PlainRle;
    }
    if (paletteFits) {
        const std::size_t paletteBytes = palette.Size() * cpixel;
        if (palette.Size() <= kMaxPackedPalette) {
            const int bits = IndexBits(palette.Size());
            // Each row is padded to whole bytes: 5 pixels at 2 bits are 10 bits, hence 2 bytes.
            const std::size_t packed =
                paletteBytes + static_cast<std::size_t>(height) * ((width * bits + 7) / 8);
            if (packed < best) {
                best = packed;
                form = Form::Packed;
            }
        }
        if (paletteBytes + paletteRleBytes < best)
            form = Form::PaletteRle;
    }
    switch (form) {
        case Form::Raw:
            m_tiles.push_back(kRawTile);
            for (std::uint32_t value : m_pixels)
                appendPixel(value);
            break;
        case Form::PlainRle:
            m_tiles.push_back(kPlainRleTile);
            for (std::size_t i = 0; i < count;) {
                std::size_t end = i + 1;
                while (end < count && m_pixels[end] == m_pixels[i])
                    ++end;
                appendPixel(m_pixels[i]);
                AppendRunLength(m_tiles, end - i);
                i = end;
            }
            break;
        case Form::Packed: {
            // The palette size, 2 to 16 here, doubles as the subencoding.
            m_tiles.push_back(static_cast<std::uint8_t>(palette.Size()));
            for (int i = 0; i < palette.Size(); ++i)
                appendPixel(palette.Colour(i));
            const int bits = IndexBits(palette.Size());
            for (int y = 0; y < height; ++y) {
                unsigned byte = 0;
                int used = 0;
                for (int x = 0; x < width; ++x) {
                    const int index = palette.IndexOf(m_pixels[static_cast<std::size_t>(y) * width + x]);
                    // The leftmost pixel ends up in the highest bits.
                    byte = (byte << bits) | static_cast<unsigned>(index);
                    used += bits;
                    if (used == 8) {
                        m_tiles.push_back(static_cast<std::uint8_t>(byte));
                        byte = 0;
                        used = 0;
                    }
                }
                // Moves the last bits of a row to the top of the byte: with 2 bits used the shift
                // is 6.
                if (used)
                    m_tiles.push_back(static_cast<std::uint8_t>(byte << (8 - used)));
            }
            break;
        }
        case Form::PaletteRle:
            // Sizes 2 to 127 give subencodings 130 to 255.
            m_tiles.push_back(static_cast<std::uint8_t>(kPlainRleTile + palette.Size()));
            for (int i = 0; i < palette.Size(); ++i)
                appendPixel(palette.Colour(i));
            for (std::size_t i = 0; i < count;) {
                std::size_t end = i + 1;
                while (end < count && m_pixels[end] == m_pixels[i])
                    ++end;
                const int index = palette.IndexOf(m_pixels[i]);
                if (end - i == 1) {
                    m_tiles.push_back(static_cast<std::uint8_t>(index));
                } else {
                    // Indices stop at 126, so the top bit is free to say that a run length
                    // follows.
                    m_tiles.push_back(static_cast<std::uint8_t>(index | 0x80));
                    AppendRunLength(m_tiles, end - i);
                }
                i = end;
            }
            break;
    }
}

void EncodeRawRect(const ScreenFrame& frame, const Rect& rect, const PixelTranslator& translator,
                   std::vector<std::uint8_t>& out)
{
    const std::size_t start = out.size();
    // Sized once for the whole rectangle, so `p` stays valid while the pixels are written.
    out.resize(start + static_cast<std::size_t>(rect.Area()) * translator.BytesPerPixel());
    std::uint8_t* p = out.data() + start;
    for (int y = rect.top; y < rect.bottom; ++y) {
        const std::uint32_t* row = frame.Row(y);
        for (int x = rect.left; x < rect.right; ++x)
            p = translator.WritePixel(translator.Translate(row[x]), p);
    }
}

}  // namespace morvu
