// The renderer filter's data stream: chunks of one zlib stream in, the byte
// stream a live connection would have given out.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "filters/skylet/CAvSampleStream.h"
#include "recorder/screen/ScreenStreamFormat.h"
#include "remote/rfb/CAvException.h"

namespace morvu {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Byte i is i * 7 / 3 + salt, cut to 8 bits: salt 1 gives 1, 3, 5, 8. Patterns of one length with
// different salts differ at each position, so bytes taken from the wrong chunk show up in a
// comparison.
Bytes Pattern(std::size_t n, std::uint8_t salt)
{
    Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 / 3 + salt);
    return bytes;
}

RfbSessionInfo SmallSession()
{
    RfbSessionInfo info;
    info.width = 32;
    info.height = 16;
    info.pixelFormat = PixelFormat::TrueColour8();
    return info;
}

// One running deflate stream cut into sync-flushed chunks, as the recorder cuts it.
class Compressor {
public:
    Compressor() { deflateInit(&m_zs, 6); }
    ~Compressor() { deflateEnd(&m_zs); }
    // Z_SYNC_FLUSH ends the output on a byte boundary with all input so far decodable, but keeps
    // the compression window. A chunk can therefore refer back to earlier ones and inflates only
    // after them, in order. The 1024 spare bytes leave room for the stream header and flush
    // marker, so one deflate call is enough.
    Bytes Chunk(const Bytes& data)
    {
        Bytes out(data.size() + 1024);
        m_zs.next_in = const_cast<Bytef*>(data.data());
        m_zs.avail_in = static_cast<uInt>(data.size());
        m_zs.next_out = out.data();
        m_zs.avail_out = static_cast<uInt>(out.size());
        deflate(&m_zs, Z_SYNC_FLUSH);
        // avail_out now counts the unused tail, so the difference is the compressed length.
        out.resize(out.size() - m_zs.avail_out);
        return out;
    }
    // A restart chunk: the header, then the first bytes of a new stream.
    Bytes Restart(const Bytes& data, const RfbSessionInfo& info = SmallSession())
    {
        // The reset has to come before Chunk: it drops the window, so the body opens a new zlib
        // stream that needs nothing sent earlier.
        deflateReset(&m_zs);
        Bytes out(screenstream::kRestartHeaderBytes);
        screenstream::EncodeRestartHeader(info, out.data());
        const Bytes body = Chunk(data);
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }

private:
    z_stream m_zs{};
};

// The caller says whether the chunk is a restart, and the flag must agree with how the chunk was
// made, by Restart or by Chunk.
PushResult Push(CAvSampleStream& stream, const Bytes& chunk, bool restart, bool preroll = false)
{
    return stream.PushChunk(chunk.data(), chunk.size(), restart, preroll);
}

// Blocks until n bytes have come, so on the test's own thread ask only for what is already queued.
Bytes Read(CAvSampleStream& stream, std::size_t n)
{
    Bytes out(n);
    stream.ReadExact(out.data(), n);
    return out;
}

TEST(SampleStream, StartsAtTheFirstRestartChunkAndJoinsChunksInOrder)
{
    RefPtr<CAvSampleStream> stream(new CAvSampleStream);
    Compressor z;
    const Bytes first = Pattern(5000, 1);
    const Bytes second = Pattern(300, 2);
    // No restart has come yet, so there is no zlib stream this chunk could continue.
    EXPECT_EQ(Push(*stream, Pattern(10, 0), false), PushResult::Dropped);
    ASSERT_EQ(Push(*stream, z.Restart(first), true, true), PushResult::Queued);
    EXPECT_EQ(stream->GetSessionInfo()->width, 32);
    EXPECT_TRUE(stream->IsSilent());

    // A chunk's output comes out over as many reads as asked for, never
    // mixed with the next chunk's.
    Bytes got(first.size());
    // ReadSome may return less than asked, so the loop goes on from the count so far. At 1000
    // bytes a time, 5000 bytes take at least five reads.
    std::size_t done = 0;
    while (done < got.size())
        done += stream->ReadSome(got.data() + done, std::min<std::size_t>(1000, got.size() - done));
    EXPECT_EQ(got, first);

    // A bare sync-flush block inflates to nothing: the read goes on to the next chunk.
    ASSERT_EQ(Push(*stream, z.Chunk({}), false), PushResult::Queued);
    // This fills the second of the two buffers. With no reader on another thread, a third push
    // before the read below would block the test.
    ASSERT_EQ(Push(*stream, z.Chunk(second), false), PushResult::Queued);
    EXPECT_FALSE(stream->IsSilent());
    EXPECT_EQ(Read(*stream, second.size()), second);

    // Write, compression switches and bandwidth have no effect and never block.
    EXPECT_EQ(stream->Write("x", 1), 1u);
    stream->SetCompress(true, 7);
    stream->SetBandwidth(1);
    stream->WaitBandwidth();
    const Bytes third = Pattern(64, 3);
    Push(*stream, z.Chunk(third), false);
    EXPECT_EQ(Read(*stream, third.size()), third);
}

