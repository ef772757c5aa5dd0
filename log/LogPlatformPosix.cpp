/*
 * Serves the logging library from POSIX calls and encodes UTF-8 by hand. The conversion takes each
 * wide character as a whole code point and either counts bytes or writes them; one value without a
 * UTF-8 form fails the entire text.
 */
#include "log/LogPlatform.h"

#include <cstdio>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace LogPlatform {

std::uint32_t CurrentThreadId()
{
    return static_cast<std::uint32_t>(syscall(SYS_gettid));
}

void ReadClock(std::int64_t& seconds, std::int32_t& milliseconds)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    seconds = now.tv_sec;
    milliseconds = static_cast<std::int32_t>(now.tv_nsec / 1000000);
}

bool ToLocalTime(std::int64_t seconds, std::tm& local)
{
    const time_t time = static_cast<time_t>(seconds);
    return localtime_r(&time, &local) != nullptr;
}

void WriteDebugOutput(const char* text)
{
    std::fputs(text, stderr);
}

namespace {

// Bytes of the UTF-8 form of one code point, or 0 for a value that has none.
int Utf8Length(std::uint32_t c)
{
    // Surrogates are halves of UTF-16 pairs and have no UTF-8 form of their own.
    if (c >= 0xD800 && c <= 0xDFFF) {
        return 0;
    }
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : c <= 0x10FFFF ? 4 : 0;
}

}  // namespace

int WideToAnsi(const wchar_t* text, int count, char* out, int outBytes)
{
    int total = 0;
    for (int i = 0; i < count; ++i) {
        const auto c = static_cast<std::uint32_t>(text[i]);
        const int length = Utf8Length(c);
        if (length == 0) {
            return 0;
        }
        if (outBytes > 0) {
            // Tested before the character is written, so out never receives part of one;
            // characters already written stay there on failure.
            if (total + length > outBytes) {
                return 0;
            }
            char* p = out + total;
            if (length == 1) {
                p[0] = static_cast<char>(c);
            } else {
                const std::uint8_t lead[] = {0, 0, 0xC0, 0xE0, 0xF0};
                for (int k = length - 1; k > 0; --k) {
                    // Each trailing byte carries six bits, the last one the lowest. For 0x20AC
                    // (length 3) this writes 0xAC, then 0x82, and the lead byte becomes 0xE0 | 2 =
                    // 0xE2.
                    p[k] = static_cast<char>(0x80 | ((c >> (6 * (length - 1 - k))) & 0x3F));
                }
                p[0] = static_cast<char>(lead[length] | (c >> (6 * (length - 1))));
            }
        }
        total += length;
    }
    return total;
}

}  // namespace LogPlatform
