#pragma once
// The latest picture of the screen, shared by every viewer's thread: a
// viewer that asks within kFreshMs of the last capture gets that picture,
// so several viewers cost one capture. Each new picture notes its changed
// tiles against the one before it, and pictures no viewer holds any more
// are taken again from a small pool instead of new memory; such a picture
// is brought up to date by copying only what changed since it was taken.
#include <chrono>
#include <cstdint>
#include <deque>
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
    // A picture's changes against the one numbered just before it.
    struct Step {
        std::uint64_t serial;
        std::vector<Rect> changes;
    };
    static constexpr std::size_t kKeptSteps = 16;

    std::shared_ptr<ScreenFrame> FreeFrame();
    const std::vector<Rect>* StaleAreas(const ScreenFrame& frame);

    std::mutex m_lock;
    ScreenCapture m_capture;
    std::shared_ptr<ScreenFrame> m_latest;
    std::vector<std::shared_ptr<ScreenFrame>> m_pool;
    std::vector<Rect> m_changed;
    std::deque<Step> m_steps;  // of the latest pictures, unbroken, newest last
    std::vector<Rect> m_stale;
    std::uint64_t m_serial = 0;
    std::chrono::steady_clock::time_point m_takenAt;
};

}  // namespace morvu
