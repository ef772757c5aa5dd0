// The board-event format: bytes of each event, the sample payload framing,
// flushing, whole-event writes and the decoder over what the stream writes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/elements/LineElem.h"
#include "board/pens/DrawPenRegistry.h"
#include "board/pens/HandwriteStroke.h"
#include "board/stream/CApException.h"
#include "recorder/events/BoardEventDecoder.h"
#include "recorder/events/BoardEventPayload.h"
#include "recorder/events/CBoardEventStream.h"
#include "remote/rfb/CAvException.h"
#include "tests/recorder/EventBytes.h"

namespace morvu {
namespace {

using namespace boardevents;
using eventtest::Bytes;
using eventtest::Char;
using eventtest::Tag;
using eventtest::U32;

// One call of the target as it arrived: the whole payload with its framing byte, and the key mark
// given with it.
struct SentSample {
    Bytes payload;
    DataSampleKey key;
};

class SampleCollector final : public IDataSampleTarget {
public:
    void WriteDataSample(const std::uint8_t* payload, std::size_t sizeBytes, DataSampleKey key) override
    {
        // Copies the bytes, so a test can still compare them after the call that handed over the
        // pointer has returned.
        samples.push_back({Bytes(payload, payload + sizeBytes), key});
    }
    std::vector<SentSample> samples;
};

// A payload: its framing byte, then `body`.
Bytes Framed(std::uint8_t marker, const Bytes& body)
{
    // One byte more than the body; an empty body still gives a payload of one byte.
    Bytes payload(1 + body.size());
    payload[0] = marker;
    std::copy(body.begin(), body.end(), payload.begin() + 1);
    return payload;
}

// The marker for uncompressed events is the character '0', not a zero byte. The events follow it
// unchanged, with no count in front.
Bytes Raw(const Bytes& events)
{
    return Framed('0', events);
}

// A pencil line from (x, 10) to (x + 100, 60); Line(200), for instance, ends at (300, 60).
RefPtr<LineElem> Line(int x)
{
    RefPtr<LineElem> line(new LineElem);
    RefPtr<IDrawPen> pen = DrawPenRegistry::Instance().CreatePen("pencil");
    line->SetPen(pen.Get());
    line->Init({x, 10, 0}, {x + 100, 60, 0});
    return line;
}

// An element whose body fails half-way through.
class BrokenElem final : public LineElem {
public:
    // Throws only after two integers have gone into the stream, so the event buffer already holds
    // part of the event when the write fails.
    void Write(TaggedStream& stream) const override
    {
        WriteTaggedInt(stream, 1);
        WriteTaggedInt(stream, 2);
        throw CApException(26000, "broken");
    }
};

class BoardEventStreamTest : public ::testing::Test {
protected:
    // Must stay above the stream: members are built in the order they are declared, and the stream
    // is given this target when it is built.
    SampleCollector target;
    CBoardEventStream events{target};
};

// The 18 bytes are the event code as a tagged character (3), a bare tag (2), one byte for the
// visibility and two tagged 32-bit numbers (6 each). The framing byte makes 19.
TEST_F(BoardEventStreamTest, PointerEventOfEighteenBytesGoesOutRawAsNineteen)
{
    events.FlushEvents();
    EXPECT_TRUE(target.samples.empty()) << "nothing buffered, nothing sent";

    ASSERT_EQ(events.WritePointer(-5, 300, PointerVisibility::Shown), EventWrite::Written);
    Bytes expected;
    Char(expected, 33);
    Tag(expected, 18);
    expected.push_back(1);
    // Negative coordinates travel as their two's complement bits: -5 goes out as 0xFFFFFFFB.
    U32(expected, 5, static_cast<std::uint32_t>(-5));
    U32(expected, 5, 300);
    ASSERT_EQ(expected.size(), 18u);
    EXPECT_EQ(events.BufferedBytes(), 18u);
    events.FlushEvents();
    ASSERT_EQ(target.samples.size(), 1u);
    EXPECT_EQ(target.samples[0].payload, Raw(expected));
    EXPECT_EQ(target.samples[0].key, DataSampleKey::Ordinary);
    EXPECT_EQ(events.BufferedBytes(), 0u);
}

// The cases sit on both sides of the limit: two pointer events make 36 bytes and go out raw, three
// make 54 and are compressed. 400 make 7200 bytes and still leave as one sample.
TEST_F(BoardEventStreamTest, MoreThanFiftyBytesAreCompressedBehindTheirCount)
{
    struct Case {
        int pointers;
        bool compressed;
    };
    for (const Case c : {Case{2, false}, Case{3, true}, Case{400, true}}) {
        // The cases share one stream and one target. Only the target is cleared here, so each
        // flush has to leave the stream's own buffer empty for the next case.
        target.samples.clear();
        Bytes expected;
        for (int i = 0; i < c.pointers; ++i) {
            events.WritePointer(i, 2 * i, PointerVisibility::Hidden);
            Char(expected, 33);
            Tag(expected, 18);
            expected.push_back(0);
            U32(expected, 5, static_cast<std::uint32_t>(i));
            U32(expected, 5, static_cast<std::uint32_t>(2 * i));
        }
        events.FlushEvents();
        ASSERT_EQ(target.samples.size(), 1u);
        const Bytes& payload = target.samples[0].payload;
        if (!c.compressed) {
            EXPECT_EQ(payload, Raw(expected));
            continue;
        }
        ASSERT_EQ(payload[0], 'z');
        // The count is the size before compression, in four bytes with the lowest first: 7200 is
        // 0x1C20 and is stored as 20 1C 00 00.
        EXPECT_EQ(payload[1] | payload[2] << 8 | payload[3] << 16 | payload[4] << 24,
                  static_cast<int>(expected.size()));
        EXPECT_EQ(payload[5], 0x78) << "a zlib stream with its header";
        // zlib's uncompress does not grow its output, so the room is sized beforehand from the
        // bytes expected.
        Bytes inflated(expected.size());
        uLongf size = static_cast<uLongf>(inflated.size());
        // The zlib data starts at offset 5, behind the framing byte and the four count bytes.
        // Inflating it with zlib directly checks the format apart from UnpackBoardEventPayload,
        // which would not reveal an error that writer and reader share.
        ASSERT_EQ(
            uncompress(inflated.data(), &size, payload.data() + 5, static_cast<uLong>(payload.size() - 5)),
            Z_OK);
        EXPECT_EQ(inflated, expected);
        Bytes unpacked;
        UnpackBoardEventPayload(payload.data(), payload.size(), unpacked);
        EXPECT_EQ(unpacked, expected);
    }
}

// A board page reset with no elements still produces two events, the reset with its colour and
// then the view. Together they take 36 bytes, few enough to go out raw.
TEST_F(BoardEventStreamTest, EmptyBoardPageResetIsAKeySampleWithItsView)
{
    PageResetRecord page;
    page.kind = ResetPageKind::Board;
    page.scrollX = 40;
    page.scrollY = 7;
    page.zoom = 2;
    page.colour = 0x00F0E0D0;
    ASSERT_EQ(events.WritePageReset(page, {}), EventWrite::Written);
    events.FlushEvents();
    Bytes expected;
    Char(expected, 64);
    Char(expected, 1);
    U32(expected, 6, 0x00F0E0D0);
    Char(expected, 0);
    // The view is an event of its own with code 32, in the same form that WriteViewChange gives
    // it, so a reader needs no special case for the view after a reset.
    Char(expected, 32);
    U32(expected, 5, 40);
    U32(expected, 5, 7);
    U32(expected, 5, 2);
    ASSERT_EQ(target.samples.size(), 1u);
    EXPECT_EQ(target.samples[0].payload, Raw(expected));
    EXPECT_EQ(target.samples[0].key, DataSampleKey::Key);
    // The reset also updates the view the stream remembers, just as its bytes update the reader's.
    EXPECT_EQ(events.LastViewX(), 40);
    EXPECT_EQ(events.LastZoom(), 2);

    events.WritePointer(0, 0, PointerVisibility::Hidden);
    events.FlushEvents();
    EXPECT_EQ(target.samples[1].key, DataSampleKey::Ordinary) << "the flush cleared the key mark";
}

// The scroll position is set to 9 to show that it is left out: a window reset is three tagged
// characters, 9 bytes in all, and no view event follows. It marks the sample as a key all the
// same.
TEST_F(BoardEventStreamTest, WindowPageResetHasNoColourAndNoView)
{
    PageResetRecord page;
    page.kind = ResetPageKind::Window;
    page.scrollX = 9;
    ASSERT_EQ(events.WritePageReset(page, {}), EventWrite::Written);
    events.FlushEvents();
    Bytes expected;
    Char(expected, 64);
    Char(expected, 0);
    Char(expected, 0);
    ASSERT_EQ(target.samples.size(), 1u);
    EXPECT_EQ(target.samples[0].payload, Raw(expected));
    EXPECT_EQ(target.samples[0].key, DataSampleKey::Key);
}

// Seven writes come back as ten events, because the page reset unfolds into the reset, its view
// and one added event for each of its two elements. All of them travel in one sample, since
// nothing is flushed in between.
TEST_F(BoardEventStreamTest, EveryEventReadsBackThroughTheDecoder)
{
    RefPtr<IDrawPen> brush = DrawPenRegistry::Instance().CreatePen("brushpen");
    const HandwriteStroke segment(kStrokeKindSegment, {1, 2, 30}, {5, 6, 40}, kStrokeMiddle);
    const RefPtr<LineElem> a = Line(0);
    const RefPtr<LineElem> b = Line(200);
    CBoardEventStream::ElementList page{a, b};
    // The kind is left at its default, which the decoder reports as a board page.
    PageResetRecord reset;
    reset.scrollX = 3;
    reset.scrollY = 4;
    reset.zoom = 1;
    reset.colour = 0xFFFFFF;

    events.WriteStrokeSegment(segment, brush.Get(), board::MakeRect(1, 2, 6, 7));
    // A stroke without a pen is allowed and reads back with "-" as the pen's name.
    events.WriteStrokeSegment(segment, nullptr, board::MakeRect(0, 0, 1, 1));
    events.WriteElementAdded(*a);
    // The ids are written as given. The second one belongs to no element here, and it still reads
    // back.
    events.WriteElementsRemoved({a->GetId(), 0xDEADBEEF});
    events.WriteViewChange(-10, 20, 2);
    events.WritePointer(11, 12, PointerVisibility::Shown);
    events.WritePageReset(reset, page);
    events.FlushEvents();
    ASSERT_EQ(target.samples.size(), 1u);

    Bytes unpacked;
    UnpackBoardEventPayload(target.samples[0].payload.data(), target.samples[0].payload.size(), unpacked);
    const std::vector<BoardEvent> decoded = DecodeBoardEvents(unpacked.data(), unpacked.size());
    std::vector<std::string> lines;
    for (const BoardEvent& e : decoded)
        lines.push_back(e.Describe());
    // Eight hex digits and the terminating zero.
    char idA[9];
    std::snprintf(idA, sizeof idA, "%08x", static_cast<unsigned>(a->GetId()));
    char idB[9];
    std::snprintf(idB, sizeof idB, "%08x", static_cast<unsigned>(b->GetId()));
    const std::vector<std::string> expected = {
        "stroke pen=brushpen from=(1,2) to=(5,6) rect=(1,2,6,7)",
        "stroke pen=- from=(1,2) to=(5,6) rect=(0,0,1,1)",
        std::string("element-added kind=line id=") + idA,
        std::string("elements-removed count=2 ") + idA + " deadbeef",
        "view x=-10 y=20 zoom=2",
        "pointer shown=1 x=11 y=12",
        "page-reset board colour=ffffff picture=none",
        "view x=3 y=4 zoom=1",
        std::string("element-added kind=line id=") + idA,
        std::string("element-added kind=line id=") + idB,
    };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(decoded[0].segment, segment);
    // Index 8 is the page's first element: six events come from the writes before the reset, then
    // the reset is at 6 and its view at 7.
    EXPECT_TRUE(decoded[8].element->Equals(*a));
    // One page reset makes the whole sample a key, although ordinary events stand before it.
    EXPECT_EQ(target.samples[0].key, DataSampleKey::Key);
}

// An event is either in the buffer whole or not at all. Each failed write must cut the buffer back
// to the 18 bytes of the pointer event before it, or the decoder would read the leftover bytes as
// the start of another event.
TEST_F(BoardEventStreamTest, EventFailingHalfWayIsTakenBackWhole)
{
    events.WritePointer(1, 1, PointerVisibility::Shown);
    const std::size_t before = events.BufferedBytes();
    RefPtr<BrokenElem> broken(new BrokenElem);
    EXPECT_EQ(events.WriteElementAdded(*broken), EventWrite::Dropped);
    EXPECT_EQ(events.BufferedBytes(), before);
    // The sound line comes first, so the reset, its view and a complete element are already
    // written when the second element throws. All of that has to go, not just the broken element.
    CBoardEventStream::ElementList page{Line(0), broken};
    EXPECT_EQ(events.WritePageReset(PageResetRecord{}, page), EventWrite::Dropped);
    EXPECT_EQ(events.BufferedBytes(), before);
    events.FlushEvents();
    ASSERT_EQ(target.samples.size(), 1u);
    EXPECT_EQ(target.samples[0].key, DataSampleKey::Ordinary) << "a dropped page reset marks no key";
    Bytes unpacked;
    UnpackBoardEventPayload(target.samples[0].payload.data(), target.samples[0].payload.size(), unpacked);
    EXPECT_EQ(DecodeBoardEvents(unpacked.data(), unpacked.size()).size(), 1u);
}

TEST_F(BoardEventStreamTest, FullBufferSendsWhatCameBeforeAndOversizedPageResetFailsWhole)
{
    constexpr std::size_t kPointerBytes = 18;
    // Rounded down, so at most 17 bytes stay free. The view change below needs 21 and cannot fit,
    // whatever the buffer's size.
    const std::size_t fits = kMaxEventBytes / kPointerBytes;
    for (std::size_t i = 0; i < fits; ++i)
        ASSERT_EQ(events.WritePointer(1, 2, PointerVisibility::Shown), EventWrite::Written);
    EXPECT_TRUE(target.samples.empty());
    ASSERT_EQ(events.WriteViewChange(5, 6, 1), EventWrite::Written);
    ASSERT_EQ(target.samples.size(), 1u) << "the earlier events went out on their own";
    Bytes unpacked;
    UnpackBoardEventPayload(target.samples[0].payload.data(), target.samples[0].payload.size(), unpacked);
    EXPECT_EQ(unpacked.size(), fits * kPointerBytes);
    // The view change is a tagged character of 3 bytes and three numbers of 6.
    EXPECT_EQ(events.BufferedBytes(), 21u) << "the view change waits alone";

    // The same line is listed 20000 times, which makes a page reset bigger than the buffer without
    // building as many elements. It is dropped rather than split over samples, but the events
    // waiting before it are sent first.
    CBoardEventStream::ElementList huge;
    const RefPtr<LineElem> line = Line(0);
    for (int i = 0; i < 20000; ++i)
        huge.push_back(line);
    EXPECT_EQ(events.WritePageReset(PageResetRecord{}, huge), EventWrite::Dropped);
    EXPECT_EQ(events.BufferedBytes(), 0u) << "the view change was sent to make room";
    ASSERT_EQ(target.samples.size(), 2u);
    events.FlushEvents();
    EXPECT_EQ(target.samples.size(), 2u) << "nothing of the page reset stayed";
}

TEST(BoardEventPayload, RefusesFramingItCannotTrust)
{
    Bytes good;
    Char(good, 33);
    // compressBound gives the largest size the result can have; compress2 then puts the real size
    // into `size`, and the resize cuts off the unused tail.
    Bytes compressedGood(compressBound(good.size()));
    uLongf size = static_cast<uLongf>(compressedGood.size());
    compress2(compressedGood.data(), &size, good.data(), good.size(), 9);
    compressedGood.resize(size);
    // Puts any count before the same compressed data, so most of the cases below differ in the
    // count alone.
    auto zPayload = [&](std::uint32_t stated) {
        Bytes body(4 + compressedGood.size());
        for (int i = 0; i < 4; ++i)
            body[i] = static_cast<std::uint8_t>(stated >> (8 * i));
        std::copy(compressedGood.begin(), compressedGood.end(), body.begin() + 4);
        return Framed('z', body);
    };
    struct Case {
        const char* name;
        Bytes payload;
    };
    // The good data inflates to 3 bytes, so the two near misses state 4 and 2. The last case
    // states 3 and has a valid zlib header, and fails only in the data behind it.
    const Case cases[] = {
        {"unknown framing byte", {'x', 1, 0, 33}},
        {"'z' header cut short", {'z', 3, 0}},
        {"'z' stating nothing", zPayload(0)},
        {"'z' stating more than the event buffer", zPayload(kMaxEventBytes + 1)},
        {"'z' stating more than it holds", zPayload(static_cast<std::uint32_t>(good.size() + 1))},
        {"'z' stating less than it holds", zPayload(static_cast<std::uint32_t>(good.size() - 1))},
        {"'z' with damaged data", {'z', 3, 0, 0, 0, 0x78, 0xDA, 0x01, 0x02}},
    };
    for (const Case& c : cases) {
        Bytes out;
        EXPECT_THROW(UnpackBoardEventPayload(c.payload.data(), c.payload.size(), out), InternalErrException)
            << c.name;
    }
    // A few compressed bytes that state the whole event buffer are refused
    // before the room is taken.
    Bytes room;
    const Bytes boastful = zPayload(static_cast<std::uint32_t>(kMaxEventBytes));
    EXPECT_THROW(UnpackBoardEventPayload(boastful.data(), boastful.size(), room), InternalErrException);
    // Deflate cannot expand data more than about 1032 times, so the payload's own length limits
    // what it can hold. The output's capacity has to stay below that limit.
    EXPECT_LT(room.capacity(), 1032 * boastful.size());
    Bytes out;
    // The same builder with the true count succeeds, which shows that the refusals above come from
    // the count and not from the data.
    const Bytes ok = zPayload(static_cast<std::uint32_t>(good.size()));
    UnpackBoardEventPayload(ok.data(), ok.size(), out);
    EXPECT_EQ(out, good);
}

TEST(BoardEventDecoder, RefusesUnknownCodesAndBrokenFields)
{
    Bytes unknown;
    Char(unknown, 99);
    Bytes cutShort;
    Char(cutShort, 32);
    // A view change has three numbers after its code; the bytes end after the first.
    U32(cutShort, 5, 1);
    Bytes tooManyIds;
    Char(tooManyIds, 3);
    // States 268435456 ids with none behind the count, so the decoder has to refuse it for want of
    // bytes.
    U32(tooManyIds, 6, 0x10000000);
    Bytes unknownPen;
    Char(unknownPen, 1);
    Char(unknownPen, 1);
    Tag(unknownPen, 16);
    U32(unknownPen, 0, 0);  // kind name's length field stands in below
    // Cuts two of the number's six bytes, so the input ends four bytes after the tag.
    unknownPen.resize(unknownPen.size() - 2);
    for (const Bytes& bytes : {unknown, cutShort, tooManyIds, unknownPen}) {
        EXPECT_THROW(DecodeBoardEvents(bytes.data(), bytes.size()), InternalErrException);
    }
}

}  // namespace
}  // namespace morvu
