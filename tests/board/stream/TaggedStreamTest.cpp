// Wire form, round trips, tag checks, direction checks and truncation of
// the tagged stream.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <sstream>
#include <string>
#include <stdexcept>
#include <vector>

#include "StreamTestSupport.h"
#include "board/stream/ApErrorCodes.h"
#include "board/stream/DeflateOStream.h"
#include "board/stream/InflateIStream.h"

using namespace streamtest;

namespace {

// Ties one value to its exact bytes in both directions. The write side is compared with the bytes
// and the read side is fed from them, not from the writer's output, so a mistake made alike in
// writer and reader still shows.
struct WireCase {
    const char* name;
    std::function<void(TaggedStream&)> write;
    std::string bytes;
    std::function<void(TaggedStream&)> readAndCheck;  // reads one value and checks it
};

// Tags and numbers are stored low byte first, and the byte lists are spelled out by hand so that
// they don't depend on the code under test. A new type needs its own entry here and a place in the
// sample functions further down.
std::vector<WireCase> WireCases()
{
    return {
        {"char", [](TaggedStream& s) { WriteTaggedChar(s, 'A'); }, Bytes({1, 0, 0x41}),
         [](TaggedStream& s) {
             char v = 0;
             ReadTaggedChar(s, v);
             EXPECT_EQ(v, 'A');
         }},
        {"char high bit", [](TaggedStream& s) { WriteTaggedChar(s, '\xFF'); }, Bytes({1, 0, 0xFF}),
         [](TaggedStream& s) {
             char v = 0;
             ReadTaggedChar(s, v);
             EXPECT_EQ(v, '\xFF');
         }},
        {"word", [](TaggedStream& s) { WriteTaggedWord(s, 0xBEEF); }, Bytes({4, 0, 0xEF, 0xBE}),
         [](TaggedStream& s) {
             uint16_t v = 0;
             ReadTaggedWord(s, v);
             EXPECT_EQ(v, 0xBEEF);
         }},
        {"int", [](TaggedStream& s) { WriteTaggedInt(s, -2); }, Bytes({5, 0, 0xFE, 0xFF, 0xFF, 0xFF}),
         [](TaggedStream& s) {
             // -2 is 0xFFFFFFFE in two's complement, so its low byte FE comes first.
             int32_t v = 0;
             ReadTaggedInt(s, v);
             EXPECT_EQ(v, -2);
         }},
        {"int minimum", [](TaggedStream& s) { WriteTaggedInt(s, INT32_MIN); }, Bytes({5, 0, 0, 0, 0, 0x80}),
         [](TaggedStream& s) {
             int32_t v = 0;
             ReadTaggedInt(s, v);
             EXPECT_EQ(v, INT32_MIN);
         }},
        {"long", [](TaggedStream& s) { WriteTaggedLong(s, -1000L); }, Bytes({5, 0, 0x18, 0xFC, 0xFF, 0xFF}),
         [](TaggedStream& s) {
             // A long is stored under the int tag 5 in four bytes, also where long has eight.
             // Reading therefore has to extend the sign: 0xFFFFFC18 must come back as -1000 and
             // not as 4294966296.
             long v = 0;
             ReadTaggedLong(s, v);
             EXPECT_EQ(v, -1000L);
         }},
        {"uint", [](TaggedStream& s) { WriteTaggedUInt(s, 0xAABBCCDDu); },
         Bytes({6, 0, 0xDD, 0xCC, 0xBB, 0xAA}),
         [](TaggedStream& s) {
             uint32_t v = 0;
             ReadTaggedUInt(s, v);
             EXPECT_EQ(v, 0xAABBCCDDu);
         }},
        {"float", [](TaggedStream& s) { WriteTaggedFloat(s, 1.5f); }, Bytes({7, 0, 0, 0, 0xC0, 0x3F}),
         [](TaggedStream& s) {
             // 1.5f has the bit pattern 0x3FC00000, so the stored bytes are the float's own bits
             // and the comparison can be exact.
             float v = 0;
             ReadTaggedFloat(s, v);
             EXPECT_EQ(v, 1.5f);
         }},
        {"float negative zero", [](TaggedStream& s) { WriteTaggedFloat(s, -0.0f); },
         Bytes({7, 0, 0, 0, 0, 0x80}),
         [](TaggedStream& s) {
             // Starting from 1 shows that the read really stored something. The sign bit needs its
             // own check because -0.0f == 0 holds for both zeros.
             float v = 1;
             ReadTaggedFloat(s, v);
             EXPECT_TRUE(v == 0 && std::signbit(v));
         }},
        {"byte", [](TaggedStream& s) { WriteTaggedByte(s, 0x80); }, Bytes({18, 0, 0x80}),
         [](TaggedStream& s) {
             uint8_t v = 0;
             ReadTaggedByte(s, v);
             EXPECT_EQ(v, 0x80);
         }},
        {"string", [](TaggedStream& s) { WriteTaggedString(s, std::string("ab")); },
         Bytes({16, 0, 2, 0, 0, 0, 'a', 'b'}),
         [](TaggedStream& s) {
             // The target starts with other text so that a reader that appends, or leaves the
             // target alone, fails here. The empty string cases do the same.
             std::string v = "old";
             ReadTaggedString(s, v);
             EXPECT_EQ(v, "ab");
         }},
        {"string with a zero byte", [](TaggedStream& s) { WriteTaggedString(s, std::string("a\0b", 3)); },
         Bytes({16, 0, 3, 0, 0, 0, 'a', 0, 'b'}),
         [](TaggedStream& s) {
             // The length decides where the text ends, so a zero byte inside it must survive. The
             // explicit 3 is needed when building the expected string, as the constructor without
             // it would stop at the zero.
             std::string v;
             ReadTaggedString(s, v);
             EXPECT_EQ(v, std::string("a\0b", 3));
         }},
        {"empty string", [](TaggedStream& s) { WriteTaggedString(s, std::string()); },
         Bytes({16, 0, 0, 0, 0, 0}),
         [](TaggedStream& s) {
             std::string v = "old";
             ReadTaggedString(s, v);
             EXPECT_EQ(v, "");
         }},
        {"wide string", [](TaggedStream& s) { WriteTaggedWString(s, std::wstring(L"A\u00E9")); },
         Bytes({17, 0, 2, 0, 0, 0, 'A', 0, 0xE9, 0}),
         [](TaggedStream& s) {
             std::wstring v;
             ReadTaggedWString(s, v);
             EXPECT_EQ(v, L"A\u00E9");
         }},
        {"wide string beyond the BMP",
         [](TaggedStream& s) { WriteTaggedWString(s, std::wstring(L"\U0001F600")); },
         Bytes({17, 0, 2, 0, 0, 0, 0x3D, 0xD8, 0x00, 0xDE}),
         [](TaggedStream& s) {
             // U+1F600 lies above 0xFFFF and is stored as a surrogate pair: 0x1F600 - 0x10000 is
             // 0xF600, whose upper ten bits 0x3D give D83D and whose lower ten bits 0x200 give
             // DE00. The stored length is 2 for one character, and the reader has to join the pair
             // again where wchar_t is 32 bits wide.
             std::wstring v;
             ReadTaggedWString(s, v);
             EXPECT_EQ(v, L"\U0001F600");
         }},
        {"empty wide string", [](TaggedStream& s) { WriteTaggedWString(s, std::wstring()); },
         Bytes({17, 0, 0, 0, 0, 0}),
         [](TaggedStream& s) {
             std::wstring v = L"old";
             ReadTaggedWString(s, v);
             EXPECT_EQ(v, L"");
         }},
        {"point",
         [](TaggedStream& s) {
             WriteTaggedPoint(s, BoardPoint{1, -1, 255});
         },
         Bytes({103, 0, 5, 0, 1, 0, 0, 0, 5, 0, 0xFF, 0xFF, 0xFF, 0xFF, 5, 0, 0xFF, 0, 0, 0}),
         [](TaggedStream& s) {
             // A point is its own tag 103 followed by three complete tagged ints, 2 + 3 * 6 = 20
             // bytes, so an inner tag can be wrong or cut off just like an outer one.
             BoardPoint v;
             ReadTaggedPoint(s, v);
             EXPECT_EQ(v, (BoardPoint{1, -1, 255}));
         }},
    };
}

}  // namespace

