/*
 * Packs the remote screen's bytes and board events into stream samples for a sink. Write feeds one
 * running zlib stream; a flush turns the output so far into a numbered chunk, then, with m_lock
 * released, waits for the meter and asks for a full update if one is due. When a chunk is lost,
 * the compressor starts again at sequence 0, because readers cannot continue past a gap. Board
 * events use a buffer and sequence of their own.
 */
#include "recorder/screen/CVncSampleWriter.h"

#include <algorithm>
#include <cstring>

#include "log/LogPlatform.h"
#include "recorder/KernelLog.h"
#include "recorder/screen/ScreenStreamFormat.h"

namespace morvu {

using namespace screenstream;

namespace {

void LogAllocationFailure(std::int32_t error)
{
    KernelLog().Warning().Printf("Failed to allocate vnc write sample:0x%08X", static_cast<unsigned>(error));
}

}  // namespace

// The sink and the timing are held by reference and must outlive the writer.
CVncSampleWriter::CVncSampleWriter(IScreenSampleSink& sink, IWriterTiming& timing)
    : m_sink(sink),
      m_timing(timing),
      m_compressor(kCompressionLevel, kInitialCompressorBytes),
      m_meter(kInitialWindowMs, kInitialLimitBytesPerSecond)
{}

CVncSampleWriter::~CVncSampleWriter() = default;

void CVncSampleWriter::SetRate(std::uint32_t bitsPerSecond, std::uint32_t windowMs)
{
    std::lock_guard hold(m_meterLock);
    // The meter counts bytes: 131072 bits per second becomes 16384, which over a 5000 ms window
    // lets 81920 bytes through.
    m_meter.Configure(windowMs, bitsPerSecond / 8);
}

void CVncSampleWriter::SetFullUpdateRequester(std::function<void()> requester)
{
    std::lock_guard hold(m_lock);
    m_requestFullUpdate = std::move(requester);
}

void CVncSampleWriter::BeginWriting()
{
    // Set before writing is allowed, so that no sample is timed from an older start.
    m_startMs = ClockNow();
    m_writing = true;
}

void CVncSampleWriter::Pause()
{
    m_writing = false;
}

void CVncSampleWriter::Resume()
{
    m_writing = true;
    // If no chunk was dropped during the pause, the zlib stream is still whole and simply goes on.
    if (!m_skippedWhilePaused.exchange(false))
        return;
    std::function<void()> request;
    {
        std::lock_guard hold(m_lock);
        // This request covers the one already due, so AfterUnlock does not ask a second time.
        m_fullUpdateDue = false;
        request = m_requestFullUpdate;
    }
    if (request)
        request();
}

std::uint32_t CVncSampleWriter::ClockNow() const
{
    return m_clock ? m_clock->Now() : 0;
}

std::uint64_t CVncSampleWriter::SinceStart100ns(std::uint32_t nowMs) const
{
    // 32-bit milliseconds times 10000 would wrap after 7.2 minutes.
    return std::uint64_t{static_cast<std::uint32_t>(nowMs - m_startMs.load())} * k100nsPerMs;
}

void CVncSampleWriter::SetSessionInfo(const RfbSessionInfo* info)
{
    if (!info)
        return;
    std::lock_guard hold(m_lock);
    // Goes out with the next restart header; storing it does not restart the stream.
    m_session = *info;
}

void CVncSampleWriter::ResetCompressor()
{
    std::lock_guard hold(m_lock);
    m_compressor.Reset();
    m_chunkSequence = 0;
}

void CVncSampleWriter::RestartLocked()
{
    // Call with m_lock held. A fresh zlib stream knows nothing of the earlier screen content, so a
    // full update is made due along with it.
    m_compressor.Reset();
    m_chunkSequence = 0;
    m_fullUpdateDue = true;
}

void CVncSampleWriter::Write(const unsigned char* data, int n)
{
    if (!data || n <= 0)
        return;
    std::lock_guard hold(m_lock);
    m_idle = false;
    if (!m_compressor.Write(data, static_cast<std::size_t>(n)))
        RestartLocked();
}

void CVncSampleWriter::Flush()
{
    std::uint32_t chunkBytes = 0;
    {
        std::lock_guard hold(m_lock);
        chunkBytes = FlushLocked();
    }
    AfterUnlock(chunkBytes);
}

void CVncSampleWriter::FlushAndReset()
{
    std::uint32_t chunkBytes = 0;
    {
        std::lock_guard hold(m_lock);
        chunkBytes = FlushLocked();
        // The next chunk gets sequence 0 and a restart header. Unlike RestartLocked, this does not
        // itself make a full update due.
        m_compressor.Reset();
        m_chunkSequence = 0;
    }
    AfterUnlock(chunkBytes);
}

std::uint32_t CVncSampleWriter::FlushLocked()
{
    // Nothing was written since the last flush, so no empty chunk uses up a sequence number.
    if (m_idle)
        return 0;
    m_idle = true;
    if (!m_compressor.Flush(DeflateFlush::Sync)) {
        RestartLocked();
        return 0;
    }
    const std::uint32_t written = WriteChunkLocked(m_compressor.Data(), m_compressor.Size());
    // Only after the chunk is written, as it was read straight from the compressor's buffer.
    m_compressor.Rewind();
    return written;
}

std::uint32_t CVncSampleWriter::WriteChunkLocked(const std::uint8_t* compressed, std::size_t sizeBytes)
{
    if (!m_writing) {
        // These bytes never reach the file; the stream must start afresh.
        m_compressor.Reset();
        m_chunkSequence = 0;
        m_skippedWhilePaused = true;
        return 0;
    }
    const std::size_t headerBytes = m_chunkSequence == 0 ? kRestartHeaderBytes : 0;
    const std::size_t total = kHeaderWordBytes + headerBytes + sizeBytes;
    if (m_chunkSample.size() < total)
        m_chunkSample.resize(total);
    std::uint8_t* p = m_chunkSample.data();
    PutU16(p, static_cast<std::uint16_t>(kChunkKind | m_chunkSequence));
    if (headerBytes != 0)
        EncodeRestartHeader(m_session, p + kHeaderWordBytes);
    if (sizeBytes != 0)
        std::memcpy(p + kHeaderWordBytes + headerBytes, compressed, sizeBytes);

    const std::uint32_t nowMs = ClockNow();
    const SinkResult result =
        m_sink.WriteStreamSample(p, total, SinceStart100ns(nowMs), kSampleDuration100ns, SampleFlags::None);
    if (!result.Ok()) {
        if (result.status == SinkStatus::AllocationFailed)
            LogAllocationFailure(result.error);
        else
            LogPlatform::WriteDebugOutput("Can't write VNC stream\n");
        // The zlib stream has a hole now: no later chunk of it can be read.
        RestartLocked();
        return 0;
    }
    m_lastSampleTick = m_timing.TickCountMs();

    ++m_chunkSequence;
    // The sequence now names the next chunk, so exactly kWrapWarningChunks chunks are left before
    // the wrap when the early full update is asked for.
    if (m_chunkSequence == kLastChunkSequence + 1 - kWrapWarningChunks) {
        m_fullUpdateDue = true;
    } else if (m_chunkSequence > kLastChunkSequence) {
        // Sequence 0 always begins a new zlib stream with its header.
        RestartLocked();
    }
    // At least the header word is counted, so 0 tells AfterUnlock that no chunk was written. The
    // restart header is left out.
    return static_cast<std::uint32_t>(std::min<std::size_t>(sizeBytes + kHeaderWordBytes, UINT32_MAX));
}

void CVncSampleWriter::AfterUnlock(std::uint32_t chunkBytes)
{
    // Must run without m_lock: Throttle may sleep for long, and the requester may call back into
    // this writer.
    if (chunkBytes != 0)
        Throttle(chunkBytes);
    std::function<void()> request;
    {
        std::lock_guard hold(m_lock);
        // While paused the flag stays set, so the request is put off, not lost.
        if (!m_fullUpdateDue || !m_writing)
            return;
        m_fullUpdateDue = false;
        request = m_requestFullUpdate;
    }
    if (request)
        request();
}

void CVncSampleWriter::Throttle(std::uint32_t chunkBytes)
{
    for (;;) {
        {
            std::lock_guard hold(m_meterLock);
            if (m_meter.Offer(ClockNow(), chunkBytes))
                return;
        }
        // Tested on each round, so that a pause also frees a thread already waiting here.
        if (!m_writing)
            return;  // paused or stopping: nothing is being written to hold back
        m_timing.SleepMs(kThrottleStepMs);
    }
}

void CVncSampleWriter::WriteDataSample(const std::uint8_t* payload, std::size_t sizeBytes, DataSampleKey key)
{
    // While paused nothing is written, yet the number still advances below. m_lock is not taken,
    // so calls must not overlap.
    if (m_writing && (payload || sizeBytes == 0)) {
        if (key == DataSampleKey::Key)
            m_dataSequence = 0;
        const std::size_t total = kHeaderWordBytes + sizeBytes;
        if (m_dataSample.size() < total)
            m_dataSample.resize(total);
        PutU16(m_dataSample.data(), static_cast<std::uint16_t>(kBoardEventKind | m_dataSequence));
        if (sizeBytes != 0)
            std::memcpy(m_dataSample.data() + kHeaderWordBytes, payload, sizeBytes);
        const std::uint32_t nowMs = ClockNow();
        // The first board event is placed at time 0, however late it comes.
        const std::uint64_t time100ns = m_firstData ? 0 : SinceStart100ns(nowMs);
        m_firstData = false;
        const SampleFlags flags = m_dataSequence == 0 ? SampleFlags::CleanPoint : SampleFlags::None;
        const SinkResult result =
            m_sink.WriteStreamSample(m_dataSample.data(), total, time100ns, kSampleDuration100ns, flags);
        // Returning here keeps the sequence number for the next sample; any other sink failure
        // uses it up.
        if (result.status == SinkStatus::AllocationFailed) {
            LogAllocationFailure(result.error);
            return;
        }
        m_lastSampleTick = m_timing.TickCountMs();
    }
    // Sequence 0 marks a key point (a page reset readers start from), so an
    // ordinary sample after the last sequence goes on at 1.
    if (++m_dataSequence > kLastDataSequence)
        m_dataSequence = 1;
}

void CVncSampleWriter::WriteKeepAlive()
{
    // Unsigned subtraction gives the right idle time even across a wrap of the tick count. Chunks
    // and board events also set m_lastSampleTick, so a busy stream gets no keep-alives.
    if (m_timing.TickCountMs() - m_lastSampleTick.load() < kKeepAliveIdleMs)
        return;
    std::uint8_t word[kHeaderWordBytes];
    PutU16(word, kKeepAliveWord);
    const SinkResult result =
        m_sink.WriteInputSample(word, sizeof word, std::uint64_t{ClockNow()} * k100nsPerMs);
    if (result.status == SinkStatus::AllocationFailed)
        return;
    m_lastSampleTick = m_timing.TickCountMs();
}

}  // namespace morvu
