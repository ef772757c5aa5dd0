// The screen-stream writer against a memory sink: sample words, restart
// headers, the running zlib stream, sequences and their wraps, times,
// keep-alives, pauses, failures and the throttle.
#include <gtest/gtest.h>
#include <zlib.h>

#include <future>
#include <numeric>
#include <vector>

#include "ScreenStreamFakes.h"
#include "recorder/screen/CVncSampleWriter.h"
#include "recorder/screen/ScreenStreamFormat.h"

namespace morvu {
namespace {

using namespace screenstream;
using testing::ManualClock;
using testing::ManualTiming;
using testing::MemorySink;
using testing::RecordedSample;

// Runs the writer against a memory sink and reads the raw bytes of the samples it leaves there.
// The fixture wires the writer to a manual clock and timing and counts its requests for full
// updates; each test calls BeginWriting itself, so it can set the clock first. WriteChunk turns
// bytes into one chunk, Chunks picks the chunks out of the sink, and ChunkInflater unpacks them in
// order as a receiver would. Time moves only when a test advances it or the writer sleeps, so no
// result depends on real time.
RfbSessionInfo Session()
{
    RfbSessionInfo info;
    info.width = 1280;
    info.height = 800;
    info.pixelFormat = PixelFormat::Rgb565();
    // Distinct non-zero padding, so the header test can tell that these bytes are carried over and
    // not cleared.
    info.pixelFormat.padding[0] = 0xA1;
    info.pixelFormat.padding[1] = 0xA2;
    info.pixelFormat.padding[2] = 0xA3;
    info.desktopName = "desk";
    return info;
}

// Bytes that compress a little but not to nothing, like screen updates.
std::vector<std::uint8_t> ScreenBytes(std::size_t n, std::uint32_t seed)
{
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps, so the same size and seed give the same bytes on every
        // platform.
        seed = seed * 1103515245u + 12345u;
        // Runs of seven equal values with the low four bits disturbed by the top four of the seed.
        bytes[i] = static_cast<std::uint8_t>((i / 7) ^ (seed >> 28));
    }
    return bytes;
}

// The top two bits of the word are the kind and the low 14 the sequence: bytes 00 80 read as
// 0x8000, board events with sequence 0.
std::uint16_t Word(const RecordedSample& s)
{
    return GetU16(s.bytes.data());
}

// Inflates chunk after chunk as a reader would on arrival: a restart chunk
// begins a new stream; every chunk must inflate completely by itself.
class ChunkInflater {
public:
    ChunkInflater() { inflateInit(&m_zs); }
    ~ChunkInflater() { inflateEnd(&m_zs); }

    // Keeps the zlib state between calls, so chunks must be passed in order, starting with one of
    // sequence 0.
    std::vector<std::uint8_t> Take(const RecordedSample& chunk)
    {
        const std::uint16_t sequence = Word(chunk) & kSequenceMask;
        std::size_t offset = kHeaderWordBytes;
        if (sequence == 0) {
            // Drops the history of the old stream and expects a zlib header again, which follows
            // the restart header skipped here.
            inflateReset(&m_zs);
            offset += kRestartHeaderBytes;
        }
        std::vector<std::uint8_t> out;
        m_zs.next_in = const_cast<Bytef*>(chunk.bytes.data() + offset);
        m_zs.avail_in = static_cast<uInt>(chunk.bytes.size() - offset);
        std::uint8_t buffer[4096];
        do {
            m_zs.next_out = buffer;
            m_zs.avail_out = sizeof buffer;
            const int result = inflate(&m_zs, Z_SYNC_FLUSH);
            // A chunk that inflates to exactly 4096 bytes fills the buffer, so the loop runs once
            // more with nothing left to do. zlib then reports Z_BUF_ERROR, which is no failure as
            // long as all input is used.
            EXPECT_TRUE(result == Z_OK || (result == Z_BUF_ERROR && m_zs.avail_in == 0)) << result;
            if (result != Z_OK)
                break;
            out.insert(out.end(), buffer, buffer + (sizeof buffer - m_zs.avail_out));
        } while (m_zs.avail_in > 0 || m_zs.avail_out == 0);
        EXPECT_EQ(m_zs.avail_in, 0u);
        return out;
    }

private:
    z_stream m_zs{};
};

class VncSampleWriterTest : public ::testing::Test {
protected:
    VncSampleWriterTest()
    {
        // Advance now moves the clock along with the tick count and timer, and so does a sleep.
        timing.clock = &clock;
        writer.SetClock(&clock);
        writer.SetRate(100'000'000, 1000);  // far above anything written here
        writer.SetFullUpdateRequester([this] { ++fullUpdates; });
        const RfbSessionInfo info = Session();
        writer.SetSessionInfo(&info);
    }

