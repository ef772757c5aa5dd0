#pragma once
// IMA ADPCM as Windows stores it (format tag 0x11): blocks of nBlockAlign
// bytes, each opening with one four-byte header per channel (the first
// sample and the step index) followed by four-bit codes, eight samples of one
// channel per four bytes, channels interleaved in four-byte groups.
#include <cstddef>
#include <cstdint>
#include <span>

namespace tamo::wmf {

struct ImaAdpcmFormat {
    static constexpr uint16_t kFormatTag = 0x11;
    static constexpr int kMaxChannels = 8;
    static constexpr int kMaxStepIndex = 88;

    int channels = 1;
    uint32_t samplesPerSecond = 0;
    size_t blockAlignBytes = 0;

    // The block layout is sound: channels 1..8, at least one header and one
    // four-byte group per channel, groups whole.
    bool Valid() const;
    // Samples of one channel in a block of blockAlignBytes.
    size_t SamplesPerBlock() const;
    // Reads a WAVEFORMATEX (at least 18 bytes, tag 0x11, 4 bits, the stored
    // samples per block agreeing with the block size); false otherwise.
    static bool FromWaveFormat(std::span<const uint8_t> format, ImaAdpcmFormat* out);

    static const int16_t kStepSizes[kMaxStepIndex + 1];
    static const int8_t kIndexSteps[16];
};

}  // namespace tamo::wmf
