// Recordings from the generator read back by our own tools (asf_dump and
// screen_stream_dump), by ffprobe, and through the screen decoder, with the
// content asked for; the command line refuses what it cannot make.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "RecordingGenerator.h"
#include "recorder/events/BoardEventFormat.h"
#include "recorder/screen/CScreenStreamReader.h"
#include "recorder/screen/RecordedScreenSamples.h"
#include "remote/display/MemoryFrameDisplay.h"
#include "remote/encode/PixelTranslator.h"
#include "remote/rfb/CAvException.h"
#include "remote/rfb/CAvRenderer.h"
#include "tests/support/ShellRun.h"

namespace {

using namespace recgen;
using tamo::test::RunShell;
using tamo::test::ShellRun;

// Splits on newlines with getline, so text ending in a newline gives no extra empty line and empty
// text gives an empty vector.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Each caller passes a file name of its own, which keeps one test from overwriting a recording
// another is reading.
std::string OutputFile(const char* name)
{
    return std::string(TAMO_TEST_OUTPUT) + "/" + name;
}

// One sample as asf_dump prints it: stream number, time, clean-point flag, size and checksum.
struct AsfLine {
    int stream = 0;
    long ms = 0;
    bool clean = false;
    std::size_t sizeBytes = 0;
    std::uint32_t crc = 0;
};

// Runs asf_dump on the file and keeps its sample lines in the order printed. A failed run is
// recorded as a test failure but does not stop the caller, who then sees a short or empty list.
std::vector<AsfLine> AsfDump(const std::string& path)
{
    const ShellRun run = RunShell(std::string(ASF_DUMP) + " '" + path + "'");
    EXPECT_EQ(run.exitCode, 0);
    std::vector<AsfLine> lines;
    for (const std::string& text : Lines(run.output)) {
        AsfLine line;
        int clean = 0;
        unsigned crc = 0;
        // All five fields must convert, so a line of any other shape is passed over. The flag goes
        // through an int because sscanf has no conversion for bool, and the checksum is read as
        // hexadecimal.
        if (std::sscanf(text.c_str(), "%d\t%ld\t%d\t%zu\t%x", &line.stream, &line.ms, &clean, &line.sizeBytes,
                        &crc) == 5) {
            line.clean = clean != 0;
            line.crc = crc;
            lines.push_back(line);
        }
    }
    return lines;
}

// Keeps the order of the samples, so index i in the result is the i-th sample of that stream; the
// tests compute expected times from it.
std::vector<AsfLine> OfStream(const std::vector<AsfLine>& lines, int stream)
{
    std::vector<AsfLine> out;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(out),
                 [stream](const AsfLine& line) { return line.stream == stream; });
    return out;
}

// A screen_stream_dump line: its tab-separated columns.
struct DumpLine {
    long ms = 0;
    std::string kind;
    long sequence = 0;
    std::vector<long> rest;  // a board-event sample's (code, payload length) pairs

    // Takes every second value of `rest`, starting with the first: {5, 8, 7, 12} gives {5, 7}. A
    // last code without its length is left out.
    std::vector<long> Codes() const
    {
        std::vector<long> codes;
        for (std::size_t i = 0; i + 1 < rest.size(); i += 2)
            codes.push_back(rest[i]);
        return codes;
    }
};

// Cuts each line at its tabs; the text after the last tab is added once the loop ends. Only
// board-event lines have the columns after the third read as numbers. A column that should be a
// number and is not makes std::stol throw, which fails the test.
std::vector<DumpLine> DumpLines(const std::string& out)
{
    std::vector<DumpLine> lines;
    for (const std::string& text : Lines(out)) {
        std::vector<std::string> columns;
        std::size_t at = 0;
        for (std::size_t tab = text.find('\t'); tab != std::string::npos; tab = text.find('\t', at)) {
            columns.push_back(text.substr(at, tab - at));
            at = tab + 1;
        }
        columns.push_back(text.substr(at));
        EXPECT_GE(columns.size(), 3u) << text;
        // The expectation above only reports a short line; skipping it here keeps columns[1] and
        // columns[2] within bounds.
        if (columns.size() < 3)
            continue;
        DumpLine line;
        line.ms = std::stol(columns[0]);
        line.kind = columns[1];
        line.sequence = std::stol(columns[2]);
        if (line.kind == "board-event")
            for (std::size_t i = 3; i < columns.size(); ++i)
                line.rest.push_back(std::stol(columns[i]));
        lines.push_back(line);
    }
    return lines;
}

