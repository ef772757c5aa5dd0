#pragma once
// The system's text for the calling thread's last error, and the throws of
// the remote screen client that carry it.

#include <string>

namespace morvu {

// FormatMessage of GetLastError (system table, default language) into a
// buffer of the caller's own, so that no other thread can overwrite it.
std::string LastErrorText();
// Throws SystemErrException with LastErrorText.
[[noreturn]] void ThrowLastError();
// Throws InternalErrException "Not implemented".
[[noreturn]] void ThrowNotImplemented();

}  // namespace morvu
