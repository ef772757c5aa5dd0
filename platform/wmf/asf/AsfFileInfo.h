#pragma once
// What the header of an ASF file says: file properties, streams with their
// media types, names and languages, attributes and markers. Filled by
// ReadAsfHeader; the demuxer adds where the packets are.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/wmf/asf/AsfHeader.h"

namespace tamo::wmf::asf {

struct AsfStreamInfo {
    uint16_t number = 0;
    AsfStreamKind kind = AsfStreamKind::kBinary;
    // Rebuilt from the stream's type-specific data: WAVEFORMATEX for audio,
    // VIDEOINFOHEADER for video, the stored type for binary media.
    MediaType mediaType;
    uint32_t bitrate = 0;
    uint32_t bufferWindowMs = 0;
    uint64_t averageTimePerFrame100ns = 0;
    std::u16string name;
    std::u16string language;
};

struct AsfMarker {
    std::u16string name;
    uint64_t time100ns = 0;  // presentation time, preroll removed
};

struct AsfFileInfo {
    AsfFileTotals totals;  // as the file properties state them
    std::vector<AsfStreamInfo> streams;
    std::vector<AsfAttribute> attributes;
    std::vector<AsfMarker> markers;
    uint64_t headerSizeBytes = 0;      // the header object alone
    uint64_t dataOffsetBytes = 0;      // first data packet
    uint64_t dataPacketsDeclared = 0;  // by the data object; 0 when unknown
    uint64_t dataBytesDeclared = 0;    // the data object's size, header included; 0 when unknown

    const AsfStreamInfo* Stream(uint16_t number) const
    {
        for (const auto& stream : streams)
            if (stream.number == number)
                return &stream;
        return nullptr;
    }
    // Play duration without the preroll, in 100 ns units.
    uint64_t Duration100ns() const
    {
        const uint64_t preroll = totals.prerollMs * 10000;
        return totals.playDuration100ns > preroll ? totals.playDuration100ns - preroll : 0;
    }
};

}  // namespace tamo::wmf::asf
