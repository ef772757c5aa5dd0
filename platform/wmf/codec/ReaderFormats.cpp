#include "platform/wmf/codec/ReaderFormats.h"

#include <optional>

#include "platform/wmf/asf/ByteWriter.h"
#include "platform/wmf/codec/ImaAdpcmFormat.h"
#include "platform/wmf/codec/MjpegDecoder.h"
#include "platform/wmf/codec/StreamInput.h"

namespace tamo::wmf {
namespace {

constexpr size_t kBitmapCompressionOffset = asf::kVideoInfoBitmapOffset + 16;
constexpr size_t kBitmapBitCountOffset = asf::kVideoInfoBitmapOffset + 14;
constexpr size_t kBitmapImageSizeOffset = asf::kVideoInfoBitmapOffset + 20;

// IMA ADPCM sound as the 16-bit PCM it decodes to.
std::optional<asf::MediaType> DecodedSound(const asf::MediaType& stored)
{
    ImaAdpcmFormat adpcm;
    if (stored.formatType != asf::ids::kFormatWaveFormatEx ||
        !ImaAdpcmFormat::FromWaveFormat(stored.format, &adpcm))
        return std::nullopt;
    return PcmInputType(stored, adpcm);
}

}  // namespace

// Motion JPEG video is also offered decoded, as YUY2 of the same size, and
// IMA ADPCM sound as PCM.
std::vector<asf::MediaType> ReaderOutputFormats(const asf::MediaType& stored)
{
    if (std::optional<asf::MediaType> pcm = DecodedSound(stored))
        return {*pcm, stored};
    asf::VideoFrameSize size;
    // Decoded only at a size the decoder takes.
    if (stored.subType != asf::ids::kSubtypeMjpg || !asf::ReadVideoFrameSize(stored, &size) ||
        size.width <= 0 || size.width % 2 != 0 || size.width > MjpegDecoder::kMaxSide || size.height == 0 ||
        size.height < -MjpegDecoder::kMaxSide || size.height > MjpegDecoder::kMaxSide) {
        return {stored};
    }
    asf::MediaType yuy2 = stored;
    const uint32_t imageBytes =
        uint32_t(size.width) * uint32_t(size.height < 0 ? -size.height : size.height) * 2;
    yuy2.subType = asf::ids::kSubtypeYuy2;
    yuy2.fixedSizeSamples = true;
    yuy2.temporalCompression = false;
    yuy2.sampleSizeBytes = imageBytes;
    asf::ByteWriter writer(yuy2.format);
    writer.PatchU32(kBitmapCompressionOffset, asf::ids::kSubtypeYuy2.data1);
    yuy2.format[kBitmapBitCountOffset] = 16;
    yuy2.format[kBitmapBitCountOffset + 1] = 0;
    writer.PatchU32(kBitmapImageSizeOffset, imageBytes);
    return {yuy2, stored};
}

}  // namespace tamo::wmf
