// The keep-alive timer: ticks at its interval, and none after Stop returns.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "recorder/kernel/CEncTimer.h"

namespace morvu {
namespace {

using namespace std::chrono_literals;

TEST(EncTimer, TicksUntilStoppedAndNeverAfter)
{
    // Declared before the timer, so it is destroyed after it and the callback's reference stays
    // valid.
    std::atomic<int> ticks{0};
    CEncTimer timer;
    timer.Start([&ticks] { ++ticks; }, 20);
    EXPECT_TRUE(timer.IsRunning());
    // Three ticks need about 60 ms; the 5 s limit leaves room for a busy machine, and the loop
    // ends as soon as the third tick is seen.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (ticks < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_GE(ticks.load(), 3);

    timer.Stop();
    EXPECT_FALSE(timer.IsRunning());
    // Read after Stop has returned. The 60 ms wait covers three intervals, so a timer still
    // running would show up as a higher count.
    const int stopped = ticks;
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(ticks.load(), stopped);
}

TEST(EncTimer, StopsPromptlyAndIgnoresASecondStart)
{
    std::atomic<int> first{0};
    std::atomic<int> second{0};
    CEncTimer timer;
    timer.Start([&first] { ++first; }, 60000);
    // Had this call replaced the first, its 1 ms interval would tick within the 30 ms wait. The
    // first interval of 60 s also shows that Stop doesn't wait for the next tick.
    timer.Start([&second] { ++second; }, 1);
    std::this_thread::sleep_for(30ms);
    const auto before = std::chrono::steady_clock::now();
    timer.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
    EXPECT_EQ(first.load(), 0);
    EXPECT_EQ(second.load(), 0);
    timer.Stop();  // a second stop is harmless

    // A stopped timer starts again.
    timer.Start([&second] { ++second; }, 1);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (second == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    timer.Stop();
    EXPECT_GT(second.load(), 0);
}

}  // namespace
}  // namespace morvu
