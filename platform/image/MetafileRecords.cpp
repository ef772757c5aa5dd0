/*
 * Walks the record chain of an EMF or WMF held in memory, reading sizes and types but no drawing
 * data, and throws on the first record that does not fit. Each walk first settles the header,
 * because the length stated there, once known to fit the buffer, bounds the loop. The loop tests a
 * record's size before stepping by it, so the offset moves forward and cannot pass the end. No
 * state is kept between calls.
 */
#include "platform/image/MetafileRecords.h"

#include "platform/image/ImageError.h"
#include "platform/image/LittleEndian.h"

namespace tamo::image {

namespace {

constexpr uint32_t kEmrHeader = 1;
constexpr uint32_t kEmrEof = 14;
constexpr uint32_t kEnhancedSignature = 0x464D4520;  // " EMF"
constexpr size_t kSignatureAt = 40;
constexpr size_t kBytesAt = 48;
constexpr size_t kRecordsAt = 52;
constexpr size_t kDescriptionCountAt = 60;
constexpr size_t kDescriptionAt = 64;
constexpr size_t kEnhancedRecordMinBytes = 8;
constexpr size_t kRecordAlignBytes = 4;

// WMF sizes count 16-bit words: 9 words are the 18 bytes of kWindowsHeaderBytes, and 3 words hold
// a record's 32-bit size and 16-bit function.
constexpr uint16_t kWmfHeaderWords = 9;
constexpr uint32_t kWmfRecordMinWords = 3;
constexpr uint16_t kWmfEof = 0x0000;

[[noreturn]] void Corrupt(const char* what)
{
    throw ImageError(ImageErrorCode::kCorrupt, what);
}

}  // namespace

size_t MetafileRecords::CheckEnhanced(const uint8_t* bytes, size_t sizeBytes)
{
    // These 88 bytes cover the fixed header fields read below, the last of which ends at byte 68.
    if (bytes == nullptr || sizeBytes < kEnhancedHeaderBytes)
        Corrupt("EMF: truncated header");
    const uint32_t headerBytes = Le32(bytes + 4);
    if (Le32(bytes) != kEmrHeader || Le32(bytes + kSignatureAt) != kEnhancedSignature ||
        headerBytes < kEnhancedHeaderBytes)
        Corrupt("EMF: damaged header");
    const uint32_t statedBytes = Le32(bytes + kBytesAt);
    if (statedBytes > sizeBytes)
        Corrupt("EMF: truncated metafile");
    if (statedBytes % kRecordAlignBytes != 0)
        Corrupt("EMF: damaged header");
    const uint32_t descriptionUnits = Le32(bytes + kDescriptionCountAt);
    if (descriptionUnits != 0) {
        // Summed in 64 bits: in 32, an offset of 0xFFFFFFF0 with 16 two-byte units would wrap to
        // 0x10 and pass. An offset of 100 with 20 units ends at 140, so the header must then state
        // at least 140 bytes.
        const uint64_t descriptionEnd =
            uint64_t{Le32(bytes + kDescriptionAt)} + uint64_t{descriptionUnits} * 2;
        if (Le32(bytes + kDescriptionAt) < kEnhancedHeaderBytes || descriptionEnd > headerBytes)
            Corrupt("EMF: description outside the header");
    }
    const uint32_t statedRecords = Le32(bytes + kRecordsAt);
    size_t at = 0;
    uint32_t records = 0;
    uint32_t lastType = 0;
    // A stated length of 0 skips the loop and is refused after it, as no end-of-file record was
    // seen.
    while (at < statedBytes) {
        if (statedBytes - at < kEnhancedRecordMinBytes)
            Corrupt("EMF: record cut off");
        const uint32_t type = Le32(bytes + at);
        const uint32_t recordBytes = Le32(bytes + at + 4);
        if (recordBytes < kEnhancedRecordMinBytes || recordBytes % kRecordAlignBytes != 0)
            Corrupt("EMF: record of an impossible size");
        // Compared with what is left, so there is no sum that could overflow.
        if (recordBytes > statedBytes - at)
            Corrupt("EMF: record beyond the end of the metafile");
        // Catches both a first record that is not the header and a second header further on.
        if ((at == 0) != (type == kEmrHeader))
            Corrupt("EMF: header record out of place");
        if (lastType == kEmrEof)
            Corrupt("EMF: records after the end-of-file record");
        at += recordBytes;
        lastType = type;
        if (++records > statedRecords)
            Corrupt("EMF: more records than the header states");
    }
    if (records != statedRecords)
        Corrupt("EMF: fewer records than the header states");
    if (lastType != kEmrEof)
        Corrupt("EMF: no end-of-file record");
    return statedBytes;
}

size_t MetafileRecords::CheckWindows(const uint8_t* bytes, size_t sizeBytes)
{
    if (bytes == nullptr || sizeBytes < kWindowsHeaderBytes)
        Corrupt("WMF: truncated header");
    const uint16_t type = Le16(bytes);
    if ((type != 1 && type != 2) || Le16(bytes + 2) != kWmfHeaderWords)
        Corrupt("WMF: damaged header");
    // Doubled in 64 bits, since 0x80000000 words would wrap to 0 bytes in 32.
    const uint64_t statedBytes = uint64_t{Le32(bytes + 6)} * 2;
    const uint32_t largestWords = Le32(bytes + 12);
    if (statedBytes > sizeBytes)
        Corrupt("WMF: truncated metafile");
    if (statedBytes < kWindowsHeaderBytes + kWmfRecordMinWords * 2)
        Corrupt("WMF: damaged header");
    size_t at = kWindowsHeaderBytes;
    // Must differ from kWmfEof: starting at 0, the loop would not run and the check after it would
    // pass a file nobody walked.
    uint16_t lastFunction = 0xFFFF;
    // GDI plays up to the end-of-file record; what follows it is never read.
    while (at < statedBytes && lastFunction != kWmfEof) {
        if (statedBytes - at < kWmfRecordMinWords * 2)
            Corrupt("WMF: record cut off");
        const uint32_t words = Le32(bytes + at);
        if (words < kWmfRecordMinWords || words > largestWords)
            Corrupt("WMF: record of an impossible size");
        if (uint64_t{words} * 2 > statedBytes - at)
            Corrupt("WMF: record beyond the end of the metafile");
        lastFunction = Le16(bytes + at + 4);
        at += size_t{words} * 2;
    }
    if (lastFunction != kWmfEof)
        Corrupt("WMF: no end-of-file record");
    return static_cast<size_t>(statedBytes);
}

}  // namespace tamo::image
