// Peak memory while hostile pictures are refused: forged sizes must be
// refused before anything is allocated for them. Its own process, so the
// peak belongs to this test alone.
#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/image/ImageError.h"
#include "platform/image/Picture.h"
#include "tests/platform/image/ImageTestSupport.h"

namespace {

constexpr SIZE_T kMaxGrowthBytes = SIZE_T{64} << 20;

SIZE_T PeakWorkingSet()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PeakWorkingSetSize;
}

}  // namespace

TEST(HostilePictures, AreRefusedWithinSixtyFourMebibytes)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // One good picture first, so the codecs' own libraries are loaded before
    // the baseline is taken.
    const std::string good = tamo::image::test::ReadBytes(tamo::image::test::Pictures() / "pattern.gif");
    tamo::image::Picture::FromBytes(reinterpret_cast<const uint8_t*>(good.data()), good.size());
    const SIZE_T baseline = PeakWorkingSet();

    for (const char* file :
         {"hostile-truncated.png", "hostile-truncated.jpg", "hostile-huge.png", "hostile-dense.png",
          "hostile-long-chunk.png", "hostile-huge.jpg", "hostile-zero.gif", "hostile-random.bin"}) {
        SCOPED_TRACE(file);
        const std::string bytes = tamo::image::test::ReadBytes(tamo::image::test::Pictures() / file);
        ASSERT_FALSE(bytes.empty());
        EXPECT_THROW(
            tamo::image::Picture::FromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
            tamo::image::ImageError);
    }
    const SIZE_T growth = PeakWorkingSet() - baseline;
    EXPECT_LT(growth, kMaxGrowthBytes) << "peak grew by " << (growth >> 20) << " MiB";
    CoUninitialize();
}
