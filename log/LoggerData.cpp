#include "log/LoggerData.h"

#include "log/LogAppender.h"
#include "log/LogFilter.h"

#include "log/ScopedLock.h"

#include <algorithm>

LoggerData::LoggerData(std::string loggerName) : name(std::move(loggerName)) {}

LoggerData::~LoggerData()
{
    // A record goes only when no handle is left, the parent's children list
    // excepted: take it out so that the parent never walks a freed record.
    if (LoggerData* up = parent.GetData()) {
        ScopedLock guard(up->lock);
        const auto it = std::find(up->children.begin(), up->children.end(), this);
        if (it != up->children.end()) {
            up->children.erase(it);
        }
    }
}
