#pragma once

#include "log/LogFormatter.h"

// One line per event:
//     YYYY/MM/DD hh:mm:ss mmm [TTTT] LEVEL message
// in local time, TTTT being the lowest four hexadecimal digits of the thread id.
// The logger's name and the sequence number are not shown.
class LogLineFormatter : public LogFormatter {
public:
    void Format(const LogEvent& event, std::string& text) override;

    // Length of the part before the level name.
    static constexpr std::size_t kHeadChars = 31;
};
