#pragma once

#include "log/RefCounted.h"

#include <string>

class LogEvent;

// Turns an event into text for an appender.
class LogFormatter : public virtual RefCounted {
public:
    // Appends the formatted event to text.
    virtual void Format(const LogEvent& event, std::string& text) = 0;
    virtual std::string GetHead() { return {}; }
    virtual std::string GetTail() { return {}; }
};
