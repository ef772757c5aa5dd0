#include "log/LogStream.h"

#include "log/LogEvent.h"
#include "log/LogEventPool.h"
#include "log/Logger.h"
#include "log/NumberFormat.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

LogStream::LogStream(const Logger& logger, LogLevel level)
    : m_logger(&logger), m_event(TakeLogEvent()), m_message(&m_event->message)
{
    m_event->Stamp(logger, level);
}

LogStream::~LogStream()
{
    // A statement ends quietly: a failing appender must not take the caller
    // down with it, and the event goes back to the pool in any case.
    try {
        m_logger->Log(*m_event);
    } catch (...) {
    }
    GiveLogEvent(m_event);
}

LogStream& LogStream::operator<<(const char* text)
{
    m_message->append(text ? text : "(null)");
    return *this;
}

LogStream& LogStream::operator<<(int value)
{
    return AppendSigned(value);
}
LogStream& LogStream::operator<<(unsigned int value)
{
    return AppendUnsigned(value);
}
LogStream& LogStream::operator<<(unsigned short value)
{
    return AppendUnsigned(value);
}
LogStream& LogStream::operator<<(unsigned char value)
{
    return AppendUnsigned(value);
}
LogStream& LogStream::operator<<(long value)
{
    return AppendSigned(value);
}
LogStream& LogStream::operator<<(unsigned long value)
{
    return AppendUnsigned(value);
}
LogStream& LogStream::operator<<(long long value)
{
    return AppendSigned(value);
}
LogStream& LogStream::operator<<(unsigned long long value)
{
    return AppendUnsigned(value);
}

LogStream& LogStream::AppendSigned(long long value)
{
    m_message->append(FormatDecimal(value, m_numberBuffer, kNumberBufferBytes));
    return *this;
}

LogStream& LogStream::AppendUnsigned(unsigned long long value)
{
    m_message->append(FormatUnsigned(value, m_numberBuffer, kNumberBufferBytes));
    return *this;
}

LogStream& LogStream::Printf(const char* format, ...)
{
    // Doubles the buffer until the text fits, up to kMaxPrintfBytes; a text
    // that still does not fit, or a format the run time keeps failing on, is
    // cut there instead of growing without end.
    std::vector<char> buffer;
    for (std::size_t size = kFirstPrintfBytes;; size *= 2) {
        buffer.assign(size, '\0');
        va_list args;
        va_start(args, format);
        const int result = std::vsnprintf(buffer.data(), size, format, args);
        va_end(args);
        // A negative result (the text was cut, or the format failed) taken as
        // unsigned is never below the size; neither is a text that filled the
        // buffer without room for its terminating zero.
        if (static_cast<std::size_t>(static_cast<unsigned int>(result)) < size) {
            m_message->append(buffer.data(), static_cast<std::size_t>(result));
            return *this;
        }
        if (size >= kMaxPrintfBytes) {
            m_message->append(buffer.data(), strnlen(buffer.data(), size - 1));
            return *this;
        }
    }
}
