#pragma once
// The sequence check of screen chunks: a restart chunk (sequence 0) is always
// taken; any other chunk only when it follows the last one taken, and not at
// all while waiting for a restart after a gap. There is no wrap-around: after
// the last sequence only a restart fits.
#include <cstdint>

namespace morvu {

enum class ChunkVerdict {
    Taken = 1,
    Waiting,  // dropped quietly: waiting for a restart chunk
    Gap,      // dropped: this chunk broke the sequence
};

class ChunkSequenceCheck {
public:
    ChunkVerdict Check(std::uint16_t sequence);
    // Waits for the next restart chunk (an unusable restart chunk, a stop).
    void Resync() { m_resync = true; }
    bool IsResyncing() const { return m_resync; }
    std::uint16_t LastSequence() const { return m_last; }

private:
    bool m_resync = true;
    std::uint16_t m_last = 0;
};

}  // namespace morvu
