#pragma once
// Reads the screen stream back, one sample at a time in file order: chunks
// are inflated through one running zlib stream, restart headers give the
// session description, board-event payloads are unpacked. Used by tests,
// tools, the renderer filter and replay.
//
// A sample that is not in the stream's format throws InternalErrException
// (11000, the remote screen client's family, whose renderer reads this
// stream) and leaves the reader out of step, as does a gap in the chunk
// sequence. Out of step, chunks are passed over until the next sequence-0
// chunk, where a new zlib stream begins; the reader never tries to continue
// a stream it lost. Board events and keep-alives are read in any state.
//
// Not thread-safe.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "recorder/screen/CZlibInflateBuffer.h"
#include "recorder/screen/ScreenStreamFormat.h"
#include "remote/rfb/RfbSessionInfo.h"

namespace morvu {

enum class ChunkState {
    Inflated = 1,  // in step: the bytes follow the ones before
    Skipped,       // out of step: passed over until the next sequence 0
};

struct ScreenSample {
    screenstream::SampleKind kind = screenstream::SampleKind::KeepAlive;
    std::uint16_t sequence = 0;
    // Chunks:
    bool restart = false;    // sequence 0: a new zlib stream and session description
    RfbSessionInfo session;  // from the restart header, for restart chunks
    ChunkState state = ChunkState::Skipped;
    std::span<const std::uint8_t>
        bytes;  // inflated chunk, or unpacked board events; valid until the next Read
};

class CScreenStreamReader {
public:
    // A chunk that inflates to more than the writer puts in one
    // (screenstream::kMaxChunkInflatedBytes) throws, as a damaged one does.
    CScreenStreamReader();

    ScreenSample Read(const std::uint8_t* data, std::size_t sizeBytes);
    // Out of step until the next sequence-0 chunk (a seek does this).
    void Resynchronise();
    bool InStep() const { return m_inStep; }

private:
    ScreenSample ReadChunk(const std::uint8_t* data, std::size_t sizeBytes, std::uint16_t sequence);

    CZlibInflateBuffer m_inflater;
    std::vector<std::uint8_t> m_events;
    bool m_inStep = false;
    std::uint16_t m_expectedSequence = 0;
};

}  // namespace morvu
