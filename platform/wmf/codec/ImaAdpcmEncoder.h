#pragma once
// Compresses 16-bit PCM into IMA ADPCM blocks. PCM arrives in pieces of any
// length; whole blocks come out as soon as they are full and the rest waits
// for the next piece (or Finish). The step index runs on across blocks, so
// the start of a block costs no quality.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/wmf/codec/ImaAdpcmFormat.h"

namespace tamo::wmf {

class ImaAdpcmEncoder {
public:
    // format must be Valid().
    explicit ImaAdpcmEncoder(const ImaAdpcmFormat& format);

    const ImaAdpcmFormat& Format() const { return m_format; }
    // Appends the blocks completed by this PCM (interleaved 16-bit
    // little-endian samples) to `blocks`; a trailing partial sample frame is
    // kept for the next call. Returns the number of blocks appended.
    size_t Encode(std::span<const uint8_t> pcm, std::vector<uint8_t>& blocks);
    // Sample frames waiting for a full block.
    size_t PendingFrames() const { return m_pending.size() / static_cast<size_t>(m_format.channels); }
    // Appends one last block from the waiting frames, filled up with the last
    // sample; returns false (nothing appended) when none wait.
    bool Finish(std::vector<uint8_t>& blocks);

private:
    struct Channel {
        int predictor = 0;
        int stepIndex = 0;
    };
    void EncodeBlock(const int16_t* frames, std::vector<uint8_t>& blocks);
    uint8_t EncodeSample(Channel& channel, int sample);

    ImaAdpcmFormat m_format;
    size_t m_samplesPerBlock;
    std::vector<int16_t> m_pending;      // interleaved frames of the block being filled
    std::vector<uint8_t> m_partialByte;  // a byte left over from an odd-length piece
    Channel m_channels[ImaAdpcmFormat::kMaxChannels];
};

}  // namespace tamo::wmf
