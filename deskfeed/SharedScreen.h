#pragma once
// The latest picture of the screen, shared by every viewer's thread: a
// viewer that asks within kFreshMs of the last capture gets that picture,
// so several viewers cost one capture.
#include <chrono>
#include <memory>
#include <mutex>

#include "deskfeed/ScreenCapture.h"

namespace morvu {

class SharedScreen {
public:
    static constexpr auto kFreshMs = std::chrono::milliseconds(80);

    // Null when the screen could not be captured.
    std::shared_ptr<const ScreenFrame> Latest();

private:
    std::mutex m_lock;
    ScreenCapture m_capture;
    std::shared_ptr<const ScreenFrame> m_latest;
    std::chrono::steady_clock::time_point m_takenAt;
};

}  // namespace morvu
