#pragma once
// Reads an ASF header object and the data object's opening fields.
#include <cstdint>
#include <span>

#include "platform/wmf/asf/AsfFileInfo.h"
#include "platform/wmf/asf/AsfInput.h"

namespace tamo::wmf::asf {

// Largest header we hold in memory; real headers are a few kilobytes, big
// ones carry cover pictures.
inline constexpr uint64_t kMaxHeaderBytes = 16u << 20;
// Largest data packet we read. A packet is read whole and its payloads are
// held together; real files use a few kilobytes, our writer at most 64 KiB.
inline constexpr uint32_t kMaxPacketBytes = 1u << 20;
inline constexpr size_t kMaxStreams = 127;
inline constexpr size_t kMaxAttributes = 4096;
inline constexpr size_t kMaxMarkers = 65535;

// Parses a whole header object (its GUID and size included). Throws AsfError.
AsfFileInfo ParseAsfHeader(std::span<const uint8_t> headerObject);

// Reads the header object and the data object's fields from the start of
// `input`, every size checked against the input's size. Throws AsfError.
AsfFileInfo ReadAsfHeader(AsfInput& input);

}  // namespace tamo::wmf::asf
