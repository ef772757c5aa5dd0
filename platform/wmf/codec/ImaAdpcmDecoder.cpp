/*
 * Rebuilds PCM by replaying the encoder's predictor arithmetic. Decode walks the input block by
 * block, takes each channel's starting state from the block header and runs every nibble through
 * Expand, which updates that state. FramesOf sizes both the output estimate in DecodedBytes and
 * the loops in Decode, so the two agree.
 */
#include "platform/wmf/codec/ImaAdpcmDecoder.h"

#include <algorithm>

namespace tamo::wmf {
namespace {

// Sample frames of a block of `bytes` bytes (a short last block included).
size_t FramesOf(const ImaAdpcmFormat& format, size_t bytes)
{
    // One group is four bytes per channel, and the header is as long as one group. A 256-byte mono
    // block gives 252 / 4 * 8 + 1 = 505 frames, the extra one coming from the header.
    const size_t group = 4 * static_cast<size_t>(format.channels);
    if (bytes < group)
        return 0;
    return (bytes - group) / group * 8 + 1;
}

// Needs stepIndex within the table, which the clamp preserves for the next call. At index 8 (step
// 16), code 7 adds 2 + 16 + 8 + 4 = 30 and moves the index to 16.
int16_t Expand(int& predictor, int& stepIndex, uint8_t code)
{
    const int step = ImaAdpcmFormat::kStepSizes[stepIndex];
    int change = step >> 3;
    if (code & 4)
        change += step;
    if (code & 2)
        change += step >> 1;
    if (code & 1)
        change += step >> 2;
    predictor = std::clamp(predictor + ((code & 8) ? -change : change), -32768, 32767);
    stepIndex =
        std::clamp(stepIndex + ImaAdpcmFormat::kIndexSteps[code & 15], 0, ImaAdpcmFormat::kMaxStepIndex);
    return static_cast<int16_t>(predictor);
}

}  // namespace

size_t ImaAdpcmDecoder::DecodedBytes(const ImaAdpcmFormat& format, size_t bytes)
{
    // Valid also rules out a zero block size, which the division below could not take.
    if (!format.Valid())
        return 0;
    const size_t whole = bytes / format.blockAlignBytes;
    const size_t frames = whole * format.SamplesPerBlock() + FramesOf(format, bytes % format.blockAlignBytes);
    return frames * static_cast<size_t>(format.channels) * 2;
}

bool ImaAdpcmDecoder::Decode(const ImaAdpcmFormat& format, std::span<const uint8_t> blocks,
                             std::vector<uint8_t>& pcm)
{
    if (!format.Valid())
        return false;
    const size_t channels = static_cast<size_t>(format.channels);
    const size_t start = pcm.size();
    pcm.reserve(start + DecodedBytes(format, blocks.size()));
    std::vector<int16_t> frames;
    for (size_t at = 0; at < blocks.size(); at += format.blockAlignBytes) {
        const size_t bytes = std::min(format.blockAlignBytes, blocks.size() - at);
        const size_t count = FramesOf(format, bytes);
        // Only the last piece can be shorter than a header.
        if (count == 0)
            break;
        const uint8_t* in = blocks.data() + at;
        int predictors[ImaAdpcmFormat::kMaxChannels];
        int indexes[ImaAdpcmFormat::kMaxChannels];
        frames.assign(count * channels, 0);
        for (size_t c = 0; c < channels; ++c, in += 4) {
            predictors[c] = static_cast<int16_t>(in[0] | in[1] << 8);
            indexes[c] = in[2];
            // The index comes from the input and would read past kStepSizes. Cutting pcm back to
            // start also drops the blocks already decoded.
            if (indexes[c] > ImaAdpcmFormat::kMaxStepIndex) {
                pcm.resize(start);
                return false;
            }
            frames[c] = static_cast<int16_t>(predictors[c]);
        }
        // Frame 0 came from the header. count - 1 is a multiple of 8, so whole groups fill frames
        // exactly. In stereo, the second channel's first nibble lands in frames[(1 + 0) * 2 + 1],
        // which is frames[3].
        for (size_t group = 1; group < count; group += 8) {
            for (size_t c = 0; c < channels; ++c) {
                for (size_t i = 0; i < 8; i += 2, ++in) {
                    frames[(group + i) * channels + c] = Expand(predictors[c], indexes[c], *in & 15);
                    frames[(group + i + 1) * channels + c] = Expand(predictors[c], indexes[c], *in >> 4);
                }
            }
        }
        for (const int16_t sample : frames) {
            const auto bits = static_cast<uint16_t>(sample);
            pcm.push_back(static_cast<uint8_t>(bits & 0xFF));
            pcm.push_back(static_cast<uint8_t>(bits >> 8));
        }
    }
    return true;
}

}  // namespace tamo::wmf
