/*
 * Grows the name tree on demand and relinks registered loggers below a node.
 */
#include "log/LoggerNode.h"

LoggerNode* LoggerNode::GetOrAddChild(const std::string& component)
{
    RefPtr<LoggerNode>& child = m_children[component];
    if (!child) {
        child = new LoggerNode(this);
    }
    return child.Get();
}

void LoggerNode::ReparentDescendants(const Logger& parent)
{
    for (auto& [component, child] : m_children) {
        if (!child->m_logger.IsEmpty()) {
            child->m_logger.SetParent(parent);
        } else {
            // No logger here, so the nearest ones lie further down.
            child->ReparentDescendants(parent);
        }
    }
}
