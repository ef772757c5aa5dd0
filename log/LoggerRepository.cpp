#include "log/LoggerRepository.h"

#include "log/LogEventPool.h"

LoggerRepository::LoggerRepository() : m_root(new LoggerNode(nullptr)) {}

LoggerRepository::~LoggerRepository()
{
    // The node tree first (and the handles it holds), then the name map.
    m_root.Reset();
    m_loggers.clear();
}

LoggerRepository& LoggerRepository::Instance()
{
    // The event pool is built first so that it outlives the repository and
    // every logger handle, whose owners may still log while they are destroyed.
    static LogEventPool& pool = LogEventPool::Instance();
    (void)pool;
    static LoggerRepository repository;
    return repository;
}

Logger LoggerRepository::Find(const std::string& name) const
{
    const auto it = m_loggers.find(name);
    return it == m_loggers.end() ? Logger() : it->second;
}

bool LoggerRepository::AddLogger(const Logger& logger)
{
    const std::string& name = logger.GetName();
    if (!m_loggers.emplace(name, logger).second) {
        return false;
    }
    logger.SetLevel(kDefaultLevel);

    LoggerNode* node = GetNode(name);
    node->SetLogger(logger);
    for (LoggerNode* ancestor = node->GetParent(); ancestor; ancestor = ancestor->GetParent()) {
        if (!ancestor->GetLogger().IsEmpty()) {
            logger.SetParent(ancestor->GetLogger());
            break;
        }
    }
    node->ReparentDescendants(logger);
    return true;
}

LoggerNode* LoggerRepository::GetNode(const std::string& name)
{
    LoggerNode* node = m_root.Get();
    std::string::size_type start = 0;
    while (start < name.size()) {
        const std::string::size_type dot = name.find('.', start);
        std::string::size_type next;
        std::string component;
        if (dot != std::string::npos && dot > start) {
            component = name.substr(start, dot - start);
            next = dot + 1;
        } else {
            component = name.substr(start);
            next = name.size();
        }
        node = node->GetOrAddChild(component);
        start = next;
    }
    return node;
}
