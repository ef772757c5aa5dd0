#pragma once
// What the screen server accepts from a client before it ends the session.

#include <cstddef>
#include <cstdint>

namespace morvu {

// The client names a handful of encodings; a longer list is not a client of ours.
constexpr std::uint16_t kMaxClientEncodings = 512;
// Cut text is read in pieces and dropped (the server has no clipboard to fill).
constexpr std::uint32_t kMaxClientCutTextBytes = 1u << 20;
constexpr std::size_t kCutTextChunkBytes = 4096;
// Rectangles of one update message; more are sent as their bounding box.
constexpr std::size_t kMaxUpdateRects = 4096;

}  // namespace morvu
