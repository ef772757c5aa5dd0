#include "remote/net/EWSException.h"

#include <algorithm>
#include <cstdio>

#include "remote/net/EWSocketErrorTable.h"

std::string EWSException::GetMessage() const
{
    const EWSocketErrorRow* end = kEWSocketErrorTable + kEWSocketErrorTableSize;
    // Codes missing from the table read as the next higher row.
    const EWSocketErrorRow* row = std::lower_bound(
        kEWSocketErrorTable, end, m_code, [](const EWSocketErrorRow& r, int code) { return r.code < code; });
    return row == end ? std::string() : std::string(row->text);
}

const char* EWSException::what() const noexcept
{
    constexpr std::size_t kWhatBufferBytes = 2048;
    // Per thread, so that two threads reporting failures do not mix texts.
    thread_local char buffer[kWhatBufferBytes];
    std::snprintf(buffer, sizeof buffer, "[EWSocket%.4X] %s <%s, %d>", static_cast<unsigned>(m_code),
                  GetMessage().c_str(), m_sourceFile, m_line);
    return buffer;
}

bool IsConnectionBroken(int code)
{
    switch (code) {
        case 9:
        case 32:
        case 38:
        case 53:
        case 54:
        case 57:
            return true;
        default:
            return false;
    }
}
