#pragma once

#include <stdexcept>
#include <string>

namespace tamo::image {

// Why a picture could not be read or written.
enum class ImageErrorCode {
    kUnsupported = 1,  // not a format the kit reads or writes here
    kCorrupt,          // truncated or damaged data
    kTooLarge,         // dimensions beyond the kit's limits
    kReadFailed,       // the file could not be read
    kWriteFailed,      // the file could not be written or put in place
};

// The one exception the picture kit throws; every reader of picture bytes
// turns a library's complaint into it.
class ImageError : public std::runtime_error {
public:
    ImageError(ImageErrorCode code, const std::string& text) : std::runtime_error(text), m_code(code) {}
    ImageErrorCode Code() const { return m_code; }

private:
    ImageErrorCode m_code;
};

}  // namespace tamo::image
