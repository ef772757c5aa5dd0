#include "log/LogAppender.h"

#include "log/LogEvent.h"

bool LogAppender::IsLoggable(const LogEvent& event)
{
    const LogLevel level = GetLevel();
    if (event.level < level || level == LogLevels::OFF) {
        return false;
    }
    // Held for the call, so that a SetFilter meanwhile cannot free it under us.
    const RefPtr<LogFilter> filter = m_filter;
    return !filter || filter->IsLoggable(event);
}