    void WriteChunk(const std::vector<std::uint8_t>& bytes)
    {
        writer.Write(bytes.data(), static_cast<int>(bytes.size()));
        writer.Flush();
    }

    // Returns copies, so the result stays valid while the sink goes on growing. Keep-alives and
    // board events are left out.
    std::vector<RecordedSample> Chunks() const
    {
        std::vector<RecordedSample> chunks;
        for (const RecordedSample& s : sink.samples) {
            if (!s.throughInput && (Word(s) & kKindMask) == kChunkKind)
                chunks.push_back(s);
        }
        return chunks;
    }

    MemorySink sink;
    ManualClock clock;
    ManualTiming timing;
    // Built after the sink and timing it refers to, and destroyed before them.
    CVncSampleWriter writer{sink, timing};
    int fullUpdates = 0;
};

TEST_F(VncSampleWriterTest, FirstChunkCarriesTheRestartHeaderAndEveryChunkInflatesOnArrival)
{
    writer.BeginWriting();
    std::vector<std::uint8_t> input;
    std::vector<std::uint8_t> output;
    ChunkInflater inflater;
    for (std::uint32_t i = 0; i < 20; ++i) {
        // Sizes run from 100 to 19,043 bytes; from the sixth piece on, one pass of the inflater's
        // 4096-byte buffer is not enough.
        const std::vector<std::uint8_t> piece = ScreenBytes(100 + 997 * i, i);
        input.insert(input.end(), piece.begin(), piece.end());
        WriteChunk(piece);
        ASSERT_EQ(sink.samples.size(), i + 1);
        const std::vector<std::uint8_t> got = inflater.Take(sink.samples.back());
        EXPECT_EQ(got, piece) << "chunk " << i;
        output.insert(output.end(), got.begin(), got.end());
    }
    EXPECT_EQ(output, input);

    const std::vector<RecordedSample> chunks = Chunks();
    // 1280 is 0x0500 and so 00 05; 800 is 0x0320 and so 20 03.
    const std::uint8_t expectedHeader[kRestartHeaderBytes] = {
        0x00, 0x05, 0x20, 0x03,         // 1280 x 800, little-endian
        16,   16,   0,    1,            // bpp, depth, big-endian, true colour
        31,   0,    63,   0,    31, 0,  // maxima, little-endian
        11,   5,    0,                  // shifts
        0xA1, 0xA2, 0xA3,               // padding as held
    };
    EXPECT_EQ(Word(chunks[0]), 0x0000);
    EXPECT_TRUE(
        std::equal(expectedHeader, expectedHeader + kRestartHeaderBytes, chunks[0].bytes.begin() + 2));
    // Offset 22 is the 2-byte word plus the 20-byte restart header.
    EXPECT_EQ(chunks[0].bytes[22], 0x78) << "a zlib header starts the stream";
    for (std::size_t i = 1; i < chunks.size(); ++i) {
        EXPECT_EQ(Word(chunks[i]), i);
        // Later chunks continue the stream: their compressed data follows the word directly, with
        // neither header.
        EXPECT_NE(chunks[i].bytes[2], 0x78);
    }
    for (const RecordedSample& c : chunks) {
        EXPECT_EQ(c.duration100ns, kSampleDuration100ns);
        EXPECT_EQ(c.flags, SampleFlags::None);
    }
    EXPECT_EQ(fullUpdates, 0);
}

TEST_F(VncSampleWriterTest, FlushWithoutNewBytesWritesNothing)
{
    writer.BeginWriting();
    // Not a byte has been written yet, so even the first chunk with its restart header has to
    // wait.
    writer.Flush();
    WriteChunk(ScreenBytes(10, 1));
    writer.Flush();
    writer.FlushAndReset();
    EXPECT_EQ(sink.samples.size(), 1u);
}

TEST_F(VncSampleWriterTest, RestartsBeginFreshStreamsWithTheHeader)
{
    writer.BeginWriting();
    ChunkInflater inflater;
    WriteChunk(ScreenBytes(500, 1));
    WriteChunk(ScreenBytes(500, 2));
    // The temporary vector lives until the call returns, so its data pointer is good for the whole
    // of Write.
    writer.Write(ScreenBytes(300, 3).data(), 300);
    writer.FlushAndReset();  // flushes as sequence 2, then restarts
    WriteChunk(ScreenBytes(500, 4));
    writer.ResetCompressor();
    WriteChunk(ScreenBytes(500, 5));

    const std::vector<RecordedSample> chunks = Chunks();
    ASSERT_EQ(chunks.size(), 5u);
    const std::uint16_t words[] = {0, 1, 2, 0, 0};
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        EXPECT_EQ(Word(chunks[i]), words[i]) << i;
        // The checks inside Take do the work here: each chunk has to inflate in full in the stream
        // its sequence puts it in.
        inflater.Take(chunks[i]);
    }
    EXPECT_EQ(chunks[3].bytes[22], 0x78);
    EXPECT_EQ(chunks[4].bytes[22], 0x78);
}