TEST(SampleStream, ChunksFillingTheOutputExactlyInflate)
{
    // Output that ends exactly where the output area ends, at its first size and after growing.
    for (std::size_t size : {std::size_t{4096}, std::size_t{8192}, std::size_t{65536}}) {
        // A new stream for each size, so an output area grown for one size cannot help the next.
        // When inflate stops with no output space left, it can't tell whether more is pending; the
        // extra call may then return Z_BUF_ERROR, which zlib does not treat as fatal.
        RefPtr<CAvSampleStream> stream(new CAvSampleStream);
        Compressor z;
        const Bytes data = Pattern(size, 5);
        Push(*stream, z.Restart(data), true);
        EXPECT_EQ(Read(*stream, size), data) << size;
    }
}

TEST(SampleStream, CloseEndsAWaitingReaderAndAWaitingPush)
{
    RefPtr<CAvSampleStream> stream(new CAvSampleStream);
    auto reader = std::async(std::launch::async, [&] {
        std::uint8_t b;
        stream->ReadExact(&b, 1);
    });
    // Gives the reader time to start waiting; nothing signals that it has.
    std::this_thread::sleep_for(50ms);
    stream->Close();
    // The future keeps the exception thrown on the reader's thread, and get() throws it again
    // here.
    EXPECT_THROW(reader.get(), DataSourceTerminated);

    RefPtr<CAvSampleStream> full(new CAvSampleStream);
    Compressor z;
    Push(*full, z.Restart(Pattern(10, 1)), true);
    Push(*full, z.Chunk(Pattern(10, 2)), false);
    auto pusher = std::async(std::launch::async, [&] { return Push(*full, z.Chunk(Pattern(10, 3)), false); });
    EXPECT_EQ(pusher.wait_for(120ms), std::future_status::timeout);  // both buffers wait to be decoded
    // Close must come before get(): nobody reads this stream, so the push would otherwise wait
    // forever.
    full->Close();
    EXPECT_EQ(pusher.get(), PushResult::Dropped);
    // After Close even a restart chunk is turned away.
    EXPECT_EQ(Push(*full, z.Restart(Pattern(10, 4)), true), PushResult::Dropped);
}

TEST(SampleStream, AFailedChunkStopsTheStreamUntilItIsReopened)
{
    RefPtr<CAvSampleStream> stream(new CAvSampleStream);
    Compressor z;
    Push(*stream, z.Restart(Pattern(100, 1)), true);
    Bytes broken = z.Chunk(Pattern(100, 2));
    // The chunk before ended on a byte boundary, so inflate reads 0xFF as a block header. Its
    // block type bits are 11, which deflate reserves, so decoding fails at once.
    broken.assign(broken.size(), 0xFF);
    Push(*stream, broken, false);
    // The good chunk still comes out whole; the error is raised only by the read that needs the
    // broken one.
    Read(*stream, 100);
    try {
        Read(*stream, 1);
        FAIL() << "a broken chunk was inflated";
    } catch (const InternalErrException& e) {
        EXPECT_EQ(e.GetCode(), 11000);
        EXPECT_EQ(e.GetText(), "Failed to decompress data stream");
    }
    // The failure outlasts the exception. The four pushes that follow outnumber the two buffers,
    // so if one waited for space the test would hang.
    EXPECT_TRUE(stream->HasFailed());
    // Pushing never waits for a reader that has gone.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Push(*stream, z.Chunk(Pattern(10, 3)), false), PushResult::Dropped);

    stream->Reopen();
    EXPECT_FALSE(stream->HasFailed());
    Compressor fresh;
    const Bytes again = Pattern(200, 4);
    ASSERT_EQ(Push(*stream, fresh.Restart(again), true), PushResult::Queued);
    EXPECT_EQ(Read(*stream, again.size()), again);
}

