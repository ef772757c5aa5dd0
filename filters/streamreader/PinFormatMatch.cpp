#include "filters/streamreader/PinFormatMatch.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace morvu {

namespace {

namespace asf = tamo::wmf::asf;

// A whole VIDEOINFOHEADER: its own fields, then a BITMAPINFOHEADER.
constexpr size_t kVideoInfoBytes = asf::kVideoInfoHeaderBytes + asf::kBitmapInfoHeaderBytes;
// The two rectangles at its start.
constexpr size_t kVideoRectsBytes = 32;
// Fields of the BITMAPINFOHEADER, from its start.
constexpr size_t kWidthOffset = 4;
constexpr size_t kHeightOffset = 8;
constexpr size_t kBitCountOffset = 14;
constexpr size_t kCompressionOffset = 16;
constexpr size_t kImageSizeOffset = 20;

uint32_t ReadLe(const std::vector<uint8_t>& block, size_t at, size_t bytes)
{
    uint32_t value = 0;
    for (size_t i = 0; i < bytes; ++i)
        value |= static_cast<uint32_t>(block[asf::kVideoInfoBitmapOffset + at + i]) << (8 * i);
    return value;
}

bool SameFrames(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    const auto field = [&](size_t at, size_t bytes) { return ReadLe(a, at, bytes) == ReadLe(b, at, bytes); };
    // Heights in 64 bits: the negation of the smallest height still fits.
    const int64_t heightA = static_cast<int32_t>(ReadLe(a, kHeightOffset, 4));
    const int64_t heightB = static_cast<int32_t>(ReadLe(b, kHeightOffset, 4));
    return field(kWidthOffset, 4) && (heightA == heightB || heightA == -heightB) &&
           field(kBitCountOffset, 2) && field(kCompressionOffset, 4) && field(kImageSizeOffset, 4);
}

}  // namespace

bool PinFormatMatches(const asf::MediaType& offered, const asf::MediaType& reader)
{
    if (offered.majorType != reader.majorType || offered.subType != reader.subType ||
        offered.formatType != reader.formatType)
        return false;
    if (offered.format.size() < reader.format.size())
        return false;
    if (offered.format.empty())
        return true;
    if (reader.formatType == asf::ids::kFormatVideoInfo) {
        if (reader.format.size() < kVideoInfoBytes)
            return true;
        return SameFrames(offered.format, reader.format);
    }
    // The offered block may carry more (a longer wave format's extra bytes).
    return std::equal(reader.format.begin(), reader.format.end(), offered.format.begin());
}

asf::MediaType OfferedPinFormat(const asf::MediaType& reader)
{
    asf::MediaType offered = reader;
    if (offered.formatType == asf::ids::kFormatVideoInfo && offered.format.size() >= kVideoRectsBytes)
        std::fill_n(offered.format.begin(), kVideoRectsBytes, uint8_t{0});
    return offered;
}

}  // namespace morvu
