// The host and Windows toolchains both find zlib and run a program against it.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

// Packs repetitive text at the highest level, requires it to shrink below a quarter and unpacks it
// again.
TEST(ZlibSmoke, CompressesAndRestoresBytes)
{
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += "board page " + std::to_string(i) + "\n";
    // Both sizes go in as the buffer's capacity and come back as the bytes written, so packedSize
    // is the true length from compress2 on.
    uLongf packedSize = compressBound(text.size());
    std::vector<Bytef> packed(packedSize);
    ASSERT_EQ(
        compress2(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(text.data()), text.size(), 9),
        Z_OK);
    EXPECT_LT(packedSize, text.size() / 4);

    std::string restored(text.size(), '\0');
    uLongf restoredSize = restored.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(restored.data()), &restoredSize, packed.data(), packedSize),
              Z_OK);
    EXPECT_EQ(restored, text);
}
