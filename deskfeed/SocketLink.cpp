#include "deskfeed/SocketLink.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "remote/rfb/CAvException.h"

namespace morvu {

namespace {

// Winsock counts in int; larger blocks go in pieces.
constexpr std::size_t kMaxIoBytes = 1 << 20;

}  // namespace

SocketLink::SocketLink(SOCKET socket) : m_socket(socket)
{
    const BOOL noDelay = TRUE;
    setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
    m_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Auto-reset: the wait that sees it resets it, so a wake costs no
    // WSAEnumNetworkEvents (under Wine several requests to the system).
    m_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Replaces what the socket took over from the listener; makes it non-blocking.
    if (m_event && WSAEventSelect(m_socket, m_event, FD_READ | FD_WRITE | FD_CLOSE) == SOCKET_ERROR) {
        CloseHandle(m_event);
        m_event = nullptr;
    }
}

SocketLink::~SocketLink()
{
    closesocket(m_socket);
    if (m_event)
        CloseHandle(m_event);
    if (m_stop)
        CloseHandle(m_stop);
}

bool SocketLink::WaitForEvent(DWORD timeoutMs)
{
    if (!m_event || !m_stop)
        throw ConnBrokenException("The viewer's connection cannot be watched");
    const HANDLE handles[] = {m_stop, m_event};
    const DWORD woke = WaitForMultipleObjects(2, handles, FALSE, timeoutMs);
    if (woke == WAIT_TIMEOUT)
        return false;
    if (woke != WAIT_OBJECT_0 + 1)
        throw ConnBrokenException("The viewer's connection was shut");
    // The event does not tell which news came: bytes or the end may have,
    // and the next read finds out. A later recv or send re-arms what it
    // consumed.
    m_readable = true;
    return true;
}

bool SocketLink::Fill()
{
    const int got = recv(m_socket, m_buffer, static_cast<int>(sizeof m_buffer), 0);
    if (got > 0) {
        m_begin = 0;
        m_end = static_cast<std::size_t>(got);
        // Less than asked for: the socket is empty now, and this read has
        // re-armed the event for what comes next.
        m_readable = m_end == sizeof m_buffer;
        return true;
    }
    if (got == 0 || WSAGetLastError() != WSAEWOULDBLOCK)
        throw ConnBrokenException("The viewer closed the connection");
    m_readable = false;
    return false;
}

void SocketLink::ReadExact(void* buffer, std::size_t n)
{
    char* out = static_cast<char*>(buffer);
    while (n) {
        if (m_begin == m_end && !Fill()) {
            if (!WaitForEvent(kIoTimeoutMs))
                throw ConnBrokenException("The viewer sent half a message");
            continue;
        }
        const std::size_t part = std::min(n, m_end - m_begin);
        std::memcpy(out, m_buffer + m_begin, part);
        m_begin += part;
        out += part;
        n -= part;
    }
}

void SocketLink::WriteAll(const void* data, std::size_t n)
{
    const char* in = static_cast<const char*>(data);
    while (n) {
        const int sent = send(m_socket, in, static_cast<int>(std::min(n, kMaxIoBytes)), 0);
        if (sent > 0) {
            in += sent;
            n -= static_cast<std::size_t>(sent);
            continue;
        }
        if (sent == 0 || WSAGetLastError() != WSAEWOULDBLOCK)
            throw ConnBrokenException("The viewer's connection failed");
        if (!WaitForEvent(kIoTimeoutMs))
            throw ConnBrokenException("The viewer stopped reading");
    }
}

bool SocketLink::WaitReadable(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Room to send or an old event finds nothing to read.
        if (m_begin < m_end || (m_readable && Fill()))
            return true;
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (!WaitForEvent(static_cast<DWORD>(std::max<long long>(left.count(), 0))))
            return false;
    }
}

void SocketLink::Shutdown()
{
    shutdown(m_socket, SD_BOTH);
    if (m_stop)
        SetEvent(m_stop);
}

}  // namespace morvu
