// The board-event player over a surface that records what it is asked to
// draw: each event's effect on the board state, preroll, and the samples
// that must end early without harm.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <unordered_set>
#include <vector>

#include "board/stream/TaggedStream.h"
#include "recorder/events/BoardEventFormat.h"
#include "replay/player/CBoardEventPlayer.h"
#include "tests/board/BoardTestSupport.h"
#include "tests/board/PictureTestSupport.h"
#include "tests/replay/ReplayTestEvents.h"

namespace morvu {
namespace {

using namespace replaytest;

// Writes each drawing request down as a short text, with its flags as suffixes, so a test can
// compare the whole sequence and its order in one go. Ended strokes and the details of a repaint
// are kept in fields of their own.
class RecordingSurface final : public IReplaySurface {
public:
    // The suffix for a missing pen lets a test tell a segment passed on with a null pen from one
    // that can be drawn.
    void DrawStrokeSegment(IDrawPen* pen, const HandwriteStroke&, const RECT&, bool preroll) override
    {
        calls.push_back(std::string("segment") + (pen ? "" : " nopen") + (preroll ? " preroll" : ""));
    }
    void DrawAddedElement(const IDrawElem&, bool strokePending, bool preroll) override
    {
        calls.push_back(std::string("element") + (strokePending ? " pending" : "") +
                        (preroll ? " preroll" : ""));
    }
    // Counted but not added to the calls, so a comparison of the calls says nothing about ended
    // strokes.
    void EndStroke() override { ++strokesEnded; }
    // Keeps the area and ids of the latest repaint, replacing those of the one before. If no
    // repaint happens the old values stay, so a test that needs to notice this has to clear them
    // first.
    void RepaintArea(const RECT& area, const std::vector<RefPtr<IDrawElem>>& redrawn, bool) override
    {
        repaintedArea = area;
        redrawnIds.clear();
        for (const auto& element : redrawn)
            redrawnIds.push_back(element->GetId());
        calls.push_back("repaint");
    }
    void ApplyView(int x, int y, int zoom) override
    {
        calls.push_back("view " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(zoom));
    }
    void MovePointer(bool show) override { calls.push_back(show ? "pointer shown" : "pointer hidden"); }
    void ResetBoardPage(bool preroll) override
    {
        calls.push_back(preroll ? "board page preroll" : "board page");
    }
    void ResetWindowPage() override { calls.push_back("window page"); }

    std::vector<std::string> calls;
    int strokesEnded = 0;
    RECT repaintedArea{};
    std::vector<std::uint32_t> redrawnIds;
};

// Ids in the order the player holds its elements, which is the order they are drawn in, the last
// one on top.
std::vector<std::uint32_t> Ids(const CBoardEventPlayer& player)
{
    std::vector<std::uint32_t> ids;
    for (const auto& element : player.Elements())
        ids.push_back(element->GetId());
    return ids;
}

// Turns a raw sample into its compressed form: the marker z, four bytes with the inflated size,
// then the zlib stream. The raw sample's own marker byte is neither compressed nor counted, so the
// input must have at least that byte.
Bytes Compressed(const Bytes& raw)
{
    // The bound is taken for one byte more than is compressed, so the buffer is large enough. The
    // call to compress then replaces the size with the length really used, and the buffer is cut
    // down to it.
    uLongf size = compressBound(raw.size());
    Bytes out(5 + size);
    compress(out.data() + 5, &size, raw.data() + 1, raw.size() - 1);
    out.resize(5 + size);
    out[0] = 'z';
    const auto n = static_cast<std::uint32_t>(raw.size() - 1);
    // The size is stored with its low byte first, so 300 would be 2C 01 00 00. The tests of bad
    // samples below change these bytes by position.
    for (int i = 0; i < 4; ++i)
        out[1 + i] = static_cast<std::uint8_t>(n >> (8 * i));
    return out;
}

class BoardEventPlayerTest : public ::testing::Test {
protected:
    // Plays one sample on the fixture's player, whose page, pen and pending stroke carry over from
    // call to call within a test.
    SampleEnd Play(const Bytes& payload, bool preroll = false)
    {
        return player.PlaySample(payload.data(), payload.size(), preroll);
    }
    // A board page of colour 0x00FF00 with two lines on it.
    Bytes BoardPage()
    {
        // The kind is left at its default, and the tests rely on that being a board page. The
        // colour, scroll and zoom are values that the first test looks for again.
        PageResetRecord page;
        page.colour = 0x00FF00;
        page.scrollX = 4;
        page.scrollY = 6;
        page.zoom = 2;
        writer.stream.WritePageReset(page, {first, second});
        return writer.Flush();
    }

