#pragma once
// The port name a caller hands the port monitor's configuration interface
// ("AddPort", "DeletePort"): UTF-16 little-endian with its terminating zero.
// Anyone allowed to open that interface sends these bytes.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace tamo::vprinter {

// Longer names are refused; they also make a registry key name.
inline constexpr size_t kMaxPortNameChars = 64;

class PortNameError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The name without its terminator. Throws PortNameError for an odd byte
// count, a missing terminator, characters after it, an empty or too long
// name, and characters a registry key or a spooler port name cannot hold
// (controls, '\\', ',', '/', '|', ':').
std::u16string ReadPortName(const uint8_t* bytes, size_t byteCount);

}  // namespace tamo::vprinter
