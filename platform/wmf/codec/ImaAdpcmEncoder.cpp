/*
 * Collects PCM samples until a block is full, then codes each as a 4-bit difference from a running
 * prediction. Encode joins bytes into samples in m_pending and calls EncodeBlock whenever that
 * holds one block; Finish pads and codes what remains. EncodeSample advances the per-channel state
 * just as a decoder will, so samples must pass through it in playing order.
 */
#include "platform/wmf/codec/ImaAdpcmEncoder.h"

#include <algorithm>

namespace tamo::wmf {

ImaAdpcmEncoder::ImaAdpcmEncoder(const ImaAdpcmFormat& format)
    : m_format(format), m_samplesPerBlock(format.SamplesPerBlock())
{
    // Room for one full block is enough, since m_pending is emptied on reaching that size.
    m_pending.reserve(m_samplesPerBlock * static_cast<size_t>(format.channels));
}

// Each bit tests whether the rest of the difference still holds a step, a half and a quarter step.
// With predictor 0, index 8 (step 16) and sample 25, bits 4 and 2 are set, change is 2 + 16 + 8 =
// 26, the predictor becomes 26 and the index 14.
uint8_t ImaAdpcmEncoder::EncodeSample(Channel& channel, int sample)
{
    int step = ImaAdpcmFormat::kStepSizes[channel.stepIndex];
    int diff = sample - channel.predictor;
    uint8_t code = 0;
    if (diff < 0) {
        code = 8;
        diff = -diff;
    }
    // The same sum the decoder forms, so both predictors stay equal.
    int change = step >> 3;
    if (diff >= step) {
        code |= 4;
        diff -= step;
        change += step;
    }
    step >>= 1;
    if (diff >= step) {
        code |= 2;
        diff -= step;
        change += step;
    }
    step >>= 1;
    if (diff >= step) {
        code |= 1;
        change += step;
    }
    channel.predictor = std::clamp(channel.predictor + ((code & 8) ? -change : change), -32768, 32767);
    channel.stepIndex =
        std::clamp(channel.stepIndex + ImaAdpcmFormat::kIndexSteps[code], 0, ImaAdpcmFormat::kMaxStepIndex);
    return code;
}

void ImaAdpcmEncoder::EncodeBlock(const int16_t* frames, std::vector<uint8_t>& blocks)
{
    const size_t channels = static_cast<size_t>(m_format.channels);
    const size_t start = blocks.size();
    blocks.resize(start + m_format.blockAlignBytes);
    // Taken after the resize, which may move the vector's storage.
    uint8_t* out = blocks.data() + start;
    for (size_t c = 0; c < channels; ++c) {
        Channel& channel = m_channels[c];
        // The header stores this sample exactly, so prediction error does not carry over from the
        // block before. The step index is written before any nibble changes it, as the decoder
        // must start from the same one.
        channel.predictor = frames[c];
        const auto first = static_cast<uint16_t>(frames[c]);
        *out++ = static_cast<uint8_t>(first & 0xFF);
        *out++ = static_cast<uint8_t>(first >> 8);
        *out++ = static_cast<uint8_t>(channel.stepIndex);
        *out++ = 0;
    }
    // Eight samples of one channel per four bytes, low nibble first.
    for (size_t group = 1; group < m_samplesPerBlock; group += 8) {
        for (size_t c = 0; c < channels; ++c) {
            for (size_t i = 0; i < 8; i += 2) {
                // The low nibble is the earlier sample and must be coded first, because each call
                // changes the channel's state.
                const uint8_t low = EncodeSample(m_channels[c], frames[(group + i) * channels + c]);
                const uint8_t high = EncodeSample(m_channels[c], frames[(group + i + 1) * channels + c]);
                *out++ = static_cast<uint8_t>(low | high << 4);
            }
        }
    }
}

size_t ImaAdpcmEncoder::Encode(std::span<const uint8_t> pcm, std::vector<uint8_t>& blocks)
{
    const size_t channels = static_cast<size_t>(m_format.channels);
    const size_t blockSamples = m_samplesPerBlock * channels;
    size_t made = 0;
    auto take = [&](int16_t sample) {
        m_pending.push_back(sample);
        if (m_pending.size() == blockSamples) {
            EncodeBlock(m_pending.data(), blocks);
            m_pending.clear();
            ++made;
        }
    };
    size_t at = 0;
    // The kept byte is the low half of a sample: 0x34 followed by a piece starting with 0x12 gives
    // 0x1234. An empty piece leaves it waiting.
    if (!m_partialByte.empty() && !pcm.empty()) {
        take(static_cast<int16_t>(m_partialByte.front() | pcm[0] << 8));
        m_partialByte.clear();
        at = 1;
    }
    for (; at + 1 < pcm.size(); at += 2)
        take(static_cast<int16_t>(pcm[at] | pcm[at + 1] << 8));
    if (at < pcm.size())
        m_partialByte.assign(1, pcm[at]);
    return made;
}

// Drops an odd byte and any incomplete frame. The padding decodes as real frames, so a caller who
// needs the true length must read PendingFrames first.
bool ImaAdpcmEncoder::Finish(std::vector<uint8_t>& blocks)
{
    const size_t channels = static_cast<size_t>(m_format.channels);
    const size_t frames = m_pending.size() / channels;
    m_partialByte.clear();
    if (frames == 0) {
        m_pending.clear();
        return false;
    }
    // A separate copy is needed below, since a vector must not insert a range of its own elements.
    m_pending.resize(frames * channels);
    // Holding the last value adds no click at the end.
    std::vector<int16_t> last(m_pending.end() - static_cast<ptrdiff_t>(channels), m_pending.end());
    while (m_pending.size() < m_samplesPerBlock * channels)
        m_pending.insert(m_pending.end(), last.begin(), last.end());
    EncodeBlock(m_pending.data(), blocks);
    m_pending.clear();
    return true;
}

}  // namespace tamo::wmf