TEST(TaggedStream, EachValueHasItsExactBytesAndReadsBack)
{
    for (const WireCase& c : WireCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Written(c.write), c.bytes);

        std::istringstream in(c.bytes);
        TaggedStream reader = TaggedStream::Reader(in);
        c.readAndCheck(reader);
        // Values follow one another without padding, so taking one byte too many would spoil the
        // next tag. tellg() gives -1 on a failed stream, so a read that ran past the end is caught
        // here too.
        EXPECT_EQ(in.tellg(), static_cast<std::streamoff>(c.bytes.size()))
            << "the read took exactly the value";
    }
}

TEST(TaggedStream, IntAndLongShareOneForm)
{
    EXPECT_EQ(Written([](TaggedStream& s) { WriteTaggedLong(s, 123456L); }),
              Written([](TaggedStream& s) { WriteTaggedInt(s, 123456); }));

    // Written as long then int and read as int then long: since both carry tag 5, either reader
    // must accept what the other writer produced.
    std::istringstream in(Written([](TaggedStream& s) {
        WriteTaggedLong(s, -7L);
        WriteTaggedInt(s, 9);
    }));
    TaggedStream reader = TaggedStream::Reader(in);
    int32_t asInt = 0;
    long asLong = 0;
    ReadTaggedInt(reader, asInt);
    ReadTaggedLong(reader, asLong);
    EXPECT_EQ(asInt, -7);
    EXPECT_EQ(asLong, 9L);
}

