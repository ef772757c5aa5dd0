#pragma once
// Frees converters whose thread may still run. A converter handed over here
// is destroyed at once when its thread has ended, otherwise by the reaper's
// own thread as soon as it ends; no thread is ever terminated. Each converter
// waiting here holds a lock on the server, so the process stays up until the
// converter has cleaned up its files, but only for a bounded time: a
// converter hung past it no longer keeps the server alive (it is still freed
// if its thread ends before the process does).
#include <windows.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "convserver/threads/CConvThread.h"

namespace tamo::convserver {

class ConverterReaper {
public:
    // The longest a converter that does not end keeps the server alive.
    static constexpr DWORD kMaxServerHoldMs = 300000;

    static ConverterReaper& Instance();

    explicit ConverterReaper(DWORD maxServerHoldMs = kMaxServerHoldMs);
    // Converters still running at process end are left to the process's end.
    ~ConverterReaper();
    ConverterReaper(const ConverterReaper&) = delete;
    ConverterReaper& operator=(const ConverterReaper&) = delete;

    void Adopt(std::unique_ptr<CConvThread> converter);
    // Converters waiting for their thread to end.
    size_t PendingCount() const;

private:
    struct Pending {
        std::unique_ptr<CConvThread> converter;
        ULONGLONG adoptedMs = 0;
        bool holdsServer = true;
    };

    void ReapLoop();

    // The reaper waits on the converters' thread handles and on this event,
    // which announces a new converter or the end.
    HANDLE m_wake = nullptr;
    const DWORD m_maxServerHoldMs;
    mutable std::mutex m_mutex;
    std::vector<Pending> m_pending;
    bool m_stop = false;
    std::thread m_thread;
};

}  // namespace tamo::convserver
