#pragma once
// The tap through which a recording receives the screen stream: the server's
// description once, then every byte the update reader consumes.

#include "remote/rfb/RfbSessionInfo.h"

namespace morvu {

class IAvDataRedirect {
public:
    virtual void SetSessionInfo(const RfbSessionInfo* info) = 0;
    virtual void ResetCompressor() = 0;
    virtual void Write(const unsigned char* data, int n) = 0;
    virtual void Flush() = 0;
    virtual void FlushAndReset() = 0;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;

protected:
    ~IAvDataRedirect() = default;
};

}  // namespace morvu
