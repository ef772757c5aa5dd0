#pragma once

#include "log/LogAppender.h"

#include <cstddef>
#include <string>

// Writes each accepted event as one line to the debugger output, formatted by
// a LogLineFormatter unless another formatter is set. The line buffer is
// reused, which relies on the logger calling Append one event at a time.
class DebugOutputAppender : public LogAppender {
public:
    static constexpr std::size_t kLineReserveBytes = 4096;

    DebugOutputAppender();

    void Append(const LogEvent& event) override;
    void Flush() override {}
    // Passes nothing from then on.
    void Close() override { SetLevel(LogLevels::OFF); }

private:
    std::string m_line;
};
