#pragma once
// The file signatures an office document must start with before an office
// application is asked to open it: the header of a compound file of major
// version 3, or a zip local file header of version 2.0.
#include <cstddef>
#include <cstdint>

namespace tamo::convserver {

// Bytes of the file start that the test reads.
inline constexpr size_t kOfficeSignatureBytes = 32;

// `bytes` holds the first `sizeBytes` bytes of the file; fewer than
// kOfficeSignatureBytes never pass.
bool HasOfficeSignature(const uint8_t* bytes, size_t sizeBytes);

}  // namespace tamo::convserver
