#pragma once

#include <cstdint>
#include <ctime>

// The few operating-system services the logging library needs. The Windows
// build implements them over the Win32 API and the C run time
// (LogPlatformWin32.cpp); the native build used for tests over POSIX
// (LogPlatformPosix.cpp).
namespace LogPlatform {

std::uint32_t CurrentThreadId();

// Calendar time now: seconds since 1970 and the millisecond part (0 to 999).
void ReadClock(std::int64_t& seconds, std::int32_t& milliseconds);

// Calendar seconds as local time of the process's time zone; false when the
// time cannot be represented.
bool ToLocalTime(std::int64_t seconds, std::tm& local);

// Hands a zero-terminated line to the debugger output.
void WriteDebugOutput(const char* text);

// Converts count wide characters into the system's ANSI code page (UTF-8 in
// the native build). Returns the number of bytes written, or 0 on failure
// (also when out is too small); with outBytes 0 returns the bytes needed.
int WideToAnsi(const wchar_t* text, int count, char* out, int outBytes);

}  // namespace LogPlatform
