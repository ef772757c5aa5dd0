#pragma once
// Splits one ASF data packet into its payloads: error correction data,
// packet length fields, single or multiple payloads, and compressed payloads
// (several small whole objects sharing one header). Every length is checked
// against the packet; a packet that does not add up throws AsfError, except a
// packet whose own stated length does not fit it, which is marked damaged.
#include <cstdint>
#include <span>
#include <vector>

namespace tamo::wmf::asf {

struct AsfPayload {
    uint8_t streamNumber = 0;
    bool keyFrame = false;
    uint32_t objectNumber = 0;
    uint32_t objectOffset = 0;
    uint32_t objectSizeBytes = 0;
    uint32_t presentationMs = 0;  // preroll included, as stored
    std::span<const uint8_t> data;
};

struct AsfPacketInfo {
    uint32_t sendTimeMs = 0;
    uint16_t durationMs = 0;
    // The packet's stated length does not fit it: it yields no payloads and
    // its times mean nothing.
    bool damaged = false;
};

// `payloads` is cleared and refilled; its spans point into `packet`.
AsfPacketInfo ParseAsfPacket(std::span<const uint8_t> packet, std::vector<AsfPayload>& payloads);

}  // namespace tamo::wmf::asf