TEST(TaggedStream, LengthMinusOneTakesTheTextUpToItsZero)
{
    // The length overload trusts the caller for the count, and kLengthToTerminator makes it look
    // for the terminating zero instead. The stored length must be the real one, 5 for "hello",
    // never the marker value.
    EXPECT_EQ(Written([](TaggedStream& s) { WriteTaggedString(s, "hello", kLengthToTerminator); }),
              Written([](TaggedStream& s) { WriteTaggedString(s, std::string("hello")); }));
    // A smaller count takes just the front of the text, and no terminator is needed or stored.
    EXPECT_EQ(Written([](TaggedStream& s) { WriteTaggedString(s, "hello", 2); }),
              Written([](TaggedStream& s) { WriteTaggedString(s, std::string("he")); }));
    EXPECT_EQ(Written([](TaggedStream& s) { WriteTaggedWString(s, L"page", kLengthToTerminator); }),
              Written([](TaggedStream& s) { WriteTaggedWString(s, std::wstring(L"page")); }));
    EXPECT_EQ(Written([](TaggedStream& s) { WriteTaggedWString(s, L"page", 1); }),
              Written([](TaggedStream& s) { WriteTaggedWString(s, std::wstring(L"p")); }));
}

TEST(TaggedStream, WrongOrMissingTagNamesExpectedAndFound)
{
    // The message shows both tags in decimal. Data that has ended counts as tag 0, while a single
    // leftover byte has a message of its own. The bytes 03 01 make 0x0103 = 259, which proves that
    // the high byte of a tag is compared too and not dropped.
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"uint where an int is expected", Bytes({6, 0, 1, 0, 0, 0}), "5 type excepted, but it's a 6"},
        {"data already ended", "", "5 type excepted, but it's a 0"},
        {"tag above 255", Bytes({0x03, 0x01, 1, 0, 0, 0}), "5 type excepted, but it's a 259"},
        {"half a tag", Bytes({5}), "Data ends inside a type tag"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.bytes);
        TaggedStream reader = TaggedStream::Reader(in);
        const CApException e = ThrownBy([&] {
            int32_t v;
            ReadTaggedInt(reader, v);
        });
        EXPECT_EQ(e.code, kErrIncorrectType);
        EXPECT_EQ(e.message, c.message);
    }
}

