// The reader utility over what the writer makes, and over samples that are
// not in the stream's format.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <vector>

#include "ScreenStreamFakes.h"
#include "recorder/events/BoardEventDecoder.h"
#include "recorder/events/CBoardEventStream.h"
#include "recorder/screen/CScreenStreamReader.h"
#include "recorder/screen/CVncSampleWriter.h"
#include "remote/rfb/CAvException.h"

namespace morvu {
namespace {

using namespace screenstream;
using Bytes = std::vector<std::uint8_t>;

// Checks the reader against samples a real writer made and against samples built by hand. The
// fixture's writer puts its output into a memory sink, and the tests pick samples from there and
// hand them to one reader, leaving some out to make a gap. That reader carries its place in the
// zlib stream and in the sequence from one Read to the next, so the order of the calls matters.
// Hand-made samples cover malformed input and the largest screen.
Bytes Pattern(std::size_t n, std::uint8_t salt)
{
    Bytes bytes(n);
    // Integer division: with salt 1 the bytes run 1, 5, 9, 14. Different salts give different
    // chunks, so a mix-up shows.
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 31 / 7 + salt);
    return bytes;
}

class ScreenStreamReaderTest : public ::testing::Test {
protected:
    ScreenStreamReaderTest()
    {
        writer.SetClock(&clock);
        writer.SetRate(100'000'000, 1000);
        RfbSessionInfo info;
        info.width = 640;
        info.height = 480;
        info.pixelFormat = PixelFormat::TrueColour8();
        writer.SetSessionInfo(&info);
        // Writing begins here for all tests, so the first Chunk of each is sequence 0 and carries
        // the restart header.
        writer.BeginWriting();
    }

    void Chunk(const Bytes& bytes)
    {
        writer.Write(bytes.data(), static_cast<int>(bytes.size()));
        writer.Flush();
    }

    ScreenSample Read(const testing::RecordedSample& s)
    {
        return reader.Read(s.bytes.data(), s.bytes.size());
    }

    testing::MemorySink sink;
    testing::ManualClock clock;
    testing::ManualTiming timing;
    // Declared after the sink, clock and timing it is given: members are destroyed in reverse
    // order, so those three outlive it.
    CVncSampleWriter writer{sink, timing};
    CScreenStreamReader reader;
};

TEST_F(ScreenStreamReaderTest, ReadsBackChunksEventsAndKeepAlives)
{
    CBoardEventStream events(writer);
    const Bytes first = Pattern(3000, 1);
    const Bytes second = Pattern(70, 2);
    Chunk(first);
    events.WritePointer(4, 5, PointerVisibility::Shown);
    events.FlushEvents();
    Chunk(second);
    // A keep-alive is written only after a full second without samples.
    timing.Advance(1000);
    writer.WriteKeepAlive();

    ASSERT_EQ(sink.samples.size(), 4u);
    ScreenSample s = Read(sink.samples[0]);
    EXPECT_EQ(s.kind, SampleKind::Chunk);
    EXPECT_TRUE(s.restart);
    EXPECT_EQ(s.session.width, 640);
    EXPECT_EQ(s.session.height, 480);
    EXPECT_EQ(s.session.pixelFormat.bitsPerPixel, 8);
    // In the header, bits per pixel opens the pixel format and the blue shift is its last field
    // before the padding, so misplaced fields in between show up here.
    EXPECT_EQ(s.session.pixelFormat.blueShift, 6);
    EXPECT_EQ(Bytes(s.bytes.begin(), s.bytes.end()), first);

    s = Read(sink.samples[1]);
    EXPECT_EQ(s.kind, SampleKind::BoardEvents);
    // Board events count on their own: this sample is 0, and the chunk after it is still chunk 1.
    EXPECT_EQ(s.sequence, 0);
    const std::vector<BoardEvent> decoded = DecodeBoardEvents(s.bytes.data(), s.bytes.size());
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].Describe(), "pointer shown=1 x=4 y=5");

    s = Read(sink.samples[2]);
    EXPECT_EQ(s.sequence, 1);
    EXPECT_FALSE(s.restart);
    EXPECT_EQ(s.state, ChunkState::Inflated);
    EXPECT_EQ(Bytes(s.bytes.begin(), s.bytes.end()), second);

    EXPECT_EQ(Read(sink.samples[3]).kind, SampleKind::KeepAlive);
}

