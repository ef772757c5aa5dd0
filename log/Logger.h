#pragma once

#include "log/LogLevel.h"
#include "log/RefCounted.h"

#include <string>

class LoggerData;
class LogAppender;
class LogEvent;
class LogFilter;
class LogStream;

// Handle to a named logger. Loggers form a tree by their dotted names ("a.b"
// is a child of "a"); every copy of a handle refers to the same shared record,
// so a level or appender set through one copy is seen through all.
//
// Typical use, with a handle that outlives its statements:
//     static const Logger s_log = Logger::GetLogger("Morvu.Skylet");
//     s_log.Warning() << "connection closed, code " << code;
//
// Apart from building, copying, assigning and destroying, no operation may be
// called on an empty handle. Any thread may log; GetLogger is meant for start-up
// (static initialisers, library attach), before other threads log.
class Logger {
public:
    Logger() noexcept = default;
    // Takes a reference on the record (none when null).
    explicit Logger(LoggerData* data) noexcept;
    Logger(const Logger& other) noexcept;
    Logger(Logger&& other) noexcept;
    Logger& operator=(const Logger& other) noexcept;
    Logger& operator=(Logger&& other) noexcept;
    ~Logger();

    // The registered logger of that name, created (and registered under its
    // nearest registered ancestor) on first request.
    static Logger GetLogger(const std::string& name);

    // Drops this handle's reference and leaves the handle empty.
    void Release() noexcept;
    bool IsEmpty() const noexcept { return m_data == nullptr; }

    const std::string& GetName() const;
    LogLevel GetLevel() const;
    void SetLevel(LogLevel level) const;
    bool IsEnabledFor(LogLevel level) const;
    bool GetAdditivity() const;
    void SetAdditivity(bool additive) const;

    bool HasAppenders() const;
    void AddAppender(const RefPtr<LogAppender>& appender) const;
    void RemoveAppender(const RefPtr<LogAppender>& appender) const;
    void RemoveAllAppenders() const;
    // The filter consulted by Log after the level test; an empty one removes it.
    void SetFilter(const RefPtr<LogFilter>& filter) const;

    Logger GetParent() const;
    void SetParent(const Logger& parent) const;

    // Passes the event to this logger's appenders and, while additivity holds,
    // to its ancestors' appenders, when it passes this logger's level and filter.
    void Log(const LogEvent& event) const;

    // Statements at INFO, WARNING and SEVERE; the event is logged when the
    // returned statement ends. The handle must outlive the statement.
    LogStream Info() const;
    LogStream Warning() const;
    LogStream Severe() const;

    LoggerData* GetData() const noexcept { return m_data; }

    friend bool operator==(const Logger& a, const Logger& b) noexcept { return a.m_data == b.m_data; }

private:
    void UpdateEffectiveLevel() const;

    LoggerData* m_data = nullptr;
};

#include "log/LogStream.h"
