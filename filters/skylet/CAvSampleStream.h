#pragma once
// The renderer filter's screen data source: turns the recorded chunks of one
// running zlib stream back into the byte stream a live connection would have
// delivered, for an update reader on its own thread.
//
// Threads: PushChunk, Reopen and HasFailed on DirectShow's streaming thread;
// every IAvDataSource slot on the reader's update thread (Close also from the
// thread that stops the graph). The lock guards the queues, the flags and the
// stored session description; it is never held while inflating, copying a
// payload or sleeping. The inflater and its output belong to the reader.
//
// Exactly two chunk buffers exist. While both wait to be decoded the pushing
// side sleeps in kPushWaitStepMs steps; it gives up at once when the stream
// is closed or has failed, so a reader that died never stalls the graph.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "recorder/screen/CZlibInflateBuffer.h"
#include "remote/rfb/IAvDataSource.h"
#include "remote/rfb/RfbSessionInfo.h"

namespace morvu {

enum class PushResult {
    Queued = 1,
    Dropped,   // not started, closed or failed: nothing queued
    Rejected,  // malformed restart header or oversized chunk
};

class CAvSampleStream : public IAvDataSource {
public:
    static constexpr std::size_t kChunkBufferBytes = 65536;
    // A recorded chunk larger than this is not taken: the writer's chunks
    // are the compressed bytes between two update requests.
    static constexpr std::size_t kMaxChunkBytes = std::size_t{64} << 20;
    static constexpr std::uint32_t kPushWaitStepMs = 50;

    CAvSampleStream();
    ~CAvSampleStream() override;
    CAvSampleStream(const CAvSampleStream&) = delete;
    CAvSampleStream& operator=(const CAvSampleStream&) = delete;

    // payload excludes the sample's header word; a restart chunk starts with
    // the restart header, whose session description must pass
    // IsAcceptableSession.
    PushResult PushChunk(const void* payload, std::size_t length, bool restart, bool preroll);
    // Fresh stream for a new reader: open, not started, queues emptied,
    // inflater reset. Only while no reader runs on the stream.
    void Reopen();
    // Set when a chunk failed to inflate or the reader reported a failure;
    // cleared by Reopen and Recover.
    bool HasFailed() const;
    void MarkFailed();
    // Whether a restart chunk waits to be read: after a failure, Recover
    // goes on from there.
    bool HoldsRestart() const;
    // Whether a push would go on at once: a buffer is free, or the stream is
    // closed or has failed.
    bool HasRoom() const;

    // What a restart header may describe: a framebuffer the client can
    // hold and a true-colour pixel format it can draw.
    static bool IsAcceptableSession(const RfbSessionInfo& info);

    // IAvDataSource
    void Close() override;
    const RfbSessionInfo* GetSessionInfo() override;
    bool IsSilent() override;
    std::size_t ReadSome(void* buffer, std::size_t n) override;
    void ReadExact(void* buffer, std::size_t n) override;
    std::size_t Write(const void*, std::size_t n) override { return n; }
    void SetCompress(bool, std::uint32_t) override {}
    void ClearCompress() override {}
    void Recover() override;
    void SetBandwidth(std::uint32_t) override {}
    void WaitBandwidth() override {}

private:
    struct ChunkBuffer {
        bool restart = false;
        std::vector<std::uint8_t> bytes;
    };

    std::size_t TakeOutput(void* buffer, std::size_t n);
    void ResetReaderSide();

    mutable std::mutex m_lock;
    std::condition_variable m_signal;
    // Guarded by m_lock:
    RfbSessionInfo m_sessionInfo;
    bool m_closed = false;
    bool m_failed = false;
    bool m_started = false;
    std::deque<ChunkBuffer*> m_free;
    std::deque<ChunkBuffer*> m_filled;
    std::unique_ptr<ChunkBuffer> m_buffers[2];

    bool m_preroll = false;  // guarded by m_lock; read by IsSilent
    // Reader side:
    RfbSessionInfo m_readerInfo;
    CZlibInflateBuffer m_inflater;
    std::size_t m_readOffset = 0;
};

}  // namespace morvu