TEST(TaggedStream, WrongDirectionThrowsBeforeTouchingTheBytes)
{
    const std::vector<std::pair<const char*, std::function<void(TaggedStream&)>>> writes = {
        {"char", [](TaggedStream& s) { WriteTaggedChar(s, 'x'); }},
        {"int", [](TaggedStream& s) { WriteTaggedInt(s, 1); }},
        {"long", [](TaggedStream& s) { WriteTaggedLong(s, 1); }},
        {"string", [](TaggedStream& s) { WriteTaggedString(s, "x", 1); }},
        {"wide string", [](TaggedStream& s) { WriteTaggedWString(s, L"x", 1); }},
        {"point", [](TaggedStream& s) { WriteTaggedPoint(s, BoardPoint{}); }},
        {"tag", [](TaggedStream& s) { WriteTag(s, StreamTag::Page); }},
    };
    for (const auto& entry : writes) {
        SCOPED_TRACE(entry.first);
        const auto& write = entry.second;
        std::ostringstream out;
        // The mode says Read, yet a usable output stream is attached. A write that slipped past
        // the direction check would therefore succeed and leave bytes in out, instead of failing
        // for want of a stream.
        TaggedStream stream{StreamMode::Read, nullptr, &out};
        const CApException e = ThrownBy([&] { write(stream); });
        EXPECT_EQ(e.code, kErrSystemInternal);
        EXPECT_EQ(e.message, "Cannot write to a read stream");
        EXPECT_EQ(out.str(), "");
    }

    const std::vector<std::pair<const char*, std::function<void(TaggedStream&)>>> reads = {
        {"char",
         [](TaggedStream& s) {
             char v;
             ReadTaggedChar(s, v);
         }},
        {"float",
         [](TaggedStream& s) {
             float v;
             ReadTaggedFloat(s, v);
         }},
        {"string",
         [](TaggedStream& s) {
             std::string v;
             ReadTaggedString(s, v);
         }},
        {"point",
         [](TaggedStream& s) {
             BoardPoint v;
             ReadTaggedPoint(s, v);
         }},
        {"tag", [](TaggedStream& s) { ReadExpectedTag(s, StreamTag::Page); }},
    };
    for (const auto& entry : reads) {
        SCOPED_TRACE(entry.first);
        const auto& read = entry.second;
        // These bytes form a valid tagged char, so for the char reader the mode is the one thing
        // left to object to.
        std::istringstream in(Bytes({1, 0, 'x'}));
        std::ostringstream out;
        TaggedStream stream{StreamMode::Write, &in, &out};
        const CApException e = ThrownBy([&] { read(stream); });
        EXPECT_EQ(e.code, kErrSystemInternal);
        EXPECT_EQ(e.message, "Cannot read from a write stream");
        // Position 0 shows that not even the tag was taken before the direction was checked.
        EXPECT_EQ(in.tellg(), 0);
    }
}

TEST(TaggedStream, MissingStreamThrowsInsteadOfCrashing)
{
    // The mode is right here and just the pointer is null, so the call passes the direction check
    // and must be stopped by the one for the stream.
    TaggedStream noTarget{StreamMode::Write, nullptr, nullptr};
    const CApException written = ThrownBy([&] { WriteTaggedInt(noTarget, 1); });
    EXPECT_EQ(written.code, kErrSystemInternal);
    EXPECT_EQ(written.message, "No output stream to write to");

    TaggedStream noSource{StreamMode::Read, nullptr, nullptr};
    // A point is read through several smaller reads; the same message must come out as for a
    // simple value.
    const CApException read = ThrownBy([&] {
        BoardPoint p;
        ReadTaggedPoint(noSource, p);
    });
    EXPECT_EQ(read.code, kErrSystemInternal);
    EXPECT_EQ(read.message, "No input stream to read from");
}

