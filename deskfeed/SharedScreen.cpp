#include "deskfeed/SharedScreen.h"

namespace morvu {

std::shared_ptr<const ScreenFrame> SharedScreen::Latest()
{
    std::lock_guard hold(m_lock);
    const auto now = std::chrono::steady_clock::now();
    if (m_latest && now - m_takenAt < kFreshMs)
        return m_latest;
    if (!m_capture.Grab())
        return nullptr;
    m_takenAt = now;
    // An unchanged screen keeps its frame, so sessions see at once that
    // there is nothing to send.
    if (m_latest && m_capture.Matches(*m_latest))
        return m_latest;
    auto frame = std::make_shared<ScreenFrame>();
    m_capture.CopyTo(*frame);
    m_latest = std::move(frame);
    return m_latest;
}

}  // namespace morvu