    RecordingSurface surface;
    // Takes the surface by reference, so the surface must be declared before it and outlive it.
    CBoardEventPlayer player{surface};
    EventWriter writer;
    // Members are initialised in the order they are declared, and both lines below are built with
    // this pen, so it has to stay above them.
    RefPtr<IDrawPen> pencil = Pen("pencil", 0x0000FF, 2);
    RefPtr<IDrawElem> first = Line(10, 10, 100, 10, *pencil);
    RefPtr<IDrawElem> second = Line(10, 50, 100, 50, *pencil);
};

TEST_F(BoardEventPlayerTest, PageResetBuildsThePageViewAndElements)
{
    EXPECT_EQ(Play(BoardPage()), SampleEnd::Played);
    EXPECT_TRUE(player.BoardMode());
    EXPECT_EQ(player.PageColour(), 0x00FF00u);
    EXPECT_EQ(player.Picture(), nullptr);
    EXPECT_EQ(Ids(player), (std::vector<std::uint32_t>{first->GetId(), second->GetId()}));
    // The order matters: the page is reset first, then the view is set, and the elements are drawn
    // last, in page order, so that they appear on the new page at the right scroll and zoom.
    EXPECT_EQ(surface.calls, (std::vector<std::string>{"board page", "view 4,6,2", "element", "element"}));

    // A second page reset in one sample replaces all the first one built.
    PageResetRecord window;
    // Both resets go into one sample, the first with an empty page and the second with one line.
    // The player must end up with the second page alone.
    window.kind = ResetPageKind::Window;
    writer.stream.WritePageReset(window, {});
    writer.stream.WritePageReset(window, {first});
    EXPECT_EQ(Play(writer.Flush()), SampleEnd::Played);
    EXPECT_FALSE(player.BoardMode());
    EXPECT_EQ(Ids(player), std::vector<std::uint32_t>{first->GetId()});
}

TEST_F(BoardEventPlayerTest, RawAndCompressedSamplesPlayAlike)
{
    writer.stream.WritePointer(30, 40, PointerVisibility::Shown);
    const Bytes raw = writer.Flush();
    // Makes sure the writer left this short sample uncompressed, since the helper would otherwise
    // wrap data that is compressed already.
    ASSERT_EQ(raw[0], '0');
    for (const Bytes& payload : {raw, Compressed(raw)}) {
        // A new player for each payload, so the second cannot pass on the pointer position left by
        // the first. The surface is shared, which is why its calls are cleared.
        CBoardEventPlayer fresh{surface};
        surface.calls.clear();
        EXPECT_EQ(fresh.PlaySample(payload.data(), payload.size(), false), SampleEnd::Played);
        EXPECT_EQ(fresh.PointerX(), 30);
        EXPECT_EQ(fresh.PointerY(), 40);
        EXPECT_EQ(surface.calls, std::vector<std::string>{"pointer shown"});
    }
}

TEST_F(BoardEventPlayerTest, StrokeIsPendingUntilItsElementArrives)
{
    Play(BoardPage());
    surface.calls.clear();
    const RefPtr<IDrawPen> brush = Pen("brushpen", 0xFF0000, 3);
    // Only the first segment carries the pen. The second is written with none, so the player has
    // to go on with the pen it remembers, which the checks on the current pen confirm.
    writer.stream.WriteStrokeSegment({kStrokeKindSegment, {0, 0, 90}, {5, 5, 90}, kStrokeFirst}, brush.Get(),
                                     board::MakeRect(0, 0, 6, 6));
    writer.stream.WriteStrokeSegment({kStrokeKindSegment, {5, 5, 90}, {9, 9, 90}, kStrokeLast}, nullptr,
                                     board::MakeRect(4, 4, 10, 10));
    EXPECT_EQ(Play(writer.Flush()), SampleEnd::Played);
    ASSERT_NE(player.CurrentPen(), nullptr);
    EXPECT_STREQ(player.CurrentPen()->GetName(), "brushpen");
    EXPECT_EQ(player.CurrentPen()->GetColor(), 0xFF0000u);
    EXPECT_EQ(player.PendingSegments().size(), 2u);

    // Other events may have ended strokes before this point, so the count is compared with its
    // value just before the element arrives.
    const int ended = surface.strokesEnded;
    // The finished element takes the place of the segments drawn so far. The player drops them,
    // ends the stroke, and tells the surface that the element was pending. The page had two lines
    // and now has three elements.
    writer.stream.WriteElementAdded(*Line(0, 0, 9, 9, *brush));
    EXPECT_EQ(Play(writer.Flush()), SampleEnd::Played);
    EXPECT_TRUE(player.PendingSegments().empty());
    EXPECT_EQ(surface.strokesEnded, ended + 1);
    EXPECT_EQ(surface.calls, (std::vector<std::string>{"segment", "segment", "element pending"}));
    EXPECT_EQ(player.Elements().size(), 3u);

    // After a seek the continuation of a stroke is stored, not drawn.
    player.ForgetStroke();
    surface.calls.clear();
    writer.stream.WriteStrokeSegment({kStrokeKindSegment, {1, 1, 0}, {2, 2, 0}, kStrokeMiddle}, nullptr,
                                     board::MakeRect(0, 0, 3, 3));
    Play(writer.Flush());
    // The surface still gets the call, but with a null pen: the middle segment brings none, and
    // the one known before was forgotten.
    EXPECT_EQ(surface.calls, std::vector<std::string>{"segment nopen"});
}

// The removed lines run along y 10 and y 50, from x 10 to 100. The line down x 50 crosses their
// united area and must be redrawn, while the one at 500,500 lies well away from it.
TEST_F(BoardEventPlayerTest, RemovalRepaintsTheUnitedAreaAndRedrawsWhatTouchesIt)
{
    const RefPtr<IDrawElem> crossing = Line(50, 0, 50, 60, *pencil);  // touches both lines
    const RefPtr<IDrawElem> distant = Line(500, 500, 600, 500, *pencil);
    PageResetRecord page;
    writer.stream.WritePageReset(page, {first, crossing, second, distant});
    Play(writer.Flush());

    // The last id is on no element. It must be passed over without ending the sample or keeping
    // the other two from being removed.
    writer.stream.WriteElementsRemoved({first->GetId(), second->GetId(), 0xDEADBEEF});
    EXPECT_EQ(Play(writer.Flush()), SampleEnd::Played);
    EXPECT_EQ(Ids(player), (std::vector<std::uint32_t>{crossing->GetId(), distant->GetId()}));
    // The expected area covers both removed lines in a single rectangle, so one remove event leads
    // to one repaint that includes the space between them.
    RECT united;
    RECT bounds;
    first->GetBounds(&united);
    second->GetBounds(&bounds);
    board::UnionRect(united, united, bounds);
    EXPECT_TRUE(board::SameRect(surface.repaintedArea, united));
    EXPECT_EQ(surface.redrawnIds, std::vector<std::uint32_t>{crossing->GetId()});
}

TEST_F(BoardEventPlayerTest, AddsAndRemovesKeepThePageInDrawingOrder)
{
    std::vector<RefPtr<IDrawElem>> lines;
    for (int i = 0; i < 6; ++i)
        lines.push_back(Line(10, 10 + 20 * i, 100, 10 + 20 * i, *pencil));
    const auto id = [&](char name) { return lines[static_cast<std::size_t>(name - 'a')]->GetId(); };
    writer.stream.WritePageReset(PageResetRecord{}, {lines[0], lines[1], lines[2], lines[3], lines[4]});
    ASSERT_EQ(Play(writer.Flush()), SampleEnd::Played);

    // The steps build on each other: the page that one leaves is where the next begins, so their
    // order cannot be changed without working out the pages anew.
    struct Step {
        const char* what;
        std::vector<char> added;  // before the remove
        std::vector<char> removed;
        std::vector<char> page;
    } const steps[] = {
        {"two from the middle", {}, {'b', 'd'}, {'a', 'c', 'e'}},
        {"a new one and an undone one come on top", {'f', 'b'}, {}, {'a', 'c', 'e', 'f', 'b'}},
        {"the bottom one", {}, {'a'}, {'c', 'e', 'f', 'b'}},
        {"one added twice goes with both", {'c'}, {'c'}, {'e', 'f', 'b'}},
        {"the top one, and one already gone", {}, {'b', 'a'}, {'e', 'f'}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Adds are written before the remove in the same sample. In the step with c this puts the
        // same line on the page twice, and the single id must take both copies away. An element
        // added again goes on top and not back to its old place.
        for (const char name : step.added)
            writer.stream.WriteElementAdded(*lines[static_cast<std::size_t>(name - 'a')]);
        std::vector<std::uint32_t> removed;
        for (const char name : step.removed)
            removed.push_back(id(name));
        // With nothing to remove no event is written, so this step tests adds alone.
        if (!removed.empty())
            writer.stream.WriteElementsRemoved(removed);
        ASSERT_EQ(Play(writer.Flush()), SampleEnd::Played);
        std::vector<std::uint32_t> expected;
        for (const char name : step.page)
            expected.push_back(id(name));
        EXPECT_EQ(Ids(player), expected);
    }

    // Ids the page does not hold change nothing and repaint nothing.
    surface.calls.clear();
    // All four are gone after the steps above, so the whole list is unknown to the page.
    writer.stream.WriteElementsRemoved({id('a'), id('b'), id('c'), id('d')});
    ASSERT_EQ(Play(writer.Flush()), SampleEnd::Played);
    EXPECT_EQ(Ids(player), (std::vector<std::uint32_t>{id('e'), id('f')}));
    EXPECT_TRUE(surface.calls.empty());
}

// The payloads of every sample the events make, the writer's own flushes
// when its buffer fills included.
template <typename WriteEvents>
std::vector<Bytes> Samples(EventWriter& writer, WriteEvents&& write)
{
    // Samples left over from earlier events would otherwise be returned with the new ones.
    writer.target.samples.clear();
    write(writer.stream);
    writer.stream.FlushEvents();
    // The last flush brings out whatever has not yet filled a buffer. The list is moved out, and
    // the clear at the top makes it usable again for the next call.
    return std::move(writer.target.samples);
}

TEST_F(BoardEventPlayerTest, ManyRemovesOnAFullPageFinishInBoundedTime)
{
    // A page at the element limit, then 300000 removes of ids it does not
    // hold (under 4 MB of events): each must cost its own bytes, not a pass
    // over the page, which made twenty billion element visits of them.
    constexpr std::size_t kElements = CBoardEventPlayer::kMaxElements;
    constexpr int kRemoves = 300000;
    // The ids the lines get are not known beforehand, so they are collected here for the removes
    // to avoid.
    std::unordered_set<std::uint32_t> onPage;
    const std::vector<Bytes> page = Samples(writer, [&](CBoardEventStream& stream) {
        stream.WritePageReset(PageResetRecord{}, {});
        // The lines stand on a grid, 256 to a row and 8 units apart, and each is 5 by 3, so no two
        // overlap. Element 257 starts at 8,8.
        for (std::size_t i = 0; i < kElements; ++i) {
            const int x = static_cast<int>(i % 256) * 8;
            const int y = static_cast<int>(i / 256) * 8;
            const RefPtr<IDrawElem> line = Line(x, y, x + 5, y + 3, *pencil);
            onPage.insert(line->GetId());
            stream.WriteElementAdded(*line);
        }
    });
    std::uint32_t next = 0;
    const std::vector<Bytes> removes = Samples(writer, [&](CBoardEventStream& stream) {
        // Every remove is an event of its own with one id, and the ids counted up here skip those
        // on the page, so not one of them is found.
        for (int i = 0; i < kRemoves; ++i) {
            while (onPage.count(next) != 0)
                ++next;
            stream.WriteElementsRemoved({next++});
        }
    });
    for (const Bytes& sample : page)
        ASSERT_EQ(Play(sample), SampleEnd::Played);
    // Confirms the page really is full. If the player had dropped elements, the removes would run
    // over a smaller page and the time would prove little.
    ASSERT_EQ(player.Elements().size(), kElements);
    surface.calls.clear();

    // A watchdog far beyond the work (well under a second here), checked
    // between samples.
    constexpr double kWatchdogSeconds = 60;
    const auto start = std::chrono::steady_clock::now();
    std::size_t played = 0;
    // Looking at the clock before every sample lets a player that has become slow fail after the
    // sample it is in, without having to work through all the rest.
    for (const Bytes& sample : removes) {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        ASSERT_LT(elapsed.count(), kWatchdogSeconds)
            << "after " << played << " of " << removes.size() << " samples of removes";
        ASSERT_EQ(Play(sample), SampleEnd::Played);
        ++played;
    }
    // The removes must leave both the page and the surface untouched, since none of the ids exist.
    EXPECT_EQ(player.Elements().size(), kElements);
    EXPECT_TRUE(surface.calls.empty());
}

// What a remove must redraw, asked of every element left on the page: the
// player asks only those near the removed ones, and must find the same.
TEST_F(BoardEventPlayerTest, RemovesRedrawWhatEveryElementLeftWouldSay)
{
    // Short and long lines, far apart and overlapping, across the origin and
    // out towards the coordinate limit; ids may repeat (the same line twice).
    std::uint32_t state = 12345;
    // A small generator with a fixed seed, so the numbers drawn are repeatable. The low 8 bits are
    // dropped because they repeat after short periods. That leaves 24 bits, so the range must be
    // above 0 and below about 16 million. The largest used here is 2000000.
    const auto next = [&](int range) {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(range));
    };
    const auto randomLine = [&] {
        const int kind = next(10);
        // Of ten lines about six span up to 8 units, three up to 3000 and one up to 2000000. The
        // end point is drawn around the start, so lines run in all directions.
        const int span = kind < 6 ? 8 : kind < 9 ? 3000 : 2000000;
        const int x = next(40000) - 20000;
        const int y = next(40000) - 20000;
        return Line(x, y, x + next(span) - span / 2, y + next(span) - span / 2, *pencil);
    };
    writer.stream.WritePageReset(PageResetRecord{}, {});
    ASSERT_EQ(Play(writer.Flush()), SampleEnd::Played);

    // Removes of one to three ids, with adds between them; the page is
    // filled again whenever it runs low, so its slots are packed many times.
    std::vector<RefPtr<IDrawElem>> added;
    for (int round = 0; round < 1500; ++round) {
        // A refill adds 700 lines to at most 299, so the page stays below 1000 elements and asking
        // each of them stays cheap.
        if (player.Elements().size() < 300) {
            const std::vector<Bytes> samples = Samples(writer, [&](CBoardEventStream& stream) {
                for (int i = 0; i < 700; ++i) {
                    // Every fiftieth line repeats one added earlier, which may still be on the
                    // page or have been removed since. The first repeat comes after 49 lines, so
                    // there is something to choose from.
                    const bool again = i % 50 == 49;
                    added.push_back(
                        again ? added[static_cast<std::size_t>(next(static_cast<int>(added.size())))]
                              : randomLine());
                    stream.WriteElementAdded(*added.back());
                }
            });
            for (const Bytes& sample : samples)
                ASSERT_EQ(Play(sample), SampleEnd::Played);
        }
        // A copy of the page before the remove, because the player changes its own list while it
        // plays the sample. The expected result is worked out from this copy.
        const std::vector<RefPtr<IDrawElem>> before = player.Elements();
        std::vector<std::uint32_t> ids;
        for (int n = next(3) + 1; n > 0 && !before.empty(); --n)
            ids.push_back(before[static_cast<std::size_t>(next(static_cast<int>(before.size())))]->GetId());
        writer.stream.WriteElementsRemoved(ids);
        // In every third round a line is added after the remove in the same sample. It was not
        // there at the time of the remove, so it must not be among the redrawn ids.
        if (round % 3 == 0)
            writer.stream.WriteElementAdded(*randomLine());
        surface.calls.clear();
        // Emptied each round, so a remove that wrongly causes no repaint cannot pass on the ids of
        // the round before.
        surface.redrawnIds.clear();
        ASSERT_EQ(Play(writer.Flush()), SampleEnd::Played);
        if (ids.empty())
            continue;

        RECT area = board::MakeRect(0, 0, 0, 0);
        std::vector<RefPtr<IDrawElem>> left;
        for (const RefPtr<IDrawElem>& element : before) {
            // Compared by id, so a line that is on the page twice is removed with both copies, and
            // each id picked twice by chance still counts once.
            if (std::find(ids.begin(), ids.end(), element->GetId()) == ids.end()) {
                left.push_back(element);
            } else {
                RECT bounds;
                element->GetBounds(&bounds);
                board::UnionRect(area, area, bounds);
            }
        }
        // Sums and differences are taken in 64 bits because two coordinates near the limit would
        // overflow 32. The halves are cut to whole units: an area from 0 to 5 has its centre at 2
        // and half width 2. The player has to round the same way for lines that just touch the
        // edge.
        HitRegion region;
        region.cx = static_cast<std::int32_t>((std::int64_t{area.right} + area.left) / 2);
        region.cy = static_cast<std::int32_t>((std::int64_t{area.bottom} + area.top) / 2);
        region.halfWidth = static_cast<std::int32_t>((std::int64_t{area.right} - area.left) / 2);
        region.halfHeight = static_cast<std::int32_t>((std::int64_t{area.bottom} - area.top) / 2);
        std::vector<std::uint32_t> expected;
        // Goes through the page from bottom to top, so the comparison below checks the order of
        // the redrawn elements as well as which they are.
        for (const RefPtr<IDrawElem>& element : left) {
            if (element->HitTest(&region))
                expected.push_back(element->GetId());
        }
        ASSERT_EQ(surface.redrawnIds, expected) << "round " << round;
        // The line added after the remove is on top of what was left.
        std::vector<std::uint32_t> page = Ids(player);
        if (round % 3 == 0)
            page.pop_back();
        std::vector<std::uint32_t> leftIds;
        for (const RefPtr<IDrawElem>& element : left)
            leftIds.push_back(element->GetId());
        ASSERT_EQ(page, leftIds) << "round " << round;
    }
}

// During preroll the view change reaches the player's state but not the surface, and the pointer
// is kept hidden although the event says shown. The flag is cleared again once the sample has
// played to its end.
TEST_F(BoardEventPlayerTest, PrerollRebuildsStateWithoutShowingIt)
{
    writer.stream.WriteViewChange(10, 20, 2);
    writer.stream.WritePointer(7, 8, PointerVisibility::Shown);
    EXPECT_EQ(Play(writer.Flush(), true), SampleEnd::Played);
    EXPECT_EQ(surface.calls, std::vector<std::string>{"pointer hidden"});
    EXPECT_EQ(player.ViewX(), 10);
    EXPECT_EQ(player.ViewZoom(), 2);
    EXPECT_FALSE(player.Preroll());

    // A sample that ends early keeps its preroll flag until the next one.
    Bytes bad = {'0', 1, 0, 99};
    EXPECT_EQ(Play(bad, true), SampleEnd::UnknownEvent);
    EXPECT_TRUE(player.Preroll());
}

// The tail must have no marker byte of its own, since it becomes a further event in the sample
// that the payload began. The payload is taken by value, so the caller's copy stays as it was.
Bytes Append(Bytes payload, const Bytes& tail)
{
    payload.insert(payload.end(), tail.begin(), tail.end());
    return payload;
}

// Every sample here must stop with a definite result and leave the player usable. Events are
// applied as they are read, so a good event in front of a bad one keeps its effect.
TEST_F(BoardEventPlayerTest, MalformedSamplesEndEarlyKeepingWhatCameBefore)
{
    writer.stream.WritePointer(1, 2, PointerVisibility::Hidden);
    const Bytes pointer = writer.Flush();
    const Bytes unknownCode = {1, 0, 77};
    // A pointer event whose shown byte carries the char tag.
    const Bytes wrongTag = {1, 0, 33, 1, 0, 1};
    // An element of a kind nobody registered.
    const Bytes unregistered = {1, 0, 2, 16, 0, 4, 0, 0, 0, 'b', 'l', 'o', 'b', 151, 0};
    // Elements removed: four billion ids stated, none there.
    const Bytes hugeCount = {1, 0, 3, 6, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    const Bytes compressed = Compressed(pointer);
    // The size follows the marker with its low byte first, so byte 4 is the highest of it.
    // Changing it affects only the stated size, not the data behind it.
    Bytes statesTooMuch = compressed;
    statesTooMuch[4] = 0x10;  // 256 MiB more than it holds
    Bytes beyondRatio = compressed;
    beyondRatio[1] = 0xFF;
    beyondRatio[2] = 0xFF;  // 64 KiB from a dozen bytes
    // Bytes 0 to 4 are the marker and the size, so byte 6 is the second byte of the zlib header.
    // Inverting it breaks the header's check value, and inflating fails at once.
    Bytes corrupt = compressed;
    corrupt[6] ^= 0xFF;

    struct Case {
        const char* name;
        Bytes payload;
        SampleEnd end;
        // Whether the pointer event at the front was played before the sample ended. It is false
        // wherever the fault lies in that event itself or nothing could be inflated.
        bool pointerMoved;
    } const cases[] = {
        {"truncated", Bytes(pointer.begin(), pointer.end() - 2), SampleEnd::Malformed, false},
        {"unknown code after an event", Append(pointer, unknownCode), SampleEnd::UnknownEvent, true},
        {"wrong tag", wrongTag, SampleEnd::Malformed, false},
        {"unregistered kind after an event", Append(pointer, unregistered), SampleEnd::Malformed, true},
        {"id count beyond the bytes", Append(pointer, hugeCount), SampleEnd::Malformed, true},
        {"z header cut short", {'z', 1, 0, 0}, SampleEnd::NotInflated, false},
        {"z of size 0", {'z', 0, 0, 0, 0, 0x78, 0x9C}, SampleEnd::NotInflated, false},
        {"z beyond the size cap", statesTooMuch, SampleEnd::NotInflated, false},
        {"z beyond the inflate ratio", beyondRatio, SampleEnd::NotInflated, false},
        {"z that does not inflate", corrupt, SampleEnd::NotInflated, false},
        {"empty", {}, SampleEnd::Empty, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBoardEventPlayer fresh{surface};
        EXPECT_EQ(fresh.PlaySample(c.payload.data(), c.payload.size(), false), c.end);
        // Both coordinates are asked for together, so a pointer event that was cut short must not
        // count as a move.
        EXPECT_EQ(fresh.PointerX() == 1 && fresh.PointerY() == 2, c.pointerMoved);
        // The player goes on with the next sample.
        EXPECT_EQ(fresh.PlaySample(pointer.data(), pointer.size(), false), SampleEnd::Played);
        EXPECT_EQ(fresh.PointerY(), 2);
    }
}

// A board page reset whose background is the picture file.
Bytes PageResetWithPicture(const std::string& file)
{
    // The fields are written one at a time and must keep the order in which the player reads a
    // page reset. The picture is the last thing in the sample, and no elements follow it.
    const std::string events = boardtest::Bytes([&](TaggedStream& s) {
        WriteTaggedChar(s, static_cast<char>(boardevents::kPageReset));
        WriteTaggedChar(s, 1);
        WriteTaggedUInt(s, 0x00FF00);
        WriteTaggedChar(s, 1);
        WriteTag(s, StreamTag::Picture);
        WriteTaggedString(s, picturetest::StoredPicture(file));
    });
    // The raw marker makes the player take the bytes that follow as they stand, without inflating
    // them.
    Bytes payload{boardevents::kRawMarker};
    payload.insert(payload.end(), events.begin(), events.end());
    return payload;
}

// A picture in a recording is decoded as a page's is: one whose header
// states more than a page takes ends the sample before it is decoded, and
// the next sample plays.
TEST_F(BoardEventPlayerTest, APictureStatingMoreThanAPageIsNeverDecoded)
{
    // Stays in scope for the whole test, so the decoder whose loads are counted below serves all
    // the cases.
    picturetest::KitDecoderScope decoder;
    constexpr size_t kDataBytes = 17000;  // enough for the kit to believe the size
    // 16384 x 16384 is about 268 million pixels, or 1 GiB at 4 bytes each, stated by a file of
    // some 17000 bytes. The refusal has to come from the header, which is why no load is expected.
    // The small picture shows that the counter does move for a good one.
    const struct {
        const char* what;
        std::string file;
        SampleEnd end;
        int32_t width;
        int loads;
    } cases[] = {
        {"PNG of 16384 x 16384", picturetest::PngStating(16384, 16384, kDataBytes), SampleEnd::Malformed, 0,
         0},
        {"JPEG of 16384 x 16384", picturetest::JpegStating(16384, 16384, kDataBytes), SampleEnd::Malformed, 0,
         0},
        {"PNG of 64 x 64", picturetest::Png(64, 64), SampleEnd::Played, 64, 1},
    };
    writer.stream.WritePointer(1, 2, PointerVisibility::Hidden);
    const Bytes pointer = writer.Flush();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CBoardEventPlayer fresh{surface};
        const Bytes payload = PageResetWithPicture(c.file);
        // The counter is static and shared by all the players, so it has to be reset before each
        // case.
        picturetest::KitPictureDecoder::loads = 0;
        EXPECT_EQ(fresh.PlaySample(payload.data(), payload.size(), false), c.end);
        EXPECT_EQ(picturetest::KitPictureDecoder::loads, c.loads);
        // A width of 0 stands for no picture on the page, which is what the refused cases must
        // leave behind.
        EXPECT_EQ(fresh.Picture() != nullptr ? fresh.Picture()->GetWidth() : 0, c.width);
        EXPECT_EQ(fresh.PlaySample(pointer.data(), pointer.size(), false), SampleEnd::Played);
    }
}

TEST_F(BoardEventPlayerTest, WindowPageKeepsTheStrokeInProgress)
{
    Play(BoardPage());
    // A first segment with no last one, so the stroke is still open when the page changes.
    writer.stream.WriteStrokeSegment({kStrokeKindSegment, {0, 0, 0}, {5, 5, 0}, kStrokeFirst}, pencil.Get(),
                                     board::MakeRect(0, 0, 6, 6));
    PageResetRecord window;
    window.kind = ResetPageKind::Window;
    writer.stream.WritePageReset(window, {});
    EXPECT_EQ(Play(writer.Flush()), SampleEnd::Played);
    // The elements are replaced but the open stroke survives a window page. The board page reset
    // that follows, made from a default record, does drop it.
    EXPECT_EQ(player.PendingSegments().size(), 1u);
    EXPECT_TRUE(player.Elements().empty());

    writer.stream.WritePageReset(PageResetRecord{}, {});
    Play(writer.Flush());
    EXPECT_TRUE(player.PendingSegments().empty());
}

}  // namespace
}  // namespace morvu
