// The stroke store's room in a page's arena: what holds no segment takes
// nothing, so a board of many empty stroke elements costs no arena block
// per page.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <span>
#include <vector>

#include "board/elements/HandwriteElem.h"
#include "board/elements/StrokeStore.h"
#include "board/pens/DrawPenRegistry.h"
#include "board/stream/RecordArena.h"
#include "tests/board/BoardTestSupport.h"

namespace {

// A stroke element of the pencil with no strokes, as a board file holds it.
std::string EmptyElementRecord()
{
    const RefPtr<IDrawPen> pen = DrawPenRegistry::Instance().CreatePen("pencil");
    return boardtest::Bytes([&](TaggedStream& s) {
        WriteDrawPen(s, *pen);
        WriteTaggedUInt(s, 77);
        WriteTaggedUInt(s, 0);
    });
}

TEST(StrokeStoreTest, StoresWithoutSegmentsTakeNothingFromTheArena)
{
    const std::string record = EmptyElementRecord();
    const struct {
        const char* what;
        std::function<void(const std::shared_ptr<RecordArena>&)> make;
    } cases[] = {
        {"room reserved for none",
         [](const std::shared_ptr<RecordArena>& arena) {
             StrokeStore store(arena);
             store.Reserve(0);
         }},
        {"an empty batch appended",
         [](const std::shared_ptr<RecordArena>& arena) {
             StrokeStore store(arena);
             store.Append(std::span<const PlainStroke>());
         }},
        {"an element read with no strokes",
         [&](const std::shared_ptr<RecordArena>& arena) {
             std::istringstream in(record);
             TaggedStream stream = TaggedStream::Reader(in);
             stream.arena = arena.get();
             const RefPtr<HandwriteElem> element = MakeRef<HandwriteElem>();
             element->Read(stream);
             ASSERT_EQ(element->Strokes().size(), 0u);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::shared_ptr<RecordArena> arena = RecordArena::Create();
        for (int i = 0; i < 100; ++i)
            c.make(arena);
        EXPECT_EQ(arena->HeldBytes(), 0u);
    }
}

// The arena still serves the first segment that arrives.
TEST(StrokeStoreTest, TheFirstSegmentTakesItsRoomFromTheArena)
{
    const std::shared_ptr<RecordArena> arena = RecordArena::Create();
    StrokeStore store(arena);
    store.Reserve(0);
    store.Append(HandwriteStroke(1, {1, 2, 3}, {4, 5, 6}, kStrokeFirst));
    EXPECT_GT(arena->HeldBytes(), 0u);
    ASSERT_EQ(store.size(), 1u);
    EXPECT_EQ(store.At(0), HandwriteStroke(1, {1, 2, 3}, {4, 5, 6}, kStrokeFirst));
}

}  // namespace