namespace {

// One value of every type, with where each lies in the written bytes.
struct Sample {
    // A half-open range: start is the first byte of the value's tag and end is one past its last
    // byte. Each region starts where the one before it ended, so a position inside the sample
    // belongs to exactly one region.
    struct Region {
        size_t start;
        size_t end;
        bool isString;
    };
    std::string bytes;
    std::vector<Region> regions;
};

// Values and order must stay the same as in ReadSampleValues and MakeSample. The whole sample
// takes 97 bytes. The char after the empty string shows whether reading a string without text
// leaves the stream at the right place.
void WriteSampleValues(TaggedStream& s)
{
    WriteTaggedChar(s, 'k');
    WriteTaggedWord(s, 0x1234);
    WriteTaggedInt(s, -5);
    WriteTaggedLong(s, 70000L);
    WriteTaggedUInt(s, 0xFF00FF00u);
    WriteTaggedFloat(s, 2.25f);
    WriteTaggedByte(s, 1);
    WriteTaggedString(s, std::string("brushpen"));
    WriteTaggedWString(s, std::wstring(L"Seite \u00FC"));
    WriteTaggedPoint(s, BoardPoint{640, 480, 128});
    WriteTaggedString(s, std::string());
    WriteTaggedChar(s, 'z');
}

// Reads the values back and checks every one.
void ReadSampleValues(TaggedStream& s)
{
    // The starting values differ from the expected ones, so a read that silently does nothing is
    // noticed; the empty string needs "x" for that.
    char c = 0;
    uint16_t w = 0;
    int32_t i = 0;
    long l = 0;
    uint32_t u = 0;
    float f = 0;
    uint8_t b = 0;
    std::string text;
    std::wstring wide;
    BoardPoint p;
    std::string empty = "x";
    char last = 0;
    // The reads come before the checks, so in the truncation tests the exception leaves the
    // function before any half-filled value is compared.
    ReadTaggedChar(s, c);
    ReadTaggedWord(s, w);
    ReadTaggedInt(s, i);
    ReadTaggedLong(s, l);
    ReadTaggedUInt(s, u);
    ReadTaggedFloat(s, f);
    ReadTaggedByte(s, b);
    ReadTaggedString(s, text);
    ReadTaggedWString(s, wide);
    ReadTaggedPoint(s, p);
    ReadTaggedString(s, empty);
    ReadTaggedChar(s, last);
    EXPECT_EQ(c, 'k');
    EXPECT_EQ(w, 0x1234);
    EXPECT_EQ(i, -5);
    EXPECT_EQ(l, 70000L);
    EXPECT_EQ(u, 0xFF00FF00u);
    EXPECT_EQ(f, 2.25f);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(text, "brushpen");
    EXPECT_EQ(wide, L"Seite \u00FC");
    EXPECT_EQ(p, (BoardPoint{640, 480, 128}));
    EXPECT_EQ(empty, "");
    EXPECT_EQ(last, 'z');
}

Sample MakeSample()
{
    Sample sample;
    std::ostringstream out;
    TaggedStream s = TaggedStream::Writer(out);
    // Takes the write position before and after one write, which gives the region without
    // repeating any type's size here. The char, for instance, gets 0 to 3 and the word 3 to 7.
    auto mark = [&](bool isString, const std::function<void()>& write) {
        const size_t start = static_cast<size_t>(out.tellp());
        write();
        sample.regions.push_back({start, static_cast<size_t>(out.tellp()), isString});
    };
    // Mirrors WriteSampleValues, one region per value.
    mark(false, [&] { WriteTaggedChar(s, 'k'); });
    mark(false, [&] { WriteTaggedWord(s, 0x1234); });
    mark(false, [&] { WriteTaggedInt(s, -5); });
    mark(false, [&] { WriteTaggedLong(s, 70000L); });
    mark(false, [&] { WriteTaggedUInt(s, 0xFF00FF00u); });
    mark(false, [&] { WriteTaggedFloat(s, 2.25f); });
    mark(false, [&] { WriteTaggedByte(s, 1); });
    mark(true, [&] { WriteTaggedString(s, std::string("brushpen")); });
    mark(true, [&] { WriteTaggedWString(s, std::wstring(L"Seite \u00FC")); });
    mark(false, [&] { WriteTaggedPoint(s, BoardPoint{640, 480, 128}); });
    mark(true, [&] { WriteTaggedString(s, std::string()); });
    mark(false, [&] { WriteTaggedChar(s, 'z'); });
    sample.bytes = out.str();
    return sample;
}

// 26003 for a string cut anywhere after its tag, 26001 for anything else.
int32_t ExpectedCodeForCutAt(const Sample& sample, size_t cut)
{
    for (const Sample::Region& region : sample.regions) {
        if (cut >= region.start && cut < region.end) {
            // The string "brushpen" lies at 34 to 48. A cut at 34 or 35 leaves its tag absent or
            // halved, a type error; from 36 to 47 the tag is whole and the length or text is
            // short, a string error. A cut at 48 falls to the next value, whose tag is then
            // absent.
            return region.isString && cut >= region.start + 2 ? kErrStringLengthMismatch : kErrIncorrectType;
        }
    }
    // Not reached for a cut inside the sample, because the regions cover it without gaps.
    return kErrIncorrectType;
}

}  // namespace

