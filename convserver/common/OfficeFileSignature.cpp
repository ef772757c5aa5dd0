/*
 * Compares the start of a file with two fixed signatures and accepts either one.
 */
#include "convserver/common/OfficeFileSignature.h"

#include <cstring>

namespace tamo::convserver {

namespace {

constexpr uint8_t kCompoundFileV3[kOfficeSignatureBytes] = {
    0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0,    0, 0,    0, 0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0x3E, 0, 0x03, 0, 0xFE, 0xFF, 0x09, 0};
constexpr uint8_t kZipLocalHeader[] = {0x50, 0x4B, 0x03, 0x04, 0x14};

}  // namespace

bool HasOfficeSignature(const uint8_t* bytes, size_t sizeBytes)
{
    // This check keeps both comparisons inside the buffer; the compound header must match in all
    // 32 bytes, the zip header only in its first five.
    if (!bytes || sizeBytes < kOfficeSignatureBytes)
        return false;
    return std::memcmp(bytes, kCompoundFileV3, sizeof kCompoundFileV3) == 0 ||
           std::memcmp(bytes, kZipLocalHeader, sizeof kZipLocalHeader) == 0;
}

}  // namespace tamo::convserver
