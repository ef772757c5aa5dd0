// Writes about 50 MB of board-like tagged values (strokes of points, kind
// names, colours, widths, flags, captions, picture bytes) through
// DeflateOStream and reads them back through InflateIStream, and compares
// each with zlib deflating and inflating the same plain bytes in one call
// with the same settings, ours and zlib's alternating round by round. Prints
// throughput ratios (zlib time / our time: 1.0 means as fast as zlib alone),
// the median of the rounds' CPU-time ratios with their spread; bare times
// mean nothing across machines.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/common/BenchTiming.h"
#include "board/stream/CApException.h"
#include "board/stream/DeflateOStream.h"
#include "board/stream/InflateIStream.h"
#include "board/stream/TaggedStream.h"

namespace {

constexpr size_t kDefaultSizeBytes = 50u * 1000 * 1000;
constexpr int kRounds = 5;  // timed runs after a warm-up; the median counts
constexpr size_t kRawChunkBytes = 64 * 1024;
constexpr uint64_t kSeed = 12345;
constexpr size_t kBoardOpenBufferBytes = 64 * 1024;  // the board open's steps

const char* const kKinds[] = {"handwrite", "line", "rect", "circle", "arc", "underline", "text"};
const char* const kPens[] = {"brushpen", "pencil", "magicpen", "speedpen", "pointer"};

// Cheap deterministic numbers, so writer and reader agree on every value.
class Random {
public:
    explicit Random(uint64_t seed) : m_state(seed) {}
    uint32_t Next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return static_cast<uint32_t>(m_state);
    }

private:
    uint64_t m_state;
};

// Picture-like bytes that compress poorly, shared by writer and reader.
const std::string& PictureBytes()
{
    static const std::string bytes = [] {
        std::string b(6000, '\0');
        Random random(99);
        for (char& c : b)
            c = static_cast<char>(random.Next() >> 24);
        return b;
    }();
    return bytes;
}

// Reads bytes that already lie in memory, as zlib's reference does: a
// string stream would copy them first, inside the timed run.
class MemorySource : public std::streambuf {
public:
    explicit MemorySource(const std::string& bytes)
    {
        char* start = const_cast<char*>(bytes.data());
        setg(start, start, start + bytes.size());
    }

protected:
    pos_type seekoff(off_type offset, std::ios::seekdir way, std::ios::openmode) override
    {
        char* target = (way == std::ios::beg ? eback() : way == std::ios::cur ? gptr() : egptr()) + offset;
        if (target < eback() || target > egptr())
            return pos_type(off_type(-1));
        setg(eback(), target, egptr());
        return pos_type(target - eback());
    }
};

// A cheap running check of every value, kept by writer and reader alike:
// two running sums, as Fletcher's check, so a value out of place shows too.
// One add each per value: a multiply per value, each waiting on the one
// before, cost a ninth of a read, which zlib's side never paid.
class Digest {
public:
    void Add(uint64_t value)
    {
        m_sum += value;
        m_weighted += m_sum;
    }
    void Add(const char* bytes, size_t size)
    {
        for (size_t i = 0; i < size; i += 64)
            Add(static_cast<unsigned char>(bytes[i]));
        Add(size);
    }
    uint64_t Value() const { return m_sum ^ (m_weighted * 0x100000001B3ull); }

private:
    uint64_t m_sum = 0;
    uint64_t m_weighted = 0;
};

