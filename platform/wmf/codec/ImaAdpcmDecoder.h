#pragma once
// Expands IMA ADPCM blocks (as ImaAdpcmEncoder writes them) to interleaved
// 16-bit little-endian PCM. Read from files: every block is checked before
// its samples are written, and the output never exceeds what the input's
// size allows.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/wmf/codec/ImaAdpcmFormat.h"

namespace tamo::wmf {

class ImaAdpcmDecoder {
public:
    // Appends the PCM of every block in `blocks` to `pcm`. A short last block
    // gives the samples of its whole four-byte groups; bytes after the last
    // whole group are ignored. False (pcm as it was) when a block header holds
    // a step index out of range or the format is not Valid().
    static bool Decode(const ImaAdpcmFormat& format, std::span<const uint8_t> blocks,
                       std::vector<uint8_t>& pcm);
    // PCM bytes Decode gives for `bytes` bytes of blocks.
    static size_t DecodedBytes(const ImaAdpcmFormat& format, size_t bytes);
};

}  // namespace tamo::wmf
