#pragma once

#include <cstdint>
#include <exception>
#include <string>

// The main program's one exception, thrown and caught by value. `code` is a
// string-table id (board/stream/ApErrorCodes.h) whose text the user sees;
// `message` is the internal detail shown under the error dialog's details,
// also what what() returns. Command handlers catch it before std::exception,
// so that its code survives.
class CApException : public std::exception {
public:
    CApException(int32_t code, const char* message);  // a null message gives ""
    CApException(int32_t code, std::string message);
    CApException(const CApException&) = default;
    CApException& operator=(const CApException&) = default;
    ~CApException() override;

    const char* what() const noexcept override { return message.c_str(); }

    int32_t code;
    std::string message;
};
