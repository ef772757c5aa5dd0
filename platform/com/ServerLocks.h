#pragma once
// The lock count of a COM server process and its shutdown monitor. Objects
// and IClassFactory::LockServer hold locks; a local server ends a set time
// after the count last reached zero, unless a new lock arrives meanwhile.
// Until its first client has come it waits longer: COM starts the process
// for a client whose activation reaches it only after the process is up,
// which on a loaded machine takes seconds.
// Before it ends it suspends its class objects (no new activations) and looks
// at the count once more: an activation that arrived in between keeps it up,
// and the class objects are resumed.
#include <windows.h>
#include <objbase.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tamo::com {

// How the monitor stops and lets in activations; COM's own by default.
struct ActivationGate {
    std::function<void()> suspend = [] { ::CoSuspendClassObjects(); };
    std::function<void()> resume = [] { ::CoResumeClassObjects(); };
};

class ServerLocks {
public:
    // The process's one instance.
    static ServerLocks& Instance();

    ServerLocks() = default;
    ~ServerLocks();
    ServerLocks(const ServerLocks&) = delete;
    ServerLocks& operator=(const ServerLocks&) = delete;

    LONG Lock();
    LONG Unlock();
    LONG Count() const;

    // The wait for the first lock after StartMonitor. It still ends, so a
    // server started for a client that never comes ends too.
    static constexpr DWORD kFirstClientWaitMs = 60000;

    // Posts WM_QUIT to `threadId` once the count has stayed zero for
    // `idleMs` (`firstClientMs` while no lock has been taken since the start)
    // and is still zero with the class objects suspended (they stay
    // suspended then). StopMonitor ends it early; it may be started again
    // after that.
    void StartMonitor(DWORD threadId, DWORD idleMs, DWORD firstClientMs = kFirstClientWaitMs,
                      ActivationGate gate = {});
    void StopMonitor();
    // True once the monitor has posted its quit message.
    bool ShutdownPosted() const;

private:
    void MonitorLoop(DWORD threadId, std::chrono::milliseconds idle, std::chrono::milliseconds firstClient,
                     ActivationGate gate);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    LONG m_count = 0;
    // Locks taken since the process started: the monitor sees whether a
    // client came even when its lock has gone again.
    unsigned long long m_locksTaken = 0;
    bool m_stop = false;
    bool m_posted = false;
    std::thread m_monitor;
};

// Holds one lock for its lifetime.
class ServerLock {
public:
    ServerLock() { ServerLocks::Instance().Lock(); }
    ~ServerLock() { ServerLocks::Instance().Unlock(); }
    ServerLock(const ServerLock&) = delete;
    ServerLock& operator=(const ServerLock&) = delete;
};

}  // namespace tamo::com
