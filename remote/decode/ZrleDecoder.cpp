#include "remote/decode/ZrleDecoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <type_traits>

#include "remote/rfb/CAvException.h"
#include "remote/rfb/IAvDataSource.h"
#include "remote/display/IAvDisplay.h"
#include "remote/stream/CopyBytes.h"

namespace morvu {
namespace {

constexpr int kMaxPaletteSize = 127;
// Pixels of up to 32 bits: a run-length tile's palette twice, so that an
// entry byte, single pixel or run, looks its pixel up without its top bit
// taken off.
constexpr std::size_t kPaletteRoom = 256;
constexpr int kRunLengthFlag = 0x80;
constexpr int kRawMode = 0;
constexpr int kPlainRunLengthMode = 128;
constexpr std::size_t kWireBufferBytes = ZrleDecoder::kTileSide * ZrleDecoder::kTileSide * 4;
// As large as the inflate stream's own step, so it inflates straight into it.
constexpr std::size_t kAheadBytes = 0x10000;

[[noreturn]] void Malformed()
{
    throw InvalidMessageException("Malformed ZRLE tile data");
}

// A wire pixel is the memory pixel's bytes, except in the two 24-bit forms,
// where three bytes fill bytes 0-2 or 1-3 of a 32-bit pixel.
template <class Pixel, int WireBytes, int WireOffset>
inline Pixel LoadWirePixel(const std::uint8_t* p)
{
    if constexpr (WireBytes == sizeof(Pixel)) {
        Pixel v;
        std::memcpy(&v, p, sizeof v);
        return v;
    } else if constexpr (std::endian::native == std::endian::little) {
        // Shifts, not a copy through a 4-byte buffer: the narrow stores and
        // the wide load after them stall the pixel loops.
        return static_cast<Pixel>((std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16)
                                  << (8 * WireOffset));
    } else {
        std::uint8_t bytes[4] = {0, 0, 0, 0};
        std::memcpy(bytes + WireOffset, p, WireBytes);
        Pixel v;
        std::memcpy(&v, bytes, sizeof v);
        return v;
    }
}

// As LoadWirePixel, where the byte after a 24-bit pixel may be read too: one
// 4-byte load in place of three.
template <class Pixel, int WireBytes, int WireOffset>
inline Pixel LoadWirePixelPadded(const std::uint8_t* p)
{
    if constexpr (WireBytes == 3 && std::endian::native == std::endian::little) {
        std::uint32_t v;
        std::memcpy(&v, p, sizeof v);
        return static_cast<Pixel>((v & 0xFFFFFF) << (8 * WireOffset));
    } else {
        return LoadWirePixel<Pixel, WireBytes, WireOffset>(p);
    }
}

// A run is stored 16 bytes at a time from a pattern of its pixel, four
// stores at least: most runs on a screen of text are a few pixels long, and
// a loop that ends after a varying number of steps costs a mispredicted
// branch each time, more than the stores a short run does not need; long
// runs (a plain background) go at a store per 16 bytes whatever the compiler
// makes of a fill loop. The stores may pass the run's end by up to
// kRunOvershootBytes, onto pixels that later runs write, or into the tile
// buffer's room past the tile's pixels.
constexpr std::size_t kRunStoreBytes = 16;
constexpr int kRunStores = 4;
constexpr std::size_t kRunOvershootBytes = kRunStores * kRunStoreBytes;

template <class Pixel>
inline void FillRun(Pixel* at, int run, Pixel value)
{
    constexpr int kPerStore = kRunStoreBytes / sizeof(Pixel);
    constexpr int kPerStep = kRunStores * kPerStore;
    Pixel pattern[kPerStore];
    for (auto& p : pattern)
        p = value;
    int i = 0;
    do {
#pragma GCC unroll 4
        for (int k = 0; k < kRunStores; ++k)
            std::memcpy(at + i + k * kPerStore, pattern, kRunStoreBytes);
        i += kPerStep;
    } while (i < run);
}

// A solid tile's rows in the frame, past whose ends nothing may be
// written: 16-byte stores from a row's start and one that ends with the row,
// which may overlap, from a pattern made once for the tile; rows narrower
// than a store a pixel at a time.
template <class Pixel>
inline void FillRows(Pixel* row, std::size_t stride, int width, int height, Pixel value)
{
    constexpr int kPerStore = kRunStoreBytes / sizeof(Pixel);
    if (width < kPerStore) {
        for (int y = 0; y < height; ++y, row += stride)
            for (int x = 0; x < width; ++x)
                row[x] = value;
        return;
    }
    Pixel pattern[kPerStore];
    for (auto& p : pattern)
        p = value;
    if (width == ZrleDecoder::kTileSide) {
        // A whole tile's rows (most solid tiles of a full update): the
        // stores of a row without a loop.
        for (int y = 0; y < height; ++y, row += stride) {
#pragma GCC unroll 16
            for (int x = 0; x < ZrleDecoder::kTileSide; x += kPerStore)
                std::memcpy(row + x, pattern, kRunStoreBytes);
        }
        return;
    }
    for (int y = 0; y < height; ++y, row += stride) {
        for (int x = 0; x + kPerStore < width; x += kPerStore)
            std::memcpy(row + x, pattern, kRunStoreBytes);
        std::memcpy(row + width - kPerStore, pattern, kRunStoreBytes);
    }
}

// A tile's rows of n bytes, packed in `from`, into the frame (rows
// `strideBytes` apart): each row from both ends with two pieces that may
// overlap, the piece size chosen once for the tile.
template <std::size_t Piece>
inline void CopyRowsIn(std::uint8_t* to, std::size_t strideBytes, const std::uint8_t* from, std::size_t n,
                       int height)
{
    for (int y = 0; y < height; ++y, to += strideBytes, from += n) {
        if constexpr (Piece == 64) {
            for (std::size_t i = 0; i + Piece < n; i += Piece)
                std::memcpy(to + i, from + i, Piece);
        } else {
            std::memcpy(to, from, Piece);
        }
        std::memcpy(to + n - Piece, from + n - Piece, Piece);
    }
}

template <class Pixel>
void CopyTileIn(Pixel* to, std::size_t stride, const void* from, int width, int height)
{
    auto* d = reinterpret_cast<std::uint8_t*>(to);
    const auto* f = static_cast<const std::uint8_t*>(from);
    const std::size_t strideBytes = stride * sizeof(Pixel);
    const std::size_t n = static_cast<std::size_t>(width) * sizeof(Pixel);
    if (width == ZrleDecoder::kTileSide) {
        // A whole tile's rows (most run-length tiles of a full update): the
        // moves of a row without a loop.
        constexpr std::size_t kRowBytes = ZrleDecoder::kTileSide * sizeof(Pixel);
        for (int y = 0; y < height; ++y, d += strideBytes, f += kRowBytes) {
#pragma GCC unroll 16
            for (std::size_t i = 0; i < kRowBytes; i += 16)
                std::memcpy(d + i, f + i, 16);
        }
        return;
    }
    if (n >= 64)
        CopyRowsIn<64>(d, strideBytes, f, n, height);
    else if (n >= 32)
        CopyRowsIn<32>(d, strideBytes, f, n, height);
    else if (n >= 16)
        CopyRowsIn<16>(d, strideBytes, f, n, height);
    else if (n >= 8)
        CopyRowsIn<8>(d, strideBytes, f, n, height);
    else if (n >= 4)
        CopyRowsIn<4>(d, strideBytes, f, n, height);
    else if (n >= 2)
        CopyRowsIn<2>(d, strideBytes, f, n, height);
    else
        CopyRowsIn<1>(d, strideBytes, f, n, height);
}

// Packed palette indices of `Bits` bits, most significant first, each row
// starting on a new byte; an index past the palette is malformed data.
template <int Bits, class Pixel>
void UnpackIndices(const std::uint8_t* packed, int width, int height, const Pixel* palette, int paletteSize,
                   Pixel* out, std::size_t stride)
{
    const std::size_t skip = stride - static_cast<std::size_t>(width);
    constexpr int kPerByte = 8 / Bits;
    constexpr int kMask = (1 << Bits) - 1;
    // The bits of a row's last byte past its width, if any, are not indices.
    const auto partialByte = [&](int byte, int count) {
        for (int k = 0; k < count; ++k) {
            const int index = (byte >> (8 - Bits * (k + 1))) & kMask;
            if (index >= paletteSize)
                Malformed();
            *out++ = palette[index];
        }
    };
    if constexpr (Bits == 8) {
        for (int y = 0; y < height; ++y, out += skip) {
            for (int x = 0; x < width; ++x)
                partialByte(*packed++, 1);
        }
    } else {
        // Whole bytes go through a table of the pixels of each 4-bit value,
        // made for the tile: two stores a byte instead of a load, a check and
        // a store per pixel. A value that holds an index past the palette is
        // noted in `badNibbles`, and any such value in the tile makes it
        // malformed before it is shown.
        constexpr int kPerNibble = 4 / Bits;
        Pixel table[16][kPerNibble];
        std::uint32_t badNibbles = 0;
        for (int n = 0; n < 16; ++n) {
            for (int k = 0; k < kPerNibble; ++k) {
                const int index = (n >> (4 - Bits * (k + 1))) & kMask;
                table[n][k] = index < paletteSize ? palette[index] : Pixel{0};
                if (index >= paletteSize)
                    badNibbles |= 1u << n;
            }
        }
        const int wholeBytes = width / kPerByte;
        const int rest = width % kPerByte;
        std::uint32_t bad = 0;
        for (int y = 0; y < height; ++y) {
            for (int b = 0; b < wholeBytes; ++b, out += kPerByte) {
                const int high = *packed >> 4;
                const int low = *packed++ & 15;
                std::memcpy(out, table[high], sizeof table[0]);
                std::memcpy(out + kPerNibble, table[low], sizeof table[0]);
                bad |= badNibbles >> high | badNibbles >> low;
            }
            if (rest != 0)
                partialByte(*packed++, rest);
            out += skip;
        }
        if (bad & 1)
            Malformed();
    }
}

// Two colours, one bit a pixel: each bit picks one of the palette's two
// pixels. A byte's eight pixels are made at once from a fixed table of
// masks, one per byte value, so nothing is built for the tile and no index
// needs a check (both values have a colour). Every byte makes its eight
// pixels, a row's last byte too: the pixels past the row's width fall on
// the next row, written after them, or in the tile buffer's room.
template <class Pixel>
struct OneBitMasks {
    using Word = std::uint64_t;
    static constexpr int kPixelsPerWord = sizeof(Word) / sizeof(Pixel);
    static constexpr int kWordsPerByte = 8 / kPixelsPerWord;
    using Group = std::array<Word, kWordsPerByte>;

