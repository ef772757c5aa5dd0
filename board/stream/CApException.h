#pragma once

#include <cstdint>
#include <string>

// The main program's one exception, thrown and caught by value. `code` is a
// string-table id (board/stream/ApErrorCodes.h) whose text the user sees;
// `message` is the internal detail shown under the error dialog's details.
// Deliberately not derived from std::exception: command handlers tell the
// two apart.
class CApException {
public:
    CApException(int32_t code, const char* message);  // a null message gives ""
    CApException(int32_t code, std::string message);
    CApException(const CApException&) = default;
    CApException& operator=(const CApException&) = default;
    virtual ~CApException();

    int32_t code;
    std::string message;
};
