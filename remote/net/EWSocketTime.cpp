/*
 * Wraps the standard sleeps and two clocks: the system clock, split into seconds and milliseconds,
 * and a steady clock that changes to the system time do not move.
 */
#include "remote/net/EWSocketTime.h"

#include <chrono>
#include <thread>

bool SleepSeconds(unsigned seconds)
{
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    return true;
}

bool SleepMilliseconds(unsigned milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return true;
}

void CurrentTime(std::int64_t& seconds, int& milliseconds)
{
    using namespace std::chrono;
    // One reading feeds both parts, so they belong together: 1700000000123 gives 1700000000 and
    // 123.
    const auto ms = duration_cast<std::chrono::milliseconds>(system_clock::now().time_since_epoch()).count();
    seconds = ms / 1000;
    milliseconds = static_cast<int>(ms % 1000);
}

std::int64_t CurrentTimeSeconds()
{
    std::int64_t seconds;
    int milliseconds;
    CurrentTime(seconds, milliseconds);
    return seconds;
}

// Takes its own reading, so pairing it with CurrentTimeSeconds can mix two different seconds;
// CurrentTime gives both at once.
int CurrentMilliseconds()
{
    std::int64_t seconds;
    int milliseconds;
    CurrentTime(seconds, milliseconds);
    return milliseconds;
}

std::int64_t MonotonicMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
