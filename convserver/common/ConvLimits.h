#pragma once
// What a client may ask of one conversion. Page images are drawn in memory
// at the requested size, so the sides are bounded; the byte budget of a page
// file is bounded to what a board page could reasonably hold.
#include <cstddef>
#include <cstdint>

namespace tamo::convserver {

constexpr int32_t kMaxPageSidePx = 16384;
constexpr int32_t kMaxPageImageBytes = 64 * 1024 * 1024;
// Stored page paths and titles are cut to these many characters.
constexpr size_t kMaxPagePathChars = 512;
constexpr size_t kMaxPageTitleChars = 256;

// Width and height of 0 or less mean "not given"; a budget below 1 means none.
constexpr bool PageRequestInRange(int32_t width, int32_t height, int32_t maxImageBytes)
{
    return width <= kMaxPageSidePx && height <= kMaxPageSidePx && maxImageBytes <= kMaxPageImageBytes;
}

}  // namespace tamo::convserver
