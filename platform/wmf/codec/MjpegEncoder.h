#pragma once
// Compresses uncompressed camera frames (YUY2, 24- or 32-bit RGB DIB rows)
// into one baseline JPEG picture each: the frames of a Motion JPEG stream.
#include <cstdint>
#include <span>
#include <vector>

namespace tamo::wmf {

enum class FrameLayout {
    kYuy2 = 1,  // top-down, Y0 U Y1 V
    kBgr24,     // DIB rows padded to 4 bytes
    kBgrx32,
};

enum class RowOrder { kTopDown = 1, kBottomUp };

struct FrameFormat {
    FrameLayout layout = FrameLayout::kYuy2;
    int width = 0;
    int height = 0;  // positive
    RowOrder rowOrder = RowOrder::kTopDown;

    size_t StrideBytes() const;
    size_t FrameBytes() const { return StrideBytes() * static_cast<size_t>(height); }
};

class MjpegEncoder {
public:
    static constexpr int kQuality = 80;
    static constexpr int kMaxSide = 8192;

    MjpegEncoder();
    ~MjpegEncoder();
    MjpegEncoder(const MjpegEncoder&) = delete;
    MjpegEncoder& operator=(const MjpegEncoder&) = delete;

    // Replaces `jpeg` with the picture; false when the frame is shorter than
    // the format says or the compressor fails.
    bool Encode(const FrameFormat& format, std::span<const uint8_t> frame, std::vector<uint8_t>& jpeg);

    struct State;  // the library's compressor, kept across frames

private:
    State* m_state;
    std::vector<uint8_t> m_row;
};

}  // namespace tamo::wmf