TEST(SampleStream, RecoverDropsQueuedChunksBeforeTheNextRestart)
{
    RefPtr<CAvSampleStream> stream(new CAvSampleStream);
    Compressor z;
    Push(*stream, z.Restart(Pattern(50, 1)), true);
    // Empties the first buffer, so that the next two pushes both fit without a reader.
    Read(*stream, 50);
    Push(*stream, z.Chunk(Pattern(50, 2)), false);
    Compressor fresh;
    const Bytes restart = Pattern(80, 3);
    Push(*stream, fresh.Restart(restart), true);
    // The queue holds a plain chunk and then a restart. Recover discards the first and keeps the
    // second, so the next read begins with the restart's data.
    stream->Recover();
    EXPECT_EQ(Read(*stream, restart.size()), restart);

    // With no restart chunk queued, Recover waits for the next one.
    Push(*stream, fresh.Chunk(Pattern(20, 4)), false);
    stream->Recover();
    // This chunk continues a stream whose previous chunk was just discarded, so it could not be
    // inflated correctly.
    EXPECT_EQ(Push(*stream, fresh.Chunk(Pattern(20, 5)), false), PushResult::Dropped);
}

TEST(SampleStream, RefusesRestartHeadersItCannotHold)
{
    struct Case {
        const char* what;
        void (*change)(RfbSessionInfo&);
    };
    // The first two cases test separate limits: 16385 x 16 is only 262,160 pixels, so just its
    // side is too long, while 16384 x 8192 keeps within the side limit but has 134,217,728 pixels.
    const Case cases[] = {
        {"wider than the largest side", [](RfbSessionInfo& i) { i.width = 16385; }},
        {"more pixels than a desktop", [](RfbSessionInfo& i) { i.width = 16384, i.height = 8192; }},
        {"24 bits per pixel", [](RfbSessionInfo& i) { i.pixelFormat.bitsPerPixel = 24; }},
        {"depth 0", [](RfbSessionInfo& i) { i.pixelFormat.depth = 0; }},
        {"depth above the pixel size", [](RfbSessionInfo& i) { i.pixelFormat.depth = 9; }},
        {"colour map", [](RfbSessionInfo& i) { i.pixelFormat.trueColour = 0; }},
        {"shift past the pixel", [](RfbSessionInfo& i) { i.pixelFormat.blueShift = 8; }},
        {"maximum past the pixel", [](RfbSessionInfo& i) { i.pixelFormat.blueMax = 7; }},
        {"maximum 0", [](RfbSessionInfo& i) { i.pixelFormat.redMax = 0; }},
    };
    // The unchanged session must pass, or the refusals below would not prove that the changed
    // field caused them.
    EXPECT_TRUE(CAvSampleStream::IsAcceptableSession(SmallSession()));
    for (const Case& c : cases) {
        RfbSessionInfo info = SmallSession();
        c.change(info);
        EXPECT_FALSE(CAvSampleStream::IsAcceptableSession(info)) << c.what;
        RefPtr<CAvSampleStream> stream(new CAvSampleStream);
        Compressor z;
        // The push must refuse what the static check refuses. Rejected marks a bad header, unlike
        // Dropped, which the other tests get for chunks the stream cannot use in its present
        // state.
        EXPECT_EQ(Push(*stream, z.Restart(Pattern(10, 1), info), true), PushResult::Rejected) << c.what;
    }
    RefPtr<CAvSampleStream> stream(new CAvSampleStream);
    // One byte short of a full header, so there is no complete session description to check.
    const Bytes shortHeader(screenstream::kRestartHeaderBytes - 1, 0);
    EXPECT_EQ(Push(*stream, shortHeader, true), PushResult::Rejected);
}

}  // namespace
}  // namespace morvu
