#pragma once
// The run-bench scripts measure a benchmark's CPU from outside and tell it
// by files in its folder when to start ("go-NAME") and when they have read
// the figures ("measured-NAME"): the benchmark waits for them.
#include <windows.h>

#include <chrono>
#include <string>

namespace tamo::bench {

// Dispatches this thread's messages (a lesson page's timer) for `time`.
inline void PumpMessagesFor(std::chrono::milliseconds time)
{
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// True once the script has made `path`, false after `timeout`; the
// thread's messages are dispatched meanwhile.
inline bool WaitForFile(const std::string& path, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES)
            return true;
        PumpMessagesFor(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace tamo::bench
