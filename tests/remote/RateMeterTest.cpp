#include <gtest/gtest.h>

#include <chrono>

#include "remote/rfb/CAvRateMeter.h"

namespace morvu {
namespace {

TEST(CAvRateMeter, RateOverTheWindowKeepsEntriesExactlyOneWindowOld)
{
    CAvRateMeter meter;
    meter.SetWindow(20000);
    meter.SetLimit(131072);
    const std::uint32_t t0 = 5000;
    meter.Record(t0, 20 * 131072 - 1000);
    meter.Record(t0 + 10000, 1000);
    EXPECT_EQ(meter.GetRate(t0 + 20000), 131072u);  // the first entry is exactly a window old
    EXPECT_EQ(meter.GetRate(t0 + 20001), 50u);      // now it is older and dropped
    EXPECT_EQ(meter.GetRate(t0 + 30001), 0u);
}

TEST(CAvRateMeter, SurvivesTickWrapAndLargeTotals)
{
    CAvRateMeter meter;
    meter.SetWindow(20000);
    const std::uint32_t nearWrap = 0xFFFFFF00u;
    meter.Record(nearWrap, 0x7FFFFFFFu);
    meter.Record(nearWrap + 0x200, 0x7FFFFFFFu);  // wrapped past zero
    // 4 GiB over 20 s: the rate must not overflow to a small number.
    EXPECT_EQ(meter.GetRate(nearWrap + 0x300), static_cast<std::uint32_t>(2ull * 0x7FFFFFFFu * 1000 / 20000));
}

TEST(CAvRateMeter, WaitReturnsAtOnceWithinTheLimitAndBlocksAboveIt)
{
    CAvRateMeter meter;
    meter.SetWindow(200);
    meter.SetLimit(1000);
    meter.Record(CAvRateMeter::Now(), 200);  // exactly 1000 bytes per second
    EXPECT_EQ(meter.Wait(), 1000u);

    meter.Record(CAvRateMeter::Now(), 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_LE(meter.Wait(), 1000u);
    // It may only return once the entries have left the window.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
}

}  // namespace
}  // namespace morvu
