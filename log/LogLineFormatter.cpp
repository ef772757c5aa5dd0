/*
 * Builds the fixed-width head of a line in a stack buffer, then appends it, the level and the
 * message to the caller's text. Each field is written at a moving cursor that PutField returns.
 * The head gets no terminating zero, so it is appended by length.
 */
#include "log/LogLineFormatter.h"

#include "log/LogEvent.h"
#include "log/LogLevelName.h"
#include "log/LogPlatform.h"
#include "log/NumberFormat.h"

#include <cstring>
#include <ctime>

namespace {

// Copies a zero-padded field of width digits and one separator to out.
char* PutField(char* out, std::uint64_t value, std::size_t width, char separator)
{
    // Limits width to 23, since width + 1 bytes of it are offered to the formatting call.
    char field[24];
    FormatZeroPadded(value, field, width + 1);
    std::memcpy(out, field, width);
    out[width] = separator;
    return out + width + 1;
}

}  // namespace

void LogLineFormatter::Format(const LogEvent& event, std::string& text)
{
    std::tm local{};
    if (!LogPlatform::ToLocalTime(event.seconds, local)) {
        // A time that cannot be converted prints as 0000/00/00 00:00:00: -1900 and -1 cancel the
        // offsets added below, where a zeroed tm alone would show year 1900 and month 01.
        local = std::tm{};
        local.tm_year = -1900;
        local.tm_mon = -1;
    }

    // Date, time and milliseconds take 24 characters, the bracketed thread id and its space 7,
    // together kHeadChars.
    char head[kHeadChars + 1];
    char* out = head;
    out = PutField(out, static_cast<std::uint64_t>(local.tm_year + 1900), 4, '/');
    out = PutField(out, static_cast<std::uint64_t>(local.tm_mon + 1), 2, '/');
    out = PutField(out, static_cast<std::uint64_t>(local.tm_mday), 2, ' ');
    out = PutField(out, static_cast<std::uint64_t>(local.tm_hour), 2, ':');
    out = PutField(out, static_cast<std::uint64_t>(local.tm_min), 2, ':');
    out = PutField(out, static_cast<std::uint64_t>(local.tm_sec), 2, ' ');
    out = PutField(out, static_cast<std::uint64_t>(event.milliseconds), 3, ' ');
    *out++ = '[';
    char thread[5];
    std::memcpy(out, FormatHexZeroPadded(event.thread, thread, sizeof thread), 4);
    out += 4;
    *out++ = ']';
    *out++ = ' ';
    text.append(head, static_cast<std::size_t>(out - head));

    if (const char* name = LogLevelName(event.level)) {
        text += name;
    } else {
        // Above the scale: the number says more than any name would.
        char number[32];
        text += FormatDecimal(event.level, number, sizeof number);
    }
    text += ' ';
    text += event.message;
}
