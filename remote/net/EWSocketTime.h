#pragma once
// Time helpers of the socket library.

#include <cstdint>

bool SleepSeconds(unsigned seconds);
bool SleepMilliseconds(unsigned milliseconds);
std::int64_t CurrentTimeSeconds();
void CurrentTime(std::int64_t& seconds, int& milliseconds);
int CurrentMilliseconds();
// A monotonic millisecond clock for deadlines.
std::int64_t MonotonicMilliseconds();
