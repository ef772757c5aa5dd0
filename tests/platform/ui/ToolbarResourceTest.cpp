// Toolbar resources in both layouts, and bytes that are neither.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/ui/ToolbarResource.h"

namespace tamo::ui {
namespace {

// Builds toolbar resources byte by byte, low byte first, and checks that the parser reads the
// 16-bit and 32-bit layouts alike and rejects damaged input. The word type given to Bytes selects
// the layout.
template <typename Word>
std::vector<unsigned char> Bytes(std::initializer_list<Word> words)
{
    std::vector<unsigned char> bytes;
    for (Word word : words) {
        for (size_t i = 0; i < sizeof(Word); ++i)
            bytes.push_back(static_cast<unsigned char>(word >> (8 * i)));
    }
    return bytes;
}

// The 0 entry must keep its place in the parsed list.
const std::vector<unsigned> kIds = {32799, 57601, 0, 57603};

TEST(ToolbarResource, ReadsBothLayouts)
{
    // The 16-bit form starts with an extra word, 1, before the width; the 32-bit form starts with
    // the width itself.
    const auto classic = Bytes<uint16_t>({1, 16, 15, 4, 32799, 57601, 0, 57603});
    const auto gnu = Bytes<uint32_t>({16, 15, 4, 32799, 57601, 0, 57603});
    for (const auto* bytes : {&classic, &gnu}) {
        const auto layout = ParseToolbarResource(bytes->data(), bytes->size());
        ASSERT_TRUE(layout);
        EXPECT_EQ(layout->imageWidth, 16u);
        EXPECT_EQ(layout->imageHeight, 15u);
        EXPECT_EQ(layout->commandIds, kIds);
    }
}

TEST(ToolbarResource, RejectsTruncatedAndInconsistentBytes)
{
    for (const auto& full : {Bytes<uint16_t>({1, 16, 15, 4, 32799, 57601, 0, 57603}),
                             Bytes<uint32_t>({16, 15, 4, 32799, 57601, 0, 57603})}) {
        // Every proper prefix must fail, here lengths 0 to 15 of the 16-byte form and 0 to 27 of
        // the 28-byte form.
        for (size_t size = 0; size < full.size(); ++size) {
            SCOPED_TRACE(size);
            EXPECT_FALSE(ParseToolbarResource(full.data(), size));
        }
    }
    // 0x40000000 entries of 4 bytes make 2^32 bytes, which wraps to 0 in 32-bit arithmetic and
    // would then seem to fit.
    const auto countTooLarge = Bytes<uint32_t>({16, 15, 0x40000000, 1});
    EXPECT_FALSE(ParseToolbarResource(countTooLarge.data(), countTooLarge.size()));
    const auto zeroWidth = Bytes<uint32_t>({0, 15, 1, 1});
    EXPECT_FALSE(ParseToolbarResource(zeroWidth.data(), zeroWidth.size()));
    const auto hugeImages = Bytes<uint32_t>({100000, 15, 1, 1});
    EXPECT_FALSE(ParseToolbarResource(hugeImages.data(), hugeImages.size()));
    EXPECT_FALSE(ParseToolbarResource(nullptr, 16));
}

}  // namespace
}  // namespace tamo::ui
