#pragma once

#include "log/LogFilter.h"
#include "log/LogFormatter.h"
#include "log/LogLevel.h"
#include "log/RefCounted.h"

#include <atomic>

class LogEvent;

// Destination of the events that a logger accepts. An appender has no lock of
// its own: Logger::Log calls it only while holding the lock of the logger
// whose list holds it, so an appender attached to one logger sees one event
// at a time.
class LogAppender : public virtual RefCounted {
public:
    // Writes one event; implementations call IsLoggable first.
    virtual void Append(const LogEvent& event) = 0;
    virtual void Flush() = 0;
    virtual void Close() = 0;

    // The appender's own level test, then its filter.
    bool IsLoggable(const LogEvent& event);

    void SetFilter(const RefPtr<LogFilter>& filter) { m_filter = filter; }
    void SetFormatter(const RefPtr<LogFormatter>& formatter) { m_formatter = formatter; }
    RefPtr<LogFormatter> GetFormatter() const { return m_formatter; }
    LogLevel GetLevel() const { return m_level.load(std::memory_order_relaxed); }
    void SetLevel(LogLevel level) { m_level.store(level, std::memory_order_relaxed); }

protected:
    RefPtr<LogFilter> m_filter;
    RefPtr<LogFormatter> m_formatter;
    std::atomic<LogLevel> m_level{LogLevels::ALL};
};
