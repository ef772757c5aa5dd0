#pragma once
// Decompresses the pictures of a Motion JPEG stream into YUY2 frames (top
// down, Y0 U Y1 V), the format the replay's colour converter takes. A picture
// whose size differs from the stream's is refused rather than scaled.
#include <cstdint>
#include <span>
#include <vector>

namespace tamo::wmf {

class MjpegDecoder {
public:
    static constexpr int kMaxSide = 8192;

    MjpegDecoder();
    ~MjpegDecoder();
    MjpegDecoder(const MjpegDecoder&) = delete;
    MjpegDecoder& operator=(const MjpegDecoder&) = delete;

    // Replaces `yuy2` with the frame; false when the picture is damaged, is not
    // `width` x `height`, or the width is odd.
    bool DecodeToYuy2(std::span<const uint8_t> jpeg, int width, int height, std::vector<uint8_t>& yuy2);

    struct State;  // the library's decompressor, kept across pictures

private:
    State* m_state;
    std::vector<uint8_t> m_row;
};

}  // namespace tamo::wmf
