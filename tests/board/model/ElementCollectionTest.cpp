/*
 * Checks the ordered element list of a page together with its undo history: which elements remain
 * and in what order, which rectangle an undo reports as changed, what the recorder is told, and
 * how the list is written and read. Order compares elements by address, so an undo has to bring
 * back the same objects and not equal copies. The log of a RecordingEventWriter shows the events,
 * provided it was created before the changes it is to see. The reading tests fill a list first, to
 * show what a read replaces and what it leaves alone.
 */
#include "board/model/ElementCollection.h"

#include <vector>

#include <gtest/gtest.h>

#include "board/stream/ApErrorCodes.h"
#include "tests/board/model/ModelTestSupport.h"

using namespace modeltest;
using boardtest::CatchAp;

namespace {

// The pointers hold no reference; the tests keep their own RefPtr to the elements they compare.
std::vector<IDrawElem*> Order(const ElementCollection& c)
{
    std::vector<IDrawElem*> order;
    for (const auto& e : c.Elements())
        order.push_back(e.Get());
    return order;
}

RECT Bounds(const RefPtr<IDrawElem>& e)
{
    RECT r;
    e->GetBounds(&r);
    return r;
}

RECT Union(std::initializer_list<RefPtr<IDrawElem>> elements)
{
    // Grows an empty rectangle by the bounds of each element, which is what an undo that restores
    // several elements should report.
    RECT all = board::MakeRect(0, 0, 0, 0);
    for (const auto& e : elements)
        board::UnionRect(all, all, Bounds(e));
    return all;
}

// RECT has no comparison or stream output of its own, so a failure prints the four sides of the
// actual value.
void ExpectRect(const RECT& expected, const RECT& actual)
{
    EXPECT_TRUE(board::SameRect(expected, actual))
        << actual.left << "," << actual.top << "," << actual.right << "," << actual.bottom;
}

const HitRegion kNowhere{-5000, -5000, 2, 2};

TEST(ElementCollectionTest, UndoOfAnAddTakesTheElementAwayAndTellsTheRecorder)
{
    RecordingEventWriter recorder;
    ElementCollection c;
    auto e1 = Line({0, 0, 0}, {10, 10, 0});
    auto e2 = Circle({300, 300, 0}, {310, 300, 0});
    c.Add(e1);
    c.Add(e2);
    RECT changed{};
    c.Undo(&changed);
    EXPECT_EQ(Order(c), std::vector<IDrawElem*>{e1.Get()});
    // Only the bounds of the element taken away count as changed, not those of e1.
    ExpectRect(Bounds(e2), changed);
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"removed " + Id(e2), "flush"}));
    EXPECT_TRUE(c.CanUndo());
}

TEST(ElementCollectionTest, ErasedElementComesBackOnTopOfWhatWasDrawnSince)
{
    RecordingEventWriter recorder;
    ElementCollection c;
    auto e1 = Line({0, 0, 0}, {10, 10, 0});
    auto e2 = Line({500, 500, 0}, {510, 510, 0});
    auto e3 = Rect({800, 800, 0}, {900, 900, 0});
    c.Add(e1);
    c.Add(e2);
    std::vector<RefPtr<IDrawElem>> removed{e3};  // cleared by RemoveHit
    // The region touches e1 only; e2 starts at (500, 500).
    c.RemoveHit({5, 5, 2, 2}, removed);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].Get(), e1.Get());
    c.Add(e3);
    RECT changed{};
    c.Undo(&changed);  // the add of e3
    c.Undo(&changed);  // the erase of e1
    // e1 was drawn first but now comes last: undoing an erase appends the element and does not
    // look for its old place.
    EXPECT_EQ(Order(c), (std::vector<IDrawElem*>{e2.Get(), e1.Get()}));
    ExpectRect(Bounds(e1), changed);
    EXPECT_EQ(recorder.log.back(), "flush");
    // Undoing the add of e3 left its own entries in the log, so only the last two are looked at.
    EXPECT_EQ(recorder.log[recorder.log.size() - 2], "added " + Id(e1));
}

TEST(ElementCollectionTest, UndoOfEraseAllRestoresTheOrderAtTheEnd)
{
    RecordingEventWriter recorder;
    ElementCollection c;
    auto a = Line({0, 0, 0}, {10, 10, 0});
    auto b = Rect({20, 20, 0}, {40, 50, 0});
    auto d = Circle({100, 100, 0}, {130, 100, 0});
    c.Add(a);
    c.Add(b);
    c.Add(d);
    c.EraseAll();
    EXPECT_TRUE(c.Elements().empty());
    // Drops what was logged so far, so that the comparison below covers the undo alone.
    recorder.log.clear();
    RECT changed{};
    c.Undo(&changed);
    EXPECT_EQ(Order(c), (std::vector<IDrawElem*>{a.Get(), b.Get(), d.Get()}));
    ExpectRect(Union({a, b, d}), changed);
    // One entry for each element in list order, then a single flush for the whole step.
    EXPECT_EQ(recorder.log,
              (std::vector<std::string>{"added " + Id(a), "added " + Id(b), "added " + Id(d), "flush"}));
}

