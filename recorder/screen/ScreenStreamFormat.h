#pragma once
// The recording's screen stream (ASF stream number 3): every sample starts
// with a little-endian 16-bit word whose top two bits give the kind and whose
// low 14 bits a sequence number.
//
//   00  screen chunk, sequence 0..16382. Sequence 0 starts a new zlib stream
//       and carries the 20-byte restart header before its compressed bytes.
//   10  board-event sample, 0x8000 | data sequence 0..16300. Sequence 0 is
//       a key sample only; the count wraps from 16300 to 1.
//   11  keep-alive: exactly the word 0xC000, nothing after it.
//   01  never written.
//
// Everything here is plain bytes and numbers, shared by the writer, the
// reader utility and the tools; no platform headers.
#include <cstddef>
#include <cstdint>

#include "remote/rfb/RfbSessionInfo.h"
#include "remote/server/RfbServerLimits.h"

namespace morvu::screenstream {

constexpr std::uint16_t kStreamNumber = 3;
constexpr std::size_t kHeaderWordBytes = 2;
constexpr std::size_t kRestartHeaderBytes = 20;

constexpr std::uint16_t kKindMask = 0xC000;
constexpr std::uint16_t kSequenceMask = 0x3FFF;
constexpr std::uint16_t kChunkKind = 0x0000;
constexpr std::uint16_t kBoardEventKind = 0x8000;
constexpr std::uint16_t kKeepAliveWord = 0xC000;

// Chunk sequences run 0..kLastChunkSequence; data sequences 0..kLastDataSequence.
constexpr std::uint16_t kLastChunkSequence = 16382;
constexpr std::uint16_t kLastDataSequence = 16300;

// Every chunk and board-event sample lasts 1 ms.
constexpr std::uint64_t kSampleDuration100ns = 10000;
constexpr std::uint64_t k100nsPerMs = 10000;

enum class SampleKind { Chunk, BoardEvents, KeepAlive };

// The largest screen a recording holds: one desktop of 8192 x 8192 pixels
// in all, well past any monitor arrangement, at 32 bits per pixel.
constexpr std::uint64_t kMaxScreenPixels = std::uint64_t{8192} * 8192;
constexpr std::uint64_t kMaxBytesPerPixel = 4;
// The writer ends a chunk at each update request, so a chunk holds one
// update: at most a full screen of pixels at the largest screen (a screen
// small enough for a full-screen rectangle to go beside its changed tiles
// stays below that with both), every ZRLE tile sent whole with its
// subencoding byte, and the update's and its rectangles' headers with ZRLE's
// length words.
constexpr std::uint64_t kZrleTileSide = 64;
constexpr std::uint64_t kRectHeaderBytes = 12 + 4;
constexpr std::uint64_t kMaxUpdateTiles =
    (8192 / kZrleTileSide + 1) * (8192 / kZrleTileSide + 1) + 4 * kMaxUpdateRects;
constexpr std::size_t kMaxChunkInflatedBytes = static_cast<std::size_t>(
    4 + (kMaxUpdateRects + 2) * kRectHeaderBytes + kMaxUpdateTiles + kMaxScreenPixels * kMaxBytesPerPixel);

inline void PutU16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline std::uint16_t GetU16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

inline void PutU32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline std::uint32_t GetU32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

// The restart header: width, height, then the 16-byte pixel format with its
// three maxima, all 16-bit values little-endian; the padding bytes as held.
void EncodeRestartHeader(const RfbSessionInfo& info, std::uint8_t out[kRestartHeaderBytes]);
// The inverse; the desktop name is not stored and comes back empty.
RfbSessionInfo DecodeRestartHeader(const std::uint8_t in[kRestartHeaderBytes]);

}  // namespace morvu::screenstream
