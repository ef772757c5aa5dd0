/*
 * Decides which media types a writer input takes and turns its samples into samples of the stream.
 * The constructor picks one of three paths from the stream's type: Motion JPEG video gets a
 * picture encoder, IMA ADPCM sound a block encoder, and any other stream passes its samples
 * through. Accepts, SetType and Convert then branch on which encoder exists. SetType must have
 * described the frame before video is converted, and for block-coded sound Convert records where
 * the input ends so that Finish can time the remainder.
 */
#include "platform/wmf/codec/StreamInput.h"

#include <algorithm>
#include <cstring>

#include "platform/wmf/asf/AsfError.h"
#include "platform/wmf/asf/AsfHeader.h"
#include "platform/wmf/asf/ByteWriter.h"

namespace tamo::wmf {
namespace {

using asf::MediaType;
namespace ids = asf::ids;

constexpr uint16_t kWaveFormatPcm = 1;

struct RawLayout {
    const asf::Guid* subType;
    FrameLayout layout;
    uint16_t bitCount;
    uint32_t compression;  // biCompression
};
constexpr uint32_t kFourccYuy2 = 0x32595559;
// Each entry becomes one offered format of a Motion JPEG input, in this order, so YUY2 comes
// first.
const RawLayout kRawLayouts[] = {
    {&ids::kSubtypeYuy2, FrameLayout::kYuy2, 16, kFourccYuy2},
    {&ids::kSubtypeRgb24, FrameLayout::kBgr24, 24, 0},
    {&ids::kSubtypeRgb32, FrameLayout::kBgrx32, 32, 0},
};

MediaType RawVideoType(const MediaType& stream, const RawLayout& raw)
{
    // Starting from a copy keeps the stream's rectangles, frame time and signed height; only what
    // differs for raw frames is patched.
    MediaType type = stream;
    type.subType = *raw.subType;
    type.fixedSizeSamples = true;
    type.temporalCompression = false;
    asf::VideoFrameSize size;
    asf::ReadVideoFrameSize(stream, &size);
    FrameFormat frame{raw.layout, size.width, size.height < 0 ? -size.height : size.height,
                      RowOrder::kTopDown};
    // Includes the row padding of 24-bit rows: 322 x 240 has a stride of 968 bytes and gives
    // 232320.
    type.sampleSizeBytes = static_cast<uint32_t>(frame.FrameBytes());
    // Cuts off whatever follows the bitmap header in the stream's format block, which does not
    // apply to raw frames.
    type.format.resize(asf::kVideoInfoHeaderBytes + asf::kBitmapInfoHeaderBytes);
    asf::ByteWriter writer(type.format);
    const size_t bitmap = asf::kVideoInfoBitmapOffset;
    writer.PatchU32(bitmap, asf::kBitmapInfoHeaderBytes);
    type.format[bitmap + 12] = 1;  // planes
    type.format[bitmap + 13] = 0;
    type.format[bitmap + 14] = static_cast<uint8_t>(raw.bitCount);
    type.format[bitmap + 15] = 0;
    writer.PatchU32(bitmap + 16, raw.compression);
    writer.PatchU32(bitmap + 20, type.sampleSizeBytes);
    return type;
}

uint64_t FramesTo100ns(uint64_t frames, uint32_t rate)
{
    // Multiplies before dividing to keep precision, then truncates: 441 frames at 44100 Hz give
    // 100000, and a single frame gives 226.
    return frames * 10000000 / rate;
}

}  // namespace

MediaType PcmInputType(const MediaType& stream, const ImaAdpcmFormat& adpcm)
{
    MediaType type = stream;
    type.subType = ids::kSubtypePcm;
    type.fixedSizeSamples = true;
    type.temporalCompression = false;
    // One frame is a 16-bit sample for every channel, so stereo has 4 bytes, and at 22050 Hz 88200
    // bytes a second.
    const auto frameBytes = static_cast<uint16_t>(2 * adpcm.channels);
    type.sampleSizeBytes = frameBytes;
    // The stream's ADPCM block is replaced whole by an 18-byte WAVEFORMATEX, whose last field says
    // that no extra bytes follow.
    type.format.clear();
    asf::ByteWriter writer(type.format);
    writer.U16(kWaveFormatPcm);
    writer.U16(static_cast<uint16_t>(adpcm.channels));
    writer.U32(adpcm.samplesPerSecond);
    writer.U32(adpcm.samplesPerSecond * frameBytes);
    writer.U16(frameBytes);
    writer.U16(16);
    writer.U16(0);
    return type;
}

StreamInput::StreamInput(const StreamProfile& stream)
    : m_streamNumber(stream.number), m_streamType(stream.mediaType)
{
    const asf::AsfStreamKind kind = asf::KindOf(m_streamType);
    if (kind == asf::AsfStreamKind::kVideo && m_streamType.subType == ids::kSubtypeMjpg) {
        for (const RawLayout& raw : kRawLayouts)
            m_formats.push_back(RawVideoType(m_streamType, raw));
        m_encoder = std::make_unique<MjpegEncoder>();
        // Each JPEG picture is complete in itself, so a reader can start at any of them.
        m_everySampleClean = true;
    } else if (ImaAdpcmFormat adpcm; kind == asf::AsfStreamKind::kAudio &&
                                     m_streamType.formatType == ids::kFormatWaveFormatEx &&
                                     ImaAdpcmFormat::FromWaveFormat(m_streamType.format, &adpcm)) {
        m_formats.push_back(PcmInputType(m_streamType, adpcm));
        m_audioEncoder = std::make_unique<ImaAdpcmEncoder>(adpcm);
        m_everySampleClean = true;  // every block starts afresh
    } else {
        m_formats.push_back(m_streamType);
        // Only a PCM format tag marks passed-through samples as clean; for other types the flag
        // stays false. The size check guards the two-byte read of the tag.
        m_everySampleClean = kind == asf::AsfStreamKind::kAudio && m_streamType.format.size() >= 2 &&
                             asf::ReadU16(m_streamType.format.data()) == kWaveFormatPcm;
    }
    // Comes after the encoders are made, because Accepts and SetType choose their rules by which
    // one exists.
    SetType(m_formats.front());
}

bool StreamInput::Accepts(const MediaType& type) const
{
    if (!m_encoder) {
        // A block-coded sound input is handed PCM, so the type is compared with the PCM format and
        // not with the stream's own.
        const MediaType& own = m_audioEncoder ? m_formats.front() : m_streamType;
        // Types other than WAVEFORMATEX pass on these three ids alone; their format blocks are not
        // compared.
        if (type.majorType != own.majorType || type.subType != own.subType ||
            type.formatType != own.formatType)
            return false;
        // Audio must match the format exactly (format tag through cbSize).
        if (type.formatType == ids::kFormatWaveFormatEx) {
            return type.format.size() >= asf::kWaveFormatExBytes &&
                   std::equal(type.format.begin(), type.format.begin() + asf::kWaveFormatExBytes,
                              own.format.begin());
        }
        return true;
    }
    const auto raw = std::find_if(std::begin(kRawLayouts), std::end(kRawLayouts),
                                  [&](const RawLayout& r) { return *r.subType == type.subType; });
    if (type.majorType != ids::kMediaTypeVideo || type.formatType != ids::kFormatVideoInfo ||
        raw == std::end(kRawLayouts)) {
        return false;
    }
    asf::VideoFrameSize wanted, given;
    if (!asf::ReadVideoFrameSize(m_streamType, &wanted) || !asf::ReadVideoFrameSize(type, &given))
        return false;
    // YUY2 must have a positive height, while RGB may have either sign because the sign only gives
    // the row order. For a 640 x 480 stream, RGB passes with 480 or -480 and YUY2 only with 480.
    const bool topDownAllowed = raw->layout != FrameLayout::kYuy2 || given.height > 0;
    return given.width == wanted.width && topDownAllowed &&
           (given.height == wanted.height || given.height == -wanted.height);
}

bool StreamInput::SetType(const MediaType& type)
{
    if (!Accepts(type))
        return false;
    m_type = type;
    if (m_encoder) {
        asf::VideoFrameSize size;
        asf::ReadVideoFrameSize(type, &size);
        const auto raw = std::find_if(std::begin(kRawLayouts), std::end(kRawLayouts),
                                      [&](const RawLayout& r) { return *r.subType == type.subType; });
        // Accepts has already found this subtype in the table, so the search cannot have reached
        // the end.
        m_frame.layout = raw->layout;
        m_frame.width = size.width;
        m_frame.height = size.height < 0 ? -size.height : size.height;
        // DIB rows run bottom-up unless the height is negative; YUY2 is always top-down.
        m_frame.rowOrder =
            raw->layout != FrameLayout::kYuy2 && size.height > 0 ? RowOrder::kBottomUp : RowOrder::kTopDown;
    }
    return true;
}

uint64_t StreamInput::Duration100ns(size_t inputBytes) const
{
    constexpr size_t kFrameTimeOffset = 40;  // after the two RECTs, bit rate and error rate
    switch (asf::KindOf(m_streamType)) {
        case asf::AsfStreamKind::kAudio: {
            // Reads the average byte rate from the input type, which is PCM for a block-coded
            // stream, so inputBytes counts what the caller supplies. At 176400 bytes a second,
            // 17640 bytes last 1000000 units.
            const uint32_t bytesPerSecond = asf::ReadU32(m_type.format.data() + 8);
            return bytesPerSecond == 0 ? 0 : uint64_t{inputBytes} * 10000000 / bytesPerSecond;
        }
        case asf::AsfStreamKind::kVideo:
            // The frame time is a 64-bit value stored low half first. It is read from the stream's
            // type, so one in the type given to SetType has no effect.
            return asf::ReadU32(m_streamType.format.data() + kFrameTimeOffset) |
                   uint64_t{asf::ReadU32(m_streamType.format.data() + kFrameTimeOffset + 4)} << 32;
        case asf::AsfStreamKind::kBinary:
            break;
    }
    return 0;
}

std::span<const uint8_t> StreamInput::Convert(std::span<const uint8_t> input)
{
    // The adjusted time and length are dropped. Finish works from the end time left by the last
    // Convert, so callers that need its time use the other overload.
    uint64_t time = 0, duration = Duration100ns(input.size());
    return Convert(input, &time, &duration);
}

std::span<const uint8_t> StreamInput::Convert(std::span<const uint8_t> input, uint64_t* time100ns,
                                              uint64_t* duration100ns)
{
    if (m_audioEncoder) {
        const ImaAdpcmFormat& format = m_audioEncoder->Format();
        // The blocks begin with the frames held back from earlier samples.
        const uint64_t heldBack = FramesTo100ns(m_audioEncoder->PendingFrames(), format.samplesPerSecond);
        // Must be taken before the two values are overwritten below.
        m_audioEnd100ns = *time100ns + *duration100ns;
        m_encoded.clear();
        // The length returned covers whole blocks only, so it is 0 when the input completes none.
        // Two blocks of 505 samples at 11025 Hz last 916099 units.
        const size_t blocks = m_audioEncoder->Encode(input, m_encoded);
        *time100ns = *time100ns > heldBack ? *time100ns - heldBack : 0;
        *duration100ns = FramesTo100ns(blocks * format.SamplesPerBlock(), format.samplesPerSecond);
        return m_encoded;
    }
    // The result is the caller's own memory, not a copy, and the time and length stay as given.
    if (!m_encoder)
        return input;
    if (!m_encoder->Encode(m_frame, input, m_encoded))
        throw asf::AsfError("video frame shorter than its format or not compressible");
    return m_encoded;
}

std::span<const uint8_t> StreamInput::Finish(uint64_t* time100ns, uint64_t* duration100ns)
{
    if (!m_audioEncoder)
        return {};
    const ImaAdpcmFormat& format = m_audioEncoder->Format();
    // Also read before the encoder is emptied. The tail is placed back from the end of the input:
    // an end at 20000000 with 100000 held back starts at 19900000. Its length counts the waiting
    // frames, not the full capacity of a block.
    const uint64_t heldBack = FramesTo100ns(m_audioEncoder->PendingFrames(), format.samplesPerSecond);
    m_encoded.clear();
    if (!m_audioEncoder->Finish(m_encoded))
        return {};
    *time100ns = m_audioEnd100ns > heldBack ? m_audioEnd100ns - heldBack : 0;
    *duration100ns = heldBack;
    return m_encoded;
}

}  // namespace tamo::wmf
