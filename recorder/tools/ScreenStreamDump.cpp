// screen_stream_dump FILE
//
// Prints one line per sample of a recording's screen stream: time in ms,
// kind, sequence number, and for chunks the inflated size and CRC-32, for
// board-event samples each event's code and fields. FILE is an ASF
// recording (its screen stream is read) or a plain file of screen-stream
// samples (ScreenSampleFile.h). Exits non-zero with the error text on the
// first malformed sample; a recording cut off mid-lesson is read to its last
// whole packet and noted on stderr.
#include <zlib.h>

#include <cinttypes>
#include <cstdio>
#include <exception>
#include <string>

#include "board/stream/CApException.h"
#include "recorder/EncException.h"
#include "recorder/events/BoardEventDecoder.h"
#include "recorder/screen/CScreenStreamReader.h"
#include "recorder/screen/RecordedScreenSamples.h"
#include "remote/rfb/CAvException.h"

namespace morvu {
namespace {

std::string DescribeChunk(const ScreenSample& sample)
{
    char text[160];
    std::string line = "chunk seq=" + std::to_string(sample.sequence);
    if (sample.restart) {
        const RfbSessionInfo& s = sample.session;
        std::snprintf(text, sizeof text, " restart %ux%u bpp=%u depth=%u", s.width, s.height,
                      s.pixelFormat.bitsPerPixel, s.pixelFormat.depth);
        line += text;
    }
    if (sample.state == ChunkState::Skipped)
        return line + " skipped (out of step)";
    const uLong crc = crc32(0, sample.bytes.data(), static_cast<uInt>(sample.bytes.size()));
    std::snprintf(text, sizeof text, " inflated=%zu crc32=%08lx", sample.bytes.size(),
                  static_cast<unsigned long>(crc));
    return line + text;
}

std::string DescribeEvents(const ScreenSample& sample, std::uint32_t flags)
{
    std::string line = "board-event seq=" + std::to_string(sample.sequence);
    if (flags & kStoredCleanPoint)
        line += " clean";
    for (const BoardEvent& event : DecodeBoardEvents(sample.bytes.data(), sample.bytes.size()))
        line += " | " + event.Describe();
    return line;
}

int Dump(const char* path)
{
    CScreenStreamReader reader;
    const RecordingEnd end = ForEachRecordedScreenSample(path, [&reader](const StoredScreenSample& stored) {
        const ScreenSample sample = reader.Read(stored.bytes.data(), stored.bytes.size());
        std::string line;
        switch (sample.kind) {
            case screenstream::SampleKind::Chunk:
                line = DescribeChunk(sample);
                break;
            case screenstream::SampleKind::BoardEvents:
                line = DescribeEvents(sample, stored.flags);
                break;
            case screenstream::SampleKind::KeepAlive:
                line = "keep-alive seq=0";
                break;
        }
        std::printf("%" PRIu64 " %s\n", stored.time100ns / screenstream::k100nsPerMs, line.c_str());
    });
    if (end == RecordingEnd::CutShort) {
        std::fflush(stdout);
        std::fprintf(stderr,
                     "screen_stream_dump: the recording is cut short; read to its last whole packet\n");
    }
    return 0;
}

}  // namespace
}  // namespace morvu

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: screen_stream_dump FILE\n");
        return 2;
    }
    try {
        return morvu::Dump(argv[1]);
    } catch (const morvu::CAvException& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "screen_stream_dump: %s\n", e.GetText().c_str());
    } catch (const morvu::CEncException& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "screen_stream_dump: %s\n", e.text.c_str());
    } catch (const CApException& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "screen_stream_dump: %s\n", e.message.c_str());
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "screen_stream_dump: %s\n", e.what());
    }
    return 1;
}
