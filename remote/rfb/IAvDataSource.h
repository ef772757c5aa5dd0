#pragma once
// The byte source of the update reader: the live connection to a server, or
// a recorded stream played back.

#include <cstddef>
#include <cstdint>

#include "remote/rfb/RfbSessionInfo.h"
#include "log/RefCounted.h"

namespace morvu {

class IAvDataSource : public virtual RefCounted {
public:
    // Ends the source; later reads fail.
    virtual void Close() = 0;
    // Valid for the source's lifetime.
    virtual const RfbSessionInfo* GetSessionInfo() = 0;
    // True while the reader is to skip all display calls.
    virtual bool IsSilent() { return false; }
    // One read; may return fewer than n bytes.
    virtual std::size_t ReadSome(void* buffer, std::size_t n) = 0;
    // Reads exactly n bytes or throws.
    virtual void ReadExact(void* buffer, std::size_t n) = 0;
    virtual std::size_t Write(const void* data, std::size_t n) = 0;
    // The next n bytes of input are zlib data to be inflated.
    virtual void SetCompress(bool on, std::uint32_t n) = 0;
    virtual void ClearCompress() = 0;
    // While compressed: up to n inflated bytes of the current section, never
    // past its end, so a decoder may read ahead of what it needs; may return
    // fewer. A source that cannot tell where the section ends returns 0 and
    // the caller reads exactly what it needs.
    virtual std::size_t ReadInSection(void*, std::size_t) { return 0; }
    // Called by the reader after an unexpected error in its message loop.
    virtual void Recover() = 0;
    // Inbound limit.
    virtual void SetBandwidth(std::uint32_t bitsPerSecond) = 0;
    // Blocks while the inbound rate exceeds the limit.
    virtual void WaitBandwidth() = 0;
};

}  // namespace morvu
