/*
 * Holds converters whose thread is still running and destroys each on the reaper's own thread once
 * it has ended. Adopt takes a server lock and queues the converter under m_mutex; ReapLoop sorts
 * the queue under the same mutex, then destroys converters and gives back locks outside it.
 */
#include "convserver/threads/ConverterReaper.h"

#include <utility>

#include "convserver/server/EventLog.h"
#include "platform/com/ServerLocks.h"

namespace tamo::convserver {

namespace {

// One wait covers the wake event and this many threads; more simply wait
// their turn (the reaper looks again after each wake-up).
constexpr size_t kMaxWaitedThreads = MAXIMUM_WAIT_OBJECTS - 1;
// Bounds how late the loop notices an expired hold, or the end of a thread that found no place in
// the wait.
constexpr DWORD kRecheckMs = 1000;

}  // namespace

ConverterReaper& ConverterReaper::Instance()
{
    static ConverterReaper instance;
    return instance;
}

ConverterReaper::ConverterReaper(DWORD maxServerHoldMs)
    : m_wake(::CreateEventW(nullptr, FALSE, FALSE, nullptr)), m_maxServerHoldMs(maxServerHoldMs)
{}

ConverterReaper::~ConverterReaper()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    if (m_wake)
        ::SetEvent(m_wake);
    if (m_thread.joinable())
        m_thread.join();
    // Running threads may still use their converters: leave them alone.
    for (Pending& pending : m_pending) {
        // Given up without deletion, because the converter's destructor would wait for its thread
        // without limit.
        if (pending.converter->IsAlive())
            (void)pending.converter.release();
    }
    if (m_wake)
        ::CloseHandle(m_wake);
}

void ConverterReaper::Adopt(std::unique_ptr<CConvThread> converter)
{
    if (!converter)
        return;
    if (!converter->IsAlive())
        return;  // destroyed here, its thread has ended
    // Taken before the converter is queued, since the reaper may free it and unlock as soon as
    // m_mutex is released.
    com::ServerLocks::Instance().Lock();
    std::lock_guard lock(m_mutex);
    m_pending.push_back({std::move(converter), ::GetTickCount64(), true});
    if (!m_thread.joinable())
        m_thread = std::thread(&ConverterReaper::ReapLoop, this);
    ::SetEvent(m_wake);
}

size_t ConverterReaper::PendingCount() const
{
    std::lock_guard lock(m_mutex);
    return m_pending.size();
}

void ConverterReaper::ReapLoop()
{
    for (;;) {
        // Filled under the mutex but emptied after it, so a slow converter destructor does not
        // hold up Adopt or PendingCount.
        std::vector<Pending> ended;
        std::vector<HANDLE> handles{m_wake};
        LONG overdue = 0;
        {
            std::lock_guard lock(m_mutex);
            if (m_stop)
                return;
            const ULONGLONG now = ::GetTickCount64();
            for (auto it = m_pending.begin(); it != m_pending.end();) {
                if (it->converter->IsAlive()) {
                    // With a limit of 300000 ms, a converter adopted at tick 1000 loses its hold
                    // on the first pass at tick 301000 or later. It stays queued, and the cleared
                    // flag keeps its lock from being given back twice.
                    if (it->holdsServer && now - it->adoptedMs >= m_maxServerHoldMs) {
                        it->holdsServer = false;
                        ++overdue;
                    }
                    // The wake event fills one place: at size 63 one more handle still fits and
                    // makes 64, the most one wait accepts.
                    if (handles.size() <= kMaxWaitedThreads)
                        handles.push_back(it->converter->Handle());
                    ++it;
                } else {
                    ended.push_back(std::move(*it));
                    it = m_pending.erase(it);
                }
            }
        }
        for (LONG i = 0; i < overdue; ++i) {
            ReportServerEvent(L"A cancelled converter did not end; the server no longer waits for it.",
                              kEventTimeout, EventType::Error);
            com::ServerLocks::Instance().Unlock();
        }
        for (Pending& pending : ended) {
            // Destroyed before the unlock, so a lock still held keeps the server up while the
            // destructor runs.
            pending.converter.reset();
            if (pending.holdsServer)
                com::ServerLocks::Instance().Unlock();
        }
        ::WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, kRecheckMs);
    }
}

}  // namespace tamo::convserver
