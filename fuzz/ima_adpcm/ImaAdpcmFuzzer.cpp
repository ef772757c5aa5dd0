// Sound samples of a recording are read from files: any WAVEFORMATEX and any
// block bytes must decode within the size promised, or be refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/wmf/codec/ImaAdpcmDecoder.h"
#include "platform/wmf/codec/ImaAdpcmEncoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tamo::wmf;
    constexpr size_t kFormatBytes = 20;
    if (size < kFormatBytes)
        return 0;
    ImaAdpcmFormat format;
    if (!ImaAdpcmFormat::FromWaveFormat(std::span(data, kFormatBytes), &format))
        return 0;
    const std::span<const uint8_t> blocks(data + kFormatBytes, size - kFormatBytes);
    std::vector<uint8_t> pcm;
    if (ImaAdpcmDecoder::Decode(format, blocks, pcm) &&
        pcm.size() != ImaAdpcmDecoder::DecodedBytes(format, blocks.size())) {
        std::abort();
    }
    // The same bytes as PCM: the encoder takes any length.
    ImaAdpcmEncoder encoder(format);
    std::vector<uint8_t> encoded;
    const size_t made = encoder.Encode(blocks, encoded);
    encoder.Finish(encoded);
    if (encoded.size() < made * format.blockAlignBytes || encoded.size() % format.blockAlignBytes != 0)
        std::abort();
    return 0;
}
