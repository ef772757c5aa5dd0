/*
 * Turns an event that passes the appender's tests into newline-ended text, falling back to the
 * bare message without a formatter.
 */
#include "log/DebugOutputAppender.h"

#include "log/LogEvent.h"
#include "log/LogLineFormatter.h"
#include "log/LogPlatform.h"

DebugOutputAppender::DebugOutputAppender()
{
    m_formatter = new LogLineFormatter();
    m_line.reserve(kLineReserveBytes);
}

void DebugOutputAppender::Append(const LogEvent& event)
{
    if (!IsLoggable(event)) {
        return;
    }
    m_line.clear();
    // The local reference keeps the formatter alive until Format returns, even if SetFormatter
    // drops the member's.
    if (const RefPtr<LogFormatter> formatter = m_formatter) {
        formatter->Format(event, m_line);
    } else {
        m_line += event.message;
    }
    m_line += '\n';
    LogPlatform::WriteDebugOutput(m_line.c_str());
}
