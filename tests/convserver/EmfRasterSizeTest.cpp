// The metafile rasteriser's header reader: frame to pixels at 96 dpi, the
// bounds when the frame is empty, and every header it must refuse.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "convserver/metafileraster/EmfRasterSize.h"

using namespace tamo::metafileraster;

namespace {

// The defaults make a header the reader accepts, so a test changes only the field it is about. The
// frame is in hundredths of a millimetre: 25400 / 2540 is 10 inches, which is 960 pixels at 96 dpi
// and agrees with bounds that run from 0 to 959 inclusive.
struct Header {
    int32_t bounds[4] = {0, 0, 959, 719};
    int32_t frame[4] = {0, 0, 25400, 19050};  // 10 x 7.5 inches
    uint32_t type = kEmrHeader;
    uint32_t headerBytes = kEmfHeaderBytes;
    uint32_t signature = kEmfSignature;
    int32_t fileBytesDelta = 0;  // added to the true size in the header
    // Cut after the size field is written, so the header goes on claiming the full length.
    size_t cutBytes = 0;         // removed from the end of the file
};

// Lays out the smallest metafile, a header and a 20-byte end record, by writing each field at its
// fixed offset. What is not put stays zero.
std::vector<uint8_t> Build(const Header& h)
{
    std::vector<uint8_t> file(kEmfHeaderBytes + 20, 0);
    auto put = [&](size_t at, uint32_t value) { std::memcpy(file.data() + at, &value, 4); };
    put(0, h.type);
    put(4, h.headerBytes);
    for (int i = 0; i < 4; ++i) {
        put(8 + 4 * i, static_cast<uint32_t>(h.bounds[i]));
        put(24 + 4 * i, static_cast<uint32_t>(h.frame[i]));
    }
    put(40, h.signature);
    // Added in 64 bits, so that a negative delta would shorten the size and not wrap around on the
    // way.
    put(48, static_cast<uint32_t>(static_cast<int64_t>(file.size()) + h.fileBytesDelta));
    put(kEmfHeaderBytes, 14);  // end-of-file record
    put(kEmfHeaderBytes + 4, 20);
    file.resize(file.size() - h.cutBytes);
    return file;
}

}  // namespace

// An inch is 2540 units, so the frame off the origin gives 96 x 48 from its extent alone. Bounds
// count both edges: 10 to 109 is 100 pixels. The largest side is 142875 / 2540 * 96 = 5400.
TEST(EmfRasterSize, FrameGivesPixelsAt96DpiAndBoundsStandInForAnEmptyFrame)
{
    const struct {
        const char* name;
        Header header;
        int32_t width, height;
    } cases[] = {
        {"slide of 720 x 540 points", {}, 960, 720},
        {"frame off the origin", {{0, 0, 1, 1}, {1000, 2000, 1000 + 2540, 2000 + 1270}}, 96, 48},
        {"empty frame uses the inclusive bounds", {{10, 20, 109, 69}, {0, 0, 0, 0}}, 100, 50},
        {"largest side", {{0, 0, 1, 1}, {0, 0, 142875, 2540}}, kMaxRasterSide, 96},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> file = Build(c.header);
        const RasterSize size = ReadEmfRasterSize(file.data(), file.size());
        EXPECT_EQ(size.width, c.width) << c.name;
        EXPECT_EQ(size.height, c.height) << c.name;
    }
}

TEST(EmfRasterSize, RefusesHeadersThatCannotBeRasterised)
{
    Header wrongType;
    wrongType.type = 2;
    Header wrongSignature;
    wrongSignature.signature = 0x20464D45;
    Header shortHeader;
    shortHeader.headerBytes = 84;
    Header headerPastFile;
    headerPastFile.headerBytes = 4096;
    Header fileLongerThanData;
    fileLongerThanData.fileBytesDelta = 4;
    Header truncated;
    // More than the 20-byte end record, so the cut reaches 10 bytes into the header itself.
    truncated.cutBytes = 30;
    Header emptyEverything;
    std::memset(emptyEverything.frame, 0, sizeof emptyEverything.frame);
    std::memset(emptyEverything.bounds, 0, sizeof emptyEverything.bounds);
    // All-zero bounds would still be one pixel, as both edges count. A left edge of 5 with a right
    // edge of 0 makes them truly empty.
    emptyEverything.bounds[0] = 5;
    Header tooWide;
    // Multiplied by 96 this no longer fits 32 bits.
    tooWide.frame[2] = 2000000000;
    Header tooManyBytes;  // both sides allowed, the bitmap not
    // Each side comes to the allowed 5400 pixels; at 3 bytes a pixel that is 87,480,000 bytes.
    tooManyBytes.frame[2] = 142875;
    tooManyBytes.frame[3] = 142875;
    Header inverted;
    // Frame and bounds are both turned round, so falling back from one to the other finds no
    // usable size either.
    inverted.frame[0] = 25400;
    inverted.frame[2] = 0;
    inverted.bounds[0] = 959;
    inverted.bounds[2] = 0;

    for (const Header* h : {&wrongType, &wrongSignature, &shortHeader, &headerPastFile, &fileLongerThanData,
                            &truncated, &emptyEverything, &tooWide, &tooManyBytes, &inverted}) {
        const std::vector<uint8_t> file = Build(*h);
        EXPECT_THROW(ReadEmfRasterSize(file.data(), file.size()), MetafileError);
    }
    EXPECT_THROW(ReadEmfRasterSize(nullptr, 0), MetafileError);
    const std::vector<uint8_t> whole = Build({});
    // A good header given one byte short: the length passed in decides, not what lies behind the
    // pointer.
    EXPECT_THROW(ReadEmfRasterSize(whole.data(), kEmfHeaderBytes - 1), MetafileError);
}
