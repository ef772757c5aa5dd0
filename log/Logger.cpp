/*
 * Implements loggers as light handles that share a reference-counted record, so a change made
 * through one handle shows in the others. GetLogger finds or creates the record by name, and
 * SetParent links it into a tree, where a child holds a counted handle to its parent. Log judges
 * an event once, at the logger it was made on, then passes it to the appenders there and up the
 * tree while additivity lasts. Methods that read or change the record need a handle that is not
 * empty.
 */
#include "log/Logger.h"

#include "log/LogAppender.h"
#include "log/LogEvent.h"
#include "log/LogFilter.h"
#include "log/LoggerData.h"
#include "log/LoggerRepository.h"
#include "log/ScopedLock.h"

#include <algorithm>
#include <utility>

Logger::Logger(LoggerData* data) noexcept : m_data(data)
{
    if (m_data) {
        m_data->AddRef();
    }
}

Logger::Logger(const Logger& other) noexcept : Logger(other.m_data) {}

Logger::Logger(Logger&& other) noexcept : m_data(std::exchange(other.m_data, nullptr)) {}

Logger& Logger::operator=(const Logger& other) noexcept
{
    if (m_data != other.m_data) {
        // The new record is referenced before the old one is released: if the old record holds the
        // last handle to the new one, as a child may to its parent, releasing first could free the
        // record being assigned.
        if (other.m_data) {
            other.m_data->AddRef();
        }
        if (LoggerData* old = std::exchange(m_data, other.m_data)) {
            old->Release();
        }
    }
    return *this;
}

Logger& Logger::operator=(Logger&& other) noexcept
{
    // Without this test a self-move would release the record and leave the handle empty.
    if (this != &other) {
        Release();
        m_data = std::exchange(other.m_data, nullptr);
    }
    return *this;
}

Logger::~Logger()
{
    Release();
}

void Logger::Release() noexcept
{
    if (LoggerData* old = std::exchange(m_data, nullptr)) {
        old->Release();
    }
}

Logger Logger::GetLogger(const std::string& name)
{
    LoggerRepository& repository = LoggerRepository::Instance();
    if (Logger found = repository.Find(name); !found.IsEmpty()) {
        return found;
    }
    Logger logger(new LoggerData(name));
    repository.AddLogger(logger);
    return logger;
}

const std::string& Logger::GetName() const
{
    return m_data->name;
}

LogLevel Logger::GetLevel() const
{
    return m_data->level.load(std::memory_order_relaxed);
}

void Logger::SetLevel(LogLevel level) const
{
    ScopedLock guard(m_data->lock);
    m_data->level.store(level, std::memory_order_relaxed);
    UpdateEffectiveLevel();
}

void Logger::UpdateEffectiveLevel() const
{
    // The first call, made when the repository registers the logger, settles
    // it at its parent's level (or the default); later calls keep the level
    // that was set, so levels are never inherited afterwards.
    LogLevel level;
    if (m_data->resolved) {
        level = GetLevel();
    } else {
        m_data->resolved = true;
        level = m_data->parent.IsEmpty() ? LoggerRepository::kDefaultLevel : m_data->parent.GetLevel();
    }
    // Once resolved, the level was just read from the record, so the call normally ends here;
    // children are visited when the first call changes the level, say from 800 to a parent's 900.
    if (level == GetLevel()) {
        return;
    }
    m_data->level.store(level, std::memory_order_relaxed);
    for (LoggerData* child : m_data->children) {
        Logger(child).UpdateEffectiveLevel();
    }
}

bool Logger::IsEnabledFor(LogLevel level) const
{
    const LogLevel own = GetLevel();
    // The second test is needed because a level of 1000000 or more would pass the first one even
    // at OFF.
    return level >= own && own != LogLevels::OFF;
}

bool Logger::GetAdditivity() const
{
    return m_data->additivity.load(std::memory_order_relaxed);
}

void Logger::SetAdditivity(bool additive) const
{
    m_data->additivity.store(additive, std::memory_order_relaxed);
}

bool Logger::HasAppenders() const
{
    ScopedLock guard(m_data->lock);
    return !m_data->appenders.empty();
}

void Logger::AddAppender(const RefPtr<LogAppender>& appender) const
{
    ScopedLock guard(m_data->lock);
    m_data->appenders.push_back(appender);
}

void Logger::RemoveAppender(const RefPtr<LogAppender>& appender) const
{
    ScopedLock guard(m_data->lock);
    auto& list = m_data->appenders;
    // Finds the first match only, so an appender added twice stays attached once.
    const auto it = std::find(list.begin(), list.end(), appender);
    if (it != list.end()) {
        list.erase(it);
    }
}

void Logger::RemoveAllAppenders() const
{
    ScopedLock guard(m_data->lock);
    m_data->appenders.clear();
}

void Logger::SetFilter(const RefPtr<LogFilter>& filter) const
{
    ScopedLock guard(m_data->lock);
    m_data->filter = filter;
}

Logger Logger::GetParent() const
{
    ScopedLock guard(m_data->lock);
    return m_data->parent;
}

void Logger::SetParent(const Logger& parent) const
{
    ScopedLock guard(m_data->lock);
    if (LoggerData* old = m_data->parent.GetData()) {
        auto& siblings = old->children;
        const auto it = std::find(siblings.begin(), siblings.end(), m_data);
        if (it != siblings.end()) {
            siblings.erase(it);
        }
    }
    m_data->parent = parent;
    parent.m_data->children.push_back(m_data);
    // Must follow the storing of the new parent, because a first call reads the parent's level.
    UpdateEffectiveLevel();
}

void Logger::Log(const LogEvent& event) const
{
    // Locks are taken from this logger towards its ancestors, never the other
    // way, and only this logger's level and filter decide.
    ScopedLock guard(m_data->lock);
    const LogLevel level = GetLevel();
    if (event.level < level || level == LogLevels::OFF) {
        return;
    }
    if (m_data->filter && !m_data->filter->IsLoggable(event)) {
        return;
    }
    for (LoggerData* current = m_data; current;) {
        // The first pass enters this logger's lock a second time, which needs a recursive lock; an
        // ancestor's lock is held just while its own appenders run.
        ScopedLock currentGuard(current->lock);
        for (const RefPtr<LogAppender>& appender : current->appenders) {
            appender->Append(event);
        }
        current = current->additivity.load(std::memory_order_relaxed) ? current->parent.GetData() : nullptr;
    }
}

// Takes an event from the pool even when INFO is disabled, since the level is tested in Log when
// the statement ends.
LogStream Logger::Info() const
{
    return LogStream(*this, LogLevels::INFO);
}

LogStream Logger::Warning() const
{
    return LogStream(*this, LogLevels::WARNING);
}

LogStream Logger::Severe() const
{
    return LogStream(*this, LogLevels::SEVERE);
}
