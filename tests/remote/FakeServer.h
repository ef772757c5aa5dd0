#pragma once
// A scripted TCP server on 127.0.0.1 for the Windows socket and connection
// tests: it accepts one client and plays its steps on its own thread, then
// waits until the client closes (unless the script closes first).

#include <winsock2.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace morvu::test {

struct ServerStep {
    enum Kind { Send, Receive, Close, PauseMs } kind;
    std::vector<std::uint8_t> bytes;  // Send
    std::size_t count = 0;            // Receive: bytes; PauseMs: milliseconds
};

inline ServerStep SendBytes(std::vector<std::uint8_t> bytes)
{
    return {ServerStep::Send, std::move(bytes), 0};
}
inline ServerStep ReceiveBytes(std::size_t n)
{
    return {ServerStep::Receive, {}, n};
}
inline ServerStep CloseClient()
{
    return {ServerStep::Close, {}, 0};
}
inline ServerStep Pause(std::size_t ms)
{
    return {ServerStep::PauseMs, {}, ms};
}

class FakeServer {
public:
    explicit FakeServer(std::vector<ServerStep> script);
    ~FakeServer();

    int Port() const { return m_port; }
    // Waits for the script to end and the client to go; returns all it received.
    std::vector<std::uint8_t> Finish();

    // A port on 127.0.0.1 where nothing listens.
    static int DeadPort();

private:
    void Run();

    std::vector<ServerStep> m_script;
    std::atomic<SOCKET> m_listener{INVALID_SOCKET};
    int m_port = 0;
    std::vector<std::uint8_t> m_received;
    std::thread m_thread;
};

}  // namespace morvu::test