// The times (ms) of the dump lines that `match`.
template <typename Match>
std::vector<long> TimesOf(const std::vector<DumpLine>& dump, Match match)
{
    std::vector<long> times;
    for (const DumpLine& line : dump)
        if (match(line))
            times.push_back(line.ms);
    return times;
}

std::vector<long> TimesOfKind(const std::vector<DumpLine>& dump, const std::string& kind)
{
    return TimesOf(dump, [&](const DumpLine& line) { return line.kind == kind; });
}

// A board-event sample that begins the page anew: the first of its
// sequence, opening with a page reset.
bool IsPageReset(const DumpLine& line)
{
    // The emptiness check must come before front(), which is undefined on an empty vector.
    return line.kind == "board-event" && line.sequence == 0 && !line.Codes().empty() &&
           line.Codes().front() == morvu::boardevents::kPageReset;
}

// Counts within one sample, since a single board-event sample can carry several events with the
// same code.
std::size_t CountCode(const DumpLine& line, long code)
{
    const std::vector<long> codes = line.Codes();
    return static_cast<std::size_t>(std::count(codes.begin(), codes.end(), code));
}

// Moves on by one character after each hit, so overlapping occurrences count too.
std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// Feeds recorded screen bytes to the decoder from memory in place of a live connection. It hands
// out the bytes once, front to back, and reports their end by throwing DataSourceTerminated.
class RecordedSource final : public morvu::IAvDataSource {
public:
    RecordedSource(const morvu::RfbSessionInfo& info, std::vector<std::uint8_t> bytes)
        : m_info(info), m_bytes(std::move(bytes))
    {}
    void Close() override {}
    const morvu::RfbSessionInfo* GetSessionInfo() override { return &m_info; }
    // May deliver less than asked for, but never returns 0 to mean the end: once all the bytes are
    // used up it throws.
    std::size_t ReadSome(void* buffer, std::size_t n) override
    {
        if (m_at >= m_bytes.size())
            throw morvu::DataSourceTerminated();
        n = std::min(n, m_bytes.size() - m_at);
        std::memcpy(buffer, m_bytes.data() + m_at, n);
        m_at += n;
        return n;
    }
    // All or nothing: if fewer than n bytes remain it throws without using any of them. The
    // subtraction cannot wrap, because m_at never passes the size.
    void ReadExact(void* buffer, std::size_t n) override
    {
        if (m_bytes.size() - m_at < n)
            throw morvu::DataSourceTerminated();
        std::memcpy(buffer, m_bytes.data() + m_at, n);
        m_at += n;
    }
    // Whatever the decoder sends is dropped and reported as fully written, as nobody is at the
    // other end of a recording.
    std::size_t Write(const void*, std::size_t n) override { return n; }
    // The recording holds the compressed sections inflated.
    void SetCompress(bool, std::uint32_t) override {}
    void ClearCompress() override {}
    void Recover() override {}
    void SetBandwidth(std::uint32_t) override {}
    void WaitBandwidth() override {}

private:
    morvu::RfbSessionInfo m_info;
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_at = 0;
};