TEST_F(VncSampleWriterTest, ChunkSequenceRestartsTheStreamBeforeItWraps)
{
    writer.BeginWriting();
    const std::vector<std::uint8_t> piece = ScreenBytes(8, 9);
    for (int i = 0; i <= kLastChunkSequence + 1; ++i)
        WriteChunk(piece);
    const std::vector<RecordedSample> chunks = Chunks();
    // Sequences 0 to kLastChunkSequence make one chunk more than that number, and the wrapped
    // chunk adds another.
    ASSERT_EQ(chunks.size(), kLastChunkSequence + 2u);
    EXPECT_EQ(Word(chunks[kLastChunkSequence]), kLastChunkSequence);
    const RecordedSample& wrapped = chunks.back();
    EXPECT_EQ(Word(wrapped), 0);
    EXPECT_EQ(wrapped.bytes[22], 0x78) << "sequence 0 begins a new zlib stream";
    // A new inflater has seen none of the earlier chunks, so it succeeds only if the wrapped one
    // depends on nothing before it.
    ChunkInflater inflater;
    EXPECT_EQ(inflater.Take(wrapped), piece);
    // Once ahead of the wrap, once at it.
    EXPECT_EQ(fullUpdates, 2);
}

TEST_F(VncSampleWriterTest, FailedChunkRestartsTheStreamAndAsksForAFullUpdate)
{
    for (const SinkStatus failure : {SinkStatus::AllocationFailed, SinkStatus::WriteFailed}) {
        SCOPED_TRACE(static_cast<int>(failure));
        sink.samples.clear();
        fullUpdates = 0;
        // The second round finds the writer in the middle of a stream; this puts it back to
        // sequence 0. As the counter is cleared before it, the check for one request also shows
        // that restarting asks for none.
        writer.ResetCompressor();
        writer.BeginWriting();
        WriteChunk(ScreenBytes(400, 1));
        WriteChunk(ScreenBytes(400, 2));
        // The sink refuses the third chunk and does not keep it.
        sink.failNext = 1;
        sink.failure = failure;
        WriteChunk(ScreenBytes(400, 3));
        EXPECT_EQ(fullUpdates, 1);
        const std::vector<std::uint8_t> after = ScreenBytes(400, 4);
        WriteChunk(after);
        const std::vector<RecordedSample> chunks = Chunks();
        ASSERT_EQ(chunks.size(), 3u);
        // The compressor's history includes the lost chunk, so a reader could not inflate a
        // continuation; the next chunk has to begin a new stream.
        EXPECT_EQ(Word(chunks[2]), 0);
        ChunkInflater fresh;
        EXPECT_EQ(fresh.Take(chunks[2]), after);
    }
}

TEST_F(VncSampleWriterTest, ChunksWhilePausedAreDroppedAndResumeAsksForAFullUpdate)
{
    writer.BeginWriting();
    WriteChunk(ScreenBytes(300, 1));
    WriteChunk(ScreenBytes(300, 2));
    writer.Pause();
    WriteChunk(ScreenBytes(300, 3));
    WriteChunk(ScreenBytes(300, 4));
    EXPECT_EQ(Chunks().size(), 2u);
    // Nothing is asked for during the pause, as an update sent then would be dropped too.
    EXPECT_EQ(fullUpdates, 0);
    writer.Resume();
    EXPECT_EQ(fullUpdates, 1);
    const std::vector<std::uint8_t> after = ScreenBytes(300, 5);
    WriteChunk(after);
    const std::vector<RecordedSample> chunks = Chunks();
    ASSERT_EQ(chunks.size(), 3u);
    // The dropped chunks left a hole in the stream, so it begins anew.
    EXPECT_EQ(Word(chunks[2]), 0);
    ChunkInflater fresh;
    EXPECT_EQ(fresh.Take(chunks[2]), after);
}

