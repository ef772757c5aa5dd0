/*
 * Takes one stored sample at a time, tells its kind from the header word and returns its content.
 * Chunks depend on the ones before them, so m_inStep and m_expectedSequence track whether the zlib
 * stream is unbroken. Sequence 0 starts it anew, and any gap or failed inflation stops it until
 * the next restart. Board events and keep-alives leave that state alone.
 */
#include "recorder/screen/CScreenStreamReader.h"

#include <string>

#include "recorder/events/BoardEventPayload.h"
#include "remote/rfb/CAvException.h"

namespace morvu {

using namespace screenstream;

CScreenStreamReader::CScreenStreamReader() : m_inflater(0, screenstream::kMaxChunkInflatedBytes) {}

void CScreenStreamReader::Resynchronise()
{
    m_inStep = false;
}

ScreenSample CScreenStreamReader::Read(const std::uint8_t* data, std::size_t sizeBytes)
{
    if (!data || sizeBytes < kHeaderWordBytes)
        throw InternalErrException("Screen-stream sample shorter than its header word");
    const std::uint16_t word = GetU16(data);
    const std::uint16_t kind = word & kKindMask;
    const std::uint16_t sequence = word & kSequenceMask;
    const std::uint8_t* body = data + kHeaderWordBytes;
    const std::size_t bodyBytes = sizeBytes - kHeaderWordBytes;

    if (kind == kChunkKind)
        return ReadChunk(body, bodyBytes, sequence);

    ScreenSample sample;
    sample.sequence = sequence;
    if (kind == kBoardEventKind) {
        if (sequence > kLastDataSequence)
            throw InternalErrException("Board-event sample with sequence " + std::to_string(sequence));
        sample.kind = SampleKind::BoardEvents;
        UnpackBoardEventPayload(body, bodyBytes, m_events);
        // The span points into m_events, which the next board-event sample overwrites.
        sample.bytes = m_events;
        return sample;
    }
    if (word != kKeepAliveWord || bodyBytes != 0)
        throw InternalErrException("Screen-stream sample of unknown kind");
    sample.kind = SampleKind::KeepAlive;
    return sample;
}

ScreenSample CScreenStreamReader::ReadChunk(const std::uint8_t* data, std::size_t sizeBytes,
                                            std::uint16_t sequence)
{
    if (sequence > kLastChunkSequence)
        throw InternalErrException("Screen chunk with sequence " + std::to_string(sequence));
    ScreenSample sample;
    sample.kind = SampleKind::Chunk;
    sample.sequence = sequence;
    if (sequence == 0) {
        if (sizeBytes < kRestartHeaderBytes) {
            // The old zlib stream ended with this sequence 0, so later chunks must not be fed to
            // it.
            m_inStep = false;
            throw InternalErrException("Screen chunk shorter than its restart header");
        }
        sample.restart = true;
        sample.session = DecodeRestartHeader(data);
        data += kRestartHeaderBytes;
        sizeBytes -= kRestartHeaderBytes;
        m_inflater.Reset();
        // Joining is possible here from any state, because the new stream needs no earlier bytes.
        m_inStep = true;
    } else if (!m_inStep || sequence != m_expectedSequence) {
        // After chunks 4 and 5, a 7 is skipped, and so is an 8: being in order again does not
        // bring back the lost bytes.
        m_inStep = false;
        sample.state = ChunkState::Skipped;
        return sample;
    }
    m_inflater.Rewind();
    // The writer ends chunks with a sync flush and leaves the zlib stream open, so an end mark
    // inside a chunk counts as damage.
    if (!m_inflater.Inflate(data, sizeBytes, InflateFlush::Sync) || m_inflater.StreamEnded()) {
        m_inStep = false;
        throw InternalErrException("Failed to decompress data stream");
    }
    // After kLastChunkSequence this holds a number the range check refuses, so only a restart can
    // follow.
    m_expectedSequence = static_cast<std::uint16_t>(sequence + 1);
    sample.state = ChunkState::Inflated;
    sample.bytes = {m_inflater.Data(), m_inflater.Size()};
    return sample;
}

}  // namespace morvu