// Decodes the screen stream from its last restart, as replay after a seek to
// the last key point would, and compares it with the generator's picture.
void ExpectScreenDecodesTo(const std::string& path, const RecordingSummary& summary)
{
    // One reader sees every screen sample in file order, including those that are not chunks.
    morvu::CScreenStreamReader reader;
    morvu::RfbSessionInfo session;
    std::vector<std::uint8_t> sinceRestart;
    morvu::ForEachRecordedScreenSample(path, [&](const morvu::StoredScreenSample& stored) {
        const morvu::ScreenSample s = reader.Read(stored.bytes.data(), stored.bytes.size());
        // Other kinds, such as board events and keep-alives, are no part of the byte stream the
        // decoder reads.
        if (s.kind != morvu::screenstream::SampleKind::Chunk)
            return;
        // A restart brings its own session data and makes all earlier bytes unnecessary. With key
        // points at 0, 1000 and 2000 ms, only the bytes from 2000 ms on are left after the loop.
        if (s.restart) {
            session = s.session;
            sinceRestart.clear();
        }
        sinceRestart.insert(sinceRestart.end(), s.bytes.begin(), s.bytes.end());
    });
    // Declared outside the block below so that it outlives the decoder that draws on it; the
    // snapshot is taken after the decoder is gone.
    morvu::MemoryFrameDisplay display;
    {
        RefPtr<RecordedSource> source(new RecordedSource(session, sinceRestart));
        morvu::CAvRenderer decoder;
        decoder.SetDisplay(&display);
        decoder.SetRefreshInterval(0);
        decoder.RunToEnd(morvu::CRfbConnParams{}, source.Get());
    }
    const morvu::MemoryFrameDisplay::Frame frame = display.Snapshot();
    // The sizes have to agree before the loops run, because the frame's width and height are used
    // to index the generator's picture.
    ASSERT_EQ(frame.width, summary.finalScreen.width);
    ASSERT_EQ(frame.height, summary.finalScreen.height);
    const morvu::PixelTranslator translator(summary.screenFormat);
    // Differences are counted and checked once, so a wrong picture gives one failure rather than
    // one for each pixel.
    int differing = 0;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            morvu::Colour wanted;
            // The wanted colour takes the same way through the recorded pixel format as the screen
            // did. That format has fewer bits than 0x00RRGGBB, so comparing with the original
            // colour directly would report the rounding as an error.
            summary.screenFormat.rgbFromPixel(translator.Translate(summary.finalScreen.Row(y)[x]), nullptr,
                                              &wanted);
            differing += frame.ColourAt(x, y) == wanted ? 0 : 1;
        }
    }
    EXPECT_EQ(differing, 0);
}

TEST(RecordingGenerator, EveryStreamReadsBackWithTheContentAskedFor)
{
    RecordingPlan plan;
    plan.lengthMs = 3000;
    plan.toneHz = 1000;
    plan.video = true;
    plan.videoWidth = 176;
    plan.videoHeight = 144;
    plan.framesPerSecond = 10;
    plan.screenWidth = 64;
    plan.screenHeight = 48;
    plan.screenUpdateMs = 250;
    plan.keyPointsMs = {0, 1000, 2000};
    const std::string path = OutputFile("generated-all-streams.rvz");
    const RecordingSummary summary = WriteRecording(plan, path);

    const std::vector<AsfLine> asf = AsfDump(path);
    const std::vector<AsfLine> sound = OfStream(asf, 1);
    // 3000 ms in samples of 100 ms each. The count is asserted first, so the loop below cannot
    // pass by running over nothing.
    ASSERT_EQ(sound.size(), 30u);
    for (std::size_t i = 0; i < sound.size(); ++i) {
        EXPECT_EQ(sound[i].ms, static_cast<long>(100 * i));
        EXPECT_EQ(sound[i].sizeBytes, 4410u) << "100 ms of 22.05 kHz 16-bit mono";
    }
    const std::vector<AsfLine> video = OfStream(asf, 2);
    // Ten frames a second for three seconds, which puts frame i at 100 * i ms.
    ASSERT_EQ(video.size(), 30u);
    ASSERT_EQ(summary.videoFrameCrcs.size(), 30u);
    for (std::size_t i = 0; i < video.size(); ++i) {
        EXPECT_EQ(video[i].ms, static_cast<long>(100 * i));
        // Packed YUY2 takes two bytes per pixel: 176 * 144 * 2 = 50688.
        EXPECT_EQ(video[i].sizeBytes, 176u * 144 * 2);
        EXPECT_TRUE(video[i].clean);
        EXPECT_EQ(video[i].crc, summary.videoFrameCrcs[i]) << "frame " << i;
    }
    EXPECT_NE(summary.videoFrameCrcs[0], summary.videoFrameCrcs[1]) << "the bars move";

    const ShellRun dumped = RunShell(std::string(SCREEN_STREAM_DUMP) + " '" + path + "'");
    ASSERT_EQ(dumped.exitCode, 0);
    const std::vector<DumpLine> dump = DumpLines(dumped.output);
    const std::vector<long> keys = {0, 1000, 2000};
    EXPECT_EQ(TimesOfKind(dump, "restart"), keys);
    EXPECT_EQ(TimesOf(dump, IsPageReset), keys);
    // Every update but the key points' own adds an element and moves the pointer.
    EXPECT_EQ(
        TimesOf(dump, [](const DumpLine& line) { return CountCode(line, morvu::boardevents::kPointer) > 0; })
            .size(),
        11u);
    // The updates at 250, 500 and so on to 1750 ms come to seven. The reset at 2000 ms must
    // therefore bring back the elements from before the key point at 1000 ms as well, so that
    // replay can begin there without earlier samples. The check of the reset times above ensures
    // that this loop finds its sample.
    for (const DumpLine& line : dump) {
        if (line.ms == 2000 && IsPageReset(line))
            EXPECT_EQ(CountCode(line, morvu::boardevents::kElementAdded), 7u)
                << "the page as it stands at 2 s";
    }
    // Clean points of the screen stream are exactly the key points.
    std::vector<long> cleanScreen;
    for (const AsfLine& line : OfStream(asf, 3))
        if (line.clean)
            cleanScreen.push_back(line.ms);
    // One key point may give several clean samples with the same time. std::unique removes only
    // neighbouring repeats, which is enough as long as equal times stand together: {0, 0, 1000,
    // 2000, 2000} becomes {0, 1000, 2000}.
    cleanScreen.erase(std::unique(cleanScreen.begin(), cleanScreen.end()), cleanScreen.end());
    EXPECT_EQ(cleanScreen, keys);

    ExpectScreenDecodesTo(path, summary);

    // An independent reader's view of the file. The option nw=1 leaves out the section wrappers
    // but keeps the key names, so each fact can be searched for as key=value.
    const ShellRun probe = RunShell(
        "ffprobe -v error -show_entries "
        "stream=index,codec_type,codec_name,sample_rate,channels,width,height:"
        "format=duration:format_tags=Version -of default=nw=1 '" +
        path + "'");
    ASSERT_EQ(probe.exitCode, 0) << "ffprobe is part of the test machine's set-up";
    for (const char* fact : {"codec_name=pcm_s16le", "sample_rate=22050", "channels=1", "codec_type=video",
                             "width=176", "height=144", "TAG:Version=11"})
        EXPECT_NE(probe.output.find(fact), std::string::npos) << fact << " in\n" << probe.output;
    // ffprobe prints one index line per stream, here sound, camera and screen.
    EXPECT_EQ(Count(probe.output, "index="), 3u) << probe.output;
    const std::size_t duration = probe.output.find("duration=");
    ASSERT_NE(duration, std::string::npos);
    // Skips the nine characters of "duration="; std::stod then stops by itself at the end of the
    // line.
    EXPECT_NEAR(std::stod(probe.output.substr(duration + 9)), 3.0, 0.2);
}

