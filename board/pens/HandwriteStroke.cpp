#include "board/pens/HandwriteStroke.h"

#include "board/common/StoredValues.h"

TaggedStream& WriteTaggedStroke(TaggedStream& stream, const HandwriteStroke& stroke)
{
    WriteTag(stream, StreamTag::Stroke);
    WriteTaggedChar(stream, static_cast<char>(stroke.kind));
    WriteTaggedString(stream, stroke.text);
    WriteTaggedPoint(stream, stroke.from);
    WriteTaggedPoint(stream, stroke.to);
    return WriteTaggedChar(stream, static_cast<char>(stroke.position));
}

TaggedStream& ReadTaggedStroke(TaggedStream& stream, HandwriteStroke& stroke)
{
    stroke = HandwriteStroke();
    ReadExpectedTag(stream, StreamTag::Stroke);
    char byte = 0;
    ReadTaggedChar(stream, byte);
    stroke.kind = static_cast<unsigned char>(byte);
    ReadTaggedString(stream, stroke.text);
    ReadStoredPoint(stream, stroke.from);
    ReadStoredPoint(stream, stroke.to);
    byte = 0;
    ReadTaggedChar(stream, byte);
    stroke.position = static_cast<unsigned char>(byte);
    return stream;
}
