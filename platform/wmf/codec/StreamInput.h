#pragma once
// One writer input: the media types it accepts and how a sample given to it
// becomes a sample of its stream. Camera video for a Motion JPEG stream is
// taken uncompressed (YUY2, 24- or 32-bit RGB at the stream's frame size)
// and compressed here; so is 16-bit PCM for an IMA ADPCM sound stream, in
// whole blocks (a sample may give none, or blocks that began in an earlier
// one). Every other stream takes its own media type and stores samples as
// they are.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/wmf/asf/MediaType.h"
#include "platform/wmf/codec/ImaAdpcmEncoder.h"
#include "platform/wmf/codec/MjpegEncoder.h"
#include "platform/wmf/profile/Profile.h"

namespace tamo::wmf {

// The PCM an IMA ADPCM stream takes and decodes to: 16 bits, its channels and
// rate; the rest of the type is the stream's own.
asf::MediaType PcmInputType(const asf::MediaType& stream, const ImaAdpcmFormat& adpcm);

class StreamInput {
public:
    explicit StreamInput(const StreamProfile& stream);

    uint16_t StreamNumber() const { return m_streamNumber; }
    const std::vector<asf::MediaType>& Formats() const { return m_formats; }
    const asf::MediaType& Type() const { return m_type; }
    bool Accepts(const asf::MediaType& type) const;
    // False (and nothing changed) when the type is not accepted.
    bool SetType(const asf::MediaType& type);

    // The stream sample for one input sample; throws asf::AsfError when the
    // input cannot be converted. The span stays valid until the next call.
    std::span<const uint8_t> Convert(std::span<const uint8_t> input);
    // The same for an input sample at *time100ns lasting *duration100ns; both
    // are changed to the time and length of what is returned, which may be
    // empty (nothing to store yet).
    std::span<const uint8_t> Convert(std::span<const uint8_t> input, uint64_t* time100ns,
                                     uint64_t* duration100ns);
    // What an input still holds back, as a last stream sample with its time
    // and length; empty when nothing waits. Call once, at the end of writing.
    std::span<const uint8_t> Finish(uint64_t* time100ns, uint64_t* duration100ns);
    // Whether every sample of this input starts a clean point regardless of
    // the caller's flags (uncompressed audio, Motion JPEG frames).
    bool EverySampleClean() const { return m_everySampleClean; }
    // Play time of one input sample of this many bytes, in 100 ns units: from
    // the byte rate of the input's audio, the frame time of video, 0 for other streams.
    uint64_t Duration100ns(size_t inputBytes) const;

private:
    uint16_t m_streamNumber;
    asf::MediaType m_streamType;
    std::vector<asf::MediaType> m_formats;
    asf::MediaType m_type;
    bool m_everySampleClean = false;
    std::unique_ptr<MjpegEncoder> m_encoder;          // only for Motion JPEG streams
    std::unique_ptr<ImaAdpcmEncoder> m_audioEncoder;  // only for IMA ADPCM streams
    uint64_t m_audioEnd100ns = 0;                     // where the last PCM given ends
    FrameFormat m_frame;
    std::vector<uint8_t> m_encoded;
};

}  // namespace tamo::wmf
