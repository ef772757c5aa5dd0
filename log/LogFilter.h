#pragma once

#include "log/RefCounted.h"

class LogEvent;

// Optional test that a logger or an appender applies after its level test.
class LogFilter : public virtual RefCounted {
public:
    virtual bool IsLoggable(const LogEvent& event) = 0;
};
