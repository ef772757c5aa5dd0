// Stored elements: bodies, the factory, ids, Equals and Clone, and the
// refusal of values no genuine board file holds.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <zlib.h>

#include "tests/board/BoardTestSupport.h"
#include "board/elements/ArcElem.h"
#include "board/elements/CircleElem.h"
#include "board/elements/ElementFactory.h"
#include "board/elements/HandwriteElem.h"
#include "board/elements/LineElem.h"
#include "board/elements/RectElem.h"
#include "board/elements/TextElem.h"
#include "board/elements/UnderlineElem.h"
#include "board/pens/DrawPenRegistry.h"
#include "board/stream/ApErrorCodes.h"

namespace {

using boardtest::Bytes;
using boardtest::CatchAp;
using boardtest::Hex;
using boardtest::ReadFrom;

// Gives a pen with a known colour and width, so that two calls with the same arguments yield pens
// that store the same bytes and compare equal. The tests rely on that when they write
// Pen("brushpen") afresh to find the length of the pen record inside an element.
RefPtr<IDrawPen> Pen(const char* name, COLORREF color = 0x00102030, int32_t width = 3)
{
    RefPtr<IDrawPen> pen = DrawPenRegistry::Instance().CreatePen(name);
    pen->SetColor(color);
    pen->SetWidth(width);
    return pen;
}

// The full stored form: the kind's name, tag 151, then the body. IDrawElem::Write on its own gives
// the body only, so offsets into one form do not fit the other.
std::string Stored(const IDrawElem& element)
{
    return Bytes([&](TaggedStream& s) { WriteStoredElement(s, element); });
}

// Takes the full form from Stored, not a bare body, because the factory picks the class by the
// name in front. A refused record leaves as an exception, which the callers catch with CatchAp.
RefPtr<IDrawElem> ReadStored(const std::string& bytes)
{
    return ReadFrom(bytes, [](TaggedStream& s) { return ElementFactory::Instance().ReadElement(s); });
}

// The pen must be set before Init: Init computes the id, the id digests the body, and the body
// begins with the pen. The pen made here may be released at the end of its statement, since the
// element keeps a pen of its own.
RefPtr<IDrawElem> MakeLine(BoardPoint a, BoardPoint b, const char* pen = "brushpen")
{
    RefPtr<LineElem> e = MakeRef<LineElem>();
    e->SetPen(Pen(pen).Get());
    e->Init(a, b);
    return e;
}

RefPtr<IDrawElem> MakeRect(BoardPoint a, BoardPoint b)
{
    RefPtr<RectElem> e = MakeRef<RectElem>();
    e->SetPen(Pen("pencil").Get());
    e->Init(a, b);
    return e;
}

RefPtr<IDrawElem> MakeUnderline(BoardPoint a, BoardPoint b)
{
    RefPtr<UnderlineElem> e = MakeRef<UnderlineElem>();
    e->SetPen(Pen("magicpen").Get());
    e->Init(a, b);
    return e;
}

// The second point lies on the outline and so fixes the radius: centre (100, 100) with rim (103,
// 104) is 3 across and 4 down, a radius of 5.
RefPtr<IDrawElem> MakeCircle(BoardPoint centre, BoardPoint rim)
{
    RefPtr<CircleElem> e = MakeRef<CircleElem>();
    e->SetPen(Pen("speedpen").Get());
    e->Init(centre, rim);
    return e;
}

// Unlike a circle, an arc takes its radius as a number, followed by its start and end angles in
// degrees.
RefPtr<IDrawElem> MakeArc(BoardPoint centre, int32_t radius, float start, float end)
{
    RefPtr<ArcElem> e = MakeRef<ArcElem>();
    e->SetPen(Pen("pointer").Get());
    e->Init(centre, radius, start, end);
    return e;
}

// Handwriting has no single Init, so the steps are separate and their order matters: the id
// digests the pen and the strokes, and the bounds are the strokes' boxes grown by the pen's width.
// Both computations therefore come after the last AddStroke and after SetPen.
RefPtr<IDrawElem> MakeHandwrite(std::initializer_list<HandwriteStroke> strokes)
{
    RefPtr<HandwriteElem> e = MakeRef<HandwriteElem>();
    for (const HandwriteStroke& s : strokes)
        e->AddStroke(s);
    e->SetPen(Pen("brushpen").Get());
    e->ComputeId();
    e->ComputeBounds();
    return e;
}

// Text needs no pen; its body holds font values instead. Only the size and the format vary here,
// as those are what the tests push to their limits.
RefPtr<IDrawElem> MakeText(int32_t width, int32_t height, uint32_t format = 1)
{
    return MakeRef<TextElem>(BoardPoint{10, 20, 0}, width, height, L"Hi", 22, L"Arial", 5, format, 255);
}

// One element of every kind with values that exercise each field.
std::vector<RefPtr<IDrawElem>> OneOfEachKind()
{
    // The values avoid the tidy cases: the underline runs from right to left, the arc passes
    // through 0 degrees on its way from 350 to 10, the text has a negative width, and the last
    // handwriting segment starts and ends at the same point. The third number of each point is its
    // pressure, which is stored too.
    return {
        MakeLine({10, 20, 5}, {30, 40, 5}),
        MakeRect({10, 10, 3}, {20, 30, 6}),
        MakeUnderline({25, 7, 100}, {0, 9, 200}),
        MakeCircle({100, 100, 255}, {103, 104, 0}),
        MakeArc({-50, 60, 1}, 40, 350.0f, 10.0f),
        MakeHandwrite({{1, {100, 100, 80}, {110, 100, 90}, kStrokeFirst},
                       {1, {110, 100, 90}, {120, 105, 95}, kStrokeMiddle},
                       {1, {120, 105, 95}, {120, 105, 95}, kStrokeLast}}),
        MakeText(-30, 16),
    };
}

TEST(StoredElements, LineBodyEndsWithItsTwoPoints)
{
    const RefPtr<IDrawElem> line = MakeLine({10, 20, 5}, {30, 40, 5});
    const std::string body = Bytes([&](TaggedStream& s) { line->Write(s); });
    // Each point takes 20 bytes, low byte first: its own tag 0x67, then three integers, each with
    // tag 5 in two bytes and the value in four. For (10, 20, 5) the values are 0x0A, 0x14 and 5.
    const std::string points = Hex({0x67, 0, 5, 0, 0x0A, 0, 0, 0, 5, 0, 0x14, 0, 0, 0, 5, 0, 5, 0, 0, 0,  //
                                    0x67, 0, 5, 0, 0x1E, 0, 0, 0, 5, 0, 0x28, 0, 0, 0, 5, 0, 5, 0, 0, 0});
    // Stops the test if the body is too short. The subtraction on the next line is unsigned and
    // would wrap round to a huge offset.
    ASSERT_GT(body.size(), points.size());
    EXPECT_EQ(body.substr(body.size() - points.size()), points);
    // Pen record first, then the id as tag 6.
    const std::string pen = Bytes([&](TaggedStream& s) { WriteDrawPen(s, *Pen("brushpen")); });
    // The pen record has no fixed length known here, so an equal pen is written separately and its
    // size tells where the id starts.
    EXPECT_EQ(body.substr(0, pen.size()), pen);
    const uint32_t id = line->GetId();
    // Six bytes: the tag 6 in two, then the id in four, lowest byte first.
    EXPECT_EQ(body.substr(pen.size(), 6),
              Hex({6, 0, int(id & 0xFF), int((id >> 8) & 0xFF), int((id >> 16) & 0xFF), int(id >> 24)}));
}

TEST(StoredElements, TextBodyBytes)
{
    // The constructor computes an id; a read body keeps the stored one.
    const std::string body = Bytes([](TaggedStream& s) {
        // The fields in their stored order: id, position, width, height, text, font name, font
        // size, three more unsigned values. The id of 7 is one that no computation produced, so
        // finding it again after the read shows that it came from the bytes.
        WriteTaggedUInt(s, 7);
        WriteTaggedPoint(s, BoardPoint{10, 20, 0});
        WriteTaggedInt(s, 30);
        WriteTaggedInt(s, 16);
        WriteTaggedWString(s, L"Hi");
        WriteTaggedWString(s, L"Arial");
        WriteTaggedUInt(s, 22);
        WriteTaggedUInt(s, 5);
        WriteTaggedUInt(s, 1);
        WriteTaggedUInt(s, 255);
    });
    RefPtr<TextElem> text = MakeRef<TextElem>();
    // Read is called on the element itself, so the bytes start at the id, with no kind name or tag
    // 151 before it. The callback returns 0 only because it has to return something.
    ReadFrom(body, [&](TaggedStream& s) {
        text->Read(s);
        return 0;
    });
    const std::string written = Bytes([&](TaggedStream& s) { text->Write(s); });
    EXPECT_EQ(written, body);
    // Spelled out by hand, so that a change made alike in the writing helpers and in TextElem
    // still shows. The head runs from the id to the text: 0x1E is the width 30, 0x10 the height
    // 16, then tag 0x11, a count of 2 characters and two bytes for each.
    const std::string head =
        Hex({6, 0, 7, 0, 0,    0, 0x67, 0, 5, 0, 0x0A, 0, 0, 0, 5,    0, 0x14, 0, 0, 0, 5,    0, 0,    0,
             0, 0, 5, 0, 0x1E, 0, 0,    0, 5, 0, 0x10, 0, 0, 0, 0x11, 0, 2,    0, 0, 0, 0x48, 0, 0x69, 0});
    // The four closing values: size 22 (0x16), 5, format 1 and 255. The font name between head and
    // tail is checked only by the comparison with the body above.
    const std::string tail =
        Hex({6, 0, 0x16, 0, 0, 0, 6, 0, 5, 0, 0, 0, 6, 0, 1, 0, 0, 0, 6, 0, 0xFF, 0, 0, 0});
    EXPECT_EQ(written.substr(0, head.size()), head);
    EXPECT_EQ(written.substr(written.size() - tail.size()), tail);
    EXPECT_EQ(text->GetId(), 7u);
}

TEST(StoredElements, EveryKindWritesReadsAndWritesAgainTheSameBytes)
{
    // Equals is asked both ways because it need not be symmetric, as handwriting shows. The byte
    // comparison at the end is the strictest check: it also finds a lost field that Equals does
    // not look at, such as the size of a text, which compares by id.
    for (const RefPtr<IDrawElem>& element : OneOfEachKind()) {
        SCOPED_TRACE(element->GetName());
        const std::string bytes = Stored(*element);
        RefPtr<IDrawElem> read = ReadStored(bytes);
        ASSERT_TRUE(read);
        EXPECT_STREQ(read->GetName(), element->GetName());
        EXPECT_EQ(read->GetId(), element->GetId());
        EXPECT_TRUE(read->Equals(*element));
        EXPECT_TRUE(element->Equals(*read));
        RECT a, b;
        element->GetBounds(&a);
        read->GetBounds(&b);
        EXPECT_TRUE(board::SameRect(a, b));
        EXPECT_EQ(Stored(*read), bytes);
    }
}

TEST(StoredElements, EveryTruncationFailsCleanly)
{
    for (const RefPtr<IDrawElem>& element : OneOfEachKind()) {
        SCOPED_TRACE(element->GetName());
        const std::string bytes = Stored(*element);
        // Tries each length from 0 to one byte short of the record, so the cut falls inside tags,
        // lengths and values as well as between fields. Each must end in an exception with a
        // nonzero code, never in a half-read element.
        for (size_t length = 0; length < bytes.size(); ++length) {
            EXPECT_NE(CatchAp([&] { ReadStored(bytes.substr(0, length)); }).code, 0) << "length " << length;
        }
    }
}

TEST(ElementFactory, CreatesEachKindAsAnEmptyPrototypeClone)
{
    for (const char* name : {"handwrite", "line", "rect", "circle", "arc", "underline", "text"}) {
        SCOPED_TRACE(name);
        RefPtr<IDrawElem> element = ElementFactory::Instance().CreateElement(name);
        ASSERT_TRUE(element);
        EXPECT_STREQ(element->GetName(), name);
        // A shape without a pen has id 0; a text clone always gets an id.
        if (std::string(name) != "text") {
            EXPECT_EQ(element->GetId(), 0u);
        }
        // The caller holds the sole reference: the factory keeps its prototype and hands out a
        // separate object, so changing this one cannot affect later elements.
        EXPECT_EQ(element->RefCount(), 1);
    }
    // Names match by case, and an unknown name gives null here. ReadElement turns the same
    // situation into an exception.
    EXPECT_FALSE(ElementFactory::Instance().CreateElement("Line"));
    EXPECT_FALSE(ElementFactory::Instance().CreateElement(""));
}

TEST(ElementFactory, ReadFailures)
{
    const std::string line = Stored(*MakeLine({1, 2, 3}, {4, 5, 6}));
    std::string capital = line;
    // The name follows a tag of two bytes and a length of four, so offset 6 is its first letter.
    // "Line" is well formed as a string but names no kind.
    capital[6] = 'L';
    const CApException unknown = CatchAp([&] { ReadStored(capital); });
    EXPECT_EQ(unknown.code, kErrInvalidBoardFile);
    EXPECT_EQ(unknown.message, "Failed to create drawing element");

    // A valid name followed by a point where tag 151 must stand. The message gives both tags in
    // decimal: 151 is 0x97, the element's tag, and 103 is 0x67, the point's.
    const std::string wrongTag = Bytes([](TaggedStream& s) {
        WriteTaggedString(s, "line", kLengthToTerminator);
        WriteTaggedPoint(s, BoardPoint{});
    });
    const CApException mismatch = CatchAp([&] { ReadStored(wrongTag); });
    EXPECT_EQ(mismatch.code, kErrIncorrectType);
    EXPECT_EQ(mismatch.message, "151 type excepted, but it's a 103");

    std::ostringstream out;
    TaggedStream writer = TaggedStream::Writer(out);
    // The wrong direction must be noticed before anything else happens, so the output stays empty.
    const CApException direction = CatchAp([&] { ElementFactory::Instance().ReadElement(writer); });
    EXPECT_EQ(direction.code, kErrSystemInternal);
    EXPECT_EQ(direction.message, "Cannot read from a write stream");
    EXPECT_TRUE(out.str().empty());
}

TEST(Elements, WritingWithoutAPenNamesTheClass)
{
    // Text is left out, since it is stored without a pen.
    const std::pair<const char*, const char*> cases[] = {
        {"line", "LineElem"},     {"rect", "RectElem"}, {"underline", "UnderlineElem"},
        {"circle", "CircleElem"}, {"arc", "ArcElem"},   {"handwrite", "HandwriteElem"},
    };
    for (const auto& [kind, className] : cases) {
        RefPtr<IDrawElem> element = ElementFactory::Instance().CreateElement(kind);
        const IDrawElem& target = *element;
        std::ostringstream out;
        TaggedStream writer = TaggedStream::Writer(out);
        const CApException e = CatchAp([&] { target.Write(writer); });
        EXPECT_EQ(e.code, kErrSystemInternal);
        EXPECT_EQ(e.message, std::string("null IDrawPen in ") + className);
        // The pen is checked before the first byte goes out. Otherwise a failed write would leave
        // the start of a record in the stream.
        EXPECT_TRUE(out.str().empty()) << kind;
    }
    // The initialiser needs the pen for the id.
    LineElem line;
    EXPECT_EQ(CatchAp([&] { line.Init({0, 0, 0}, {1, 1, 1}); }).message, "null IDrawPen in LineElem");
}

TEST(Elements, CloneCopiesTheShapeWithItsOwnPenAndANewId)
{
    for (const RefPtr<IDrawElem>& element : OneOfEachKind()) {
        // Handwriting clones to an element without strokes and with id 0, so the comparisons below
        // do not fit it; it has its own test.
        if (std::string(element->GetName()) == "handwrite")
            continue;
        SCOPED_TRACE(element->GetName());
        // The id digests a tick count along with the body. A clone with the same content differs
        // in id only if that count has moved on since the original was made.
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        RefPtr<IDrawElem> clone = element->Clone();
        EXPECT_STREQ(clone->GetName(), element->GetName());
        EXPECT_NE(clone->GetId(), element->GetId());
        // Only the id's value differs, and it always takes four bytes, so the lengths agree.
        EXPECT_EQ(Stored(*clone).size(), Stored(*element).size());
        // Text compares ids; the shapes compare pens and shape values.
        const bool isText = std::string(element->GetName()) == "text";
        EXPECT_EQ(clone->Equals(*element), !isText);
    }
}

TEST(Elements, AnElementKeepsItsOwnPen)
{
    RefPtr<IDrawPen> canvasPen = Pen("brushpen", 0xFF, 2);
    RefPtr<LineElem> line = MakeRef<LineElem>();
    line->SetPen(canvasPen.Get());
    line->Init({0, 0, 0}, {5, 5, 0});
    // SetPen takes a copy. If the element shared the canvas's pen, choosing another colour for the
    // next shape would recolour those already drawn and leave their ids out of step with their
    // bodies.
    ASSERT_NE(line->GetPen().Get(), canvasPen.Get());
    canvasPen->SetColor(0);
    canvasPen->SetWidth(9);
    EXPECT_EQ(line->GetPen()->GetColor(), 0xFFu);
    EXPECT_EQ(line->GetPen()->GetWidth(), 2);

    // The prototype's clone has neither pen nor id.
    RefPtr<IDrawElem> bare = ElementFactory::Instance().CreateElement("line")->Clone();
    EXPECT_EQ(bare->GetId(), 0u);
    EXPECT_FALSE(static_cast<LineElem*>(bare.Get())->GetPen());
}

TEST(Elements, EqualsSeesPressurePenAndKind)
{
    EXPECT_FALSE(MakeLine({0, 0, 5}, {9, 9, 5})->Equals(*MakeLine({0, 0, 5}, {9, 9, 6})));
    EXPECT_FALSE(MakeLine({0, 0, 5}, {9, 9, 5})->Equals(*MakeLine({0, 0, 5}, {9, 9, 5}, "speedpen")));
    // Two lines built separately are equal whatever their ids: shapes compare pen and points, not
    // the id.
    EXPECT_TRUE(MakeLine({0, 0, 5}, {9, 9, 5})->Equals(*MakeLine({0, 0, 5}, {9, 9, 5})));
    EXPECT_FALSE(MakeLine({0, 0, 5}, {9, 9, 5})->Equals(*MakeUnderline({0, 0, 5}, {9, 9, 5})));
    EXPECT_FALSE(MakeArc({0, 0, 0}, 5, 10, 20)->Equals(*MakeArc({0, 0, 0}, 5, 10, 21)));
}

TEST(HandwriteElem, EqualsCloneAndEmptyBodies)
{
    const HandwriteStroke a(1, {0, 0, 1}, {5, 0, 1}, kStrokeFirst);
    const HandwriteStroke b(1, {5, 0, 1}, {5, 0, 1}, kStrokeLast);
    RefPtr<IDrawElem> two = MakeHandwrite({a, b});
    RefPtr<IDrawElem> one = MakeHandwrite({a});
    // Equals goes through this element's own strokes and looks for each at the same place in the
    // other. It therefore depends on which side asks, and a caller who needs true equality must
    // ask both ways or compare the counts.
    EXPECT_FALSE(two->Equals(*one));  // the other's list is shorter
    EXPECT_TRUE(one->Equals(*two));   // each of this element's strokes matches
    // The counts agree and only the pressure at the start of the second stroke differs, 2 against
    // 1.
    EXPECT_FALSE(two->Equals(*MakeHandwrite({a, HandwriteStroke(1, {5, 0, 2}, {5, 0, 1}, kStrokeLast)})));

    RefPtr<IDrawElem> clone = two->Clone();
    EXPECT_TRUE(static_cast<HandwriteElem*>(clone.Get())->Strokes().empty());
    EXPECT_EQ(clone->GetId(), 0u);

    // A stored count of 0: a pen, nothing to draw, bounds (0, 0, 0, 0).
    RefPtr<IDrawElem> empty = ReadStored(Stored(*MakeHandwrite({})));
    auto* handwrite = static_cast<HandwriteElem*>(empty.Get());
    EXPECT_TRUE(handwrite->GetPen());
    EXPECT_TRUE(handwrite->Strokes().empty());
    RECT bounds;
    empty->GetBounds(&bounds);
    EXPECT_TRUE(board::SameRect(bounds, board::MakeRect(0, 0, 0, 0)));
    // The region takes in the origin, where the empty bounds lie, so the miss must come from there
    // being no strokes and not from the position.
    const HitRegion everywhere{0, 0, 1000, 1000};
    EXPECT_FALSE(empty->HitTest(&everywhere));
}

// The bounds are every segment's box grown by the pen's width; a segment
// of one point or one row still counts.
TEST(HandwriteElem, BoundsCoverEverySegmentWithThePensReach)
{
    // The reach is the width the pen reports for drawing, asked of an equal pen rather than
    // assumed to be the 3 that was set. With a reach of 0 the cases below could not tell grown
    // bounds from bare ones, hence the assertion.
    const int32_t w = Pen("brushpen")->GetLineWidth();
    ASSERT_GT(w, 0);
    const struct {
        const char* what;
        std::initializer_list<HandwriteStroke> strokes;
        RECT expected;
    } cases[] = {
        {"one point",
         {HandwriteStroke(1, {7, 9, 1}, {7, 9, 1}, kStrokeFirst)},
         board::MakeRect(7 - w, 9 - w, 7 + w, 9 + w)},
        {"one row, drawn leftwards",
         {HandwriteStroke(1, {50, 5, 1}, {10, 5, 1}, kStrokeFirst),
          HandwriteStroke(1, {10, 5, 1}, {10, 5, 1}, kStrokeLast)},
         board::MakeRect(10 - w, 5 - w, 50 + w, 5 + w)},
        {"both signs",
         {HandwriteStroke(1, {-30, 40, 1}, {20, -60, 1}, kStrokeFirst),
          HandwriteStroke(1, {20, -60, 1}, {100, 0, 1}, kStrokeMiddle)},
         board::MakeRect(-30 - w, -60 - w, 100 + w, 40 + w)},
    };
    for (const auto& c : cases) {
        RECT bounds;
        MakeHandwrite(c.strokes)->GetBounds(&bounds);
        EXPECT_TRUE(board::SameRect(bounds, c.expected)) << c.what << ": " << bounds.left << "," << bounds.top
                                                         << "," << bounds.right << "," << bounds.bottom;
        // A read element must have its bounds at once, without a call to ComputeBounds by the
        // reader.
        ReadStored(Stored(*MakeHandwrite(c.strokes)))->GetBounds(&bounds);
        EXPECT_TRUE(board::SameRect(bounds, c.expected)) << c.what << " read back";
    }
}

// Records with text, or with a kind or position wider than a byte, sit
// among thousands of plain ones, and after 3000 segments that each start
// where the one before ended come segments that start elsewhere: each comes
// back in its place, and the element writes back the bytes it read.
TEST(HandwriteElem, StrokesOfEveryFormKeepTheirPlace)
{
    RefPtr<HandwriteElem> e = MakeRef<HandwriteElem>();
    std::vector<HandwriteStroke> strokes;
    for (int32_t i = 0; i < 5000; ++i) {
        // Up to 2999 each stroke starts exactly where the last ended, pressure included: stroke
        // 255 ends at pressure 0 and stroke 256 starts there. From 3000 on the chain breaks: that
        // stroke ends at (3001, -3000, 7) and the next starts at (3001, -3001, 9).
        const BoardPoint from = i < 3000 ? BoardPoint{i, 0, i % 256} : BoardPoint{i, -i, 9};
        const BoardPoint to = i < 3000 ? BoardPoint{i + 1, 0, (i + 1) % 256} : BoardPoint{i + 1, -i, 7};
        HandwriteStroke s(1, from, to, i == 0 ? kStrokeFirst : kStrokeMiddle);
        // Gives text to strokes 999, 1999, 2999, 3999 and 4999, so there is one on the last joined
        // stroke and one at the very end of the list.
        if (i % 1000 == 999)
            s.text.Set("note " + std::to_string(i));
        if (i == 4500) {
            s.kind = 300;
            s.position = -1;
        }
        strokes.push_back(s);
        e->AddStroke(s);
    }
    e->SetPen(Pen("brushpen").Get());
    // In memory nothing is narrowed: kind 300 and position -1 come back as they were added.
    EXPECT_TRUE(std::ranges::equal(e->Strokes(), strokes));

    const std::string bytes = Stored(*e);
    RefPtr<IDrawElem> read = ReadStored(bytes);
    const auto& again = static_cast<const HandwriteElem&>(*read);
    ASSERT_EQ(again.Strokes().size(), strokes.size());
    // The expected list is changed to what storing leaves: 300 keeps its low byte, 44, and -1
    // becomes 255.
    strokes[4500].kind = 300 & 0xFF;  // one byte each on the way
    strokes[4500].position = 0xFF;
    EXPECT_TRUE(std::ranges::equal(again.Strokes(), strokes));
    EXPECT_EQ(again.Strokes()[2999].text.Get(), "note 2999");
    EXPECT_EQ(Stored(again), bytes);
    EXPECT_TRUE(again.Equals(*ReadStored(bytes)));
    EXPECT_FALSE(again.Equals(*e));  // the wide kind did not survive
}

TEST(HandwriteElem, AClaimedStrokeCountReservesNothing)
{
    // Four billion strokes claimed, none present: the read fails at the first
    // missing stroke instead of sizing a list by the count.
    const std::string bytes = Bytes([](TaggedStream& s) {
        // Written by hand, since no real element could claim this count: name, tag 151, pen, id 1,
        // then the count of strokes, after which the data ends.
        WriteTaggedString(s, "handwrite", kLengthToTerminator);
        WriteTag(s, StreamTag::Element);
        WriteDrawPen(s, *DrawPenRegistry::Instance().CreatePen("pencil"));
        WriteTaggedUInt(s, 1);
        WriteTaggedUInt(s, 0xFFFFFFFFu);
    });
    // The end of the data where a tag is due is reported with the same code as a wrong tag.
    EXPECT_EQ(CatchAp([&] { ReadStored(bytes); }).code, kErrIncorrectType);
}

// Bytes of a stored element whose values lie outside what a genuine file
// holds; each read must fail with 26005.
TEST(StoredElements, ValuesNoGenuineFileHoldsAreRefused)
{
    // Coordinates may reach 2^20 = 1,048,576 either way; this is the first value past that.
    const int32_t beyond = (1 << 20) + 1;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Writes the arc's record field by field, so the radius reaches the reader exactly as given,
    // without passing through ArcElem first. The angles, 0 and 90, are valid, which leaves the
    // radius as the sole reason for a refusal.
    auto arcWithRadius = [](int32_t radius) {
        return Bytes([&](TaggedStream& s) {
            WriteTaggedString(s, "arc", kLengthToTerminator);
            WriteTag(s, StreamTag::Element);
            WriteDrawPen(s, *DrawPenRegistry::Instance().CreatePen("pencil"));
            WriteTaggedUInt(s, 1);
            WriteTaggedPoint(s, BoardPoint{});
            WriteTaggedInt(s, radius);
            WriteTaggedFloat(s, 0);
            WriteTaggedFloat(s, 90);
        });
    };
    // The elements are built and stored outside CatchAp, so the refusal has to come from the read.
    // INT32_MIN has no positive counterpart in 32 bits, so a limit check that merely negates the
    // value would miss it; NaN fails every ordered comparison, so a check for "too large" alone
    // would let it through.
    const std::pair<const char*, std::string> cases[] = {
        {"line x", Stored(*MakeLine({beyond, 0, 0}, {0, 0, 0}))},
        {"line y", Stored(*MakeLine({0, 0, 0}, {0, -beyond, 0}))},
        {"rect corner", Stored(*MakeRect({0, 0, 0}, {beyond, 5, 0}))},
        {"underline", Stored(*MakeUnderline({0, INT32_MIN, 0}, {5, 5, 0}))},
        {"circle centre", Stored(*MakeCircle({beyond, 0, 0}, {beyond, 1, 0}))},
        {"arc start NaN", Stored(*MakeArc({0, 0, 0}, 5, nan, 90))},
        {"arc end infinite", Stored(*MakeArc({0, 0, 0}, 5, 0, -inf))},
        {"arc end beyond a turn", Stored(*MakeArc({0, 0, 0}, 5, 0, 361))},
        {"negative radius", arcWithRadius(-1)},
        {"absurd radius", arcWithRadius(INT32_MAX)},
        {"handwrite stroke", Stored(*MakeHandwrite({{1, {0, 0, 0}, {0, beyond, 0}, kStrokeFirst}}))},
        {"text position", Stored(*MakeRef<TextElem>(BoardPoint{beyond, 0, 0}, 1, 1, L"", 1, L"", 0, 0, 0))},
        {"text width", Stored(*MakeText(beyond, 1))},
        {"text height", Stored(*MakeText(1, -beyond))},
        {"font size", Stored(*MakeRef<TextElem>(BoardPoint{}, 1, 1, L"", 0x80000000u, L"", 0, 0, 0))},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CatchAp([&] { ReadStored(c.second); }).code, kErrInvalidBoardFile) << c.first;
    }
    // The edges of the limits are genuine values and read back.
    const int32_t edge = 1 << 20;
    // Pressure has no such limit, hence the extremes of the type in the third place. The radius
    // may be larger than a coordinate, up to 3 x 2^20 = 3,145,728; two points at opposite corners
    // of the allowed range are about 2,965,821 apart, which still fits.
    EXPECT_TRUE(ReadStored(Stored(*MakeLine({edge, -edge, INT32_MAX}, {-edge, edge, INT32_MIN}))));
    EXPECT_TRUE(ReadStored(Stored(*MakeArc({0, 0, 0}, 3 << 20, -360, 360))));
    EXPECT_TRUE(ReadStored(arcWithRadius(0)));
}

