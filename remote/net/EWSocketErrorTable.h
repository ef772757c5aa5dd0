#pragma once
// The texts of the socket library's error codes, in ascending code order.
// Where two rows share a code, a lookup finds the first.

#include <cstddef>

struct EWSocketErrorRow {
    int code;
    const char* text;
};

extern const EWSocketErrorRow kEWSocketErrorTable[];
extern const std::size_t kEWSocketErrorTableSize;
