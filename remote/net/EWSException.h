#pragma once
// The one exception of the socket library. A Winsock error is stored as its
// code minus 10000; the library's own conditions use the codes below.

#include <exception>
#include <string>

enum EWSErrorCode : int {
    kEWSBadDescriptor = 9,  // an invalid socket number given to a poll
    kEWSBadAddress = 14,    // no socket record, or a null pointer or name
    kEWSInvalidArgument = 22,
    kEWSNotConnected = 57,
    kEWSTimedOut = 60,  // a time-out expired
};

class EWSException : public std::exception {
public:
    EWSException(int code, const char* sourceFile, int line)
        : m_code(code), m_sourceFile(sourceFile ? sourceFile : ""), m_line(line)
    {}

    int GetCode() const { return m_code; }
    const char* GetSourceFile() const { return m_sourceFile; }
    int GetLine() const { return m_line; }

    // The table text of the code; empty for codes above the table's last row.
    // windows.h renames GetMessage to GetMessageW in the code of its
    // includers, so the renamed forms answer too.
#pragma push_macro("GetMessage")
#undef GetMessage
    std::string GetMessage() const;
    std::string GetMessageA() const
    {
        return GetMessage();
    }
    std::string GetMessageW() const
    {
        return GetMessage();
    }
#pragma pop_macro("GetMessage")

    // "[EWSocket%.4X] %s <%s, %d>". The text lives in a per-thread buffer and
    // stays valid until the next call on the same thread.
    const char* what() const noexcept override;

private:
    int m_code;
    const char* m_sourceFile;
    int m_line;
};

// True for the codes that mean the connection itself is gone.
bool IsConnectionBroken(int code);
