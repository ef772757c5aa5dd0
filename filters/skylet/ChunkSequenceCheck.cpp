/*
 * Tracks the last chunk taken: after 5, only 6 or 0 is taken, while 8 is a gap that makes all wait
 * for 0.
 */
#include "filters/skylet/ChunkSequenceCheck.h"

namespace morvu {

ChunkVerdict ChunkSequenceCheck::Check(std::uint16_t sequence)
{
    if (sequence == 0) {
        m_resync = false;
        m_last = 0;
        return ChunkVerdict::Taken;
    }
    if (m_resync)
        return ChunkVerdict::Waiting;
    if (sequence != m_last + 1) {
        m_resync = true;
        return ChunkVerdict::Gap;
    }
    m_last = sequence;
    return ChunkVerdict::Taken;
}

}  // namespace morvu
