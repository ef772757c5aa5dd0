/*
 * An appender registered with the logger copies the level and text of each event it is given into
 * a list, which tests read back as a snapshot or search for a line. The constructor attaches the
 * appender and the destructor detaches it, so it does not outlive the list it writes to. One mutex
 * guards both sides.
 */
#pragma once
// Keeps the events of the "Morvu.Skylet" logger while it lives.

#include <mutex>
#include <string>
#include <vector>

#include "log/LogAppender.h"
#include "log/LogEvent.h"
#include "log/Logger.h"

namespace morvu::test {

class LogCapture {
public:
    struct Line {
        LogLevel level;
        std::string message;
    };

    LogCapture() : m_appender(new Appender(*this))
    {
        Logger::GetLogger("Morvu.Skylet").AddAppender(m_appender);
    }
    ~LogCapture() { Logger::GetLogger("Morvu.Skylet").RemoveAppender(m_appender); }

    std::vector<Line> Lines()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_lines;
    }

    // Searches a snapshot, without holding the lock meanwhile; the message must match in full, not
    // as a substring.
    bool Contains(LogLevel level, const std::string& message)
    {
        for (const Line& line : Lines()) {
            if (line.level == level && line.message == message)
                return true;
        }
        return false;
    }

private:
    class Appender : public LogAppender {
    public:
        explicit Appender(LogCapture& owner) : m_owner(owner) {}
        void Append(const LogEvent& event) override
        {
            std::lock_guard<std::mutex> hold(m_owner.m_lock);
            m_owner.m_lines.push_back({event.level, event.message});
        }
        void Flush() override {}
        void Close() override {}

    private:
        LogCapture& m_owner;
    };

    std::mutex m_lock;
    std::vector<Line> m_lines;
    RefPtr<LogAppender> m_appender;
};

}  // namespace morvu::test
