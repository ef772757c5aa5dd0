#pragma once
// Where an ASF file's bytes go. Implementations throw AsfError when a write
// fails, so that no later step reports success for a file that is not whole.
#include <cstdint>
#include <span>

namespace tamo::wmf::asf {

class AsfOutput {
public:
    virtual ~AsfOutput() = default;
    virtual void Append(std::span<const uint8_t> bytes) = 0;
    virtual void WriteAt(uint64_t offset, std::span<const uint8_t> bytes) = 0;
    // Puts everything written so far into the file and, unless the output
    // says otherwise, makes it durable (it survives a power loss).
    virtual void Sync() = 0;
};

}  // namespace tamo::wmf::asf
