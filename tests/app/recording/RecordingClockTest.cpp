// The recording clock's text.
#include <gtest/gtest.h>

#include "app/recording/RecordingClock.h"

namespace {

// Milliseconds are cut, not rounded. UINT32_MAX is 4294967 whole seconds, or 1193 h 2 min 47 s,
// and 1193 modulo 60 gives the 53.
TEST(RecordingClock, HoursMinutesSecondsWithHoursWrappingAtSixty)
{
    struct Case {
        std::uint32_t ms;
        const char* text;
    };
    for (const Case c :
         {Case{0, "00:00:00"}, Case{999, "00:00:00"}, Case{1000, "00:00:01"}, Case{3661000, "01:01:01"},
          Case{60u * 3600000u + 59000u, "00:00:59"}, Case{UINT32_MAX, "53:02:47"}}) {
        EXPECT_EQ(FormatElapsed(c.ms), c.text) << c.ms;
    }
}

}  // namespace