TEST(TextElem, StoredFormatKeepsOnlyTheAlignmentFlags)
{
    // DT_MODIFYSTRING (0x10000) and DT_CALCRECT (0x400) among the stored flags.
    RefPtr<IDrawElem> read = ReadStored(Stored(*MakeText(30, 16, 0x10000 | 0x400 | 0x2)));
    // Of the stored 0x10402 only 0x2, right alignment, is left. The other two flags would make a
    // drawing call change the string, or measure the text instead of drawing it.
    EXPECT_EQ(static_cast<TextElem*>(read.Get())->Format(), 0x2u);
}

TEST(TextElem, EqualsComparesIds)
{
    RefPtr<IDrawElem> text = MakeText(30, 16);
    RefPtr<IDrawElem> read = ReadStored(Stored(*text));
    // The read element keeps the stored id, so it equals its source, while a clone with the same
    // content gets a new id and does not.
    EXPECT_TRUE(read->Equals(*text));
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    RefPtr<IDrawElem> clone = text->Clone();
    EXPECT_FALSE(clone->Equals(*text));
    // Kind name (10 bytes), tag 151 (2), id (6): everything after the id is equal.
    EXPECT_EQ(Stored(*clone).substr(18), Stored(*text).substr(18));
}

TEST(ElementId, IsTheDigestOfTagBodyAndTickCount)
{
    // A stored element with id 0, as an element is while its id is computed.
    RefPtr<IDrawElem> line = MakeLine({1, 2, 3}, {4, 5, 6});
    std::string stored = Stored(*line);
    // Position of the id's value: 10 bytes of name record (tag 2, length 4, "line" 4), 2 for tag
    // 151, the pen record, and 2 for the id's own tag. The four bytes there are then zeroed.
    const size_t idAt =
        10 + 2 + Bytes([&](TaggedStream& s) { WriteDrawPen(s, *Pen("brushpen")); }).size() + 2;
    stored.replace(idAt, 4, std::string(4, '\0'));
    RefPtr<IDrawElem> zeroId = ReadStored(stored);
    ASSERT_EQ(zeroId->GetId(), 0u);

    const uint32_t tick = 0x01020304;
    // The digest covers tag 151 and the body but not the kind's name. Write gives the body alone,
    // so the tag's two bytes are put in front by hand.
    const std::string tagAndBody = Hex({0x97, 0}) + Bytes([&](TaggedStream& s) { zeroId->Write(s); });
    // The checksum starts from 0, not from 1, the usual start of Adler-32. Another start would
    // give every element a different id.
    uLong expected =
        adler32(0, reinterpret_cast<const Bytef*>(tagAndBody.data()), static_cast<uInt>(tagAndBody.size()));
    // The tick count follows the body as four bytes, lowest first, so 0x01020304 goes in as 4, 3,
    // 2, 1. The second adler32 call carries on from the first result, as if all the bytes had been
    // one block.
    const unsigned char tickBytes[] = {4, 3, 2, 1};
    expected = adler32(expected, tickBytes, 4);
    EXPECT_EQ(ComputeElementId(*zeroId, tick), static_cast<uint32_t>(expected));
    EXPECT_NE(ComputeElementId(*zeroId, tick + 1), ComputeElementId(*zeroId, tick));
}

}  // namespace
