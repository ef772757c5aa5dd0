// The receive buffer below the live connection: the reader sees the stream's
// bytes in order however the source cuts them, the source is asked only when
// the read cannot be served from what it gave before, and a source that
// fails mid-message fails the read after the bytes that came first.

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "remote/rfb/CAvException.h"
#include "remote/stream/ReceiveBuffer.h"

namespace morvu {
namespace {

constexpr std::size_t kBuffer = ReceiveBuffer::kBufferBytes;

std::uint8_t StreamByte(std::size_t i)
{
    return static_cast<std::uint8_t>(i * 7 + i / 251);
}

struct PeerClosed : std::runtime_error {
    PeerClosed() : std::runtime_error("peer closed") {}
};

// A socket's receives: each hands out at most the rest of the current piece;
// a piece of 0 bytes is a wait that ran out. After the last piece the peer
// has closed. Fails the test when asked while the current read could have
// been served from bytes it gave before.
class PieceSource {
public:
    explicit PieceSource(std::vector<std::size_t> pieces) : m_pieces(std::move(pieces)) {}

    void BeginRead(std::size_t n, ReadMode mode)
    {
        m_readBytes = n;
        m_mode = mode;
    }
    void EndRead(std::size_t got) { m_consumed += got; }

    std::size_t operator()(void* to, std::size_t room)
    {
        const bool servable =
            m_mode == ReadMode::Exact ? m_delivered >= m_consumed + m_readBytes : m_delivered > m_consumed;
        EXPECT_FALSE(servable) << "asked for more with the read's bytes already given, at byte "
                               << m_consumed;
        if (m_piece == m_pieces.size())
            throw PeerClosed();
        const std::size_t take = std::min(room, m_pieces[m_piece] - m_pieceUsed);
        for (std::size_t i = 0; i < take; ++i)
            static_cast<std::uint8_t*>(to)[i] = StreamByte(m_delivered + i);
        m_delivered += take;
        m_pieceUsed += take;
        if (m_pieceUsed == m_pieces[m_piece]) {
            ++m_piece;
            m_pieceUsed = 0;
        }
        ++receives;
        return take;
    }