TEST_F(ScreenStreamReaderTest, AfterAGapResumesOnlyAtTheNextSequenceZero)
{
    for (std::uint8_t i = 0; i < 4; ++i)
        Chunk(Pattern(500, i));
    // Nothing is pending, so this adds no sample; it only makes the next chunk sequence 0. The six
    // samples are numbered 0, 1, 2, 3, 0, 1.
    writer.FlushAndReset();
    const Bytes fresh = Pattern(500, 9);
    Chunk(fresh);
    Chunk(Pattern(500, 10));
    ASSERT_EQ(sink.samples.size(), 6u);

    EXPECT_EQ(Read(sink.samples[0]).state, ChunkState::Inflated);
    // Sample 1 is lost.
    EXPECT_EQ(Read(sink.samples[2]).state, ChunkState::Skipped);
    EXPECT_FALSE(reader.InStep());
    // Sequence 3 does follow 2, but its data builds on the lost chunk, so being consecutive again
    // is not enough.
    EXPECT_EQ(Read(sink.samples[3]).state, ChunkState::Skipped);
    const ScreenSample restart = Read(sink.samples[4]);
    EXPECT_EQ(restart.state, ChunkState::Inflated);
    EXPECT_EQ(Bytes(restart.bytes.begin(), restart.bytes.end()), fresh);
    EXPECT_EQ(Read(sink.samples[5]).state, ChunkState::Inflated);

    reader.Resynchronise();
    EXPECT_EQ(Read(sink.samples[5]).state, ChunkState::Skipped);
}

TEST_F(ScreenStreamReaderTest, RefusesSamplesOutsideTheFormat)
{
    Chunk(Pattern(500, 1));
    const Bytes restart = sink.samples[0].bytes;
    Bytes damaged = restart;
    // Byte 24 is the first after the 2-byte word, the 20-byte restart header and the 2-byte zlib
    // header, so only the deflate data is damaged.
    for (std::size_t i = 24; i < damaged.size(); ++i)
        damaged[i] ^= 0x5A;
    struct Case {
        const char* name;
        Bytes sample;
    };
    // The word is little-endian, with the kind in the top two bits and the sequence in the low 14.
    // AD BF is 0xBFAD: kind 10, sequence 0x3FAD, which is 16301, one past the last data sequence.
    const Case cases[] = {
        {"shorter than the header word", {0x00}},
        {"kind 01", {0x00, 0x40}},
        {"keep-alive with bytes after it", {0x00, 0xC0, 0x00}},
        {"keep-alive word with a sequence", {0x01, 0xC0}},
        {"chunk sequence 16383", {0xFF, 0x3F, 0x00}},
        {"data sequence 16301", {0xAD, 0xBF, '0', 1, 0, 33}},
        {"restart chunk shorter than its header", Bytes(restart.begin(), restart.begin() + 12)},
        {"restart chunk whose data does not inflate", damaged},
        {"board events of unknown framing", {0x00, 0x80, 'q'}},
    };
    for (const Case& c : cases) {
        // One reader takes every case in turn, so a refused sample must not keep it from taking
        // the good restart at the end.
        EXPECT_THROW(reader.Read(c.sample.data(), c.sample.size()), InternalErrException) << c.name;
    }
    EXPECT_FALSE(reader.InStep());
    EXPECT_EQ(reader.Read(restart.data(), restart.size()).state, ChunkState::Inflated)
        << "a good restart resumes";
}

