// screen_stream_dump FILE: one line per sample of a recording's screen
// stream (kUsage below gives the columns). FILE is an ASF recording (its
// screen stream is read) or a plain file of screen-stream samples
// (ScreenSampleFile.h). Exits non-zero with the error text on the first
// malformed sample; a recording cut off mid-lesson is read to its last whole
// packet and noted on stderr.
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

// Describes the columns that ChunkColumns, EventColumns and Dump build, so a change to their
// output has to be made here too.
constexpr const char* kUsage =
    "usage: screen_stream_dump FILE\n"
    "\n"
    "Prints one line per sample of the screen stream of FILE (an ASF recording\n"
    "or a file of screen-stream samples), columns separated by tabs:\n"
    "  time in ms, kind, sequence number, then\n"
    "  chunk, restart:  inflated size in bytes, CRC-32 of the inflated bytes (8 hex digits)\n"
    "                   (restart: a chunk that begins the session anew)\n"
    "  skipped:         nothing more (a chunk out of step, not inflated)\n"
    "  board-event:     for each event in the sample, its code and its payload length in bytes\n"
    "                   (a sample holding no event is not delivered to replay and prints no line)\n"
    "  keep-alive:      nothing more\n"
    "Exits 0 once every sample was read (a recording cut off: to its last whole\n"
    "packet, noted on standard error), non-zero with the error otherwise.\n";

// Builds the columns after the time for one chunk. The state is tested first because a skipped
// chunk has no inflated bytes to measure.
std::string ChunkColumns(const ScreenSample& sample)
{
    if (sample.state == ChunkState::Skipped)
        return "skipped\t" + std::to_string(sample.sequence);
    // Ample room: two tabs, at most 20 digits for a 64-bit size, 8 hex digits and the closing zero
    // come to 31 characters.
    char text[64];
    // The checksum starts at 0 and covers this sample alone, so lines can be compared one by one;
    // an empty chunk gives 00000000.
    const uLong crc = crc32(0, sample.bytes.data(), static_cast<uInt>(sample.bytes.size()));
    std::snprintf(text, sizeof text, "\t%zu\t%08lx", sample.bytes.size(), static_cast<unsigned long>(crc));
    return (sample.restart ? "restart\t" : "chunk\t") + std::to_string(sample.sequence) + text;
}

// A sample with sequence 5 holding one event of code 3 with 12 payload bytes gives "board-event",
// 5, 3 and 12, separated by tabs; further events add two columns each.
std::string EventColumns(const ScreenSample& sample)
{
    std::string line = "board-event\t" + std::to_string(sample.sequence);
    for (const BoardEvent& event : DecodeBoardEvents(sample.bytes.data(), sample.bytes.size()))
        line += "\t" + std::to_string(static_cast<unsigned>(event.code)) + "\t" +
                std::to_string(event.payloadBytes);
    return line;
}

int Dump(const char* path)
{
    // One reader serves all samples, in file order, because a chunk continues the zlib stream of
    // those before it.
    CScreenStreamReader reader;
    const RecordingEnd end = ForEachRecordedScreenSample(path, [&reader](const StoredScreenSample& stored) {
        const ScreenSample sample = reader.Read(stored.bytes.data(), stored.bytes.size());
        std::string line;
        switch (sample.kind) {
            case screenstream::SampleKind::Chunk:
                line = ChunkColumns(sample);
                break;
            case screenstream::SampleKind::BoardEvents:
                // The sample has already gone through the reader at this point, so leaving out the
                // line does not hide it from the reader.
                if (sample.bytes.empty())
                    return;  // replay gets nothing from it
                line = EventColumns(sample);
                break;
            case screenstream::SampleKind::KeepAlive:
                // The sequence column is a fixed 0, which is what the low 14 bits of the
                // keep-alive word hold.
                line = "keep-alive\t0";
                break;
        }
        // The division drops the part below a millisecond: 12,349,999 units of 100 ns print as
        // 1234.
        std::printf("%" PRIu64 "\t%s\n", stored.time100ns / screenstream::k100nsPerMs, line.c_str());
    });
    if (end == RecordingEnd::CutShort) {
        // Standard output is buffered, so it is flushed to put the note after the sample lines
        // when both go to the same place.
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
        std::fputs(morvu::kUsage, stderr);
        // Exit code 2 means wrong usage; 1 means that reading failed.
        return 2;
    }
    // The exception types keep their text in different members, hence a handler for each. All of
    // them flush the lines printed so far before the error and then fall through to the return of
    // 1.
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