    // For each byte, the words whose pixels are all ones where their bit is
    // set (the most significant bit is the first pixel).
    static constexpr std::array<Group, 256> kMasks = [] {
        std::array<Group, 256> masks{};
        for (int v = 0; v < 256; ++v) {
            for (int w = 0; w < kWordsPerByte; ++w) {
                std::array<Pixel, kPixelsPerWord> pixels{};
                for (int k = 0; k < kPixelsPerWord; ++k)
                    pixels[k] =
                        (v >> (7 - w * kPixelsPerWord - k)) & 1 ? static_cast<Pixel>(~Pixel{0}) : Pixel{0};
                masks[v][w] = std::bit_cast<Word>(pixels);
            }
        }
        return masks;
    }();

    static Word Repeated(Pixel pixel)
    {
        std::array<Pixel, kPixelsPerWord> pixels;
        pixels.fill(pixel);
        return std::bit_cast<Word>(pixels);
    }
};

constexpr std::size_t kOneBitOvershootBytes = 7 * 4;
// A stretch of single-pixel entries is stored eight pixels at a time.
constexpr std::size_t kStretchOvershootBytes = 7 * 4;

// Two words at once where a byte makes two or more: one 16-byte operation
// on processors that have them.
using WordPair = std::uint64_t __attribute__((vector_size(16)));

// Into the frame (`stride` pixels from row to row) a row's last byte makes
// only the row's pixels.
template <class Pixel>
void UnpackOneBit(const std::uint8_t* packed, int width, int height, const Pixel* palette, Pixel* out,
                  std::size_t stride, bool exact)
{
    using Masks = OneBitMasks<Pixel>;
    using Word = typename Masks::Word;
    constexpr int kStep = Masks::kWordsPerByte >= 2 ? 2 : 1;
    using Chunk = std::conditional_t<kStep == 2, WordPair, Word>;
    Chunk zero;
    Chunk flip;
    {
        const Word zeroWord = Masks::Repeated(palette[0]);
        const Word flipWord = zeroWord ^ Masks::Repeated(palette[1]);
        const Word zeros[2] = {zeroWord, zeroWord};
        const Word flips[2] = {flipWord, flipWord};
        std::memcpy(&zero, zeros, sizeof zero);
        std::memcpy(&flip, flips, sizeof flip);
    }
    const auto eight = [&](int byte, Pixel* at) __attribute__((always_inline))
    {
        const auto& masks = Masks::kMasks[byte];
        for (int w = 0; w < Masks::kWordsPerByte; w += kStep) {
            Chunk mask;
            std::memcpy(&mask, &masks[w], sizeof mask);
            const Chunk chunk = zero ^ (flip & mask);
            std::memcpy(at + w * Masks::kPixelsPerWord, &chunk, sizeof chunk);
        }
    };
    const int rest = exact ? width % 8 : 0;
    const int wholeBytes = exact ? width / 8 : (width + 7) / 8;
    // Rows of a tile's usual widths (a tile's 64 pixels, a narrow update's
    // few bytes) with the count of whole bytes fixed: no loop per row, its
    // bytes made one after the other.
    const auto fixedRows = [&](auto whole, auto tail) __attribute__((always_inline))
    {
        constexpr int kWhole = decltype(whole)::value;
        constexpr bool kTail = decltype(tail)::value;
        for (int y = 0; y < height; ++y, out += stride, packed += kWhole + kTail) {
#pragma GCC unroll 8
            for (int b = 0; b < kWhole; ++b)
                eight(packed[b], out + 8 * b);
            if constexpr (kTail)
                eight(((packed[kWhole - 1] << 8 | packed[kWhole]) >> (8 - rest)) & 0xFF, out + width - 8);
        }
    };
    using std::integral_constant;
    switch (rest == 0 ? wholeBytes : -wholeBytes) {
        case 1:
            return fixedRows(integral_constant<int, 1>{}, std::false_type{});
        case 2:
            return fixedRows(integral_constant<int, 2>{}, std::false_type{});
        case 4:
            return fixedRows(integral_constant<int, 4>{}, std::false_type{});
        case 8:
            return fixedRows(integral_constant<int, 8>{}, std::false_type{});
        case -1:
            return fixedRows(integral_constant<int, 1>{}, std::true_type{});
        case -2:
            return fixedRows(integral_constant<int, 2>{}, std::true_type{});
        case -4:
            return fixedRows(integral_constant<int, 4>{}, std::true_type{});
        default:
            break;
    }
    for (int y = 0; y < height; ++y, out += stride) {
        Pixel* at = out;
        for (int b = 0; b < wholeBytes; ++b, at += 8)
            eight(*packed++, at);
        if (rest == 0)
            continue;
        if (wholeBytes > 0) {
            // The row's last eight pixels from the bits that end it, stored
            // over the pixels just made with the same values: one store
            // instead of a pixel at a time.
            eight(((packed[-1] << 8 | packed[0]) >> (8 - rest)) & 0xFF, out + width - 8);
            ++packed;
            continue;
        }
        const int byte = *packed++;
        for (int k = 0; k < rest; ++k)
            at[k] = palette[(byte >> (7 - k)) & 1];
    }
}

bool FitsLow(const PixelFormat& pf)
{
    auto fits = [](unsigned max, unsigned shift) {
        return shift < 32 && (std::uint64_t{max} << shift) <= 0xFFFFFF;
    };
    return fits(pf.redMax, pf.redShift) && fits(pf.greenMax, pf.greenShift) && fits(pf.blueMax, pf.blueShift);
}

bool FitsHigh(const PixelFormat& pf)
{
    return pf.redShift >= 8 && pf.greenShift >= 8 && pf.blueShift >= 8;
}

}  // namespace

ZrleDecoder::ZrleDecoder(IAvDataSource* source)
    : m_source(source),
      m_buffers(new std::uint32_t[kPaletteRoom + (kTileBufferBytes + kWireBufferBytes + kAheadBytes) /
                                                     sizeof(std::uint32_t)]),
      m_palette(m_buffers.get()),
      m_tile(m_palette + kPaletteRoom),
      m_wire(reinterpret_cast<std::uint8_t*>(m_tile) + kTileBufferBytes),
      m_ahead(m_wire + kWireBufferBytes)
{
    static_assert(kTileBufferBytes % sizeof(std::uint32_t) == 0 &&
                  kWireBufferBytes % sizeof(std::uint32_t) == 0);
    std::fill_n(m_palette, kPaletteRoom, 0u);
}

ZrleDecoder::~ZrleDecoder() = default;

std::unique_ptr<Decoder> ZrleDecoder::Create(IAvDataSource* source)
{
    return std::make_unique<ZrleDecoder>(source);
}

void ZrleDecoder::ReadSlowly(void* buffer, std::size_t n)
{
    auto* out = static_cast<std::uint8_t*>(buffer);
    const std::size_t have = m_aheadEnd - m_aheadBegin;
    CopyBytes(out, m_ahead + m_aheadBegin, have);
    m_aheadBegin = m_aheadEnd = 0;
    out += have;
    n -= have;
    while (n > 0) {
        const std::size_t got = m_source->ReadInSection(m_ahead, kAheadBytes);
        if (got == 0) {
            // No read-ahead from this source (or none this step): exactly what is needed.
            m_source->ReadExact(out, n);
            return;
        }
        const std::size_t take = std::min(got, n);
        CopyBytes(out, m_ahead, take);
        out += take;
        n -= take;
        m_aheadBegin = take;
        m_aheadEnd = got;
    }
}

inline std::uint8_t ZrleDecoder::ReadByte()
{
    if (m_aheadBegin < m_aheadEnd)
        return m_ahead[m_aheadBegin++];
    std::uint8_t b;
    ReadSlowly(&b, 1);
    return b;
}

inline const std::uint8_t* ZrleDecoder::Take(std::size_t n, std::uint8_t* scratch)
{
    if (m_aheadEnd - m_aheadBegin >= n) {
        const std::uint8_t* at = m_ahead + m_aheadBegin;
        m_aheadBegin += n;
        return at;
    }
    ReadSlowly(scratch, n);
    return scratch;
}

void ZrleDecoder::Decode(const Rect& rect, IAvDisplay* display)
{
    const int bitsPerPixel = display->GetBitsPerPixel();
    std::uint8_t length[4];
    m_source->ReadExact(length, 4);
    m_aheadBegin = m_aheadEnd = 0;
    m_source->SetCompress(true, std::uint32_t{length[0]} << 24 | std::uint32_t{length[1]} << 16 |
                                    std::uint32_t{length[2]} << 8 | length[3]);
    // The section's first step read ahead at once: a rectangle of a few
    // tiles rarely needs a second.
    m_aheadEnd = m_source->ReadInSection(m_ahead, kAheadBytes);
    switch (bitsPerPixel) {
        case 8:
            DecodeTiles<std::uint8_t, 1, 0>(rect, display);
            break;
        case 16:
            DecodeTiles<std::uint16_t, 2, 0>(rect, display);
            break;
        case 32: {
            const PixelFormat& pf = *display->GetPixelFormat();
            const bool low = FitsLow(pf);
            const bool high = FitsHigh(pf);
            if ((!pf.bigEndian && low) || (pf.bigEndian && high))
                DecodeTiles<std::uint32_t, 3, 0>(rect, display);
            else if ((pf.bigEndian && low) || (!pf.bigEndian && high))
                DecodeTiles<std::uint32_t, 3, 1>(rect, display);
            else
                DecodeTiles<std::uint32_t, 4, 0>(rect, display);
            break;
        }
        default:
            throw InternalErrException("unknown bits per pixel specified");
    }
    // Nothing read ahead belongs to what follows the section.
    m_aheadBegin = m_aheadEnd = 0;
    m_source->ClearCompress();
}

template <class Pixel, int WireBytes, int WireOffset>
void ZrleDecoder::DecodeTiles(const Rect& rect, IAvDisplay* display)
{
    for (int top = rect.top; top < rect.bottom; top += kTileSide) {
        const int bottom = std::min(top + kTileSide, rect.bottom);
        for (int left = rect.left; left < rect.right; left += kTileSide)
            DecodeTile<Pixel, WireBytes, WireOffset>(
                {left, top, std::min(left + kTileSide, rect.right), bottom}, display);
    }
}

namespace {

// The display's frame where one tile goes, held while the tile's pixels are
// written there: taken only once all the tile's bytes are read, so that the
// frame is never held while the source waits for data. False where the
// display does not offer its frame for the tile, or keeps pixels of another
// size.
template <class Pixel>
class HeldRows {
public:
    HeldRows(IAvDisplay* display, const Rect& tile) : m_display(display)
    {
        IAvDisplay::FrameRows rows;
        if (!display->HoldFrameRows(tile, &rows))
            return;
        m_held = true;
        if (rows.bytesPerPixel != sizeof(Pixel) || rows.strideBytes % sizeof(Pixel) != 0)
            return;
        first = reinterpret_cast<Pixel*>(rows.first);
        stride = rows.strideBytes / sizeof(Pixel);
    }
    ~HeldRows()
    {
        if (m_held)
            m_display->ReleaseFrameRows();
    }
    HeldRows(const HeldRows&) = delete;
    HeldRows& operator=(const HeldRows&) = delete;

