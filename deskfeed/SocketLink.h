#pragma once
// One viewer's socket as the server session's byte channel. Reads and
// writes block for at most kIoTimeoutMs, so a viewer that stops reading or
// sends half a message loses its session instead of holding a thread.
#include <winsock2.h>

#include "remote/server/IRfbServerLink.h"

namespace morvu {

class SocketLink : public IRfbServerLink {
public:
    static constexpr int kIoTimeoutMs = 30000;

    // Takes ownership of the connected socket.
    explicit SocketLink(SOCKET socket);
    ~SocketLink() override;
    SocketLink(const SocketLink&) = delete;
    SocketLink& operator=(const SocketLink&) = delete;

    void ReadExact(void* buffer, std::size_t n) override;
    void WriteAll(const void* data, std::size_t n) override;

    // True when bytes (or the end of the stream) wait to be read.
    bool WaitReadable(int timeoutMs);
    // Makes blocked and later calls fail; safe from another thread.
    void Shutdown();

private:
    SOCKET m_socket;
};

}  // namespace morvu
