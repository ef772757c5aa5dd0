#pragma once
// The screen server: listens on 127.0.0.1 only and serves each viewer on a
// thread of its own until the viewer leaves or the server stops.
#include <winsock2.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "deskfeed/SharedScreen.h"
#include "remote/rfb/VncAuth.h"
#include "remote/server/ScreenServerNotice.h"

namespace morvu {

class SocketLink;

class ScreenServer {
public:
    // Viewers served at once; more are turned away at the door.
    static constexpr int kMaxViewers = 8;
    // How often a waiting incremental request looks at the screen again.
    static constexpr int kPollIntervalMs = 100;
    // How long a thread with nothing to do waits before it looks at the
    // stop flag again (Stop also wakes it at once).
    static constexpr int kIdleWaitMs = 1000;
    // How long Stop waits for the viewers' threads.
    static constexpr int kStopWaitMs = 3000;

    // An empty password refuses every viewer.
    explicit ScreenServer(std::string password);
    ~ScreenServer();
    ScreenServer(const ScreenServer&) = delete;
    ScreenServer& operator=(const ScreenServer&) = delete;

    // Binds 127.0.0.1:`port` (0: a port the system picks) and starts
    // accepting. False when the port cannot be had.
    bool Start(int port);
    // The port it listens on once started, else 0.
    int Port() const;
    // From now on a connection that left a challenge there is sent that
    // one, so our own program knows it reached us. Not owned; outlives Stop.
    void TakeChallengesFrom(ScreenServerNotice* notice) { m_notice = notice; }
    // Ends every session; returns when all threads have ended or after
    // kStopWaitMs. False when some thread was still running.
    bool Stop();

private:
    void AcceptLoop();
    void Serve(std::shared_ptr<SocketLink> link, int peerPort);
    // The challenge for a viewer: the one its client left, or a random one.
    bool MakeChallenge(int peerPort, std::uint8_t (&challenge)[kVncChallengeBytes]);
    void Forget(const std::shared_ptr<SocketLink>& link);

    std::string m_password;
    std::atomic<ScreenServerNotice*> m_notice{nullptr};
    SOCKET m_listener = INVALID_SOCKET;
    WSAEVENT m_accept = WSA_INVALID_EVENT;  // signalled when a viewer knocks
    HANDLE m_stopEvent = nullptr;           // set by Stop
    std::atomic<bool> m_stopping{false};
    SharedScreen m_screen;

    std::mutex m_lock;  // guards what follows
    std::condition_variable m_threadEnded;
    std::vector<std::shared_ptr<SocketLink>> m_viewers;
    int m_threads = 0;
};

}  // namespace morvu
