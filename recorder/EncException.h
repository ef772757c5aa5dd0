#pragma once
// The recording kernel's exception family. Each code is also a string-table id
// of the main program, whose error dialog shows that text and offers `text` as
// the detail.
#include <cstdint>
#include <exception>
#include <string>

namespace morvu {

class CEncException : public std::exception {
public:
    CEncException(int code, const std::string& message);
    const char* what() const noexcept override { return text.c_str(); }

    int code;
    std::string text;
};

enum EncErrorCode : int {
    kEncSystemError = 11101,
    kEncInvalidOperation = 11102,
    kEncInvalidCaptureDevice = 11103,
    kEncDirectShowError = 11104,
    kEncFailedToLoadProfile = 11105,
};

class SystemException : public CEncException {
public:
    explicit SystemException(const std::string& message) : CEncException(kEncSystemError, message) {}
};

class InvalidOperationException : public CEncException {
public:
    explicit InvalidOperationException(const std::string& message)
        : CEncException(kEncInvalidOperation, message)
    {}
};

class InvalidCaptureDeviceException : public CEncException {
public:
    // deviceName is narrow text in the ANSI code page.
    InvalidCaptureDeviceException(const std::string& deviceName, const std::string& message)
        : CEncException(kEncInvalidCaptureDevice, message), deviceName(deviceName)
    {}

    std::string deviceName;
};

class DirectShowException : public CEncException {
public:
    // hr is an HRESULT; the text reads "DirectShow Error: hr:80004005, info:...".
    DirectShowException(std::int32_t hr, const std::string& information);

    std::int32_t hr;
};

class FailedToLoadProfileException : public CEncException {
public:
    explicit FailedToLoadProfileException(const std::string& message)
        : CEncException(kEncFailedToLoadProfile, message)
    {}
};

}  // namespace morvu
