// screen_stream_dump over the samples the writer made, kept in a plain
// sample file and in an ASF recording, and over broken files of both kinds.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ScreenStreamFakes.h"
#include "platform/wmf/asf/AsfDemuxer.h"
#include "platform/wmf/asf/AsfFileWriter.h"
#include "platform/wmf/asf/ByteWriter.h"
#include "recorder/events/CBoardEventStream.h"
#include "recorder/screen/CVncSampleWriter.h"
#include "recorder/screen/RecordedScreenSamples.h"
#include "recorder/screen/ScreenSampleFile.h"
#include "recorder/screen/ScreenStreamFormat.h"
#include "tests/support/ShellRun.h"

namespace morvu {
namespace {

tamo::test::ShellRun RunDump(const std::string& path, const std::string& errorPath)
{
    return tamo::test::RunShell(std::string(SCREEN_STREAM_DUMP) + " '" + path + "' 2>'" + errorPath + "'");
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::uint8_t> ScreenBytes()
{
    std::vector<std::uint8_t> screen(5000);
    for (std::size_t i = 0; i < screen.size(); ++i)
        screen[i] = static_cast<std::uint8_t>(i % 251);
    return screen;
}

// A short scripted recording: a page reset, a screen update with its restart
// header, a pointer move and a keep-alive after a second of quiet.
void RecordScript(IScreenSampleSink& sink)
{
    const std::vector<std::uint8_t> screen = ScreenBytes();
    testing::ManualClock clock;
    testing::ManualTiming timing;
    CVncSampleWriter writer(sink, timing);
    writer.SetClock(&clock);
    RfbSessionInfo info;
    info.width = 800;
    info.height = 600;
    info.pixelFormat = PixelFormat::Rgb565();
    writer.SetSessionInfo(&info);
    clock.nowMs = 50;
    writer.BeginWriting();
    CBoardEventStream events(writer);
    PageResetRecord page;
    page.colour = 0x102030;
    events.WritePageReset(page, {});
    events.FlushEvents();
    clock.nowMs = 1250;
    writer.Write(screen.data(), static_cast<int>(screen.size()));
    writer.Flush();
    clock.nowMs = 1300;
    events.WritePointer(7, 8, PointerVisibility::Shown);
    events.FlushEvents();
    timing.Advance(1000);
    clock.nowMs = 2400;
    writer.WriteKeepAlive();
}

// Tab-separated columns: time, kind, sequence, then a chunk's inflated size
// and CRC-32, or each event's code and payload length. The payloads are
// tagged values: a char or byte takes 3 bytes, an int 6. Page reset of the
// board: board flag, colour, picture flag (12); view: x, y, zoom (18);
// pointer: shown, x, y (15).
std::string ExpectedDump()
{
    const std::vector<std::uint8_t> screen = ScreenBytes();
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08lx", crc32(0, screen.data(), static_cast<uInt>(screen.size())));
    return "0\tboard-event\t0\t64\t12\t32\t18\n"
           "1200\trestart\t0\t5000\t" +
           std::string(crc) +
           "\n"
           "1250\tboard-event\t1\t33\t15\n"
           "2400\tkeep-alive\t0\n";
}

// The usage text names every column, for those who read the lines.
TEST(ScreenStreamDump, UsageTextGivesTheColumns)
{
    const std::string errors = std::string(TAMO_TEST_OUTPUT) + "/dump-usage.txt";
    EXPECT_NE(tamo::test::RunShell(std::string(SCREEN_STREAM_DUMP) + " 2>'" + errors + "'").exitCode, 0);
    const std::string usage = ReadAll(errors);
    for (const char* column : {"tabs", "time in ms", "kind", "sequence number", "inflated size", "CRC-32",
                               "code", "payload length"})
        EXPECT_NE(usage.find(column), std::string::npos) << column << " in\n" << usage;
}

TEST(ScreenStreamDump, PrintsOneLinePerSampleAndFailsOnAMalformedOne)
{
    const std::string folder = TAMO_TEST_OUTPUT;
    const std::string path = folder + "/dump-input.samples";
    const std::string errors = folder + "/dump-errors.txt";
    {
        ScreenSampleFileSink sink(path);
        RecordScript(sink);
    }
    const tamo::test::ShellRun run = RunDump(path, errors);
    EXPECT_EQ(run.exitCode, 0) << ReadAll(errors);
    EXPECT_EQ(run.output, ExpectedDump());

    // Cut the file inside its last sample.
    std::string bytes = ReadAll(path);
    const std::string cutPath = folder + "/dump-cut.samples";
    std::ofstream(cutPath, std::ios::binary) << bytes.substr(0, bytes.size() - 1);
    tamo::test::ShellRun cut = RunDump(cutPath, errors);
    EXPECT_NE(cut.exitCode, 0);
    EXPECT_NE(ReadAll(errors).find("cut short"), std::string::npos) << ReadAll(errors);

    // Damage the compressed bytes of the chunk (the second sample).
    // Magic, the first sample's record, the chunk's record header, header
    // word, restart header and zlib header.
    const std::size_t firstSize = static_cast<std::uint8_t>(bytes[8 + 12]);
    const std::size_t chunkData = 8 + 16 + firstSize + 16 + 2 + 20 + 2;
    for (std::size_t i = chunkData; i < chunkData + 8; ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ 0x55);
    const std::string damagedPath = folder + "/dump-damaged.samples";
    std::ofstream(damagedPath, std::ios::binary) << bytes;
    const tamo::test::ShellRun damaged = RunDump(damagedPath, errors);
    EXPECT_NE(damaged.exitCode, 0);
    EXPECT_NE(ReadAll(errors).find("Failed to decompress data stream"), std::string::npos) << ReadAll(errors);
    EXPECT_EQ(damaged.output.find("chunk"), std::string::npos)
        << "the first line came before the failure only";
}

// Board-event samples that hold no event (an empty payload, a lone '0')
// give replay nothing, and the dump no line.
TEST(ScreenStreamDump, PrintsNothingForBoardEventSamplesWithoutEvents)
{
    const std::string folder = TAMO_TEST_OUTPUT;
    const std::string path = folder + "/dump-no-events.samples";
    const std::string errors = folder + "/dump-no-events-errors.txt";
    {
        ScreenSampleFileSink sink(path);
        const std::uint8_t empty[] = {0x00, 0x80};
        const std::uint8_t loneZero[] = {0x01, 0x80, '0'};
        sink.WriteStreamSample(empty, sizeof empty, 0, screenstream::kSampleDuration100ns,
                               SampleFlags::CleanPoint);
        sink.WriteStreamSample(loneZero, sizeof loneZero, 0, screenstream::kSampleDuration100ns,
                               SampleFlags::None);
        RecordScript(sink);
    }
    const tamo::test::ShellRun run = RunDump(path, errors);
    EXPECT_EQ(run.exitCode, 0) << ReadAll(errors);
    EXPECT_EQ(run.output, ExpectedDump());
}

namespace asf = tamo::wmf::asf;

class VectorOutput final : public asf::AsfOutput {
public:
    void Append(std::span<const std::uint8_t> bytes) override
    {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    }
    void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override
    {
        std::copy(bytes.begin(), bytes.end(), m_bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    void Sync() override {}
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

// A recording's streams as our profiles lay them out: sound on 1, the
// screen on 3.
std::vector<asf::AsfStreamDescription> RecordingStreams()
{
    asf::AsfStreamDescription audio;
    audio.number = 1;
    audio.bitrate = 128000;
    audio.bufferWindowMs = 3000;
    audio.mediaType.majorType = asf::ids::kMediaTypeAudio;
    audio.mediaType.subType = asf::ids::kSubtypePcm;
    audio.mediaType.formatType = asf::ids::kFormatWaveFormatEx;
    audio.mediaType.fixedSizeSamples = true;
    audio.mediaType.sampleSizeBytes = 2;
    asf::ByteWriter wave(audio.mediaType.format);
    wave.U16(1);
    wave.U16(1);
    wave.U32(8000);
    wave.U32(16000);
    wave.U16(2);
    wave.U16(16);
    wave.U16(0);
    asf::AsfStreamDescription screen;
    screen.number = kScreenStreamNumber;
    screen.bitrate = 256000;
    screen.bufferWindowMs = 4000;
    screen.mediaType.majorType = *asf::Guid::Parse("{F5BC077A-BBCA-4CDB-961E-E9BE0CBBE6A5}");
    screen.mediaType.subType = *asf::Guid::Parse("{260ACA2A-F780-4212-82B6-766263CE3BEF}");
    return {audio, screen};
}

constexpr std::uint32_t kPacketBytes = 1024;

// The scripted recording in an ASF file, each screen sample after a sound
// sample of the same time, in small packets: the first holds the first
// board event and no later screen sample.
std::vector<std::uint8_t> AsfRecording()
{
    testing::MemorySink samples;
    RecordScript(samples);
    VectorOutput output;
    asf::AsfFileOptions options;
    options.packetSizeBytes = kPacketBytes;
    asf::AsfFileWriter writer(output, RecordingStreams(), {}, options);
    writer.Begin();
    const std::vector<std::uint8_t> sound(600, 0x11);
    for (const testing::RecordedSample& sample : samples.samples) {
        writer.WriteSample(1, sample.time100ns, 200'000, true, sound);
        writer.WriteSample(kScreenStreamNumber, sample.time100ns, sample.duration100ns,
                           sample.flags == SampleFlags::CleanPoint, sample.bytes);
    }
    writer.End();
    return output.Bytes();
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::size_t sizeBytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(sizeBytes));
}

TEST(ScreenStreamDump, ReadsTheScreenStreamOfAnAsfRecording)
{
    const std::string folder = TAMO_TEST_OUTPUT;
    const std::string errors = folder + "/dump-asf-errors.txt";
    const std::vector<std::uint8_t> recording = AsfRecording();
    const std::string path = folder + "/dump-input.asf";
    WriteFile(path, recording, recording.size());
    const tamo::test::ShellRun run = RunDump(path, errors);
    EXPECT_EQ(run.exitCode, 0) << ReadAll(errors);
    EXPECT_EQ(run.output, ExpectedDump());
    EXPECT_EQ(ReadAll(errors), "");

    // Stopped mid-lesson: the file ends inside its second packet, so the
    // first board event is all that is whole.
    asf::AsfMemoryInput input(recording);
    const std::uint64_t dataOffset = asf::AsfDemuxer(input).Info().dataOffsetBytes;
    const std::string cutPath = folder + "/dump-cut.asf";
    WriteFile(cutPath, recording, static_cast<std::size_t>(dataOffset) + kPacketBytes + kPacketBytes / 2);
    const tamo::test::ShellRun cut = RunDump(cutPath, errors);
    EXPECT_EQ(cut.exitCode, 0) << ReadAll(errors);
    EXPECT_EQ(cut.output, ExpectedDump().substr(0, ExpectedDump().find('\n') + 1));
    EXPECT_NE(ReadAll(errors).find("cut short"), std::string::npos) << ReadAll(errors);

    // Neither format.
    const std::string otherPath = folder + "/dump-other.bin";
    WriteFile(otherPath, std::vector<std::uint8_t>(64, 0x41), 64);
    const tamo::test::ShellRun other = RunDump(otherPath, errors);
    EXPECT_NE(other.exitCode, 0);
    EXPECT_NE(ReadAll(errors).find("neither an ASF recording nor"), std::string::npos) << ReadAll(errors);

    // An ASF file without a screen stream.
    {
        std::vector<asf::AsfStreamDescription> streams = RecordingStreams();
        streams.pop_back();
        VectorOutput output;
        asf::AsfFileWriter writer(output, streams, {}, {});
        writer.Begin();
        writer.WriteSample(1, 0, 200'000, true, std::vector<std::uint8_t>(320));
        writer.End();
        WriteFile(otherPath, output.Bytes(), output.Bytes().size());
    }
    const tamo::test::ShellRun noScreen = RunDump(otherPath, errors);
    EXPECT_NE(noScreen.exitCode, 0);
    EXPECT_NE(ReadAll(errors).find("no screen stream"), std::string::npos) << ReadAll(errors);
}

}  // namespace
}  // namespace morvu
