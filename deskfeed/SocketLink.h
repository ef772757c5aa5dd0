#pragma once
// One viewer's socket as the server session's byte channel. The socket
// signals an event of its own when bytes, room to send or the end arrive,
// so that waiting costs one wait on that event instead of a socket poll
// (under Wine each poll is several requests to the system). Reads and
// writes block for at most kIoTimeoutMs without progress, so a viewer that
// stops reading or sends half a message loses its session instead of
// holding a thread.
#include <winsock2.h>

#include "remote/server/IRfbServerLink.h"

namespace morvu {

class SocketLink : public IRfbServerLink {
public:
    static constexpr int kIoTimeoutMs = 30000;

    // Takes ownership of the connected socket. When its event cannot be
    // had, every call fails as if the viewer had left.
    explicit SocketLink(SOCKET socket);
    ~SocketLink() override;
    SocketLink(const SocketLink&) = delete;
    SocketLink& operator=(const SocketLink&) = delete;

    void ReadExact(void* buffer, std::size_t n) override;
    void WriteAll(const void* data, std::size_t n) override;

    // True when bytes wait to be read; waits at most `timeoutMs`. Throws
    // when the viewer has left.
    bool WaitReadable(int timeoutMs);
    // Bytes are held here or may wait in the socket unread; asks the
    // system nothing.
    bool MayHoldBytes() const { return m_begin < m_end || m_readable; }
    // Makes blocked and later calls fail; safe from another thread.
    void Shutdown();

private:
    // Waits for news on the socket; false after `timeoutMs` without any.
    // Throws once Shutdown was called.
    bool WaitForEvent(DWORD timeoutMs);
    // Reads what the socket holds into the buffer; false when it holds
    // nothing yet. Throws when the viewer has left.
    bool Fill();

    SOCKET m_socket;
    HANDLE m_event = nullptr;  // auto-reset; FD_READ, FD_WRITE, FD_CLOSE
    HANDLE m_stop = nullptr;   // set by Shutdown
    // Bytes or the end may wait in the socket: the event woke a wait (or
    // nothing is known yet) and no read has found the socket empty since.
    // A read re-arms the event only for what comes after it, so a reported
    // read must not be forgotten.
    bool m_readable = true;
    // What the socket gave beyond the messages read so far: a viewer's
    // message mostly comes whole in one read.
    char m_buffer[4096];
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
};

}  // namespace morvu
