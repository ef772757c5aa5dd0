#include "deskfeed/SocketLink.h"

#include <algorithm>

#include "remote/rfb/CAvException.h"

namespace morvu {

namespace {

// Winsock counts in int; larger blocks go in pieces.
constexpr std::size_t kMaxIoBytes = 1 << 20;

}  // namespace

SocketLink::SocketLink(SOCKET socket) : m_socket(socket)
{
    const DWORD timeoutMs = kIoTimeoutMs;
    setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs),
               sizeof timeoutMs);
    setsockopt(m_socket, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeoutMs),
               sizeof timeoutMs);
    const BOOL noDelay = TRUE;
    setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
}

SocketLink::~SocketLink()
{
    closesocket(m_socket);
}

void SocketLink::ReadExact(void* buffer, std::size_t n)
{
    char* out = static_cast<char*>(buffer);
    while (n) {
        const int got = recv(m_socket, out, static_cast<int>(std::min(n, kMaxIoBytes)), 0);
        if (got <= 0)
            throw ConnBrokenException("The viewer closed the connection");
        out += got;
        n -= static_cast<std::size_t>(got);
    }
}

void SocketLink::WriteAll(const void* data, std::size_t n)
{
    const char* in = static_cast<const char*>(data);
    while (n) {
        const int sent = send(m_socket, in, static_cast<int>(std::min(n, kMaxIoBytes)), 0);
        if (sent <= 0)
            throw ConnBrokenException("The viewer stopped reading");
        in += sent;
        n -= static_cast<std::size_t>(sent);
    }
}

bool SocketLink::WaitReadable(int timeoutMs)
{
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(m_socket, &readable);
    timeval timeout = {timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    const int ready = select(0, &readable, nullptr, nullptr, &timeout);
    if (ready == SOCKET_ERROR)
        throw ConnBrokenException("The viewer's connection failed");
    return ready > 0;
}

void SocketLink::Shutdown()
{
    shutdown(m_socket, SD_BOTH);
}

}  // namespace morvu
