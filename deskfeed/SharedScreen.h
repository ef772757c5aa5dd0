#pragma once
// The latest picture of the screen, shared by every viewer's thread: a
// viewer that asks within kFreshMs of the last capture gets that picture,
// so several viewers cost one capture. Each new picture notes its changed
// tiles against the one before it, and pictures no viewer holds any more
// are taken again from a small pool instead of new memory.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "deskfeed/ScreenCapture.h"

namespace morvu {

class SharedScreen {
public:
    static constexpr auto kFreshMs = std::chrono::milliseconds(80);
    static constexpr std::size_t kPoolFrames = 4;

    // Null when the screen could not be captured.
    std::shared_ptr<const ScreenFrame> Latest();

private:
    std::shared_ptr<ScreenFrame> FreeFrame();

    std::mutex m_lock;
    ScreenCapture m_capture;
    std::shared_ptr<ScreenFrame> m_latest;
    std::vector<std::shared_ptr<ScreenFrame>> m_pool;
    std::vector<Rect> m_changed;
    std::uint64_t m_serial = 0;
    std::chrono::steady_clock::time_point m_takenAt;
};

}  // namespace morvu
