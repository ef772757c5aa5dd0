#pragma once
// The kernel's keep-alive timer: one thread that calls a tick every
// interval until stopped. The tick runs on the timer's thread with the
// timer's mutex held, so Stop returns only after a running tick has ended
// and no tick comes after it.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace morvu {

class CEncTimer {
public:
    using Tick = std::function<void()>;

    CEncTimer() = default;
    ~CEncTimer() { Stop(); }
    CEncTimer(const CEncTimer&) = delete;
    CEncTimer& operator=(const CEncTimer&) = delete;

    // Starts the thread unless one runs already (a second Start is ignored).
    void Start(Tick tick, std::uint32_t intervalMs);
    // Ends the thread and waits for it; nothing when it does not run.
    void Stop();
    bool IsRunning() const;

private:
    void Run();

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    Tick m_tick;
    std::uint32_t m_intervalMs = 0;
    bool m_stop = false;
    std::thread m_thread;
};

}  // namespace morvu