// Both codings run through the same checks; just the codec name that ffprobe must report differs.
TEST(RecordingGenerator, CameraFramesReadBackInBothCodings)
{
    struct Case {
        VideoCoding coding;
        const char* codec;
        const char* file;
    };
    const Case cases[] = {{VideoCoding::Yuy2, "codec_name=rawvideo", "generated-camera-yuy2.rvz"},
                          {VideoCoding::Mjpeg, "codec_name=mjpeg", "generated-camera-mjpeg.rvz"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        RecordingPlan plan;
        plan.lengthMs = 1000;
        // With sound, screen and board events off, every line of the dump is a camera frame and
        // its index is the frame number.
        plan.audio = false;
        plan.screen = false;
        plan.boardEvents = false;
        plan.video = true;
        plan.videoCoding = c.coding;
        plan.videoWidth = 64;
        plan.videoHeight = 48;
        plan.framesPerSecond = 10;
        plan.keyPointsMs = {};
        const std::string path = OutputFile(c.file);
        const RecordingSummary summary = WriteRecording(plan, path);

        const std::vector<AsfLine> asf = AsfDump(path);
        // 1000 ms at ten frames a second.
        ASSERT_EQ(asf.size(), 10u) << "the camera stream alone";
        ASSERT_EQ(summary.videoFrameCrcs.size(), 10u);
        for (std::size_t i = 0; i < asf.size(); ++i) {
            EXPECT_EQ(asf[i].stream, 2);
            EXPECT_EQ(asf[i].ms, static_cast<long>(100 * i));
            EXPECT_EQ(asf[i].crc, summary.videoFrameCrcs[i]);
        }
        const ShellRun probe = RunShell(
            "ffprobe -v error -show_entries stream=codec_name,width,height "
            "-of default=nw=1 '" +
            path + "'");
        EXPECT_NE(probe.output.find(c.codec), std::string::npos) << probe.output;
        EXPECT_NE(probe.output.find("width=64"), std::string::npos) << probe.output;

        // ffmpeg's picture of the first frame: a white bar, then a yellow one.
        const ShellRun picture = RunShell("ffmpeg -v error -i '" + path +
                                          "' -frames:v 1 -f rawvideo -pix_fmt rgb24 - | od -An -v -tu1");
        // od turns the raw bytes into decimal text. Its -An drops the offsets, which would be read
        // as pixel values, and -v prints repeated rows in full instead of a "*", at which this
        // loop would stop.
        std::istringstream numbers(picture.output);
        std::vector<int> rgb;
        for (int value = 0; numbers >> value;)
            rgb.push_back(value);
        // Checked before `at` indexes the vector without bounds checks: 64 * 48 pixels of three
        // bytes are 9216 values.
        ASSERT_EQ(rgb.size(), 64u * 48 * 3);
        // Rows lie one after another, three bytes to a pixel: at(12, 24, 2) is (24 * 64 + 12) * 3
        // + 2 = 4646.
        const auto at = [&rgb](int x, int y, int channel) { return rgb[(y * 64 + x) * 3 + channel]; };
        // The limits stay short of 255 and 0 because converting from YUV, and JPEG coding in the
        // second case, shifts the colours a little.
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_GE(at(3, 24, channel), 225) << "white, channel " << channel;
        EXPECT_GE(at(12, 24, 0), 220);
        EXPECT_GE(at(12, 24, 1), 220);
        EXPECT_LE(at(12, 24, 2), 40) << "yellow has no blue";
    }
}

TEST(RecordingGenerator, BoardModeRecordingCarriesEventsAndKeepAlivesOnly)
{
    RecordingPlan plan;
    plan.lengthMs = 4000;
    plan.audio = false;
    plan.screen = false;
    // Longer than the gaps between the other events, so that after 0 the only update time within
    // the 4000 ms is 3000.
    plan.screenUpdateMs = 3000;
    plan.keyPointsMs = {0, 1500};
    const std::string path = OutputFile("generated-board-only.rvz");
    WriteRecording(plan, path);

    const std::vector<AsfLine> asf = AsfDump(path);
    ASSERT_FALSE(asf.empty());
    EXPECT_EQ(OfStream(asf, 3).size(), asf.size()) << "the screen stream alone";

    const ShellRun dumped = RunShell(std::string(SCREEN_STREAM_DUMP) + " '" + path + "'");
    ASSERT_EQ(dumped.exitCode, 0);
    const std::vector<DumpLine> dump = DumpLines(dumped.output);
    // Chunks and restarts carry screen contents, and this plan has no screen.
    EXPECT_TRUE(TimesOfKind(dump, "chunk").empty());
    EXPECT_TRUE(TimesOfKind(dump, "restart").empty());
    EXPECT_EQ(TimesOf(dump, IsPageReset), (std::vector<long>{0, 1500}));
    EXPECT_EQ(
        TimesOf(dump,
                [](const DumpLine& line) { return CountCode(line, morvu::boardevents::kElementAdded) > 0; }),
        (std::vector<long>{3000}));
    // The one-second keep-alive timer finds the stream a second idle at 1 s
    // only: at 2 s the key point is 500 ms old, at 3 s an event goes out.
    EXPECT_EQ(TimesOfKind(dump, "keep-alive"), (std::vector<long>{1000}));
}

TEST(MakeRecording, WritesTheFileOrEndsWithTheReason)
{
    const std::string path = OutputFile("generated-by-command.rvz");
    const ShellRun made =
        RunShell(std::string(MAKE_RECORDING) + " '" + path + "' --length-ms 1000 --no-screen 2>&1");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    // Sound is on by default, and 1000 ms of it makes ten samples of 100 ms.
    EXPECT_EQ(OfStream(AsfDump(path), 1).size(), 10u);

    // Each entry breaks one rule. For example, YUY2 pixels share their colour in pairs, so a width
    // of 175 does not fit; 5000 ms is the default length, so a key point there falls at the end of
    // the recording; and --fps lacks its value.
    const char* bad[] = {"--length-ms 0", "--yuy2 175x144", "--key-ms 5000", "--screen 8x8",
                         "--tone-hz x",   "--fps",          "--bogus"};
    for (const char* arguments : bad) {
        const ShellRun run = RunShell(std::string(MAKE_RECORDING) + " '" + OutputFile("never.rvz") + "' " +
                                      arguments + " 2>&1");
        EXPECT_EQ(run.exitCode, 1) << arguments;
        // rfind with position 0 tests for a prefix. It shows that the message comes from the
        // program itself and not from the shell failing to start it.
        EXPECT_EQ(run.output.rfind("make_recording: ", 0), 0u) << arguments << ": " << run.output;
    }
}

}  // namespace
