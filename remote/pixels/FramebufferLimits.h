#pragma once
// Limits on what a server or a recording may ask the client to hold.

#include <cstdint>

namespace morvu {

// Largest framebuffer side accepted from a server or a recording.
constexpr int kMaxFramebufferSide = 16384;

// Longer ServerCutText is read and dropped instead of kept.
constexpr std::uint32_t kMaxCutTextBytes = 16u << 20;

}  // namespace morvu