TEST(TaggedStream, SampleOfEveryTypeRoundTrips)
{
    const Sample sample = MakeSample();
    // Guards the two lists of writes against drifting apart. Without it the regions could describe
    // other bytes than the ones ReadSampleValues expects, and the truncation test would fail for
    // confusing reasons.
    ASSERT_EQ(sample.bytes, Written(WriteSampleValues));
    std::istringstream in(sample.bytes);
    TaggedStream reader = TaggedStream::Reader(in);
    ReadSampleValues(reader);
    // Nothing may be left over once the last value is read.
    EXPECT_EQ(in.peek(), EOF);
}

TEST(TaggedStream, EveryTruncatedPrefixFailsWithItsCode)
{
    const Sample sample = MakeSample();
    // The full size is left out, since the uncut sample reads without an exception and ThrownBy
    // would report that as a failure.
    for (size_t cut = 0; cut < sample.bytes.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        std::istringstream in(sample.bytes.substr(0, cut));
        TaggedStream reader = TaggedStream::Reader(in);
        const CApException e = ThrownBy([&] { ReadSampleValues(reader); });
        // A cut inside a number or a point gives the same code as an absent tag, so the code alone
        // tells a caller no more than whether a string was hit.
        EXPECT_EQ(e.code, ExpectedCodeForCutAt(sample, cut));
    }
}

TEST(TaggedStream, TruncatedCompressedDataFailsOrReadsEverything)
{
    std::ostringstream packedOut;
    {
        DeflateOStream deflater(packedOut);
        TaggedStream writer = TaggedStream::Writer(deflater);
        // Fifty rounds make 4850 bytes of content, and their repetition lets one lost stretch of
        // packed data affect many values.
        for (int round = 0; round < 50; ++round)
            WriteSampleValues(writer);
        // Must come before packedOut is read, because the end of the compressed data is written
        // here.
        deflater.Finish();
    }
    const std::string packed = packedOut.str();

    int failures = 0;
    // Runs up to and including the full size, so the complete data is read as well. Damage in the
    // compressed layer must reach the caller as one of the two codes for short data.
    for (size_t cut = 0; cut <= packed.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        std::istringstream source(packed.substr(0, cut));
        InflateIStream inflater(source);
        TaggedStream reader = TaggedStream::Reader(inflater);
        try {
            for (int round = 0; round < 50; ++round)
                ReadSampleValues(reader);
            // Only a cut inside the last bits of the final block may still deliver every value.
            EXPECT_GE(cut, packed.size() - 2);
        } catch (const CApException& e) {
            ++failures;
            EXPECT_TRUE(e.code == kErrIncorrectType || e.code == kErrStringLengthMismatch) << e.code;
            // The uncut data has to read completely, so an exception at the full size is a
            // failure.
            EXPECT_LT(cut, packed.size());
        }
    }
    // Cuts from 0 to size - 3 are required to fail, which makes size - 2 failures. Counting them
    // makes sure that the catch branch was really taken.
    EXPECT_GE(failures, static_cast<int>(packed.size()) - 2);
}

