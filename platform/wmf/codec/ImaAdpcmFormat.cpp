/*
 * Holds the tables and block geometry that encoder and decoder share, and reads a format from a
 * WAVEFORMATEX block. Valid guards the other arithmetic: SamplesPerBlock relies on its checks, and
 * FromWaveFormat applies them before asking for a sample count.
 */
#include "platform/wmf/codec/ImaAdpcmFormat.h"

#include "platform/wmf/asf/ByteWriter.h"
#include "platform/wmf/asf/MediaType.h"

namespace tamo::wmf {

const int16_t ImaAdpcmFormat::kStepSizes[kMaxStepIndex + 1] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Codes with a small magnitude (0 to 3) shrink the step and larger ones grow it. Bit 8 is only the
// sign, so the second half repeats the first.
const int8_t ImaAdpcmFormat::kIndexSteps[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

bool ImaAdpcmFormat::Valid() const
{
    if (channels < 1 || channels > kMaxChannels || samplesPerSecond == 0)
        return false;
    const size_t group = 4 * static_cast<size_t>(channels);
    // A block needs its header and at least one whole data group: in stereo 8 and 12 bytes are
    // refused, while 16 gives 9 frames.
    return blockAlignBytes > group && blockAlignBytes % group == 0;
}

// Call only on a valid format: zero channels would divide by zero, and a block shorter than its
// header would wrap the subtraction.
size_t ImaAdpcmFormat::SamplesPerBlock() const
{
    const size_t group = 4 * static_cast<size_t>(channels);
    return (blockAlignBytes - group) / group * 8 + 1;
}

bool ImaAdpcmFormat::FromWaveFormat(std::span<const uint8_t> format, ImaAdpcmFormat* out)
{
    constexpr size_t kSamplesPerBlockOffset = asf::kWaveFormatExBytes;
    // The length test must come first, as ReadU16 does no checking.
    if (format.size() < asf::kWaveFormatExBytes || asf::ReadU16(format.data()) != kFormatTag ||
        asf::ReadU16(format.data() + 14) != 4) {
        return false;
    }
    // Filled in a local, so *out stays unchanged when the format is refused.
    ImaAdpcmFormat read;
    read.channels = asf::ReadU16(format.data() + 2);
    read.samplesPerSecond = asf::ReadU32(format.data() + 4);
    read.blockAlignBytes = asf::ReadU16(format.data() + 12);
    if (!read.Valid())
        return false;
    // The extra word, when present, must say what the block size implies.
    if (format.size() >= kSamplesPerBlockOffset + 2 && asf::ReadU16(format.data() + 16) >= 2 &&
        asf::ReadU16(format.data() + kSamplesPerBlockOffset) != read.SamplesPerBlock()) {
        return false;
    }
    *out = read;
    return true;
}

}  // namespace tamo::wmf
