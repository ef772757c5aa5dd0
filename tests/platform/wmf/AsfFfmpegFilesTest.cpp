// Files made by another muxer (ffmpeg): PCM audio and MJPEG video with a
// preroll, compared sample by sample with what ffprobe reads from them.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/wmf/asf/AsfDemuxer.h"
#include "platform/wmf/asf/AsfError.h"
#include "tests/support/ShellRun.h"

namespace tamo::wmf::asf {
namespace {

using tamo::test::RunShell;
using tamo::test::ShellRun;

// One packet as ffprobe or the demuxer reports it. The defaulted comparison covers all four
// fields, so comparing two vectors checks stream, time, size and key flag at once.
struct Sample {
    int stream;  // ffprobe's stream index
    int64_t timeMs;
    size_t size;
    bool key;
    friend bool operator==(const Sample&, const Sample&) = default;
};

// Creates the folder on each call, which does nothing when it already exists, so callers can open
// the returned path for writing straight away.
std::string OutputPath(const char* name)
{
    std::filesystem::create_directories(TAMO_TEST_OUTPUT);
    return (std::filesystem::path(TAMO_TEST_OUTPUT) / name).string();
}

// Three seconds of an 8 kHz tone and 10 frames per second of a test picture, with two chapters.
// Each test makes its own file: the tests may run side by side.
std::string MakeFfmpegFile()
{
    // current_test_info() is null outside a running test, so this may only be called from a test
    // body. The test's name starts both file names.
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const std::string chapters = OutputPath((name + "_chapters.txt").c_str());
    // The temporary stream closes at the end of the statement, so the chapter file is complete
    // before ffmpeg opens it. With a time base of 1/1000, START and END are milliseconds.
    std::ofstream(chapters) << ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1200\ntitle=Intro\n"
                               "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1200\nEND=3000\ntitle=Second part\n";
    const std::string path = OutputPath((name + "_pcm_mjpeg.asf").c_str());
    // Inputs count from 0: the tone, the picture, then the chapter file, which is why the chapters
    // are mapped from input 2. -y replaces the file of an earlier run without asking, and 2>&1
    // brings ffmpeg's messages into the output shown on failure.
    const ShellRun made = RunShell(
        "ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=8000:duration=3 "
        "-f lavfi -i testsrc=size=160x120:rate=10:duration=3 -i '" +
        chapters + "' -map 0 -map 1 -map_chapters 2 -c:a pcm_s16le -c:v mjpeg -f asf '" + path + "' 2>&1");
    // ASSERT_EQ would need a function returning void, so a failure is recorded here and the path
    // is returned all the same.
    EXPECT_EQ(made.exitCode, 0) << made.output;
    return path;
}

// Lists the packets in the order ffprobe prints them. The exit code is not looked at: if ffprobe
// prints nothing usable the result is empty, so callers have to check for that.
std::vector<Sample> Probe(const std::string& path)
{
    // csv=p=0 leaves out the section name, so a line starts with the stream index, as in
    // "1,0.100000,3200,K__".
    std::istringstream lines(
        RunShell("ffprobe -v error -show_entries packet=stream_index,pts_time,size,flags -of csv=p=0 '" +
                 path + "'")
            .output);
    std::vector<Sample> samples;
    std::string line;
    while (std::getline(lines, line)) {
        Sample s{};
        double seconds = 0;
        char flags[8] = {};
        // Lines that don't give all four fields are skipped, such as one whose time is "N/A". %7s
        // leaves room for the terminating zero in flags.
        if (std::sscanf(line.c_str(), "%d,%lf,%zu,%7s", &s.stream, &seconds, &s.size, flags) == 4) {
            // Rounding rather than truncating matters, because a decimal time such as 1.001 times
            // 1000 can land just below the whole millisecond.
            s.timeMs = std::llround(seconds * 1000);
            s.key = flags[0] == 'K';
            samples.push_back(s);
        }
    }
    return samples;
}

TEST(AsfFfmpegFilesTest, StreamsDurationsMarkersAndEverySampleMatchFfprobe)
{
    const std::string path = MakeFfmpegFile();
    AsfFileInput input(path);
    AsfDemuxer demuxer(input);
    const AsfFileInfo& info = demuxer.Info();
    EXPECT_GT(info.totals.prerollMs, 0u) << "ffmpeg writes a preroll, which the times leave out";
    // The duration is in units of 100 ns, so 1e7 of them make a second. The tolerance is one and a
    // half pictures at 10 per second.
    EXPECT_NEAR(double(info.Duration100ns()) / 1e7, 3.0, 0.15);
    ASSERT_EQ(info.streams.size(), 2u);
    // The streams are told apart by kind, as their order is not fixed. If neither were video, both
    // names would still refer to a stream and the kind checks below would fail.
    const AsfStreamInfo& video =
        info.streams[0].kind == AsfStreamKind::kVideo ? info.streams[0] : info.streams[1];
    const AsfStreamInfo& audio =
        info.streams[0].kind == AsfStreamKind::kVideo ? info.streams[1] : info.streams[0];
    // ffprobe numbers the streams its own way: match them by type.
    std::map<uint16_t, int> indexOf;
    std::istringstream types(
        RunShell("ffprobe -v error -show_entries stream=index,codec_type -of csv=p=0 '" + path + "'").output);
    // atoi stops at the comma, so "1,video" gives 1. The key is the stream number stored in the
    // file and the value is ffprobe's index.
    for (std::string line; std::getline(types, line);)
        indexOf[line.find("video") != std::string::npos ? video.number : audio.number] =
            std::atoi(line.c_str());
    // Two lines of the same type would share a key and leave one entry, so this also shows that
    // there is one stream of each type.
    ASSERT_EQ(indexOf.size(), 2u);
    EXPECT_EQ(video.kind, AsfStreamKind::kVideo);
    EXPECT_EQ(video.mediaType.subType, ids::kSubtypeMjpg);
    VideoFrameSize size;
    ASSERT_TRUE(ReadVideoFrameSize(video.mediaType, &size));
    EXPECT_EQ(size.width, 160);
    EXPECT_EQ(size.height, 120);
    EXPECT_EQ(audio.kind, AsfStreamKind::kAudio);
    EXPECT_EQ(audio.mediaType.subType, ids::kSubtypePcm);
    // Mono 16-bit PCM takes two bytes per sample.
    EXPECT_EQ(audio.mediaType.sampleSizeBytes, 2u);

    ASSERT_EQ(info.markers.size(), 2u);
    EXPECT_EQ(info.markers[0].name, u"Intro");
    EXPECT_EQ(info.markers[1].name, u"Second part");
    // The second chapter starts at 1200 ms, and 1200 * 10000 units of 100 ns are 12000000.
    EXPECT_EQ(info.markers[1].time100ns, 12000000u);

    std::vector<Sample> read;
    AsfMediaObject object;
    // The stream number is translated to ffprobe's index here so that both lists can be compared
    // field by field.
    while (demuxer.Next(object))
        read.push_back({indexOf[object.streamNumber], object.presentationMs, object.data.size(),
                        // ffprobe calls every audio sample a key frame, whatever the file says
                        object.cleanPoint || object.streamNumber == audio.number});
    const std::vector<Sample> probed = Probe(path);
    ASSERT_FALSE(probed.empty());
    // ffprobe may interleave streams differently: compare each stream in order.
    for (int stream : {0, 1}) {
        std::vector<Sample> mine, theirs;
        for (const Sample& s : read)
            if (s.stream == stream)
                mine.push_back(s);
        for (const Sample& s : probed)
            if (s.stream == stream)
                theirs.push_back(s);
        // Comparing whole vectors also catches a missing or an extra sample at the end.
        EXPECT_EQ(mine, theirs) << "stream index " << stream;
    }
}

#ifdef TAMO_ASF_DUMP
// getline drops the line ends and gives no empty entry after a final newline: "a\nb\n" becomes two
// lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Checks the tool's listing against ffprobe's packet count and the demuxer's first sample, then
// runs it on a shortened file and on two paths that hold no recording.
TEST(AsfFfmpegFilesTest, DumpToolListsSamplesAndFailsOnlyOnUnreadableFiles)
{
    const std::string path = MakeFfmpegFile();
    const ShellRun whole = RunShell(std::string("'") + TAMO_ASF_DUMP + "' '" + path + "'");
    ASSERT_EQ(whole.exitCode, 0) << whole.output;
    const std::vector<std::string> lines = Lines(whole.output);
    ASSERT_EQ(lines.size(), Probe(path).size());

    // The first line, checked by hand: stream, time, clean point, size, CRC-32.
    AsfFileInput input(path);
    AsfDemuxer demuxer(input);
    AsfMediaObject first;
    ASSERT_TRUE(demuxer.Next(first));
    char expected[128];
    // The casts match the arguments to %lld and %08lx, whose types differ in width between
    // platforms. The CRC is padded to eight hex digits.
    std::snprintf(
        expected, sizeof(expected), "%u\t%lld\t%d\t%zu\t%08lx", first.streamNumber,
        static_cast<long long>(first.presentationMs), first.cleanPoint ? 1 : 0, first.data.size(),
        static_cast<unsigned long>(crc32(0, first.data.data(), static_cast<uInt>(first.data.size()))));
    EXPECT_EQ(lines[0], expected);

    // Cut off: exit 0 with the samples of the whole packets, a prefix of the full listing.
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string cutPath = OutputPath("ffmpeg_cut.asf");
    // Only the tail is lost, so the header at the front stays readable.
    std::ofstream(cutPath, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size() * 2 / 3));
    // Standard error is dropped here, since a warning mixed into the output would be counted as a
    // sample line.
    const ShellRun cut = RunShell(std::string("'") + TAMO_ASF_DUMP + "' '" + cutPath + "' 2>/dev/null");
    EXPECT_EQ(cut.exitCode, 0) << cut.output;
    const std::vector<std::string> cutLines = Lines(cut.output);
    // The bounds show that the cut really removed samples and yet left a fair part of them to
    // compare.
    ASSERT_GT(cutLines.size(), lines.size() / 3);
    ASSERT_LT(cutLines.size(), lines.size());
    // The lines hold the CRC, so this compares the sample data as well as times and sizes.
    for (size_t i = 0; i < cutLines.size(); ++i)
        EXPECT_EQ(cutLines[i], lines[i]) << i;

    // Not readable at all: non-zero with the reason.
    const ShellRun missing =
        RunShell(std::string("'") + TAMO_ASF_DUMP + "' '" + OutputPath("no_such_file.asf") + "' 2>&1");
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_NE(missing.output.find("cannot open"), std::string::npos) << missing.output;
    // This file exists and opens, so the failure has to come from its content rather than from
    // opening it.
    std::ofstream(OutputPath("not_asf.asf")) << "plain text, not a recording";
    const ShellRun text =
        RunShell(std::string("'") + TAMO_ASF_DUMP + "' '" + OutputPath("not_asf.asf") + "' 2>&1");
    EXPECT_NE(text.exitCode, 0);
    EXPECT_NE(text.output.find("not an ASF file"), std::string::npos) << text.output;
}
#endif

}  // namespace
}  // namespace tamo::wmf::asf
