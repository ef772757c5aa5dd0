/*
 * Formats elapsed milliseconds as a clock text, dropping fractions of a second: 3725900 gives
 * "01:02:05".
 */
#include "app/recording/RecordingClock.h"

#include <cstdio>

std::string FormatElapsed(std::uint32_t elapsedMs)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", static_cast<unsigned>(elapsedMs / 3600000u % 60u),
                  static_cast<unsigned>(elapsedMs / 60000u % 60u),
                  static_cast<unsigned>(elapsedMs / 1000u % 60u));
    return text;
}
