#pragma once

#include <cstdint>

// Severity of a log event or threshold of a logger or appender; larger is more
// severe. Any value may be used; the named ones below are the scale's points.
using LogLevel = std::int32_t;

namespace LogLevels {
inline constexpr LogLevel ALL = 0;
inline constexpr LogLevel FINEST = 300;
inline constexpr LogLevel FINER = 400;
inline constexpr LogLevel FINE = 500;
inline constexpr LogLevel CONFIG = 700;
inline constexpr LogLevel INFO = 800;
inline constexpr LogLevel WARNING = 900;
inline constexpr LogLevel SEVERE = 1000;
// A logger or appender at this level passes nothing, whatever the event's level.
inline constexpr LogLevel OFF = 1000000;
}  // namespace LogLevels
