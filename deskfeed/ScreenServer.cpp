#include "deskfeed/ScreenServer.h"

#include <bcrypt.h>

#include <algorithm>
#include <chrono>

#include "deskfeed/SocketLink.h"
#include "remote/rfb/CAvException.h"
#include "remote/server/RfbServerHandshake.h"
#include "remote/server/RfbServerSession.h"

namespace morvu {

namespace {

constexpr char kDesktopName[] = "TamoPresenter screen";

}  // namespace

ScreenServer::ScreenServer(std::string password) : m_password(std::move(password)) {}

bool ScreenServer::MakeChallenge(int peerPort, std::uint8_t (&challenge)[kVncChallengeBytes])
{
    ScreenServerNotice* notice = m_notice;
    if (notice && notice->Take(peerPort, challenge))
        return true;
    return BCRYPT_SUCCESS(
        BCryptGenRandom(nullptr, challenge, kVncChallengeBytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

int ScreenServer::Port() const
{
    if (m_listener == INVALID_SOCKET)
        return 0;
    sockaddr_in address = {};
    int size = sizeof address;
    if (getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) == SOCKET_ERROR)
        return 0;
    return ntohs(address.sin_port);
}

ScreenServer::~ScreenServer()
{
    Stop();
    SecureZeroMemory(m_password.data(), m_password.size());
    if (m_accept != WSA_INVALID_EVENT)
        WSACloseEvent(m_accept);
    if (m_stopEvent)
        CloseHandle(m_stopEvent);
}

bool ScreenServer::Start(int port)
{
    m_listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (m_listener == INVALID_SOCKET)
        return false;
    // Another program must not take the port over while we hold it.
    const BOOL exclusive = TRUE;
    setsockopt(m_listener, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
               sizeof exclusive);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_accept = WSACreateEvent();
    m_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The accept loop waits on the event: no socket poll per wait.
    if (bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == SOCKET_ERROR ||
        listen(m_listener, SOMAXCONN) == SOCKET_ERROR || m_accept == WSA_INVALID_EVENT || !m_stopEvent ||
        WSAEventSelect(m_listener, m_accept, FD_ACCEPT) == SOCKET_ERROR) {
        closesocket(m_listener);
        m_listener = INVALID_SOCKET;
        return false;
    }
    std::lock_guard hold(m_lock);
    ++m_threads;
    std::thread(&ScreenServer::AcceptLoop, this).detach();
    return true;
}

bool ScreenServer::Stop()
{
    if (m_stopping.exchange(true))
        return true;
    if (m_stopEvent)
        SetEvent(m_stopEvent);
    std::unique_lock hold(m_lock);
    for (const auto& viewer : m_viewers)
        viewer->Shutdown();
    const bool ended = m_threadEnded.wait_for(hold, std::chrono::milliseconds(kStopWaitMs),
                                              [this] { return m_threads == 0; });
    if (m_listener != INVALID_SOCKET && ended) {
        closesocket(m_listener);
        m_listener = INVALID_SOCKET;
    }
    return ended;
}

void ScreenServer::AcceptLoop()
{
    const HANDLE wake[] = {m_stopEvent, m_accept};
    while (!m_stopping) {
        if (WaitForMultipleObjects(2, wake, FALSE, kIdleWaitMs) != WAIT_OBJECT_0 + 1)
            continue;
        WSANETWORKEVENTS events;
        WSAEnumNetworkEvents(m_listener, m_accept, &events);  // resets the event
        // The listener does not block: one knock may have brought several viewers.
        sockaddr_in peer = {};
        int peerSize = sizeof peer;
        const SOCKET accepted = accept(m_listener, reinterpret_cast<sockaddr*>(&peer), &peerSize);
        if (accepted == INVALID_SOCKET)
            continue;
        const int peerPort = peerSize >= static_cast<int>(sizeof peer) ? ntohs(peer.sin_port) : 0;
        SetEvent(m_accept);  // look again for the next one
        auto link = std::make_shared<SocketLink>(accepted);
        std::lock_guard hold(m_lock);
        if (m_stopping || static_cast<int>(m_viewers.size()) >= kMaxViewers)
            continue;  // the link closes the socket
        m_viewers.push_back(link);
        ++m_threads;
        std::thread(&ScreenServer::Serve, this, std::move(link), peerPort).detach();
    }
    std::lock_guard hold(m_lock);
    --m_threads;
    m_threadEnded.notify_all();
}

void ScreenServer::Serve(std::shared_ptr<SocketLink> link, int peerPort)
{
    try {
        std::uint8_t challenge[kVncChallengeBytes];
        ServerDescription description{0, 0, ServerPixelFormat(), kDesktopName};
        if (const auto first = m_screen.Latest()) {
            // Only its size: the picture itself goes back to the pool.
            description.width = first->width;
            description.height = first->height;
        }
        if (description.width > 0 && MakeChallenge(peerPort, challenge)) {
            RfbServerHandshake(*link).Run(m_password, challenge, description);
            RfbServerSession session(*link, description.width, description.height);
            auto nextLook = std::chrono::steady_clock::now();
            bool asked = false;  // the socket since the last sleep
            while (!m_stopping) {
                // Until the next look nothing the viewer sends is needed, not
                // even its next request after an update: it is read just
                // before the look. Sleeping costs the system nothing, where
                // waking for the request costs the wine server a wait and
                // this thread a wake-up per update. Rounded up: a sleep that
                // ends early costs another look.
                const long long leftMs = std::clamp<long long>(
                    std::chrono::ceil<std::chrono::milliseconds>(nextLook - std::chrono::steady_clock::now())
                        .count(),
                    0, kPollIntervalMs);
                if (leftMs > 0 && !link->MayHoldBytes()) {
                    Sleep(static_cast<DWORD>(leftMs));
                    asked = false;
                }
                // One question to the socket per look, and a wait for the
                // viewer when no request is pending.
                const bool pending = session.HasPendingRequest();
                if (!asked || !pending || link->MayHoldBytes()) {
                    if (link->WaitReadable(pending ? 0 : kIdleWaitMs))
                        session.HandleMessage();
                    asked = true;
                }
                if (session.HasPendingRequest() && std::chrono::steady_clock::now() >= nextLook) {
                    session.SendUpdate(m_screen.Latest());
                    nextLook = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPollIntervalMs);
                }
            }
        }
    } catch (const CAvException&) {
        // The viewer left, failed to log in or sent what we do not serve:
        // its session ends, the others go on.
    } catch (const std::exception&) {
        // Out of memory for this viewer's pictures: the same.
    }
    Forget(link);
}

void ScreenServer::Forget(const std::shared_ptr<SocketLink>& link)
{
    std::lock_guard hold(m_lock);
    m_viewers.erase(std::remove(m_viewers.begin(), m_viewers.end(), link), m_viewers.end());
    --m_threads;
    m_threadEnded.notify_all();
}

}  // namespace morvu
