// The compressing streams against zlib itself: raw DEFLATE out, raw DEFLATE
// or gzip in, and the source left where the compressed data ends.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <sstream>
#include <stdexcept>

#include "StreamTestSupport.h"
#include "board/stream/ApErrorCodes.h"
#include "board/stream/DeflateOStream.h"
#include "board/stream/InflateIStream.h"

using namespace streamtest;

namespace {

// A short last read sets the fail state yet still delivers bytes, hence the gcount test. For 2500
// bytes the reads give 1000, 1000 and 500, and the fourth gives none and ends the loop.
std::string ReadAll(std::istream& in)
{
    std::ostringstream content;
    char chunk[1000];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
        content.write(chunk, in.gcount());
    return content.str();
}

std::string InflateThroughStream(const std::string& packed)
{
    std::istringstream source(packed);
    InflateIStream inflater(source);
    return ReadAll(inflater);
}

// Text that compresses well, then bytes that do not: several DEFLATE blocks.
std::string MixedContent(size_t sizeBytes)
{
    std::string content;
    // The size is a minimum, not exact: the text stops at the first whole line past half. For 10
    // bytes the single line "page 0: brushpen stroke" with its newline already makes 24, and no
    // random bytes follow.
    for (int line = 0; content.size() < sizeBytes / 2; ++line) {
        content += "page " + std::to_string(line) + ": brushpen stroke\n";
    }
    // The seed is fixed and the generator's sequence is set by the standard, so each run
    // compresses the same bytes.
    std::mt19937 random(1234);
    while (content.size() < sizeBytes)
        content.push_back(static_cast<char>(random()));
    return content;
}

// A null name or comment, or an empty extra, leaves that field out of the header altogether.
struct GzipFields {
    const char* name = nullptr;
    const char* comment = nullptr;
    std::string extra;
    bool headerCrc = false;
};

// A real gzip file made by zlib's own gzip writer.
std::string ZlibGzip(const std::string& content, const GzipFields& fields)
{
    z_stream zs{};
    // Window bits of 15 plus 16 ask zlib for a gzip wrapper around the data instead of its own.
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    gz_header header{};
    // zlib keeps only pointers to the header and its fields and reads them during deflate, so
    // these copies must live until that call is over. They also provide the non-const memory
    // gz_header wants.
    std::string name = fields.name ? fields.name : "";
    std::string comment = fields.comment ? fields.comment : "";
    std::string extra = fields.extra;
    header.name = fields.name ? reinterpret_cast<Bytef*>(name.data()) : Z_NULL;
    header.comment = fields.comment ? reinterpret_cast<Bytef*>(comment.data()) : Z_NULL;
    header.extra = extra.empty() ? Z_NULL : reinterpret_cast<Bytef*>(extra.data());
    header.extra_len = static_cast<uInt>(extra.size());
    header.hcrc = fields.headerCrc ? 1 : 0;
    deflateSetHeader(&zs, &header);
    // Asked after deflateSetHeader, so that the bound can take the header into account. The buffer
    // has to hold everything, because deflate is called just once.
    std::string packed(deflateBound(&zs, content.size()) + 1024, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    zs.avail_in = static_cast<uInt>(content.size());
    zs.next_out = reinterpret_cast<Bytef*>(packed.data());
    zs.avail_out = static_cast<uInt>(packed.size());
    const int result = deflate(&zs, Z_FINISH);
    packed.resize(zs.total_out);
    // The zlib state is released before the result is checked, so the throw below does not leak
    // it.
    deflateEnd(&zs);
    if (result != Z_STREAM_END)
        throw std::runtime_error("deflate");
    return packed;
}

}  // namespace

TEST(CompressingStreams, NothingWrittenGivesAnEmptyRawDeflateStream)
{
    std::ostringstream target;
    // Kept outside the inner scope to be compared once the deflater is gone: equal sizes show that
    // the destructor adds nothing after Finish.
    std::streamsize finished = 0;
    {
        DeflateOStream deflater(target);
        finished = deflater.Finish();
        EXPECT_TRUE(deflater.good());
    }
    const std::string packed = target.str();
    EXPECT_EQ(finished, static_cast<std::streamsize>(packed.size()));
    EXPECT_GT(packed.size(), 0u);
    EXPECT_LE(packed.size(), 8u);
    EXPECT_NE(static_cast<unsigned char>(packed[0]), 0x1F);
    EXPECT_EQ(ZlibInflateRaw(packed), "");
    EXPECT_EQ(InflateThroughStream(packed), "");
}

TEST(CompressingStreams, LargeContentRoundTripsThroughZlibBothWays)
{
    const std::string content = MixedContent(300 * 1024);
    // The sizes share no common step, so write borders fall at different places in the content;
    // the last write of a case is cut to what remains.
    struct Case {
        const char* name;
        size_t writeSizeBytes;
    } cases[] = {{"one write", content.size()}, {"small writes", 7}, {"put area sized writes", 4095}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream target;
        {
            DeflateOStream deflater(target);
            for (size_t at = 0; at < content.size(); at += c.writeSizeBytes) {
                deflater.write(content.data() + at,
                               static_cast<std::streamsize>(std::min(c.writeSizeBytes, content.size() - at)));
            }
            // A flush in front of Finish must not end the stream or spoil what follows it.
            deflater.flush();
            deflater.Finish();
            EXPECT_TRUE(deflater.good());
        }
        const std::string packed = target.str();
        EXPECT_NE(static_cast<unsigned char>(packed[0]), 0x1F) << "bare DEFLATE, no gzip header";
        // Compared inside EXPECT_TRUE so that a failure does not print 300 KB of partly random
        // bytes.
        EXPECT_TRUE(ZlibInflateRaw(packed) == content) << "zlib reads what we write";
    }
    EXPECT_TRUE(InflateThroughStream(ZlibDeflateRaw(content)) == content) << "we read what zlib writes";
}

TEST(CompressingStreams, GzipVariantsReadBackIdentically)
{
    const std::string content = MixedContent(20 * 1024);
    // A gzip file ends in eight bytes, the CRC-32 and then the content size, four each. Flipping
    // bits in one byte of both makes them wrong, and the content is still expected in full: the
    // reader does not reject a bad trailer.
    auto withBadTrailer = [](std::string packed) {
        packed[packed.size() - 8] ^= 0x55;  // CRC-32
        packed[packed.size() - 1] ^= 0x55;  // size
        return packed;
    };
    // The 300-byte extra field needs both bytes of its length, 300 being 1 x 256 + 44, so a reader
    // that used only the low byte would step over too little.
    struct Case {
        const char* name;
        std::string packed;
    } cases[] = {
        {"plain header", ZlibGzip(content, {})},
        {"file name and comment", ZlibGzip(content, {"board.wbx", "saved by a test", "", false})},
        {"extra field", ZlibGzip(content, {nullptr, nullptr, std::string(300, 'x'), false})},
        {"header CRC", ZlibGzip(content, {nullptr, nullptr, "", true})},
        {"every field", ZlibGzip(content, {"n", "c", "extra", true})},
        {"wrong trailer", withBadTrailer(ZlibGzip(content, {"board.wbx", nullptr, "", false}))},
        // Headers that are not stepped over: decompression starts after the flag byte.
        {"reserved flag bit", Bytes({0x1F, 0x8B, 8, 0x20}) + ZlibDeflateRaw(content)},
        {"method other than deflate", Bytes({0x1F, 0x8B, 7, 0}) + ZlibDeflateRaw(content)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream source(c.packed);
        InflateIStream inflater(source);
        // Asked before anything is read, and true for the last two cases as well: it tells that
        // the gzip mark was seen, not that the whole header was understood.
        EXPECT_TRUE(inflater.rdbuf()->GzipHeaderFound());
        EXPECT_TRUE(ReadAll(inflater) == content);
    }
}

TEST(CompressingStreams, EmptyFlushesAreNoErrorAndFinishingTwiceWritesNothing)
{
    std::ostringstream target;
    {
        DeflateOStream deflater(target);
        deflater.flush();
        EXPECT_TRUE(deflater.good());
        deflater << "abc";
        // The second flush in a row has no new input. zlib answers such a call with Z_BUF_ERROR,
        // which must not turn into a stream error.
        deflater.flush();
        deflater.flush();
        EXPECT_TRUE(deflater.good());
        EXPECT_GT(deflater.Finish(), 0);
        const std::string once = target.str();
        // Called on the buffer itself, so the 0 and the unchanged target come from there and not
        // from a check in the stream.
        EXPECT_EQ(deflater.rdbuf()->Finish(), 0);
        EXPECT_EQ(target.str(), once);
        EXPECT_TRUE(deflater.good());

        // Content after the end would be lost: the stream says so.
        deflater << std::string(10000, 'x');
        // Forces out whatever still sits in the put area, so the failure has shown by the time the
        // state is checked.
        deflater.flush();
        EXPECT_TRUE(deflater.bad());
    }
    // The refused content left no trace behind the finished data.
    EXPECT_EQ(InflateThroughStream(target.str()), "abc");
}

TEST(CompressingStreams, DestructionKeepsBytesThatWereNeverFlushed)
{
    std::ostringstream target;
    {
        // The inner scope matters: only the destructor completes the data here, and the target
        // must outlive the deflater to receive it.
        DeflateOStream deflater(target);
        deflater << "written but not flushed";
    }
    EXPECT_EQ(ZlibInflateRaw(target.str()), "written but not flushed");
}

TEST(CompressingStreams, SourceIsLeftJustAfterTheCompressedData)
{
    // With the small size the tail lies a few dozen bytes into the source, where buffered reading
    // easily takes it along; the large one spreads the data over more than 25 KB.
    for (size_t sizeBytes : {size_t{10}, size_t{50 * 1024}}) {
        SCOPED_TRACE(sizeBytes);
        const std::string content = MixedContent(sizeBytes);
        std::istringstream source(ZlibDeflateRaw(content) + "TAIL");
        {
            // The source is used again only after the inflater is destroyed. It must then stand at
            // the tail and also be in a state that still allows reading.
            InflateIStream inflater(source);
            EXPECT_TRUE(ReadAll(inflater) == content);
        }
        char tail[5] = {};
        source.read(tail, 4);
        EXPECT_EQ(std::string(tail), "TAIL");
    }
}

TEST(CompressingStreams, BrokenDataEndsWhereItBreaksAndTheTaggedReaderSaysSo)
{
    // 1000 ints in a block that is not the last, then a block header of the
    // reserved type 3.
    const std::string values = Written([](TaggedStream& s) {
        for (int i = 0; i < 1000; ++i)
            WriteTaggedInt(s, i);
    });
    z_stream zs{};
    ASSERT_EQ(deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string packed(deflateBound(&zs, values.size()) + 64, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(values.data()));
    zs.avail_in = static_cast<uInt>(values.size());
    zs.next_out = reinterpret_cast<Bytef*>(packed.data());
    zs.avail_out = static_cast<uInt>(packed.size());
    // A sync flush closes the current block without marking it as the last and ends on a byte
    // border, so the bytes appended below are read as a new block header.
    ASSERT_EQ(deflate(&zs, Z_SYNC_FLUSH), Z_OK);
    packed.resize(zs.total_out);
    deflateEnd(&zs);
    // The low three bits of 0x07 are all set: one says this is the last block, the other two give
    // type 3.
    packed += Bytes({0x07, 0xFF, 0xFF});

    std::istringstream source(packed);
    InflateIStream inflater(source);
    TaggedStream reader = TaggedStream::Reader(inflater);
    for (int i = 0; i < 1000; ++i) {
        // Starts outside the values written, 0 to 999, so a read that stores nothing is noticed.
        int32_t value = -1;
        ReadTaggedInt(reader, value);
        ASSERT_EQ(value, i);
    }
    const CApException e = ThrownBy([&] {
        int32_t v;
        ReadTaggedInt(reader, v);
    });
    EXPECT_EQ(e.code, kErrIncorrectType);
    EXPECT_EQ(e.message, "5 type excepted, but it's a 0");
    // The tagged reader reports only a wrong type; that the data was broken, and did not merely
    // end, can be learned from zlib's last result.
    EXPECT_EQ(inflater.rdbuf()->LastResult(), Z_DATA_ERROR);
}

TEST(CompressingStreams, PutBackWorksAcrossRefills)
{
    const std::string content = MixedContent(10000);
    std::istringstream source(ZlibDeflateRaw(content));
    // Both sizes are 4096, well below the 10000 bytes of content, so reading on needs another
    // refill.
    InflateIStream inflater(source, InflateIStream::kDefaultWindowBits, 4096, 4096);
    std::string first(4096, '\0');
    inflater.read(first.data(), 4096);  // ends exactly at a refill of the read buffer
    ASSERT_TRUE(inflater.good());
    // get returns 0 to 255, so the expected char is made unsigned first; a negative one would
    // never match.
    EXPECT_EQ(inflater.get(), static_cast<unsigned char>(content[4096]));
    EXPECT_TRUE(inflater.unget());
    // The first unget steps back over byte 4096, the second over byte 4095, which came before the
    // refill. A refill therefore has to keep at least the last byte already read.
    EXPECT_TRUE(inflater.unget());
    EXPECT_EQ(inflater.get(), static_cast<unsigned char>(content[4095]));
}
