#pragma once
// One writer input: the media types it accepts and how a sample given to it
// becomes a sample of its stream. Camera video for a Motion JPEG stream is
// taken uncompressed (YUY2, 24- or 32-bit RGB at the stream's frame size)
// and compressed here; every other stream takes its own media type and
// stores samples as they are.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/wmf/asf/MediaType.h"
#include "platform/wmf/codec/MjpegEncoder.h"
#include "platform/wmf/profile/Profile.h"

namespace tamo::wmf {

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
    // Whether every sample of this input starts a clean point regardless of
    // the caller's flags (uncompressed audio, Motion JPEG frames).
    bool EverySampleClean() const { return m_everySampleClean; }
    // Play time of one input sample of this many bytes, in 100 ns units: from
    // the byte rate of audio, the frame time of video, 0 for other streams.
    uint64_t Duration100ns(size_t inputBytes) const;

private:
    uint16_t m_streamNumber;
    asf::MediaType m_streamType;
    std::vector<asf::MediaType> m_formats;
    asf::MediaType m_type;
    bool m_everySampleClean = false;
    std::unique_ptr<MjpegEncoder> m_encoder;  // only for Motion JPEG streams
    FrameFormat m_frame;
    std::vector<uint8_t> m_encoded;
};

}  // namespace tamo::wmf