TEST(ElementCollectionTest, UndoWithoutHistoryLeavesTheRectangleAndTheRecorderAlone)
{
    RecordingEventWriter recorder;
    ElementCollection c;
    RECT changed = board::MakeRect(1, 2, 3, 4);
    c.Undo(&changed);
    ExpectRect(board::MakeRect(1, 2, 3, 4), changed);
    EXPECT_TRUE(recorder.log.empty());
    EXPECT_FALSE(c.CanUndo());
}

TEST(ElementCollectionTest, ChangesThatChangeNothingStillMakeOneStepEach)
{
    ElementCollection c;
    auto e = Line({0, 0, 0}, {10, 10, 0});
    c.Add(e);
    std::vector<RefPtr<IDrawElem>> removed;
    c.RemoveHit(kNowhere, removed);
    EXPECT_TRUE(removed.empty());
    EXPECT_EQ(c.UndoDepth(), 2u);

    // Starts with a rectangle that is not empty, to show that undoing an empty step overwrites it
    // with zeros. Without any step to undo, the rectangle is left as it was.
    RECT changed = board::MakeRect(1, 1, 2, 2);
    c.Undo(&changed);
    ExpectRect(board::MakeRect(0, 0, 0, 0), changed);
    EXPECT_EQ(Order(c), std::vector<IDrawElem*>{e.Get()});
    EXPECT_EQ(c.UndoDepth(), 1u);

    ElementCollection empty;
    empty.EraseAll();
    EXPECT_TRUE(empty.CanUndo());
}

TEST(ElementCollectionTest, UndoWithoutARecorderWorks)
{
    // A recorder left over from another test would let this one pass without testing anything.
    ASSERT_FALSE(HasCurrentRecorder());
    ElementCollection c;
    auto e = Line({0, 0, 0}, {10, 10, 0});
    c.Add(e);
    c.EraseAll();
    // The first undo brings e back, the second takes back its add, so the list ends empty. Null
    // means that the caller wants no rectangle.
    c.Undo(nullptr);
    c.Undo(nullptr);
    EXPECT_TRUE(c.Elements().empty());
}

TEST(ElementCollectionTest, BodyKeepsEveryKindInOrder)
{
    ElementCollection c;
    for (const auto& e : EveryKind(10, 20))
        c.Add(e);
    const std::string bytes = boardtest::Bytes([&](TaggedStream& s) { WriteTaggedCollection(s, c); });

    ElementCollection read;
    // The read replaces this line, but the undo step of its add stays, which is why the depth
    // below is 1.
    read.Add(Line({1, 1, 1}, {2, 2, 2}));
    boardtest::ReadFrom(bytes, [&](TaggedStream& s) { return &ReadTaggedCollection(s, read); });
    // Stops here if the sizes differ, since the loop below would otherwise run past the end of the
    // shorter list.
    ASSERT_EQ(read.Elements().size(), c.Elements().size());
    auto it = read.Elements().begin();
    for (const auto& e : c.Elements()) {
        EXPECT_TRUE(e->Equals(**it)) << e->GetName();
        EXPECT_EQ(e->GetId(), (*it)->GetId());
        ++it;
    }
    EXPECT_EQ(read.UndoDepth(), 1u) << "reading keeps the history";
}

TEST(ElementCollectionTest, EmptyBodyReadsAsNoElements)
{
    ElementCollection c;
    c.Add(Line({1, 1, 1}, {2, 2, 2}));
    // A list without elements as it is stored: the collection tag and a count of zero.
    boardtest::ReadFrom(boardtest::Hex({177, 0, 6, 0, 0, 0, 0, 0}),
                        [&](TaggedStream& s) { return &ReadTaggedCollection(s, c); });
    EXPECT_TRUE(c.Elements().empty());
}

TEST(ElementCollectionTest, FailedReadKeepsTheOldElements)
{
    ElementCollection source;
    source.Add(Line({1, 1, 1}, {2, 2, 2}));
    source.Add(Rect({1, 1, 1}, {20, 20, 2}));
    const std::string good = boardtest::Bytes([&](TaggedStream& s) { source.Write(s); });

    std::string unknownKind = good;
    const size_t at = unknownKind.find("rect");
    ASSERT_NE(at, std::string::npos);
    // The new name is as long as the old one, so lengths stored around it still fit and only the
    // kind is unknown. The rectangle is the second element, so the line has been read by the time
    // this fails.
    unknownKind.replace(at, 4, "ract");
    const std::string truncated = good.substr(0, good.size() - 3);

    const struct {
        std::string bytes;
        int32_t code;
    } cases[] = {{unknownKind, kErrInvalidBoardFile}, {truncated, kErrIncorrectType}};
    for (const auto& entry : cases) {
        const std::string& bytes = entry.bytes;
        const int32_t code = entry.code;
        ElementCollection c;
        auto kept = Circle({5, 5, 0}, {9, 5, 0});
        c.Add(kept);
        const CApException e = CatchAp([&] {
            boardtest::ReadFrom(bytes, [&](TaggedStream& s) {
                c.Read(s);
                return 0;
            });
        });
        EXPECT_EQ(e.code, code);
        // Elements read before the failure must not show up, and the old one must still be there.
        EXPECT_EQ(Order(c), std::vector<IDrawElem*>{kept.Get()});
    }
}

}  // namespace
