#pragma once
// Failures of the remote screen client. Each code is also a string-table id
// of the main program, whose command handlers show that text with ours as
// the detail. what() and GetText() both give that detail.

#include <exception>
#include <string>

namespace morvu {

class CAvException : public std::exception {
public:
    CAvException(int code, const char* text) : m_code(code), m_text(text ? text : "") {}
    CAvException(int code, const std::string& text) : m_code(code), m_text(text) {}

    int GetCode() const { return m_code; }
    const std::string& GetText() const { return m_text; }
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    int m_code;
    std::string m_text;
};

enum AvErrorCode : int {
    kAvInternalError = 11000,
    kAvSystemError = 11001,
    kAvFailedToConnectServer = 11002,
    kAvInvalidProtocolVersion = 11003,
    kAvFailedToAuth = 11004,
    kAvFailedInitSession = 11005,
    kAvInvalidMessage = 11006,
    kAvConnectionBroken = 11007,
};

#define MORVU_AV_EXCEPTION(Name, Code)                                       \
    class Name : public CAvException {                                       \
    public:                                                                  \
        explicit Name(const char* text) : CAvException(Code, text) {}        \
        explicit Name(const std::string& text) : CAvException(Code, text) {} \
    }

MORVU_AV_EXCEPTION(InternalErrException, kAvInternalError);
MORVU_AV_EXCEPTION(SystemErrException, kAvSystemError);
MORVU_AV_EXCEPTION(FailedToConnectServerException, kAvFailedToConnectServer);
MORVU_AV_EXCEPTION(InvalidProtocolVersionException, kAvInvalidProtocolVersion);
MORVU_AV_EXCEPTION(FailedToAuthException, kAvFailedToAuth);
MORVU_AV_EXCEPTION(FailedInitSessException, kAvFailedInitSession);
MORVU_AV_EXCEPTION(InvalidMessageException, kAvInvalidMessage);
MORVU_AV_EXCEPTION(ConnBrokenException, kAvConnectionBroken);

#undef MORVU_AV_EXCEPTION

// A server that was to prove itself before the client answers did not: it
// is not the one the client meant to reach, and it was told nothing.
class ServerUnprovenException : public FailedToConnectServerException {
public:
    using FailedToConnectServerException::FailedToConnectServerException;
};

// Thrown by value when a source that has already failed, or has been closed,
// is read again: the update reader then ends without reporting an error.
struct DataSourceTerminated {};

}  // namespace morvu
