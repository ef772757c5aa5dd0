#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "board/pens/StrokeText.h"
#include "board/stream/BoardPoint.h"
#include "board/stream/TaggedStream.h"

// Place of a segment in its stroke, as the line-drawing library counts it.
enum StrokePosition : int32_t {
    kStrokeFirst = 0,
    kStrokeMiddle = 1,
    kStrokeLast = 2,
};

// The kind that every stroke segment the program makes carries.
constexpr int32_t kStrokeKindSegment = 1;

// One stroke segment: what a pen draws, what a handwriting element stores and
// what a stroke board event carries. The third value of both points is the
// pen pressure at that point. Kind and position travel as one byte each, so
// a record read back holds them as 0 to 255.
struct HandwriteStroke {
    int32_t kind = 0;
    BoardPoint from;
    BoardPoint to;
    int32_t position = 0;
    StrokeText text;

    HandwriteStroke() = default;
    HandwriteStroke(int32_t kind, const BoardPoint& from, const BoardPoint& to, int32_t position)
        : kind(kind), from(from), to(to), position(position)
    {}

    friend bool operator==(const HandwriteStroke&, const HandwriteStroke&) = default;
};

// Boards hold strokes by the million: the record stays small.
static_assert(sizeof(HandwriteStroke) <= 40, "a stroke record takes at most 40 bytes");

// Tag 164, then kind (tag 1), text (tag 16), from and to (tag 103 each) and
// position (tag 1).
//
// The smallest record: one with no text. A count of records can never
// exceed the bytes that follow it divided by this.
constexpr size_t kMinStrokeRecordBytes = 2 + (2 + 1) + (2 + 4) + 2 * (2 + 3 * (2 + 4)) + (2 + 1);

TaggedStream& WriteTaggedStroke(TaggedStream& stream, const HandwriteStroke& stroke);

// Reads into `stroke` from zeros. Points beyond the stored-coordinate limit
// throw 26005.
TaggedStream& ReadTaggedStroke(TaggedStream& stream, HandwriteStroke& stroke);

// The values of a stroke record without text (the form the program writes),
// as ReadPlainStrokes takes them. Plain values with no initialisers, so a
// batch of them on the stack costs nothing until it is filled.
struct PlainStroke {
    int32_t fromX;
    int32_t fromY;
    int32_t fromPressure;
    int32_t toX;
    int32_t toY;
    int32_t toPressure;
    uint8_t kind;
    uint8_t position;

    BoardPoint From() const { return BoardPoint{fromX, fromY, fromPressure}; }
    BoardPoint To() const { return BoardPoint{toX, toY, toPressure}; }
};

// Reads stroke records without text that lie whole in the input's buffer
// into `out`, up to its size, and returns how many; each takes its place in
// the stream's budget first. Stops before the first record of any other
// form (or one cut by the buffer's end), which stays unread for
// ReadTaggedStroke. Points beyond the stored-coordinate limit throw 26005.
size_t ReadPlainStrokes(TaggedStream& stream, std::span<PlainStroke> out);
