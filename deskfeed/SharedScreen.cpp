#include "deskfeed/SharedScreen.h"

#include <atomic>

#include "remote/encode/TileChanges.h"

namespace morvu {

// Under the lock. A pooled frame that only the pool holds is free: viewers
// get frames only through Latest, under the same lock.
std::shared_ptr<ScreenFrame> SharedScreen::FreeFrame()
{
    for (const auto& frame : m_pool) {
        if (frame != m_latest && frame.use_count() == 1) {
            // The last viewer's reads of it come before our writes.
            std::atomic_thread_fence(std::memory_order_acquire);
            return frame;
        }
    }
    auto frame = std::make_shared<ScreenFrame>();
    if (m_pool.size() < kPoolFrames)
        m_pool.push_back(frame);
    return frame;
}

std::shared_ptr<const ScreenFrame> SharedScreen::Latest()
{
    std::lock_guard hold(m_lock);
    const auto now = std::chrono::steady_clock::now();
    if (m_latest && now - m_takenAt < kFreshMs)
        return m_latest;
    auto frame = FreeFrame();
    bool comparable = false;
    if (!m_capture.Grab(m_latest.get(), *frame, m_changed, comparable))
        return nullptr;
    m_takenAt = now;
    // An unchanged screen keeps its frame, so sessions see at once that
    // there is nothing to send.
    if (comparable && m_changed.empty())
        return m_latest;
    if (comparable) {
        for (Rect& rect : m_changed)
            rect = TrimToChanges(*m_latest, *frame, rect);
    }
    frame->serial = ++m_serial;
    frame->baseSerial = comparable ? m_latest->serial : 0;
    frame->changes.swap(m_changed);
    m_latest = std::move(frame);
    return m_latest;
}

}  // namespace morvu
