#pragma once
// The remote screen client's logger "Morvu.Skylet".
//
// Stand-in until the logging library lands on this branch: statements are
// built with the same calls (Info/Warning/Severe and <<) and dropped, as the
// main program drops them when no appender is attached.

#include <cstdint>

namespace morvu {

class SkyletLogStatement {
public:
    SkyletLogStatement& operator<<(const char*) { return *this; }
    SkyletLogStatement& operator<<(std::int32_t) { return *this; }
    SkyletLogStatement& operator<<(std::uint32_t) { return *this; }
    SkyletLogStatement& operator<<(std::uint16_t) { return *this; }
    SkyletLogStatement& operator<<(std::uint8_t) { return *this; }
};

class SkyletLogger {
public:
    SkyletLogStatement Info() { return {}; }
    SkyletLogStatement Warning() { return {}; }
    SkyletLogStatement Severe() { return {}; }
};

inline SkyletLogger& SkyletLog()
{
    static SkyletLogger logger;
    return logger;
}

}  // namespace morvu