    int receives = 0;

private:
    std::vector<std::size_t> m_pieces;
    std::size_t m_piece = 0;
    std::size_t m_pieceUsed = 0;
    std::size_t m_delivered = 0;
    std::size_t m_consumed = 0;
    std::size_t m_readBytes = 0;
    ReadMode m_mode = ReadMode::Exact;
};

struct ReadStep {
    std::size_t bytes;
    ReadMode mode;
    std::size_t expected;  // bytes returned
};

ReadStep Exact(std::size_t n)
{
    return {n, ReadMode::Exact, n};
}
ReadStep Some(std::size_t n, std::size_t expected)
{
    return {n, ReadMode::Some, expected};
}

struct BufferCase {
    const char* name;
    std::vector<std::size_t> pieces;
    std::vector<ReadStep> reads;
    int receives;  // -1: not checked
};

void PrintTo(const BufferCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<ReadStep> Repeat(ReadStep step, int times)
{
    return std::vector<ReadStep>(static_cast<std::size_t>(times), step);
}

class ReceiveBufferCases : public testing::TestWithParam<BufferCase> {};

TEST_P(ReceiveBufferCases, HandsOutTheStreamInOrder)
{
    const BufferCase& c = GetParam();
    PieceSource source(c.pieces);
    ReceiveBuffer buffer;
    std::size_t position = 0;
    for (std::size_t r = 0; r < c.reads.size(); ++r) {
        const ReadStep& step = c.reads[r];
        std::vector<std::uint8_t> out(step.bytes + 1, 0xEE);
        source.BeginRead(step.bytes, step.mode);
        const std::size_t got = buffer.Read(out.data(), step.bytes, step.mode, source);
        source.EndRead(got);
        ASSERT_EQ(got, step.expected) << "read " << r;
        for (std::size_t i = 0; i < got; ++i)
            ASSERT_EQ(out[i], StreamByte(position + i)) << "read " << r << " byte " << i;
        EXPECT_EQ(out[step.bytes], 0xEE) << "read " << r << " wrote past its end";
        position += got;
    }
    if (c.receives >= 0) {
        EXPECT_EQ(source.receives, c.receives);
    }
}

std::vector<ReadStep> Concat(std::vector<ReadStep> a, const std::vector<ReadStep>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ReceiveBufferCases,
    testing::Values(
        // An update's small reads (type, header, length) come from one receive.
        BufferCase{"SmallReadsShareOneReceive", {1000}, Repeat(Exact(1), 1000), 1},
        BufferCase{"RectangleHeadersFromOneReceive",
                   {16 * 100},
                   Concat(Repeat(Exact(12), 100), Repeat(Exact(4), 100)),
                   1},
        // A message whose bytes straddle the end of what the buffer holds.
        BufferCase{
            "MessageAcrossTheBufferEnd", {kBuffer, kBuffer}, {Exact(kBuffer - 6), Exact(12), Exact(4)}, 2},
        BufferCase{"MessageAcrossAShortPiece", {7, 5, 20}, {Exact(3), Exact(12), Exact(4), Some(100, 13)}, 3},
        BufferCase{"PiecesSmallerThanTheRead", std::vector<std::size_t>(8, 3), {Exact(12), Exact(12)}, 8},
        // Some takes what is held, and asks the source only with nothing held.
        BufferCase{"SomeTakesWhatIsHeld", {10, 10}, {Some(4, 4), Some(100, 6), Some(100, 10)}, 2},
        BufferCase{
            "SomeNeverExceedsItsRoom", {100}, {Some(30, 30), Some(30, 30), Some(30, 30), Some(30, 10)}, 1},
        // A read of a buffer or more with nothing held goes straight through.
        BufferCase{"LargeReadsAroundSmallOnes",
                   {200000},
                   {Exact(3), Exact(150000), Some(100000, 200000 - 150003)},
                   -1},
        BufferCase{
            "LargeReadWithNothingHeld", {3 * kBuffer}, {Exact(2 * kBuffer + 5), Exact(kBuffer - 5)}, -1},
        // Waits that run out are waited out again, as the socket read does.
        BufferCase{"WaitsThatRunOut", {0, 5, 0, 0, 7}, {Exact(12)}, 5},
        BufferCase{"SomeWaitsOutEmptyWaits", {0, 0, 3}, {Some(10, 3)}, 3},
        BufferCase{"ZeroBytesAskNothing", {}, {Exact(0), Some(0, 0)}, 0}),
    [](const testing::TestParamInfo<BufferCase>& info) { return std::string(info.param.name); });

TEST(ReceiveBuffer, PeerClosingMidMessageFailsTheReadAfterTheBytesBefore)
{
    PieceSource source({5});
    ReceiveBuffer buffer;
    std::uint8_t out[8] = {};
    source.BeginRead(3, ReadMode::Exact);
    ASSERT_EQ(buffer.Read(out, 3, ReadMode::Exact, source), 3u);
    source.EndRead(3);
    EXPECT_EQ(out[2], StreamByte(2));

    source.BeginRead(4, ReadMode::Exact);
    EXPECT_THROW(buffer.Read(out, 4, ReadMode::Exact, source), PeerClosed);
    source.EndRead(2);  // taken by the failed read
    // Nothing stale is held: the next read asks the source again.
    EXPECT_EQ(buffer.Held(), 0u);
    source.BeginRead(1, ReadMode::Some);
    EXPECT_THROW(buffer.Read(out, 1, ReadMode::Some, source), PeerClosed);
}

// The inflate stream takes compressed bytes where the buffer holds them: in
// order with the copied reads around them, never more than asked nor more
// than is held, and a receive only with nothing held (a wait that runs out
// is waited out again).
TEST(ReceiveBuffer, HandsOutHeldBytesInPlace)
{
    PieceSource source({0, 20, 30});
    ReceiveBuffer buffer;
    std::size_t position = 0;
    const auto inPlace = [&](std::size_t n, std::size_t expected) {
        source.BeginRead(n, ReadMode::Some);
        std::size_t got = 0;
        const std::uint8_t* at = buffer.ReadInPlace(n, &got, source);
        source.EndRead(got);
        ASSERT_EQ(got, expected);
        for (std::size_t i = 0; i < got; ++i)
            ASSERT_EQ(at[i], StreamByte(position + i)) << "byte " << i;
        position += got;
    };
    std::uint8_t header[4];
    source.BeginRead(4, ReadMode::Exact);
    ASSERT_EQ(buffer.Read(header, 4, ReadMode::Exact, source), 4u);
    source.EndRead(4);
    EXPECT_EQ(header[3], StreamByte(3));
    position = 4;
    inPlace(10, 10);
    inPlace(100, 6);
    inPlace(100, 30);
    EXPECT_EQ(source.receives, 3);
    EXPECT_EQ(buffer.Held(), 0u);
    std::size_t got = 0;
    source.BeginRead(1, ReadMode::Some);
    EXPECT_THROW(buffer.ReadInPlace(1, &got, source), PeerClosed);
}

TEST(ReceiveBuffer, ClearDropsHeldBytesAndASourceOverrunIsRefused)
{
    PieceSource source({50, 50});
    ReceiveBuffer buffer;
    std::uint8_t out[100];
    source.BeginRead(10, ReadMode::Exact);
    buffer.Read(out, 10, ReadMode::Exact, source);
    EXPECT_EQ(buffer.Held(), 40u);
    buffer.Clear();
    EXPECT_EQ(buffer.Held(), 0u);

    const auto overrun = [](void*, std::size_t room) { return room + 1; };
    EXPECT_THROW(buffer.Read(out, 1, ReadMode::Exact, overrun), CAvException);
    EXPECT_EQ(buffer.Held(), 0u);
}

}  // namespace
}  // namespace morvu
