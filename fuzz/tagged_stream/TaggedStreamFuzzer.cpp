// Input: one control byte (bit 0: the rest is compressed and goes through
// InflateIStream), then the bytes a tagged reader sees. The next reader is
// picked by the low byte of the coming tag, so most reads get past the tag
// check and into the payloads; other bytes pick a reader that must refuse.
//
// Checks: nothing but CApException escapes, and every value that was read
// writes back to exactly the bytes it came from.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "board/stream/CApException.h"
#include "board/stream/InflateIStream.h"
#include "board/stream/TaggedStream.h"

namespace {

constexpr int kMaxValuesPerInput = 20000;
constexpr size_t kMaxInflatedBytes = 64 * 1024 * 1024;
constexpr uint8_t kControlCompressed = 0x01;

constexpr StreamTag kCompositeTags[] = {StreamTag::Pen,      StreamTag::Settings,  StreamTag::Page,
                                        StreamTag::Document, StreamTag::Element,   StreamTag::Picture,
                                        StreamTag::Stroke,   StreamTag::Collection};
constexpr StreamTag kScalarTags[] = {StreamTag::Char,    StreamTag::Word,  StreamTag::Int,
                                     StreamTag::UInt,    StreamTag::Float, StreamTag::String,
                                     StreamTag::WString, StreamTag::Byte,  StreamTag::Point};

// Reads one value of the kind `tag` names and writes it to `echo`.
void ReadAndEcho(StreamTag tag, TaggedStream& reader, TaggedStream& echo, bool asLong)
{
    switch (tag) {
        case StreamTag::Char: {
            char v;
            ReadTaggedChar(reader, v);
            WriteTaggedChar(echo, v);
            return;
        }
        case StreamTag::Word: {
            uint16_t v;
            ReadTaggedWord(reader, v);
            WriteTaggedWord(echo, v);
            return;
        }
        case StreamTag::Int:
            if (asLong) {
                long v;
                ReadTaggedLong(reader, v);
                WriteTaggedLong(echo, v);
            } else {
                int32_t v;
                ReadTaggedInt(reader, v);
                WriteTaggedInt(echo, v);
            }
            return;
        case StreamTag::UInt: {
            uint32_t v;
            ReadTaggedUInt(reader, v);
            WriteTaggedUInt(echo, v);
            return;
        }
        case StreamTag::Float: {
            float v;
            ReadTaggedFloat(reader, v);
            WriteTaggedFloat(echo, v);
            return;
        }
        case StreamTag::String: {
            std::string v;
            ReadTaggedString(reader, v);
            WriteTaggedString(echo, v);
            return;
        }
        case StreamTag::WString: {
            std::wstring v;
            ReadTaggedWString(reader, v);
            WriteTaggedWString(echo, v);
            return;
        }
        case StreamTag::Byte: {
            uint8_t v;
            ReadTaggedByte(reader, v);
            WriteTaggedByte(echo, v);
            return;
        }
        case StreamTag::Point: {
            BoardPoint v;
            ReadTaggedPoint(reader, v);
            WriteTaggedPoint(echo, v);
            return;
        }
        default:
            ReadExpectedTag(reader, tag);
            WriteTag(echo, tag);
            return;
    }
}

StreamTag PickTag(int lowByte)
{
    for (StreamTag tag : kScalarTags) {
        if (static_cast<int>(tag) == lowByte)
            return tag;
    }
    for (StreamTag tag : kCompositeTags) {
        if (static_cast<int>(tag) == lowByte)
            return tag;
    }
    return kScalarTags[static_cast<unsigned>(lowByte) % std::size(kScalarTags)];
}

// zlib's own view of the same compressed bytes, up to where it stops.
std::string ZlibInflatePrefix(const std::string& packed)
{
    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK)
        abort();
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    zs.avail_in = static_cast<uInt>(packed.size());
    std::string content;
    char chunk[16384];
    int result;
    do {
        zs.next_out = reinterpret_cast<Bytef*>(chunk);
        zs.avail_out = sizeof chunk;
        result = inflate(&zs, Z_NO_FLUSH);
        content.append(chunk, sizeof chunk - zs.avail_out);
    } while (result == Z_OK && content.size() < kMaxInflatedBytes);
    inflateEnd(&zs);
    return content;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool compressed = (data[0] & kControlCompressed) != 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    std::istringstream source(bytes);
    std::unique_ptr<InflateIStream> inflater;
    std::istream* in = &source;
    if (compressed) {
        inflater = std::make_unique<InflateIStream>(source);
        in = inflater.get();
    }
    TaggedStream reader = TaggedStream::Reader(*in);
    std::ostringstream echoBytes;
    TaggedStream echo = TaggedStream::Writer(echoBytes);

    std::streamoff consumed = 0;
    try {
        for (int i = 0; i < kMaxValuesPerInput; ++i) {
            const int next = in->rdbuf()->sgetc();
            // At the end, one more read must refuse: an ended stream is no value.
            const StreamTag tag = PickTag(next == EOF ? static_cast<int>(StreamTag::Int) : next);
            ReadAndEcho(tag, reader, echo, (i & 1) != 0);
            if (next == EOF)
                abort();
            if (!compressed)
                consumed = source.tellg();
        }
    } catch (const CApException& e) {
        if (e.code < 26000 || e.code > 26003)
            abort();
    }

    const std::string echoed = echoBytes.str();
    if (!compressed) {
        if (echoed != bytes.substr(0, static_cast<size_t>(consumed)))
            abort();
    } else if (!inflater->rdbuf()->GzipHeaderFound()) {
        const std::string plain = ZlibInflatePrefix(bytes);
        if (plain.compare(0, echoed.size(), echoed) != 0)
            abort();
    }
    return 0;
}
