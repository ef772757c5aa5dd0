/*
 * Serves the logging library from Win32 and the 64-bit time functions of the C run time.
 */
#include "log/LogPlatform.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <sys/timeb.h>
#include <time.h>

namespace LogPlatform {

std::uint32_t CurrentThreadId()
{
    return GetCurrentThreadId();
}

void ReadClock(std::int64_t& seconds, std::int32_t& milliseconds)
{
    __timeb64 now{};
    _ftime64(&now);
    seconds = now.time;
    milliseconds = now.millitm;
}

bool ToLocalTime(std::int64_t seconds, std::tm& local)
{
    const __time64_t time = seconds;
    // This function takes the result first and returns 0 on success, unlike localtime_r.
    return _localtime64_s(&local, &time) == 0;
}

void WriteDebugOutput(const char* text)
{
    OutputDebugStringA(text);
}

int WideToAnsi(const wchar_t* text, int count, char* out, int outBytes)
{
    // Windows itself answers an outBytes of 0 with the size needed.
    return WideCharToMultiByte(CP_ACP, 0, text, count, out, outBytes, nullptr, nullptr);
}

}  // namespace LogPlatform
