#pragma once

#include "log/Logger.h"
#include "log/LoggerNode.h"
#include "log/RefCounted.h"

#include <map>
#include <string>

// The process's registry of loggers by full name, with the name tree that
// gives each logger its nearest registered ancestor as parent. It takes no
// lock: loggers are created while the program or library starts, before other
// threads log.
class LoggerRepository {
public:
    static constexpr LogLevel kDefaultLevel = LogLevels::INFO;

    LoggerRepository();
    ~LoggerRepository();
    LoggerRepository(const LoggerRepository&) = delete;
    LoggerRepository& operator=(const LoggerRepository&) = delete;

    // Built on first use; destroyed at exit after every handle made after it.
    static LoggerRepository& Instance();

    // The logger of that exact name, or an empty handle.
    Logger Find(const std::string& name) const;
    // Registers the logger at the default level under its name and node and
    // links it into the tree; false (and nothing changed) when the name is taken.
    bool AddLogger(const Logger& logger);
    // The node of a dotted name, created with its missing ancestors. A
    // component ends at the first dot after its first character, so "a." is
    // the node of "a" and "a..b" has the components "a" and ".b".
    LoggerNode* GetNode(const std::string& name);

private:
    std::map<std::string, Logger> m_loggers;
    RefPtr<LoggerNode> m_root;
};