    explicit operator bool() const { return first != nullptr; }

    Pixel* first = nullptr;  // the tile's top-left pixel
    std::size_t stride = 0;  // pixels from one row to the next

private:
    IAvDisplay* m_display;
    bool m_held = false;
};

}  // namespace

template <class Pixel, int WireBytes, int WireOffset>
void ZrleDecoder::DecodeTile(const Rect& tile, IAvDisplay* display)
{
    static_assert(kTileSide * kTileSide * sizeof(Pixel) +
                      std::max({kRunOvershootBytes, kOneBitOvershootBytes, kStretchOvershootBytes}) <=
                  kTileBufferBytes);
    const auto load = LoadWirePixel<Pixel, WireBytes, WireOffset>;
    const int width = tile.Width();
    const int height = tile.Height();

    const int mode = ReadByte();
    const int paletteSize = mode & ~kRunLengthFlag;
    static_assert(kRunLengthFlag + kMaxPaletteSize < kPaletteRoom);
    Pixel* const palette = reinterpret_cast<Pixel*>(m_palette);
    if (paletteSize > 0) {
        const std::uint8_t* entries = Take(static_cast<std::size_t>(paletteSize) * WireBytes, m_wire);
        if (mode & kRunLengthFlag) {
            for (int i = 0; i < paletteSize; ++i)
                palette[i] = palette[i + kRunLengthFlag] = load(entries + i * WireBytes);
        } else {
            for (int i = 0; i < paletteSize; ++i)
                palette[i] = load(entries + i * WireBytes);
        }
    }

    if (paletteSize == 1) {
        if (const HeldRows<Pixel> frame(display, tile); frame) {
            FillRows(frame.first, frame.stride, width, height, palette[0]);
            return;
        }
        display->FillRect(tile, &palette[0]);
        return;
    }
    auto* pixels = reinterpret_cast<Pixel*>(m_tile);
    if (mode & kRunLengthFlag) {
        // Runs go on from row to row and are stored past their end: made in
        // the tile buffer and copied into the frame.
        DecodeRuns<Pixel, WireBytes, WireOffset>(mode, palette, width * height, pixels);
        if (const HeldRows<Pixel> frame(display, tile); frame) {
            CopyTileIn(frame.first, frame.stride, pixels, width, height);
            return;
        }
        display->ImageRect(tile, pixels);
        return;
    }

    // Raw pixels or packed palette indices: the tile's bytes first, then
    // its pixels made from them where they go.
    const int bits = mode == kRawMode    ? 0
                     : paletteSize <= 2  ? 1
                     : paletteSize <= 4  ? 2
                     : paletteSize <= 16 ? 4
                                         : 8;
    const std::size_t bytes = bits == 0 ? static_cast<std::size_t>(width) * height * WireBytes
                                        : static_cast<std::size_t>((width * bits + 7) / 8) * height;
    const std::uint8_t* wire = Take(bytes, m_wire);
    // Where the wire bytes are the tile's image, they are copied as they lie.
    constexpr bool kRawIsImage = WireBytes == sizeof(Pixel);
    if (const HeldRows<Pixel> frame(display, tile); frame) {
        if (kRawIsImage && bits == 0)
            CopyTileIn(frame.first, frame.stride, wire, width, height);
        else
            MakePixels<Pixel, WireBytes, WireOffset>(bits, palette, paletteSize, width, height, wire,
                                                     frame.first, frame.stride, true);
        return;
    }
    if (kRawIsImage && bits == 0) {
        display->ImageRect(tile, wire);
        return;
    }
    MakePixels<Pixel, WireBytes, WireOffset>(bits, palette, paletteSize, width, height, wire, pixels, width,
                                             false);
    display->ImageRect(tile, pixels);
}

template <class Pixel, int WireBytes, int WireOffset>
void ZrleDecoder::MakePixels(int bits, const Pixel* palette, int paletteSize, int width, int height,
                             const std::uint8_t* wire, Pixel* out, std::size_t stride, bool inFrame)
{
    switch (bits) {
        case 0: {
            const auto load = LoadWirePixel<Pixel, WireBytes, WireOffset>;
            const auto loadPadded = LoadWirePixelPadded<Pixel, WireBytes, WireOffset>;
            for (int y = 0; y < height; ++y, out += stride) {
                // The tile's last pixel may end its buffer: read exactly.
                const int padded = y + 1 < height ? width : width - 1;
                int x = 0;
                for (; x < padded; ++x, wire += WireBytes)
                    out[x] = loadPadded(wire);
                if (x < width)
                    out[x] = load(wire);
            }
            break;
        }
        case 1:
            UnpackOneBit(wire, width, height, palette, out, stride, inFrame);
            break;
        case 2:
            UnpackIndices<2>(wire, width, height, palette, paletteSize, out, stride);
            break;
        case 4:
            UnpackIndices<4>(wire, width, height, palette, paletteSize, out, stride);
            break;
        default:
            UnpackIndices<8>(wire, width, height, palette, paletteSize, out, stride);
            break;
    }
}

template <class Pixel, int WireBytes, int WireOffset>
void ZrleDecoder::DecodeRuns(int mode, const Pixel* palette, int count, Pixel* out)
{
    const auto load = LoadWirePixel<Pixel, WireBytes, WireOffset>;
    const int paletteSize = mode & ~kRunLengthFlag;
    // The run loops read the bytes ahead through local pointers, kept in
    // registers; only a read at the end of what is ahead calls out.
    const std::uint8_t* const ahead = m_ahead;
    const std::uint8_t* p = ahead + m_aheadBegin;
    const std::uint8_t* end = ahead + m_aheadEnd;
    auto next = [&]() __attribute__((always_inline))->int
    {
        if (p != end) [[likely]]
            return *p++;
        m_aheadBegin = m_aheadEnd;
        const std::uint8_t b = ReadByte();
        p = ahead + m_aheadBegin;
        end = ahead + m_aheadEnd;
        return b;
    };
    // 1 plus the bytes up to and including the first that is not 255; a
    // run longer than the pixels left is refused as soon as it is.
    auto runLength = [&](int left) __attribute__((always_inline))
    {
        int b = next();
        int length = 1 + b;
        while (b == 255) {
            if (length > left)
                Malformed();
            b = next();
            length += b;
        }
        if (length > left)
            Malformed();
        return length;
    };
    if (mode == kPlainRunLengthMode) {
        for (int done = 0; done < count;) {
            Pixel pixel;
            if (end - p > WireBytes) [[likely]] {
                pixel = LoadWirePixelPadded<Pixel, WireBytes, WireOffset>(p);
                p += WireBytes;
            } else {
                m_aheadBegin = static_cast<std::size_t>(p - ahead);
                std::uint8_t entry[WireBytes];
                pixel = load(Take(WireBytes, entry));
                p = ahead + m_aheadBegin;
                end = ahead + m_aheadEnd;
            }
            const int run = runLength(count - done);
            FillRun(out + done, run, pixel);
            done += run;
        }
    } else {
        // Most entries of a screen of text are single pixels (bytes below
        // 128), in stretches of a few between runs. Where eight bytes are
        // ahead, the stretch that starts there goes at once: its length
        // from the bytes' top bits, its indices and the index of the run
        // entry that ends it checked together, and eight pixels stored
        // whatever its length, onto pixels that the following entries write
        // or into the tile buffer's room. The run entry and its length byte
        // are taken from the same eight bytes where both lie in them, not
        // loaded again: the next entry's place is known without waiting
        // for a load. No test of each entry's kind, whose outcome no
        // predictor guesses.
        constexpr std::uint64_t kTopBits = 0x8080808080808080;
        // An index plus this sets its byte's top bit when it passes the palette.
        const std::uint64_t pastPalette = static_cast<std::uint64_t>(128 - paletteSize) * 0x0101010101010101;
        // The place of the next pixel and the tile's end, not counts: fewer
        // values to keep in registers through the loop.
        Pixel* at = out;
        Pixel* const atEnd = out + count;
        while (at < atEnd) {
            if constexpr (std::endian::native == std::endian::little) {
                if (end - p >= 8) [[likely]] {
                    std::uint64_t bytes;
                    std::memcpy(&bytes, p, sizeof bytes);
                    const std::uint64_t runBits = bytes & kTopBits;
                    // The first run entry's byte (8 where there is none).
                    const int first = std::countr_zero(runBits) / 8;
                    const auto left = static_cast<int>(atEnd - at);
                    // Indices past the palette up to and including the first
                    // run entry (all eight bytes where there is none): only
                    // one within this tile's entries makes it malformed,
                    // those after its last pixel belong to a later tile.
                    const std::uint64_t upToRun = runBits ^ (runBits - 1);
                    const std::uint64_t past = ((bytes & ~kTopBits) + pastPalette) & kTopBits & upToRun;
                    if (past != 0 && std::countr_zero(past) / 8 < std::min(first + 1, left))
                        Malformed();
#pragma GCC unroll 8
                    for (int k = 0; k < 8; ++k)
                        at[k] = palette[p[k]];
                    if (first >= left) {
                        // The tile's last entries are single pixels.
                        p += left;
                        break;
                    }
                    at += first;
                    if (first == 8) {
                        p += 8;
                        continue;
                    }
                    // The run entry that ended the stretch, and its length
                    // where it is one byte and lies in the eight.
                    const std::uint64_t entry = bytes >> (8 * first);
                    const Pixel value = palette[entry & 0xFF];
                    const int lengthByte = static_cast<int>(entry >> 8 & 0xFF);
                    int run;
                    if (first < 7 && lengthByte != 255) [[likely]] {
                        run = 1 + lengthByte;
                        p += first + 2;
                        if (run > left - first)
                            Malformed();
                    } else {
                        p += first + 1;
                        run = runLength(left - first);
                    }
                    FillRun(at, run, value);
                    at += run;
                    continue;
                }
            }
            const int entry = next();
            if (entry < kRunLengthFlag) {
                if (entry >= paletteSize)
                    Malformed();
                *at++ = palette[entry];
                continue;
            }
            const int index = entry - kRunLengthFlag;
            if (index >= paletteSize)
                Malformed();
            const int run = runLength(static_cast<int>(atEnd - at));
            FillRun(at, run, palette[index]);
            at += run;
        }
    }
    m_aheadBegin = static_cast<std::size_t>(p - ahead);
}

}  // namespace morvu
