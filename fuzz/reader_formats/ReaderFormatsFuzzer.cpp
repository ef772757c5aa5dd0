// Input: one byte choosing the stream's kind (Motion JPEG video, IMA ADPCM
// sound, or another), then the media type's format block.
//
// Checks: the stored type is always offered, last; a decoded YUY2 form has a
// frame the decoder takes and a sample size that matches it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/wmf/codec/MjpegDecoder.h"
#include "platform/wmf/codec/ReaderFormats.h"

using namespace tamo::wmf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    asf::MediaType type;
    switch (data[0] % 3) {
        case 0:
            type.majorType = asf::ids::kMediaTypeVideo;
            type.subType = asf::ids::kSubtypeMjpg;
            type.formatType = asf::ids::kFormatVideoInfo;
            break;
        case 1:
            type.majorType = asf::ids::kMediaTypeAudio;
            type.formatType = asf::ids::kFormatWaveFormatEx;
            break;
        default:
            type.formatType = asf::ids::kFormatWaveFormatEx;
            type.subType = asf::ids::kSubtypeYuy2;
            break;
    }
    type.format.assign(data + 1, data + size);
    const std::vector<asf::MediaType> formats = ReaderOutputFormats(type);
    if (formats.empty() || !(formats.back() == type))
        std::abort();
    if (formats.size() > 1 && formats.front().subType == asf::ids::kSubtypeYuy2) {
        asf::VideoFrameSize frame;
        if (!asf::ReadVideoFrameSize(formats.front(), &frame) || frame.width <= 0 ||
            frame.width > MjpegDecoder::kMaxSide || frame.height == 0 ||
            frame.height > MjpegDecoder::kMaxSide || frame.height < -MjpegDecoder::kMaxSide)
            std::abort();
        const int64_t rows = frame.height < 0 ? -int64_t{frame.height} : frame.height;
        if (formats.front().sampleSizeBytes != static_cast<uint64_t>(frame.width) * rows * 2)
            std::abort();
    }
    return 0;
}
