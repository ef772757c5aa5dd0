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

// Under the lock. Where `frame`, an earlier picture of ours, may differ
// from the latest one; null when that is not known.
const std::vector<Rect>* SharedScreen::StaleAreas(const ScreenFrame& frame)
{
    if (!m_latest || frame.serial == 0 || frame.serial >= m_latest->serial || m_steps.empty() ||
        m_steps.front().serial > frame.serial + 1)
        return nullptr;
    m_stale.clear();
    for (const Step& step : m_steps) {
        if (step.serial > frame.serial)
            m_stale.insert(m_stale.end(), step.changes.begin(), step.changes.end());
    }
    return &m_stale;
}

std::shared_ptr<const ScreenFrame> SharedScreen::Latest()
{
    std::lock_guard hold(m_lock);
    const auto now = std::chrono::steady_clock::now();
    if (m_latest && now - m_takenAt < kFreshMs)
        return m_latest;
    auto frame = FreeFrame();
    bool comparable = false;
    if (!m_capture.Grab(m_latest.get(), *frame, StaleAreas(*frame), m_changed, comparable)) {
        frame->serial = 0;  // half updated: copied whole next time
        return nullptr;
    }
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
    if (!comparable)
        m_steps.clear();  // the chain of changes breaks here
    else {
        if (m_steps.size() == kKeptSteps)
            m_steps.pop_front();
        m_steps.push_back({frame->serial, frame->changes});
    }
    m_latest = std::move(frame);
    return m_latest;
}

}  // namespace morvu
