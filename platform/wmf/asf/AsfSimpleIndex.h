#pragma once
// The simple index: for every interval of presentation time, the packet in
// which the latest clean point at or before that time begins, and how many
// packets it spans. Grows by six bytes per interval.
#include <cstdint>
#include <vector>

#include "platform/wmf/asf/AsfGuid.h"
#include "platform/wmf/asf/AsfPacketizer.h"

namespace tamo::wmf::asf {

class AsfSimpleIndex {
public:
    static constexpr uint64_t kIntervalMs = 1000;

    void AddCleanPoint(uint32_t presentationMs, AsfPlacement placement);
    // The complete index object, its entries running up to the file's end.
    std::vector<uint8_t> BuildObject(const Guid& fileId, uint64_t playDurationMs);

private:
    struct Entry {
        uint32_t packet;
        uint16_t packetCount;
    };
    void FillUntil(uint64_t timeMs);

    std::vector<Entry> m_entries;
    Entry m_latest{0, 1};
    bool m_haveLatest = false;
    uint32_t m_maxPacketCount = 1;
};

}  // namespace tamo::wmf::asf
