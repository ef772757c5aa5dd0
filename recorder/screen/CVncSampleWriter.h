#pragma once
// Writes the recording's screen stream: the screen-capture server's bytes
// compressed into one running zlib stream and cut into chunk samples, the
// board-event samples, and keep-alives that keep the stream from falling
// silent (format in ScreenStreamFormat.h).
//
// Threads and locks:
// - The update thread calls SetSessionInfo, Write, Flush and FlushAndReset;
//   the user-interface thread FlushAndReset (page resets in Window mode),
//   WriteDataSample, Pause, Resume and BeginWriting; the kernel's timer
//   thread WriteKeepAlive.
// - The writer's lock (recursive, also taken by the kernel's key point
//   through Lock/Unlock) serialises the compressor and chunk writing.
//   Board-event samples and keep-alives do not take it.
// - The throttle holds the update thread back after a chunk, in 10 ms
//   sleeps, without the lock, so a key point asked for meanwhile goes ahead.
// - The full-update requester is called without the lock, on the thread
//   that found the stream broken (never from inside Write, which runs in
//   the middle of a read of the connection).
//
// Whenever compressed bytes cannot reach the file (a chunk that fails, a
// chunk skipped while paused, a compressor failure, the sequence about to
// wrap) the compressor restarts, so the next chunk is sequence 0 with a
// fresh zlib stream and the restart header, and the writer asks for a full
// update so a reader resuming there has a whole screen to start from.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "recorder/screen/CEncBitrateMeter.h"
#include "recorder/screen/CZlibDeflateBuffer.h"
#include "recorder/screen/IDataSampleTarget.h"
#include "recorder/screen/IEncRefClock.h"
#include "recorder/screen/IScreenSampleSink.h"
#include "recorder/screen/WriterTiming.h"
#include "remote/rfb/IAvDataRedirect.h"

namespace morvu {

class CVncSampleWriter final : public IAvDataRedirect, public IDataSampleTarget {
public:
    static constexpr int kCompressionLevel = 9;
    static constexpr std::size_t kInitialCompressorBytes = 0x40000;
    static constexpr std::uint32_t kInitialWindowMs = 4000;
    static constexpr std::uint32_t kInitialLimitBytesPerSecond = 32000;
    static constexpr std::uint32_t kKeepAliveIdleMs = 1000;
    static constexpr std::uint32_t kThrottleStepMs = 10;
    // Chunks before the wrap at which a full update is asked for, so the
    // restart it brings usually comes before the forced one at the wrap.
    static constexpr std::uint16_t kWrapWarningChunks = 64;

    explicit CVncSampleWriter(IScreenSampleSink& sink, IWriterTiming& timing = SystemWriterTiming());
    ~CVncSampleWriter();
    CVncSampleWriter(const CVncSampleWriter&) = delete;
    CVncSampleWriter& operator=(const CVncSampleWriter&) = delete;

    // Kernel side, before writing begins unless said otherwise. The clock is
    // not owned and must outlive the writer.
    void SetClock(const IEncRefClock* clock) { m_clock = clock; }
    // limit = bitsPerSecond / 8 bytes per second over windowMs.
    void SetRate(std::uint32_t bitsPerSecond, std::uint32_t windowMs);
    // Asks the screen session for a full update (a key point); may be empty.
    void SetFullUpdateRequester(std::function<void()> requester);

    // Samples are written from here on, timed from this moment's clock.
    void BeginWriting();
    void Pause();
    // Writing again; a full update is asked for when chunks were skipped.
    void Resume();

    // One board-event sample (payload as the board-event stream builds it).
    void WriteDataSample(const std::uint8_t* payload, std::size_t sizeBytes, DataSampleKey key) override;
    // One keep-alive when no sample was written for kKeepAliveIdleMs; also
    // while paused.
    void WriteKeepAlive();

    // Whether nothing reached the compressor since the last chunk. Call with
    // the lock held (the kernel's key point does).
    bool IsIdle() const { return m_idle; }

    // IAvDataRedirect
    void SetSessionInfo(const RfbSessionInfo* info) override;
    void ResetCompressor() override;
    void Write(const unsigned char* data, int n) override;
    void Flush() override;
    void FlushAndReset() override;
    void Lock() override { m_lock.lock(); }
    void Unlock() override { m_lock.unlock(); }

private:
    // Each returns the chunk's bytes to throttle on (0 when none was written).
    std::uint32_t FlushLocked();
    std::uint32_t WriteChunkLocked(const std::uint8_t* compressed, std::size_t sizeBytes);
    void RestartLocked();
    void AfterUnlock(std::uint32_t chunkBytes);
    void Throttle(std::uint32_t chunkBytes);
    std::uint32_t ClockNow() const;
    std::uint64_t SinceStart100ns(std::uint32_t nowMs) const;

    IScreenSampleSink& m_sink;
    IWriterTiming& m_timing;
    const IEncRefClock* m_clock = nullptr;
    std::function<void()> m_requestFullUpdate;

    std::recursive_mutex m_lock;
    // Guarded by m_lock:
    RfbSessionInfo m_session;
    CZlibDeflateBuffer m_compressor;
    std::vector<std::uint8_t> m_chunkSample;
    std::uint16_t m_chunkSequence = 0;
    bool m_idle = true;
    bool m_fullUpdateDue = false;

    std::mutex m_meterLock;
    CEncBitrateMeter m_meter;  // guarded by m_meterLock

    std::atomic<bool> m_writing{false};
    std::atomic<std::uint32_t> m_startMs{0};
    std::atomic<std::uint32_t> m_lastSampleTick{0};
    std::atomic<bool> m_skippedWhilePaused{false};
    // User-interface thread only:
    std::uint16_t m_dataSequence = 0;
    bool m_firstData = true;
    std::vector<std::uint8_t> m_dataSample;
};

}  // namespace morvu
