// Inflating compressed sections straight from the raw reader.

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "remote/rfb/CAvException.h"
#include "remote/stream/ZlibInStream.h"

namespace morvu {
namespace {

// Serves a byte string, at most chunkBytes per raw read.
class MemoryRawReader : public IRawByteReader {
public:
    explicit MemoryRawReader(std::vector<std::uint8_t> bytes, std::size_t chunkBytes = SIZE_MAX)
        : m_bytes(std::move(bytes)), m_chunkBytes(chunkBytes)
    {}

    std::size_t ReadRaw(void* buffer, std::size_t n, ReadMode mode) override
    {
        std::size_t want = mode == ReadMode::Exact ? n : std::min(n, m_chunkBytes);
        want = std::min(want, m_bytes.size() - m_position);
        if (want > 0)
            std::memcpy(buffer, m_bytes.data() + m_position, want);
        m_position += want;
        ++rawReads;
        return want;
    }

    int rawReads = 0;

private:
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_position = 0;
    std::size_t m_chunkBytes;
};

// One deflate stream, cut into sections at sync flushes, as a ZRLE server sends it.
std::vector<std::vector<std::uint8_t>> CompressSections(const std::vector<std::string>& parts)
{
    z_stream zs{};
    EXPECT_EQ(deflateInit(&zs, Z_DEFAULT_COMPRESSION), Z_OK);
    std::vector<std::vector<std::uint8_t>> sections;
    for (const std::string& part : parts) {
        std::vector<std::uint8_t> out(deflateBound(&zs, part.size()) + 64);
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(part.data()));
        zs.avail_in = static_cast<uInt>(part.size());
        zs.next_out = out.data();
        zs.avail_out = static_cast<uInt>(out.size());
        EXPECT_EQ(deflate(&zs, Z_SYNC_FLUSH), Z_OK);
        out.resize(out.size() - zs.avail_out);
        sections.push_back(out);
    }
    deflateEnd(&zs);
    return sections;
}

std::string Pattern(std::size_t bytes, unsigned seed)
{
    std::string s(bytes, '\0');
    unsigned x = seed;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>('a' + (x >> 16) % 7);
    }
    return s;
}

std::string ReadInflated(ZlibInStream& in, std::size_t bytes)
{
    std::string out(bytes, '\0');
    EXPECT_EQ(in.Read(out.data(), bytes, ReadMode::Exact), bytes);
    return out;
}

TEST(ZlibInStream, SectionsContinueOneInflateStream)
{
    const std::string first = Pattern(5000, 1);
    const std::string second = first.substr(100, 3000) + Pattern(2000, 2);  // refers back into the first
    const auto sections = CompressSections({first, second});
    std::vector<std::uint8_t> wire = sections[0];
    wire.insert(wire.end(), sections[1].begin(), sections[1].end());

    MemoryRawReader raw(wire);
    ZlibInStream in(raw);
    in.SetRemaining(static_cast<std::uint32_t>(sections[0].size()));
    EXPECT_EQ(ReadInflated(in, first.size()), first);
    // Exactly the section's bytes: nothing left over for the next one.
    EXPECT_EQ(in.GetRemaining(), 0u);
    EXPECT_FALSE(in.HasBufferedInput());

    in.SetRemaining(static_cast<std::uint32_t>(sections[1].size()));
    EXPECT_EQ(ReadInflated(in, second.size()), second);

    // A fresh stream cannot make sense of the second section alone.
    MemoryRawReader rawSecond(sections[1]);
    ZlibInStream fresh(rawSecond);
    fresh.SetRemaining(static_cast<std::uint32_t>(sections[1].size()));
    std::string out(second.size(), '\0');
    EXPECT_THROW(fresh.Read(out.data(), out.size(), ReadMode::Exact), InternalErrException);
}

TEST(ZlibInStream, DrainKeepsTheStreamInStepAfterAnUnreadTail)
{
    // The reader takes only the first 1000 of 5000 bytes of a section; the
    // next section still refers back into the unread tail, and the raw byte
    // after the sections must come next.
    const std::string first = Pattern(5000, 3);
    const std::string second = first.substr(4000, 900) + Pattern(500, 4);
    const auto sections = CompressSections({first, second});
    std::vector<std::uint8_t> wire = sections[0];
    wire.insert(wire.end(), sections[1].begin(), sections[1].end());
    wire.push_back(0x5A);

    MemoryRawReader raw(wire, 700);
    ZlibInStream in(raw);
    in.SetRemaining(static_cast<std::uint32_t>(sections[0].size()));
    EXPECT_EQ(ReadInflated(in, 1000), first.substr(0, 1000));
    in.Drain();
    EXPECT_EQ(in.GetRemaining(), 0u);
    EXPECT_FALSE(in.HasBufferedInput());

    in.SetRemaining(static_cast<std::uint32_t>(sections[1].size()));
    EXPECT_EQ(ReadInflated(in, second.size()), second);
    in.Drain();
    std::uint8_t next = 0;
    EXPECT_EQ(raw.ReadRaw(&next, 1, ReadMode::Exact), 1u);
    EXPECT_EQ(next, 0x5A);
}

