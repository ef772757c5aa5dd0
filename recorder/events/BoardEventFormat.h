#pragma once
// Board events travel in the screen stream as board-event samples. Each
// sample's payload is either
//   '0' (0x30), then the event bytes            when there are 1..50 of them
//   'z' (0x7A), u32 LE byte count, one zlib stream (level 9) of the events
// and the event bytes are a run of tagged values (board/stream/TaggedStream.h),
// each event starting with its code as a tag-1 char.
#include <cstddef>
#include <cstdint>

namespace morvu::boardevents {

enum EventCode : std::uint8_t {
    kStrokeSegment = 1,
    kElementAdded = 2,
    kElementsRemoved = 3,
    kViewChange = 32,
    kPointer = 33,
    kPageReset = 64,
};

constexpr std::uint8_t kRawMarker = '0';
constexpr std::uint8_t kCompressedMarker = 'z';
constexpr std::size_t kCompressedHeaderBytes = 5;
// Up to this many event bytes go out raw; more are compressed.
constexpr std::size_t kMaxRawEventBytes = 50;
// Event bytes held between two flushes, and the room for their compressed form.
constexpr std::size_t kMaxEventBytes = 524287;
constexpr std::size_t kMaxCompressedBytes = 524284;
constexpr int kCompressionLevel = 9;
// zlib makes no more than about 1032 bytes of one compressed byte: a stated
// size beyond that many times the compressed bytes is not the writer's.
constexpr std::size_t kMaxInflateRatio = 1032;

}  // namespace morvu::boardevents
