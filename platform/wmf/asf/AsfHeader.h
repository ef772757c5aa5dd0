#pragma once
// The ASF header object and the start of the data object, built from the
// streams, the file-level attributes and the file's running totals.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/wmf/asf/AsfGuid.h"
#include "platform/wmf/asf/MediaType.h"

namespace tamo::wmf::asf {

inline constexpr uint16_t kMaxStreamNumber = 127;
inline constexpr size_t kDataObjectHeaderBytes = 50;

struct AsfStreamDescription {
    uint16_t number = 0;
    MediaType mediaType;
    uint32_t bitrate = 0;
    uint32_t bufferWindowMs = 0;
    std::u16string name;      // empty: none recorded
    std::u16string language;  // RFC 1766 tag such as "en-us"; empty: none recorded
};

enum class AsfStreamKind { kAudio = 1, kVideo, kBinary };

// Audio with a WAVEFORMATEX block and video with a VIDEOINFOHEADER block are
// stored as ASF audio and video streams; anything else as binary media,
// which keeps the major type and subtype.
AsfStreamKind KindOf(const MediaType& type);

// Value types of ASF's extended content description.
enum class AsfAttributeType : uint16_t {
    kString = 0,
    kBinary = 1,
    kBool = 2,
    kDword = 3,
    kQword = 4,
    kWord = 5
};

struct AsfAttribute {
    std::u16string name;
    AsfAttributeType type = AsfAttributeType::kDword;
    std::vector<uint8_t> value;
};

enum class FileState {
    kBeingWritten = 1,  // broadcast flag: sizes, counts and durations unknown
    kComplete,          // seekable, every total valid
};

struct AsfFileTotals {
    Guid fileId;
    uint64_t creationTime100ns = 0;  // since 1601-01-01 UTC
    uint64_t fileSizeBytes = 0;
    uint64_t dataPackets = 0;
    uint64_t playDuration100ns = 0;
    uint64_t sendDuration100ns = 0;
    uint64_t prerollMs = 0;
    uint32_t packetSizeBytes = 0;
    FileState state = FileState::kBeingWritten;
};

// Checks stream numbers, format blocks and attribute sizes; throws AsfError.
void ValidateStreams(const std::vector<AsfStreamDescription>& streams);

// The header object. Its size depends only on the streams and the
// attributes, so the final header overwrites the first one in place.
std::vector<uint8_t> BuildHeaderObject(const std::vector<AsfStreamDescription>& streams,
                                       const std::vector<AsfAttribute>& attributes,
                                       const AsfFileTotals& totals);

// The 50 bytes that open the data object.
std::vector<uint8_t> BuildDataObjectHeader(const AsfFileTotals& totals);

}  // namespace tamo::wmf::asf
