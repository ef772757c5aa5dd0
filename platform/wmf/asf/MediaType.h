#pragma once
// A media type as Windows Media describes a stream or a writer input: major
// type, subtype, sample traits and a format block (WAVEFORMATEX,
// VIDEOINFOHEADER or nothing), held without any Windows header.
#include <cstdint>
#include <vector>

#include "platform/wmf/asf/AsfGuid.h"

namespace tamo::wmf::asf {

struct MediaType {
    Guid majorType;
    Guid subType;
    bool fixedSizeSamples = false;
    bool temporalCompression = false;
    uint32_t sampleSizeBytes = 0;
    Guid formatType;
    std::vector<uint8_t> format;

    friend bool operator==(const MediaType&, const MediaType&) = default;
};

// Layout of the format blocks this layer reads and writes.
inline constexpr size_t kWaveFormatExBytes = 18;
inline constexpr size_t kVideoInfoHeaderBytes = 48;  // RECT, RECT, bit rate, error rate, frame time
inline constexpr size_t kBitmapInfoHeaderBytes = 40;
inline constexpr size_t kVideoInfoBitmapOffset = kVideoInfoHeaderBytes;

// Frame size of a VIDEOINFOHEADER media type; false when the block is too short.
struct VideoFrameSize {
    int32_t width = 0;
    int32_t height = 0;  // negative: rows top-down
};
bool ReadVideoFrameSize(const MediaType& type, VideoFrameSize* size);
void WriteVideoFrameSize(MediaType& type, VideoFrameSize size);

}  // namespace tamo::wmf::asf