TEST(TaggedStream, ValuesSplitByTheInflatersBufferReadAsWhole)
{
    // Every read-buffer size from the smallest up puts each value's end at
    // another place against the refills: values taken in place and values
    // gathered across a refill must read the same.
    std::ostringstream packedOut;
    DeflateOStream deflater(packedOut);
    TaggedStream writer = TaggedStream::Writer(deflater);
    constexpr int kRounds = 8;
    for (int round = 0; round < kRounds; ++round)
        WriteSampleValues(writer);
    deflater.Finish();
    const std::string packed = packedOut.str();
    // One round is 97 bytes, so the loop below tries buffers from 16 to 105 bytes. That reaches
    // sizes in which a whole round fits, and the eight rounds of 776 bytes still force refills
    // there.
    const size_t sampleBytes = Written(WriteSampleValues).size();

    for (size_t bufferBytes = 16; bufferBytes <= sampleBytes + 8; ++bufferBytes) {
        SCOPED_TRACE("read buffer of " + std::to_string(bufferBytes) + " bytes");
        std::istringstream source(packed);
        InflateIStream inflater(source, InflateIStream::kDefaultWindowBits, bufferBytes, 16);
        TaggedStream reader = TaggedStream::Reader(inflater);
        for (int round = 0; round < kRounds; ++round)
            ReadSampleValues(reader);
        // Reaching the end exactly shows that no byte was repeated or left behind at a refill.
        EXPECT_EQ(inflater.peek(), EOF);
    }
}

namespace {

// Accepts `capacity` bytes, then refuses everything.
class FullDiskBuf : public std::streambuf {
public:
    explicit FullDiskBuf(size_t capacity) : m_left(capacity) {}
    std::string taken;

protected:
    // No put area is ever set, so each byte written ends up here and the count is exact. Returning
    // eof is how a stream buffer reports failure, and the ostream on top turns it into badbit.
    int_type overflow(int_type ch) override
    {
        if (m_left == 0 || traits_type::eq_int_type(ch, traits_type::eof()))
            return traits_type::eof();
        --m_left;
        taken.push_back(traits_type::to_char_type(ch));
        return ch;
    }

private:
    size_t m_left;
};

// Stands for a source that breaks instead of ending. There is no get area, so the very first read
// calls underflow and meets the exception.
class ThrowingSourceBuf : public std::streambuf {
protected:
    int_type underflow() override { throw std::runtime_error("device gone"); }
};

}  // namespace

TEST(TaggedStream, WriteFailuresAreReportedNotSwallowed)
{
    // The tagged char takes three of the five bytes. The int needs six and finds room for two, so
    // the disk fills in the middle of a value and not between two.
    FullDiskBuf disk(5);
    std::ostream out(&disk);
    TaggedStream writer = TaggedStream::Writer(out);
    WriteTaggedChar(writer, 'a');
    const CApException e = ThrownBy([&] { WriteTaggedInt(writer, 7); });
    EXPECT_EQ(e.code, kErrSystemInternal);
    EXPECT_TRUE(out.bad());

    // The same through the compressor: its target fills up while the content
    // is still being written.
    FullDiskBuf smallDisk(64);
    std::ostream target(&smallDisk);
    DeflateOStream deflater(target);
    TaggedStream compressing = TaggedStream::Writer(deflater);
    const CApException later = ThrownBy([&] {
        // The product wraps modulo 2^32 and changes with every step, so the content can't shrink
        // to a single repeated value. Up to 600000 bytes of content go in, far more than the 64
        // bytes of the target should hold once packed.
        for (uint32_t i = 0; i < 100000; ++i)
            WriteTaggedUInt(compressing, i * 2654435761u);
    });
    EXPECT_EQ(later.code, kErrSystemInternal);
}

TEST(TaggedStream, StreamExceptionsNeverEscape)
{
    std::istringstream ended("");
    // With this mask the stream itself throws std::ios_base::failure as soon as it hits the end.
    // The mask is set while the stream is still good, because exceptions() throws at once if a
    // masked bit is already set.
    ended.exceptions(std::ios::eofbit | std::ios::failbit | std::ios::badbit);
    TaggedStream reader = TaggedStream::Reader(ended);
    // The code must be the same as for ended data on a stream without the mask, so callers needn't
    // know how the stream was set up.
    EXPECT_EQ(ThrownBy([&] {
                  uint32_t v;
                  ReadTaggedUInt(reader, v);
              }).code,
              kErrIncorrectType);

    ThrowingSourceBuf broken;
    std::istream source(&broken);
    TaggedStream brokenReader = TaggedStream::Reader(source);
    // A broken source gets another code than ended data, although neither delivers a tag, so a
    // caller can tell a failing device from a short file.
    EXPECT_EQ(ThrownBy([&] {
                  uint32_t v;
                  ReadTaggedUInt(brokenReader, v);
              }).code,
              kErrSystemInternal);
}
