#pragma once
// A listener on 127.0.0.1 that plays a server to whoever comes: each visitor
// is handed to `serve` on the listener's own thread, one at a time. The
// program tests' stand-ins for a screen server are built on it.
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <thread>
#include <utility>

namespace tamo::test {

class LoopbackListener {
public:
    using Serve = std::function<void(SOCKET visitor)>;

    // Port 0 takes one of the system's choosing.
    LoopbackListener(u_short port, Serve serve) : m_serve(std::move(serve))
    {
        m_listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int size = sizeof at;
        if (m_listener == INVALID_SOCKET ||
            bind(m_listener, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 ||
            listen(m_listener, SOMAXCONN) != 0 ||
            getsockname(m_listener, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
            closesocket(m_listener);
            m_listener = INVALID_SOCKET;
            return;
        }
        m_port = ntohs(at.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~LoopbackListener()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener != INVALID_SOCKET)
            closesocket(m_listener);
    }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    // False when the port could not be taken (someone else holds it).
    bool Listening() const { return m_listener != INVALID_SOCKET; }
    u_short Port() const { return m_port; }
    int Visitors() const { return m_visitors; }
    // For `serve`: the listener is being destroyed, let the visitor go.
    bool Stopping() const { return m_stop; }

private:
    void Run()
    {
        while (!m_stop) {
            fd_set ready;
            FD_ZERO(&ready);
            FD_SET(m_listener, &ready);
            timeval wait{0, 50000};
            if (select(0, &ready, nullptr, nullptr, &wait) != 1)
                continue;
            const SOCKET visitor = accept(m_listener, nullptr, nullptr);
            if (visitor == INVALID_SOCKET)
                continue;
            ++m_visitors;
            m_serve(visitor);
            closesocket(visitor);
        }
    }

    Serve m_serve;
    SOCKET m_listener = INVALID_SOCKET;
    u_short m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_visitors{0};
};

}  // namespace tamo::test
