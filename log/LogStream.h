#pragma once

#include "log/LogLevel.h"

#include <cstddef>
#include <string>

class LogEvent;
class Logger;

#if defined(__clang__)
#define TAMO_LOG_PRINTF_FORMAT(formatIndex, firstArg) __attribute__((format(printf, formatIndex, firstArg)))
#elif defined(__GNUC__)
#define TAMO_LOG_PRINTF_FORMAT(formatIndex, firstArg) \
    __attribute__((format(gnu_printf, formatIndex, firstArg)))
#else
#define TAMO_LOG_PRINTF_FORMAT(formatIndex, firstArg)
#endif

// One log statement: takes an event from the pool when it is built, collects
// the message, and when it ends hands the event to its logger (which decides
// by level and filter whether it goes anywhere) and gives it back to the pool.
// Short-lived, on the caller's stack; the logger handle must outlive it.
class LogStream {
public:
    LogStream(const Logger& logger, LogLevel level);
    ~LogStream();
    LogStream(const LogStream&) = delete;
    LogStream& operator=(const LogStream&) = delete;

    // A null pointer appends "(null)".
    LogStream& operator<<(const char* text);
    // Integers append their decimal text; 8-bit values print as numbers.
    LogStream& operator<<(int value);
    LogStream& operator<<(unsigned int value);
    LogStream& operator<<(unsigned short value);
    LogStream& operator<<(unsigned char value);
    LogStream& operator<<(long value);
    LogStream& operator<<(unsigned long value);
    LogStream& operator<<(long long value);
    LogStream& operator<<(unsigned long long value);

    // Appends printf-style text; a text longer than kMaxPrintfBytes - 1 bytes
    // is cut to that length.
    LogStream& Printf(const char* format, ...) TAMO_LOG_PRINTF_FORMAT(2, 3);

    static constexpr std::size_t kFirstPrintfBytes = 2048;
    static constexpr std::size_t kMaxPrintfBytes = 64 * 1024;

private:
    LogStream& AppendSigned(long long value);
    LogStream& AppendUnsigned(unsigned long long value);

    static constexpr std::size_t kNumberBufferBytes = 32;

    const Logger* m_logger;
    LogEvent* m_event;
    std::string* m_message;
    char m_numberBuffer[kNumberBufferBytes];
};
