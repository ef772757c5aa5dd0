#pragma once
// The platform-neutral heart of the remote-screen renderer filter: splits the
// screen-stream samples by kind, checks the chunk sequence, resynchronises at
// restart chunks, feeds the data stream and runs the update reader over it.
// The filter calls the sinks for the routes this returns, after letting go of
// its locks.
//
// Threads: Dispatch on the streaming thread, Stop on the thread that stops
// the graph, never at once (the filter's interface lock serialises them);
// SetDisplay before the graph runs.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "filters/skylet/CAvSampleStream.h"
#include "filters/skylet/ChunkSequenceCheck.h"
#include "log/RefCounted.h"
#include "remote/rfb/CRfbSession.h"

namespace morvu {

class IAvDisplay;

enum class SampleRoute {
    Chunk = 1,    // screen chunk taken into the data stream
    Dropped,      // screen chunk out of sequence, unusable, or the sample too short
    BoardEvents,  // for the data sink
    KeepAlive,    // for the control sink
};

class ScreenSampleDispatcher {
public:
    // The restart header's size and pixel format, without its padding.
    static constexpr std::size_t kSessionBytes = 17;

    ScreenSampleDispatcher();
    ~ScreenSampleDispatcher();
    ScreenSampleDispatcher(const ScreenSampleDispatcher&) = delete;
    ScreenSampleDispatcher& operator=(const ScreenSampleDispatcher&) = delete;

    // Taken by the reader at its next start only.
    void SetDisplay(IAvDisplay* display);
    SampleRoute Dispatch(const std::uint8_t* sample, std::size_t length, bool preroll);
    // The graph stopped: the reader ends and the next restart chunk starts a
    // new one on the reopened stream.
    void Stop();

    bool IsStarted() const { return m_started; }
    bool IsResyncing() const { return m_sequence.IsResyncing(); }
    std::uint16_t LastSequence() const { return m_sequence.LastSequence(); }
    CAvSampleStream& Stream() { return *m_stream; }
    CRfbSession& Session() { return *m_session; }

private:
    SampleRoute DispatchChunk(const std::uint8_t* sample, std::size_t length, bool preroll);
    // Whether a restart chunk can start a zlib stream and a reader.
    bool IsUsableRestart(const std::uint8_t* sample, std::size_t length) const;
    // Whether a running reader can go on with this restart chunk: it draws
    // at the size and in the format it started with.
    bool ReaderFits(const std::uint8_t* restartHeader) const;
    bool NeedsNewReader(const std::uint8_t* restartHeader) const;
    void StartReader(const std::uint8_t* restartHeader);
    void StopReader();

    RefPtr<CAvSampleStream> m_stream;
    std::unique_ptr<CRfbSession> m_session;
    IAvDisplay* m_display = nullptr;
    ChunkSequenceCheck m_sequence;
    bool m_started = false;
    // The size and pixel format the running reader started with.
    std::array<std::uint8_t, kSessionBytes> m_readerSession{};
};

}  // namespace morvu
