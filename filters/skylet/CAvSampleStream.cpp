/*
 * Queues compressed chunks from a pushing thread and inflates them on the reader's thread into a
 * plain byte stream. Two buffers circulate between the free and the filled queue; while one is in
 * neither, the thread that popped it owns it and may use it without the lock. PushChunk fills a
 * buffer, ReadSome inflates it and TakeOutput hands out the result in pieces. The first chunk
 * after construction or Reopen must be a restart chunk, and a failure stops both sides until
 * Reopen or Recover clears it.
 */
#include "filters/skylet/CAvSampleStream.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "recorder/screen/ScreenStreamFormat.h"
#include "remote/pixels/FramebufferLimits.h"
#include "remote/rfb/CAvException.h"

namespace morvu {
namespace {

// The channel's highest value, once shifted, must stay inside the pixel. At 16 bits, max 31 with
// shift 11 gives 63488, below 65536, and fits; shift 12 gives 126976 and does not. The 64-bit
// operands keep the shift by 32 defined.
bool FitsPixel(std::uint16_t max, std::uint8_t shift, std::uint8_t bitsPerPixel)
{
    return max != 0 && shift < bitsPerPixel &&
           (std::uint64_t{max} << shift) < (std::uint64_t{1} << bitsPerPixel);
}

}  // namespace

CAvSampleStream::CAvSampleStream() : m_inflater(0, screenstream::kMaxChunkInflatedBytes)
{
    for (auto& buffer : m_buffers) {
        buffer = std::make_unique<ChunkBuffer>();
        buffer->bytes.resize(kChunkBufferBytes);
        // The queues hold plain pointers; m_buffers owns the memory for the stream's whole life.
        m_free.push_back(buffer.get());
    }
}

CAvSampleStream::~CAvSampleStream()
{
    std::lock_guard hold(m_lock);
    m_free.clear();
    m_filled.clear();
}

bool CAvSampleStream::IsAcceptableSession(const RfbSessionInfo& info)
{
    if (info.width > kMaxFramebufferSide || info.height > kMaxFramebufferSide ||
        std::uint64_t{info.width} * info.height > screenstream::kMaxScreenPixels)
        return false;
    const PixelFormat& pf = info.pixelFormat;
    if (pf.bitsPerPixel != 8 && pf.bitsPerPixel != 16 && pf.bitsPerPixel != 32)
        return false;
    if (pf.depth == 0 || pf.depth > pf.bitsPerPixel || pf.trueColour != 1 || pf.bigEndian > 1)
        return false;
    return FitsPixel(pf.redMax, pf.redShift, pf.bitsPerPixel) &&
           FitsPixel(pf.greenMax, pf.greenShift, pf.bitsPerPixel) &&
           FitsPixel(pf.blueMax, pf.blueShift, pf.bitsPerPixel);
}

PushResult CAvSampleStream::PushChunk(const void* payload, std::size_t length, bool restart, bool preroll)
{
    const auto* bytes = static_cast<const std::uint8_t*>(payload);
    std::unique_lock lock(m_lock);
    // Set before the checks, so even a dropped chunk changes what IsSilent reports: it follows the
    // latest push, not the chunk being read.
    m_preroll = preroll;
    if (m_closed || (m_failed && !restart))
        return PushResult::Dropped;
    if (!m_started && !restart)
        return PushResult::Dropped;
    if (length > kMaxChunkBytes || (length > 0 && !bytes))
        return PushResult::Rejected;
    if (restart) {
        if (length < screenstream::kRestartHeaderBytes)
            return PushResult::Rejected;
        const RfbSessionInfo info = screenstream::DecodeRestartHeader(bytes);
        if (!IsAcceptableSession(info))
            return PushResult::Rejected;
        m_sessionInfo = info;
        m_started = true;
        bytes += screenstream::kRestartHeaderBytes;
        length -= screenstream::kRestartHeaderBytes;
    }
    // The lock is released for each sleep so that the reader can return a buffer.
    while (m_free.empty()) {
        if (m_closed || m_failed)
            return PushResult::Dropped;
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(kPushWaitStepMs));
        lock.lock();
    }
    // A close or failure during the sleep can coincide with a freed buffer, which ends the loop
    // without its own test.
    if (m_closed || m_failed)
        return PushResult::Dropped;
    ChunkBuffer* buffer = m_free.front();
    m_free.pop_front();
    lock.unlock();

    // The vector keeps its largest allocation for the next chunk.
    buffer->bytes.resize(length);
    // A restart chunk may be empty after its header; it is queued all the same, since its flag
    // resets the inflater.
    if (length > 0)
        std::memcpy(buffer->bytes.data(), bytes, length);
    buffer->restart = restart;

    lock.lock();
    m_filled.push_back(buffer);
    m_signal.notify_one();
    return PushResult::Queued;
}

