#pragma once

#include "log/Logger.h"
#include "log/RefCounted.h"

#include <map>
#include <string>

// One node of the repository's name tree: one dotted-name component below its
// parent node, holding the logger registered under exactly its path, if any.
class LoggerNode : public virtual RefCounted {
public:
    explicit LoggerNode(LoggerNode* parent) : m_parent(parent) {}

    LoggerNode* GetParent() const { return m_parent; }
    const Logger& GetLogger() const { return m_logger; }
    void SetLogger(const Logger& logger) { m_logger = logger; }

    // The child under one name component, created when absent.
    LoggerNode* GetOrAddChild(const std::string& component);

    // Gives every nearest registered logger below this node the new parent;
    // loggers below those keep theirs.
    void ReparentDescendants(const Logger& parent);

    void ClearChildren() { m_children.clear(); }

private:
    std::map<std::string, RefPtr<LoggerNode>> m_children;
    Logger m_logger;
    LoggerNode* m_parent;
};
