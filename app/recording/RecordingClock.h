#pragma once
// The recording clock's text: "hh:mm:ss" of recording time, hours taken
// modulo 60 like the minutes and seconds.
#include <cstdint>
#include <string>

std::string FormatElapsed(std::uint32_t elapsedMs);