void CAvSampleStream::Reopen()
{
    {
        std::lock_guard hold(m_lock);
        m_closed = false;
        m_failed = false;
        m_started = false;
        m_preroll = false;
        while (!m_filled.empty()) {
            m_free.push_back(m_filled.front());
            m_filled.pop_front();
        }
    }
    ResetReaderSide();
}

bool CAvSampleStream::HasFailed() const
{
    std::lock_guard hold(m_lock);
    return m_failed;
}

bool CAvSampleStream::HasRoom() const
{
    std::lock_guard hold(m_lock);
    return !m_free.empty() || m_closed || m_failed;
}

bool CAvSampleStream::HoldsRestart() const
{
    std::lock_guard hold(m_lock);
    return std::any_of(m_filled.begin(), m_filled.end(), [](const ChunkBuffer* c) { return c->restart; });
}

void CAvSampleStream::MarkFailed()
{
    std::lock_guard hold(m_lock);
    m_failed = true;
    m_signal.notify_all();
}

void CAvSampleStream::Close()
{
    std::lock_guard hold(m_lock);
    m_closed = true;
    m_signal.notify_all();
}

const RfbSessionInfo* CAvSampleStream::GetSessionInfo()
{
    std::lock_guard hold(m_lock);
    // The reader gets its own copy, so a later restart header cannot change it under the returned
    // pointer before the next call.
    m_readerInfo = m_sessionInfo;
    return &m_readerInfo;
}

bool CAvSampleStream::IsSilent()
{
    std::lock_guard hold(m_lock);
    return m_preroll;
}

// Hands out at most n bytes and remembers the position. With 10 bytes of output and n = 4, calls
// give 4, 4 and 2; the last one empties the output, so ReadSome turns to the queue again.
std::size_t CAvSampleStream::TakeOutput(void* buffer, std::size_t n)
{
    const std::size_t k = std::min(m_inflater.Size() - m_readOffset, n);
    std::memcpy(buffer, m_inflater.Data() + m_readOffset, k);
    m_readOffset += k;
    if (m_readOffset == m_inflater.Size()) {
        m_readOffset = 0;
        m_inflater.Rewind();
    }
    return k;
}

// Blocks until there is output and may return fewer than n bytes; for a nonzero n, 0 means closed
// or failed. Output already inflated is still handed out after a close.
std::size_t CAvSampleStream::ReadSome(void* buffer, std::size_t n)
{
    if (n == 0)
        return 0;
    if (m_readOffset < m_inflater.Size())
        return TakeOutput(buffer, n);
    for (;;) {
        std::unique_lock lock(m_lock);
        m_signal.wait(lock, [this] { return m_closed || m_failed || !m_filled.empty(); });
        // Closing or failure wins over chunks still queued.
        if (m_closed || m_failed)
            return 0;
        ChunkBuffer* chunk = m_filled.front();
        m_filled.pop_front();
        lock.unlock();

        if (chunk->restart)
            m_inflater.Reset();
        m_inflater.Rewind();
        // The zlib stream runs on across chunks, so one that ends it counts as a failure too.
        const bool inflated =
            m_inflater.Inflate(chunk->bytes.data(), chunk->bytes.size(), InflateFlush::Sync) &&
            !m_inflater.StreamEnded();

        lock.lock();
        // Returned before the result is examined, so a bad chunk does not cost the stream one of
        // its buffers.
        m_free.push_back(chunk);
        if (!inflated) {
            // Nothing queued before the next restart chunk can be decoded.
            m_failed = true;
            lock.unlock();
            ResetReaderSide();
            throw InternalErrException("Failed to decompress data stream");
        }
        lock.unlock();
        // A chunk that yields no output must not return 0, which would read as the end; the loop
        // takes the next one.
        if (m_inflater.Size() > 0)
            return TakeOutput(buffer, n);
    }
}

void CAvSampleStream::ReadExact(void* buffer, std::size_t n)
{
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    while (n > 0) {
        const std::size_t k = ReadSome(bytes, n);
        if (k == 0)
            throw DataSourceTerminated{};
        bytes += k;
        n -= k;
    }
}

void CAvSampleStream::Recover()
{
    {
        std::lock_guard hold(m_lock);
        m_closed = false;
        m_failed = false;
        // Chunks before the next restart chunk continue a zlib stream that
        // is gone: they go back unread.
        while (!m_filled.empty() && !m_filled.front()->restart) {
            m_free.push_back(m_filled.front());
            m_filled.pop_front();
        }
        // With a continuation and then a restart queued, the restart stays and pushes may continue
        // it. With two continuations the queue empties, and the next push must be a restart.
        m_started = !m_filled.empty();
    }
    ResetReaderSide();
}

void CAvSampleStream::ResetReaderSide()
{
    m_inflater.Reset();
    m_readOffset = 0;
}

}  // namespace morvu