TEST_F(VncSampleWriterTest, TimesCountFromTheStartInSixtyFourBits)
{
    clock.nowMs = 1000;
    writer.BeginWriting();
    const std::uint8_t event[] = {'0', 1, 0, 33};
    writer.WriteDataSample(event, sizeof event, DataSampleKey::Key);  // first: time 0
    // Times are milliseconds since the start times 10,000. In 32 bits the second case would wrap
    // from 4,294,970,000 to 2,704.
    struct Case {
        std::uint32_t nowMs;
        std::uint64_t expected100ns;
    };
    const Case cases[] = {
        {1000 + 1, 10000},
        {1000 + 429'497, 4'294'970'000},     // just past 2^32 hundred nanoseconds (7.2 minutes)
        {1000 + 3'600'000, 36'000'000'000},  // one hour
    };
    for (const Case& c : cases) {
        clock.nowMs = c.nowMs;
        sink.samples.clear();
        WriteChunk(ScreenBytes(50, c.nowMs));
        writer.WriteDataSample(event, sizeof event, DataSampleKey::Ordinary);
        timing.Advance(CVncSampleWriter::kKeepAliveIdleMs);  // moves the clock too
        // Read after the advance, since a keep-alive carries the clock's own reading and not the
        // time since the start.
        const std::uint32_t keepAliveMs = clock.nowMs;
        writer.WriteKeepAlive();
        ASSERT_EQ(sink.samples.size(), 3u);
        EXPECT_EQ(sink.samples[0].time100ns, c.expected100ns) << "chunk";
        EXPECT_EQ(sink.samples[1].time100ns, c.expected100ns) << "board events";
        EXPECT_EQ(sink.samples[2].time100ns, std::uint64_t{keepAliveMs} * 10000) << "keep-alive: clock time";
        clock.nowMs = 0;
    }
}

TEST_F(VncSampleWriterTest, BoardEventSamplesCountTheirOwnSequence)
{
    clock.nowMs = 777;
    writer.BeginWriting();
    // 1223 ms after the start, yet the first sample below is stamped 0; the second one gets the
    // true 12,230,000.
    clock.nowMs = 2000;
    const std::uint8_t payload[] = {'0', 0x33};
    writer.WriteDataSample(payload, sizeof payload, DataSampleKey::Ordinary);
    ASSERT_EQ(sink.samples.size(), 1u);
    // Refers into the sink's vector, which may move when it grows, so it is used only before the
    // next sample is written.
    const RecordedSample& first = sink.samples[0];
    EXPECT_EQ(first.bytes, (std::vector<std::uint8_t>{0x00, 0x80, '0', 0x33}))
        << "2-byte payload, 4-byte sample";
    EXPECT_EQ(first.time100ns, 0u) << "the first board-event sample is stamped 0";
    EXPECT_EQ(first.flags, SampleFlags::CleanPoint) << "data sequence 0";
    EXPECT_EQ(first.duration100ns, kSampleDuration100ns);

    // Sample 0 is already there, so from here each sample's index in the sink equals its sequence.
    for (int i = 1; i <= kLastDataSequence; ++i)
        writer.WriteDataSample(payload, sizeof payload, DataSampleKey::Ordinary);
    EXPECT_EQ(Word(sink.samples[kLastDataSequence]), 0x8000 | kLastDataSequence);
    EXPECT_EQ(sink.samples[kLastDataSequence].flags, SampleFlags::None);
    EXPECT_EQ(sink.samples[1].time100ns, (2000u - 777u) * 10000u);
    writer.WriteDataSample(payload, sizeof payload, DataSampleKey::Ordinary);
    EXPECT_EQ(Word(sink.samples.back()), 0x8001) << "after 16300 comes 1: 0 would read as a key point";
    EXPECT_EQ(sink.samples.back().flags, SampleFlags::None);

    writer.WriteDataSample(payload, sizeof payload, DataSampleKey::Ordinary);
    EXPECT_EQ(Word(sink.samples.back()), 0x8002);
    writer.WriteDataSample(payload, sizeof payload, DataSampleKey::Key);
    EXPECT_EQ(Word(sink.samples.back()), 0x8000) << "a key sample restarts the data sequence";
    EXPECT_EQ(sink.samples.back().flags, SampleFlags::CleanPoint);

    // The last key sample was 0, the paused one uses up 1 without reaching the sink, and the next
    // is 2.
    const std::size_t before = sink.samples.size();
    writer.Pause();
    writer.WriteDataSample(payload, sizeof payload, DataSampleKey::Ordinary);
    writer.Resume();
    writer.WriteDataSample(payload, sizeof payload, DataSampleKey::Ordinary);
    EXPECT_EQ(sink.samples.size(), before + 1);
    EXPECT_EQ(Word(sink.samples.back()), 0x8002) << "a paused sample still takes its number";
}

TEST_F(VncSampleWriterTest, KeepAliveAfterOneSecondWithoutSamplesAlsoWhilePaused)
{
    writer.BeginWriting();
    WriteChunk(ScreenBytes(20, 1));
    timing.Advance(999);
    writer.WriteKeepAlive();
    EXPECT_EQ(sink.samples.size(), 1u) << "999 ms idle";
    timing.Advance(1);
    // Setting the clock back does not put off the keep-alive: idle time is measured by the timing,
    // and the clock only supplies the stamp, 123 ms or 1,230,000.
    clock.nowMs = 123;
    writer.WriteKeepAlive();
    ASSERT_EQ(sink.samples.size(), 2u);
    const RecordedSample& keepAlive = sink.samples.back();
    EXPECT_EQ(keepAlive.bytes, (std::vector<std::uint8_t>{0x00, 0xC0}));
    EXPECT_TRUE(keepAlive.throughInput);
    EXPECT_EQ(keepAlive.time100ns, 1'230'000u);
    writer.WriteKeepAlive();
    EXPECT_EQ(sink.samples.size(), 2u) << "the keep-alive itself counts as a sample";

    writer.Pause();
    // A pause drops chunks and board events but not keep-alives, which fall due after the same
    // second.
    timing.Advance(1000);
    writer.WriteKeepAlive();
    EXPECT_EQ(sink.samples.size(), 3u);
}

TEST_F(VncSampleWriterTest, ThrottleHoldsTheUpdateThreadWithoutTheLock)
{
    // The rate is in bits: 8000 a second over a window of 1000 ms allows 1000 bytes.
    writer.SetRate(8 * 1000, 1000);  // 1000 bytes per second over one second
    writer.BeginWriting();
    int lockedFromAnotherThread = 0;
    // Runs inside the writer's sleep, on the thread that is writing. A second thread has to take
    // the lock, because only that shows the sleeping one does not hold it.
    timing.onSleep = [&] {
        auto other = std::async(std::launch::async, [&] {
            writer.Lock();
            writer.Unlock();
            return 1;
        });
        if (other.wait_for(std::chrono::seconds(5)) == std::future_status::ready)
            lockedFromAnotherThread += other.get();
    };
    // Noise barely compresses, so each chunk is close to 900 bytes.
    std::uint32_t seed = 5;
    // The seed is captured by reference, so it runs on and the second chunk differs from the
    // first.
    auto noise = [&seed] {
        std::vector<std::uint8_t> bytes(900);
        for (std::uint8_t& b : bytes) {
            seed = seed * 1664525u + 1013904223u;
            b = static_cast<std::uint8_t>(seed >> 24);
        }
        return bytes;
    };
    WriteChunk(noise());
    EXPECT_EQ(timing.sleeps, 0) << "the first chunk fits the window";
    // Two chunks come to about 1800 bytes against the 1000 allowed, so this one has to wait.
    WriteChunk(noise());
    EXPECT_GT(timing.sleeps, 0);
    // The lock was free during every sleep, not just one.
    EXPECT_EQ(lockedFromAnotherThread, timing.sleeps);
    // No real time passes: ManualTiming moves its timers by the length of each sleep, and that is
    // how the first chunk ages out of the window.
    EXPECT_GE(static_cast<std::uint32_t>(timing.sleeps) * CVncSampleWriter::kThrottleStepMs, 900u)
        << "held until the first chunk left the window";
}

}  // namespace
}  // namespace morvu
