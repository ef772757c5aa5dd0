/*
 * Builds the exception's code and message, testing for null first because a std::string cannot be
 * built from a null pointer.
 */
#include "board/stream/CApException.h"

#include <utility>

CApException::CApException(int32_t code, const char* message)
    : code(code), message(message != nullptr ? message : "")
{}

CApException::CApException(int32_t code, std::string message) : code(code), message(std::move(message)) {}

CApException::~CApException() = default;