uint64_t FloatBits(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// One board element as a board file or a board event would carry it.
void WriteElement(TaggedStream& s, Random& random, uint32_t index, Digest& digest)
{
    const uint32_t r = random.Next();
    const char* kind = kKinds[r % std::size(kKinds)];
    const char* pen = kPens[(r >> 8) % std::size(kPens)];
    const uint32_t colour = 0xFF000000u | (r & 0x00FFFFFFu);
    const float width = 1.0f + static_cast<float>((r >> 12) & 15) * 0.5f;
    const uint8_t flags = static_cast<uint8_t>(r >> 24);
    const uint32_t points = 8 + (random.Next() & 63);
    WriteTaggedChar(s, 2);
    WriteTaggedUInt(s, index);
    WriteTaggedString(s, kind, kLengthToTerminator);
    WriteTaggedString(s, pen, kLengthToTerminator);
    WriteTaggedUInt(s, colour);
    WriteTaggedFloat(s, width);
    WriteTaggedByte(s, flags);
    WriteTaggedUInt(s, points);
    digest.Add(index);
    digest.Add(kind, std::strlen(kind));
    digest.Add(pen, std::strlen(pen));
    digest.Add(colour);
    digest.Add(FloatBits(width));
    digest.Add(flags);
    BoardPoint p{static_cast<int32_t>(random.Next() % 1920), static_cast<int32_t>(random.Next() % 1080), 128};
    for (uint32_t i = 0; i < points; ++i) {
        const uint32_t step = random.Next();
        p.x += static_cast<int32_t>(step & 7) - 3;
        p.y += static_cast<int32_t>((step >> 3) & 7) - 3;
        p.pressure = static_cast<int32_t>((step >> 6) & 255);
        WriteTaggedPoint(s, p);
        digest.Add(static_cast<uint32_t>(p.x) ^ static_cast<uint64_t>(static_cast<uint32_t>(p.y)) << 32);
        digest.Add(static_cast<uint32_t>(p.pressure));
    }
    const uint16_t seconds = static_cast<uint16_t>(random.Next());
    WriteTaggedWord(s, seconds);
    digest.Add(seconds);
    if (index % 40 == 0) {
        const std::wstring caption = L"Lesson " + std::to_wstring(index / 40) + L": fractions and decimals";
        WriteTaggedWString(s, caption);
        digest.Add(caption.size());
    }
    if (index % 300 == 0) {
        WriteTaggedString(s, PictureBytes());
        digest.Add(PictureBytes().data(), PictureBytes().size());
    }
}

// Reads elements the way a board reader does: the layout comes from the
// data (the point count, the element's index), not from outside.
uint64_t ReadElements(TaggedStream& s, uint32_t count)
{
    Digest digest;
    std::string kind;
    std::string pen;
    std::string picture;
    std::wstring caption;
    for (uint32_t e = 0; e < count; ++e) {
        char code;
        uint32_t index, colour, points;
        float width;
        uint8_t flags;
        ReadTaggedChar(s, code);
        ReadTaggedUInt(s, index);
        ReadTaggedString(s, kind);
        ReadTaggedString(s, pen);
        ReadTaggedUInt(s, colour);
        ReadTaggedFloat(s, width);
        ReadTaggedByte(s, flags);
        ReadTaggedUInt(s, points);
        digest.Add(index);
        digest.Add(kind.data(), kind.size());
        digest.Add(pen.data(), pen.size());
        digest.Add(colour);
        digest.Add(FloatBits(width));
        digest.Add(flags);
        for (uint32_t i = 0; i < points; ++i) {
            BoardPoint p;
            ReadTaggedPoint(s, p);
            digest.Add(static_cast<uint32_t>(p.x) ^ static_cast<uint64_t>(static_cast<uint32_t>(p.y)) << 32);
            digest.Add(static_cast<uint32_t>(p.pressure));
        }
        uint16_t seconds;
        ReadTaggedWord(s, seconds);
        digest.Add(seconds);
        if (index % 40 == 0) {
            ReadTaggedWString(s, caption);
            digest.Add(caption.size());
        }
        if (index % 300 == 0) {
            ReadTaggedString(s, picture);
            digest.Add(picture.data(), picture.size());
        }
    }
    return digest.Value();
}

// Into `packed`, a buffer kept from run to run (a fresh one of the whole
// size would charge zlib for zeroing and faulting in its pages); returns the
// packed bytes, at its start.
std::string_view ZlibDeflate(const std::string& plain, std::string& packed)
{
    z_stream zs{};
    deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    const size_t bound = deflateBound(&zs, plain.size());
    if (packed.size() < bound)
        packed.resize(bound);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    zs.avail_in = static_cast<uInt>(plain.size());
    zs.next_out = reinterpret_cast<Bytef*>(packed.data());
    zs.avail_out = static_cast<uInt>(packed.size());
    if (deflate(&zs, Z_FINISH) != Z_STREAM_END)
        std::abort();
    const size_t packedBytes = zs.total_out;
    deflateEnd(&zs);
    return std::string_view(packed).substr(0, packedBytes);
}

void ZlibInflate(std::string_view packed, std::string& plain)
{
    z_stream zs{};
    inflateInit2(&zs, -15);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    zs.avail_in = static_cast<uInt>(packed.size());
    zs.next_out = reinterpret_cast<Bytef*>(plain.data());
    zs.avail_out = static_cast<uInt>(plain.size());
    if (inflate(&zs, Z_FINISH) != Z_STREAM_END)
        std::abort();
    inflateEnd(&zs);
}

// Throughput ratio, zlib's time over ours: the median of the rounds' CPU
// ratios and their spread, and the wall-clock figure beside it.
void PrintRatio(const char* what, const std::pair<bench::Timing, bench::Timing>& oursAndZlib)
{
    const bench::Timing& ours = oursAndZlib.first;
    const bench::Timing& zlib = oursAndZlib.second;
    const auto range = bench::RoundRatioRange(zlib, ours, bench::Clock::Cpu);
    std::printf("  %-46s cpu %5.2f (rounds %.2f-%.2f), wall %5.2f\n", what,
                bench::MedianRoundRatio(zlib, ours, bench::Clock::Cpu), range.first, range.second,
                bench::MedianRoundRatio(zlib, ours, bench::Clock::Wall));
}

}  // namespace

