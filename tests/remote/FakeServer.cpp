/*
 * Plays a prepared list of steps against one client on a background thread, so a test can drive
 * real sockets without an outside server. The constructor opens the listener and learns its port
 * before starting the thread. The thread accepts, runs the steps and stores what it receives.
 * Finish joins the thread before reading those bytes, so they need no lock. The client has to
 * close its end, or the script has to, for the join to return.
 */
#include "tests/remote/FakeServer.h"

#include <algorithm>
#include <stdexcept>

#include "remote/net/EWSocketStub.h"

namespace {
// Winsock for the whole test program.
EWSocketStub s_winsock;

// Asks the socket for its actual port, since the listener is bound without choosing one; the
// answer comes in network byte order.
int BoundPort(SOCKET s)
{
    sockaddr_in address{};
    int size = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin_port);
}

SOCKET ListenOnLoopback()
{
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, so tests running side by side do not collide.
    address.sin_port = 0;
    if (s == INVALID_SOCKET || bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(s, 1) != 0)
        throw std::runtime_error("fake server cannot listen");
    return s;
}
}  // namespace

namespace morvu::test {

FakeServer::FakeServer(std::vector<ServerStep> script) : m_script(std::move(script))
{
    m_listener = ListenOnLoopback();
    m_port = BoundPort(m_listener);
    // The thread starts last because Run uses the listener at once.
    m_thread = std::thread([this] { Run(); });
}

FakeServer::~FakeServer()
{
    // Run closes the listener too. The atomic exchange gives the handle to one of them and
    // INVALID_SOCKET to the other, so it is closed once.
    const SOCKET listener = m_listener.exchange(INVALID_SOCKET);
    if (listener != INVALID_SOCKET)
        closesocket(listener);  // ends an accept that never got a client
    if (m_thread.joinable())
        m_thread.join();
}

std::vector<std::uint8_t> FakeServer::Finish()
{
    if (m_thread.joinable())
        m_thread.join();
    return m_received;
}

void FakeServer::Run()
{
    SOCKET client = accept(m_listener.load(), nullptr, nullptr);
    // One client is all the script serves, so the listener goes as soon as accept returns.
    const SOCKET listener = m_listener.exchange(INVALID_SOCKET);
    if (listener != INVALID_SOCKET)
        closesocket(listener);
    if (client == INVALID_SOCKET)
        return;
    bool open = true;
    for (const ServerStep& step : m_script) {
        if (!open)
            break;
        switch (step.kind) {
            case ServerStep::Send:
                // send may take fewer bytes than offered, so the loop continues from where it
                // stopped.
                for (std::size_t done = 0; done < step.bytes.size();) {
                    const int n = send(client, reinterpret_cast<const char*>(step.bytes.data()) + done,
                                       static_cast<int>(step.bytes.size() - done), 0);
                    if (n <= 0) {
                        // The break leaves just this loop; the flag is what stops the remaining
                        // steps.
                        open = false;
                        break;
                    }
                    done += static_cast<std::size_t>(n);
                }
                break;
            case ServerStep::Receive:
                for (std::size_t got = 0; got < step.count;) {
                    char buffer[4096];
                    // Never asks for more than the step still needs, so later bytes stay for the
                    // next step. For a count of 5000, the first read takes at most 4096, and 904
                    // remain if it is full.
                    const int n =
                        recv(client, buffer, static_cast<int>(std::min(sizeof buffer, step.count - got)), 0);
                    // Zero means the client closed and a negative value means an error; both end
                    // the script.
                    if (n <= 0) {
                        open = false;
                        break;
                    }
                    m_received.insert(m_received.end(), buffer, buffer + n);
                    got += static_cast<std::size_t>(n);
                }
                break;
            // Returns at once, so steps after a Close are not played and nothing more is read.
            case ServerStep::Close:
                closesocket(client);
                return;
            case ServerStep::PauseMs:
                Sleep(static_cast<DWORD>(step.count));
                break;
        }
    }
    // Hold the connection until the client goes, keeping what it still sends.
    char buffer[4096];
    for (int n; open && (n = recv(client, buffer, sizeof buffer, 0)) > 0;)
        m_received.insert(m_received.end(), buffer, buffer + n);
    closesocket(client);
}

// Binding first finds a port that is free; closing the socket leaves it with no listener.
int FakeServer::DeadPort()
{
    SOCKET s = ListenOnLoopback();
    const int port = BoundPort(s);
    closesocket(s);
    return port;
}

}  // namespace morvu::test
