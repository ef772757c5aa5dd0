/*
 * Counts the locks that keep a COM server process up and, on a thread of its own, asks a chosen
 * thread to quit once the count has stayed at zero long enough. Lock and Unlock change the count
 * under one mutex and signal a condition variable, which wakes the monitor loop to look again. The
 * mutex guards the count, the running total of locks and the stop and posted flags.
 */
#include "platform/com/ServerLocks.h"

namespace tamo::com {

ServerLocks& ServerLocks::Instance()
{
    static ServerLocks instance;
    return instance;
}

ServerLocks::~ServerLocks()
{
    StopMonitor();
}

LONG ServerLocks::Lock()
{
    std::lock_guard lock(m_mutex);
    ++m_count;
    ++m_locksTaken;
    m_changed.notify_all();
    return m_count;
}

LONG ServerLocks::Unlock()
{
    std::lock_guard lock(m_mutex);
    --m_count;
    m_changed.notify_all();
    return m_count;
}

LONG ServerLocks::Count() const
{
    std::lock_guard lock(m_mutex);
    return m_count;
}

bool ServerLocks::ShutdownPosted() const
{
    std::lock_guard lock(m_mutex);
    return m_posted;
}

void ServerLocks::StartMonitor(DWORD threadId, DWORD idleMs, DWORD firstClientMs, ActivationGate gate)
{
    std::lock_guard lock(m_mutex);
    // A monitor that has ended by itself is still joinable, so a new start takes effect only after
    // StopMonitor has joined it.
    if (m_monitor.joinable())
        return;
    m_stop = false;
    m_posted = false;
    m_monitor = std::thread(&ServerLocks::MonitorLoop, this, threadId, std::chrono::milliseconds(idleMs),
                            std::chrono::milliseconds(firstClientMs), std::move(gate));
}

void ServerLocks::StopMonitor()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_changed.notify_all();
    }
    // Joined outside the mutex, because the monitor needs the mutex to wake and see the stop flag.
    if (m_monitor.joinable())
        m_monitor.join();
}

void ServerLocks::MonitorLoop(DWORD threadId, std::chrono::milliseconds idle,
                              std::chrono::milliseconds firstClient, ActivationGate gate)
{
    std::unique_lock lock(m_mutex);
    const unsigned long long locksAtStart = m_locksTaken;
    const bool lockedAtStart = m_count > 0;
    for (;;) {
        m_changed.wait(lock, [this] { return m_stop || m_count <= 0; });
        if (m_stop)
            return;
        const unsigned long long taken = m_locksTaken;
        // With a total of 0 at the start, one lock taken and released makes it 1, so the shorter
        // idle delay applies.
        const bool served = lockedAtStart || taken != locksAtStart;
        // Idle: quit unless a lock arrives within the delay (one that has
        // come and gone again by the time this thread looks counts too).
        const bool woken = m_changed.wait_for(lock, served ? idle : firstClient,
                                              [&] { return m_stop || m_count > 0 || m_locksTaken != taken; });
        if (m_stop)
            return;
        if (woken)
            continue;
        // An activation may be under way: stop new ones, then look again.
        lock.unlock();
        // The mutex is free during the gate calls so that an activation under way can still call
        // Lock.
        gate.suspend();
        lock.lock();
        if (m_stop || m_count > 0) {
            lock.unlock();
            gate.resume();
            lock.lock();
            if (m_stop)
                return;
            continue;
        }
        m_posted = true;
        ::PostThreadMessageW(threadId, WM_QUIT, 0, 0);
        return;
    }
}

}  // namespace tamo::com