int main(int argc, char** argv)
{
    const size_t targetBytes =
        argc > 1 ? static_cast<size_t>(std::atof(argv[1]) * 1000 * 1000) : kDefaultSizeBytes;
    try {
        // How many elements make the target size, their plain bytes and digest;
        // the timed writes produce the same values again.
        std::ostringstream plainOut;
        TaggedStream plainWriter = TaggedStream::Writer(plainOut);
        Random sizing(kSeed);
        Digest expected;
        uint32_t count = 0;
        while (static_cast<size_t>(plainOut.tellp()) < targetBytes)
            WriteElement(plainWriter, sizing, count++, expected);
        const std::string plain = plainOut.str();

        std::string packed;
        std::string zlibBuffer;
        std::string_view zlibPacked;
        const auto write = bench::MedianOfAlternatingRuns(
            kRounds,
            [&] {
                std::ostringstream target;
                DeflateOStream deflater(target);
                TaggedStream writer = TaggedStream::Writer(deflater);
                Random random(kSeed);
                Digest digest;
                for (uint32_t i = 0; i < count; ++i)
                    WriteElement(writer, random, i, digest);
                deflater.Finish();
                packed = target.str();
            },
            [&] { zlibPacked = ZlibDeflate(plain, zlibBuffer); });

        std::string restored(plain.size(), '\0');
        const auto zlibRead = [&] { ZlibInflate(zlibPacked, restored); };
        uint64_t readDigest = 0;
        const auto read = bench::MedianOfAlternatingRuns(
            kRounds,
            [&] {
                MemorySource bytes(packed);
                std::istream source(&bytes);
                InflateIStream inflater(source);
                TaggedStream reader = TaggedStream::Reader(inflater);
                readDigest = ReadElements(reader, count);
            },
            zlibRead);
        // The same with the smaller buffers the board open reads with, to
        // show what the buffer size costs: zlib decodes the last 257 bytes of
        // every output buffer on its slow path and copies each into its window.
        uint64_t stepReadDigest = 0;
        const auto stepRead = bench::MedianOfAlternatingRuns(
            kRounds,
            [&] {
                MemorySource bytes(packed);
                std::istream source(&bytes);
                InflateIStream inflater(source, InflateIStream::kDefaultWindowBits, kBoardOpenBufferBytes,
                                        kBoardOpenBufferBytes);
                TaggedStream reader = TaggedStream::Reader(inflater);
                stepReadDigest = ReadElements(reader, count);
            },
            zlibRead);

        // The streams alone, with plain bytes in large pieces.
        const auto rawWrite = bench::MedianOfAlternatingRuns(
            kRounds,
            [&] {
                std::ostringstream target;
                DeflateOStream deflater(target);
                for (size_t at = 0; at < plain.size(); at += kRawChunkBytes) {
                    deflater.write(plain.data() + at,
                                   static_cast<std::streamsize>(std::min(kRawChunkBytes, plain.size() - at)));
                }
                deflater.Finish();
            },
            [&] { zlibPacked = ZlibDeflate(plain, zlibBuffer); });
        const auto rawRead = bench::MedianOfAlternatingRuns(
            kRounds,
            [&] {
                MemorySource bytes(packed);
                std::istream source(&bytes);
                InflateIStream inflater(source);
                std::vector<char> chunk(kRawChunkBytes);
                while (inflater.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) ||
                       inflater.gcount() > 0) {
                }
            },
            zlibRead);

        const bool valuesIntact =
            readDigest == expected.Value() && stepReadDigest == expected.Value() && restored == plain;
        std::printf(
            "tagged values through the compressing streams: %zu elements, %.1f MB plain, %.1f MB packed\n",
            static_cast<size_t>(count), static_cast<double>(plain.size()) / 1e6,
            static_cast<double>(packed.size()) / 1e6);
        std::printf("  packed bytes identical to zlib's: %s; values read back intact: %s\n",
                    packed == zlibPacked ? "yes" : "no", valuesIntact ? "yes" : "NO");
        std::printf(
            "throughput as a ratio to zlib alone on the same bytes, %d alternating rounds after a warm-up "
            "(1.00 = as fast; aim >= 0.80):\n",
            kRounds);
        PrintRatio("write tagged values through DeflateOStream", write);
        PrintRatio("read tagged values through InflateIStream", read);
        PrintRatio("read tagged values, 64 KiB stream buffers", stepRead);
        PrintRatio("write plain bytes through DeflateOStream", rawWrite);
        PrintRatio("read plain bytes through InflateIStream", rawRead);
        return valuesIntact ? 0 : 1;
    } catch (const CApException& e) {
        std::fprintf(stderr, "CApException %d: %s\n", static_cast<int>(e.code), e.message.c_str());
        return 1;
    }
}