TEST(ZlibInStream, LargeSectionIsTakenInBufferSizedRawReads)
{
    std::string big;
    for (unsigned i = 0; big.size() < 400000; ++i)
        big += Pattern(1000, i);  // poorly compressible: well above the input buffer
    const auto sections = CompressSections({big});
    ASSERT_GT(sections[0].size(), 2 * ZlibInStream::kInputBufferBytes);

    MemoryRawReader raw(sections[0]);
    ZlibInStream in(raw);
    in.SetRemaining(static_cast<std::uint32_t>(sections[0].size()));
    EXPECT_EQ(ReadInflated(in, big.size()), big);
    EXPECT_GE(raw.rawReads, static_cast<int>(sections[0].size() / ZlibInStream::kInputBufferBytes));
}

// The decoder's reads come in every size: single bytes and pixels served
// from what one inflate step made, and reads larger than that buffer, which
// must continue exactly where the small ones stopped.
TEST(ZlibInStream, ReadsOfEverySizeReturnTheSectionInOrder)
{
    std::string content;
    for (unsigned i = 0; content.size() < 3 * ZlibInStream::kOutputBufferBytes; ++i)
        content += Pattern(997, i);
    const auto sections = CompressSections({content});
    const std::vector<std::vector<std::size_t>> patterns = {
        {1},
        {1, 2, 3, 4, 5},
        {ZlibInStream::kOutputBufferBytes + 7, 1},
        {3, ZlibInStream::kOutputBufferBytes * 2, 2},
    };
    for (const auto& pattern : patterns) {
        SCOPED_TRACE(testing::Message() << "first read " << pattern[0] << ", " << pattern.size() << " sizes");
        MemoryRawReader raw(sections[0], 1000);
        ZlibInStream in(raw);
        in.SetRemaining(static_cast<std::uint32_t>(sections[0].size()));
        std::string got;
        for (std::size_t i = 0; got.size() < content.size(); ++i) {
            const std::size_t n = std::min(pattern[i % pattern.size()], content.size() - got.size());
            got += ReadInflated(in, n);
        }
        EXPECT_TRUE(got == content) << "inflated bytes differ";
        in.Drain();
        EXPECT_EQ(in.GetRemaining(), 0u);
    }
}

TEST(ZlibInStream, NonExactReadReturnsWhatOneStepGives)
{
    const std::string text = Pattern(3000, 3);
    const auto sections = CompressSections({text});
    MemoryRawReader raw(sections[0], 10);
    ZlibInStream in(raw);
    in.SetRemaining(static_cast<std::uint32_t>(sections[0].size()));
    std::string out(text.size(), '\0');
    const std::size_t got = in.Read(out.data(), out.size(), ReadMode::Some);
    EXPECT_LT(got, text.size());
    EXPECT_EQ(out.substr(0, got), text.substr(0, got));
}

TEST(ZlibInStream, Failures)
{
    const auto sections = CompressSections({Pattern(100, 4)});
    std::string out(200, '\0');

    // More inflated bytes than the section holds: inflate cannot progress.
    {
        MemoryRawReader raw(sections[0]);
        ZlibInStream in(raw);
        in.SetRemaining(static_cast<std::uint32_t>(sections[0].size()));
        try {
            in.Read(out.data(), out.size(), ReadMode::Exact);
            ADD_FAILURE() << "read past the section";
        } catch (const InternalErrException& e) {
            EXPECT_EQ(e.GetText(), "ZlibInStream: inflate failed:");
        }
    }
    // The socket brings nothing although compressed bytes are announced.
    {
        MemoryRawReader raw({});
        ZlibInStream in(raw);
        in.SetRemaining(50);
        try {
            in.Read(out.data(), 10, ReadMode::Exact);
            ADD_FAILURE() << "read from an empty socket";
        } catch (const InternalErrException& e) {
            EXPECT_EQ(e.GetText(), "Failed to read data from socket");
        }
    }
    // Garbage instead of zlib data.
    {
        MemoryRawReader raw(std::vector<std::uint8_t>(64, 0xFF));
        ZlibInStream in(raw);
        in.SetRemaining(64);
        EXPECT_THROW(in.Read(out.data(), 10, ReadMode::Exact), InternalErrException);
    }
}

}  // namespace
}  // namespace morvu
