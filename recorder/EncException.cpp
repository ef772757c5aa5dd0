/*
 * Builds the exceptions' code and detail text; DirectShow errors get theirs from
 * FormatDirectShowText before the base class is constructed.
 */
#include "recorder/EncException.h"

#include <cstdio>

namespace morvu {

CEncException::CEncException(int code, const std::string& message) : code(code), text(message) {}

namespace {

std::string FormatDirectShowText(std::int32_t hr, const std::string& information)
{
    // snprintf cuts longer text at 1023 characters and still terminates it.
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer, "DirectShow Error: hr:%X, info:%s", static_cast<unsigned>(hr),
                  information.c_str());
    return buffer;
}

}  // namespace

DirectShowException::DirectShowException(std::int32_t hr, const std::string& information)
    : CEncException(kEncDirectShowError, FormatDirectShowText(hr, information)), hr(hr)
{}

}  // namespace morvu