// A restart chunk for an 8192 x 8192 screen at 32 bits per pixel whose
// compressed bytes inflate to `prefix` followed by zeros, `inflatedBytes` in
// all. Each mebibyte of zeros follows a full flush, so it compresses to the
// same bytes every time: they are made once and repeated.
Bytes LargestScreenChunk(const Bytes& prefix, std::uint64_t inflatedBytes)
{
    RfbSessionInfo info;
    info.width = 8192;
    info.height = 8192;
    info.pixelFormat = PixelFormat::Rgb888();
    // The word stays zero, which means a chunk with sequence 0, the only kind that carries a
    // restart header.
    Bytes chunk(kHeaderWordBytes + kRestartHeaderBytes);
    EncodeRestartHeader(info, chunk.data() + kHeaderWordBytes);
    z_stream zs{};
    EXPECT_EQ(deflateInit(&zs, Z_BEST_SPEED), Z_OK);
    // Hides zlib's function of the same name, hence the :: in the call below. Output space left
    // over after a call tells that the flush is complete.
    const auto deflate = [&zs](const std::uint8_t* data, std::size_t size, int flush) {
        Bytes compressed;
        std::uint8_t out[1 << 16];
        zs.next_in = const_cast<std::uint8_t*>(data);
        zs.avail_in = static_cast<uInt>(size);
        do {
            zs.next_out = out;
            zs.avail_out = sizeof out;
            ::deflate(&zs, flush);
            compressed.insert(compressed.end(), out, out + (sizeof out - zs.avail_out));
        } while (zs.avail_out == 0);
        return compressed;
    };
    // The full flush makes the compressor forget the prefix, so the mebibyte after it refers to
    // nothing earlier and can be repeated.
    const Bytes head = deflate(prefix.data(), prefix.size(), Z_FULL_FLUSH);
    chunk.insert(chunk.end(), head.begin(), head.end());
    const Bytes zeros(1 << 20, 0);
    const Bytes mebibyte = deflate(zeros.data(), zeros.size(), Z_FULL_FLUSH);
    // Unsigned, so inflatedBytes must not be less than the prefix size.
    std::uint64_t left = inflatedBytes - prefix.size();
    for (; left >= zeros.size(); left -= zeros.size())
        chunk.insert(chunk.end(), mebibyte.begin(), mebibyte.end());
    const Bytes tail = deflate(zeros.data(), static_cast<std::size_t>(left), Z_SYNC_FLUSH);
    chunk.insert(chunk.end(), tail.begin(), tail.end());
    // The stream is never finished, so it has no checksum trailer that the repeated blocks would
    // contradict.
    deflateEnd(&zs);
    return chunk;
}

// A full-screen update at the largest screen a recording holds, as the
// writer records it: the update's header, one rectangle of 8192 x 8192
// (ZRLE, encoding 16) with its length word, and 16384 tiles each sent raw
// (subencoding 0, then 64 x 64 pixels of 4 bytes). One byte more than any
// update holds is refused.
TEST_F(ScreenStreamReaderTest, TakesTheLargestUpdateAndRefusesMore)
{
    // Big-endian, unlike the restart header: 0x20, 0 is 8192, for the width and again for the
    // height.
    const Bytes update = {0, 0, 0, 1, 0, 0, 0, 0, 0x20, 0, 0x20, 0, 0, 0, 0, 16, 0, 0, 0, 0};
    // 8192 / 64 is 128 tiles a side, 16384 in all; with the 20 bytes above that makes 268,451,860.
    const std::uint64_t largest = update.size() + 16384 * (1 + 64 * 64 * 4);
    const Bytes chunk = LargestScreenChunk(update, largest);
    const ScreenSample sample = reader.Read(chunk.data(), chunk.size());
    EXPECT_EQ(sample.state, ChunkState::Inflated);
    EXPECT_EQ(sample.bytes.size(), largest);

    const Bytes over = LargestScreenChunk(update, kMaxChunkInflatedBytes + 1);
    EXPECT_THROW(reader.Read(over.data(), over.size()), InternalErrException);
}

}  // namespace
}  // namespace morvu
