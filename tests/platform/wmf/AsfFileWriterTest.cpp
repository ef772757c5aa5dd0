/*
 * Writes a fixed recording of two streams with AsfFileWriter and checks the file through ffprobe
 * and by reading header, index and packet fields at their byte offsets. Recording gives the same
 * samples on each call, so a test can call it again to get the expected values. The fixture's
 * Write takes the samples through Begin, WriteSample and End, and can run a callback while the
 * file is still unfinished. That snapshot is then cut at several places to see what survives.
 * Further tests use an output that fails, and descriptions the writer must refuse.
 */
#include "platform/wmf/asf/AsfFileWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/wmf/asf/AsfError.h"
#include "platform/wmf/asf/ByteWriter.h"
#include "tests/platform/wmf/AsfFileOutput.h"
#include "tests/support/ShellRun.h"

namespace tamo::wmf::asf {
namespace {

// Small enough that one sample spans several packets. The tests also compute positions from it:
// packet n starts n * 1024 bytes after the data object's header.
constexpr uint32_t kPacketBytes = 1024;
// The sum is 118: the 30-byte header object, 24 bytes of object id and size, the 16-byte file id
// and six 8-byte fields. It holds only while the file properties come first in the header. The
// first of the six fields, the file size, is at 70.
constexpr size_t kFileFlagsOffset = 30 + 24 + 16 + 8 * 6;  // header object, then file properties

// Fails every write after the first `allowed` ones.
class FailingOutput : public AsfOutput {
public:
    explicit FailingOutput(int allowed) : m_allowed(allowed) {}
    void Append(std::span<const uint8_t>) override { Count(); }
    void WriteAt(uint64_t, std::span<const uint8_t>) override { Count(); }
    // Syncing doesn't use up the allowance.
    void Sync() override {}

private:
    void Count()
    {
        // Append and WriteAt share this counter. With 1 allowed, the first call sees 1 and passes,
        // the second sees 0 and throws; the counter then stays negative, so later writes fail as
        // well.
        if (m_allowed-- <= 0)
            throw AsfError("disk full");
    }
    int m_allowed;
};

struct Probed {
    int stream;
    // In seconds, and compared exactly. That works because both sides are the double nearest to
    // the same decimal: ffprobe's "0.105000" parsed, and 1050000 / 1e7 divided.
    double pts;
    size_t size;
    bool key;
    friend bool operator==(const Probed&, const Probed&) = default;
};

// Lines without all four fields are skipped, and a failing ffprobe gives an empty list, so callers
// compare the count before they index.
std::vector<Probed> ProbePackets(const std::string& path)
{
    std::istringstream lines(
        tamo::test::RunShell(
            "ffprobe -v quiet -show_entries packet=stream_index,pts_time,size,flags -of csv=p=0 '" + path +
            "'")
            .output);
    std::vector<Probed> packets;
    std::string line;
    while (std::getline(lines, line)) {
        Probed p{};
        char flags[8] = {};
        if (std::sscanf(line.c_str(), "%d,%lf,%zu,%7s", &p.stream, &p.pts, &p.size, flags) == 4) {
            p.key = flags[0] == 'K';
            packets.push_back(p);
        }
    }
    return packets;
}

// The stream numbers are 1 and 3, not consecutive, so number 2 can serve as an unknown stream.
// ffprobe counts from 0 and calls them 0 and 1.
std::vector<AsfStreamDescription> TwoStreams()
{
    AsfStreamDescription audio;
    audio.number = 1;
    audio.bitrate = 128000;
    audio.mediaType.majorType = ids::kMediaTypeAudio;
    audio.mediaType.subType = ids::kSubtypePcm;
    audio.mediaType.formatType = ids::kFormatWaveFormatEx;
    // An 18-byte WAVEFORMATEX for mono 16-bit PCM at 8000 Hz. The screen stream below gets no
    // format bytes at all.
    ByteWriter wave(audio.mediaType.format);
    wave.U16(1);
    wave.U16(1);
    wave.U32(8000);
    wave.U32(16000);
    wave.U16(2);
    wave.U16(16);
    wave.U16(0);
    AsfStreamDescription screen;
    screen.number = 3;
    screen.bitrate = 256000;
    screen.mediaType.majorType = *Guid::Parse("{F5BC077A-BBCA-4CDB-961E-E9BE0CBBE6A5}");
    screen.mediaType.subType = *Guid::Parse("{260ACA2A-F780-4212-82B6-766263CE3BEF}");
    return {audio, screen};
}

struct Written {
    uint16_t stream;
    uint64_t time100ns;
    bool key;
    std::vector<uint8_t> data;
};

// Three seconds: 100 ms audio buffers, screen samples of varied sizes
// (tiny ones, one spanning several packets), some clean points.
std::vector<Written> Recording()
{
    std::vector<Written> samples;
    // The fixed seed makes every call return the same samples, which the tests need when they
    // build their expected lists from a second call.
    std::mt19937 random(7);
    for (int ms = 0; ms < 3000; ms += 100) {
        samples.push_back({1, uint64_t(ms) * 10000, true, std::vector<uint8_t>(1600, uint8_t(ms / 100))});
        // At 1000 ms the size is 3 * 1024 + 77 = 3149 bytes, more than three packets can hold.
        // Multiples of 300 ms give 2 bytes, and the rest 1 to 300.
        const size_t size = ms == 1000 ? 3 * kPacketBytes + 77 : (ms % 300 == 0 ? 2 : 1 + random() % 300);
        std::vector<uint8_t> data(size);
        for (auto& b : data)
            b = static_cast<uint8_t>(random());
        // Screen samples follow the audio by 5 ms, so times never go back across the two streams.
        // Those at 0, 500, 1000 ms and so on are clean points.
        samples.push_back({3, uint64_t(ms + 5) * 10000, ms % 500 == 0, data});
    }
    return samples;
}

AsfFileOptions Options()
{
    AsfFileOptions options;
    options.packetSizeBytes = kPacketBytes;
    // A fixed id, so the file doesn't depend on a generated one.
    options.fileId = *Guid::Parse("{01234567-89AB-CDEF-0123-456789ABCDEF}");
    return options;
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class AsfFileWriterTest : public ::testing::Test {
protected:
    std::string Path(const char* name)
    {
        std::filesystem::create_directories(TAMO_TEST_OUTPUT);
        return (std::filesystem::path(TAMO_TEST_OUTPUT) / name).string();
    }

    // Writes the recording; `check` runs before End while the file is open.
    std::vector<AsfPlacement> Write(const std::string& path, const std::function<void()>& check = {})
    {
        // One placement per sample, in the order of Recording, which lets the cut test tell which
        // packets a sample occupies.
        std::vector<AsfPlacement> placements;
        AsfFileOutput output(path);
        std::vector<AsfAttribute> attributes{{u"Version", AsfAttributeType::kDword, {11, 0, 0, 0}}};
        AsfFileWriter writer(output, TwoStreams(), attributes, Options());
        writer.Begin();
        for (const Written& s : Recording()) {
            placements.push_back(writer.WriteSample(s.stream, s.time100ns, 10000, s.key, s.data));
        }
        // The callback opens the file by its path, so bytes still in the output's buffer have to
        // be flushed first or the snapshot would lack its end.
        output.Sync();
        if (check)
            check();
        writer.End();
        return placements;
    }
};

TEST_F(AsfFileWriterTest, FfprobeReadsOnePacketPerSampleWithTimesFlagsAndTheVersionTag)
{
    const std::string path = Path("tamo_asf_whole.asf");
    Write(path);
    const std::vector<Probed> packets = ProbePackets(path);
    const std::vector<Written> written = Recording();
    // Thirty steps with two samples each make 60. A sample split over several packets must still
    // come back as one.
    ASSERT_EQ(packets.size(), written.size());
    // ffprobe orders by stream per packet; compare per stream in order.
    for (int stream : {1, 3}) {
        std::vector<Probed> expected, actual;
        for (const Written& w : written) {
            // Stream 1 is ffprobe's index 0 and stream 3 its index 1; times go from units of 100
            // ns to seconds.
            if (w.stream == stream)
                expected.push_back({stream == 1 ? 0 : 1, w.time100ns / 1e7, w.data.size(), w.key});
        }
        for (const Probed& p : packets) {
            if (p.stream == (stream == 1 ? 0 : 1))
                actual.push_back(p);
        }
        EXPECT_EQ(actual, expected) << "stream " << stream;
    }
    const std::string format = tamo::test::RunShell("ffprobe -v quiet -show_format '" + path + "'").output;
    EXPECT_NE(format.find("format_name=asf"), std::string::npos) << format;
    EXPECT_NE(format.find("TAG:Version=11"), std::string::npos) << format;
    // Only the beginning is compared: the last sample starts at 2.905 s, and the digits after 2.9
    // are left open.
    EXPECT_NE(format.find("duration=2.9"), std::string::npos) << format;

    const std::vector<uint8_t> bytes = ReadFile(path);
    EXPECT_EQ(ReadU32(bytes.data() + kFileFlagsOffset), 0x02u) << "final header is seekable, not broadcast";
    // Reads the low half of an 8-byte field, which is enough for a file of this size.
    EXPECT_EQ(ReadU32(bytes.data() + 30 + 24 + 16), bytes.size()) << "file size";
}

TEST_F(AsfFileWriterTest, SimpleIndexPointsAtPacketsSentNoLaterThanEachSecond)
{
    const std::string path = Path("tamo_asf_index.asf");
    Write(path);
    const std::vector<uint8_t> bytes = ReadFile(path);
    // The packet count lies 16 bytes after the file size, behind the creation time.
    const uint32_t packets = ReadU32(bytes.data() + 30 + 24 + 16 + 16);
    // The header object's own size follows its 16-byte id, and the data object begins where the
    // header ends.
    const size_t headerBytes = ReadU32(bytes.data() + 16);
    const size_t dataStart = headerBytes + kDataObjectHeaderBytes;
    // All packets have the same size, so the index object starts right after the last one.
    const size_t index = dataStart + size_t{packets} * kPacketBytes;
    // The index has 56 bytes ahead of its entries, the last four of which are the entry count read
    // at 52. The check keeps the reads below inside the file.
    ASSERT_LT(index + 56, bytes.size());
    EXPECT_EQ(Guid::Parse("{33000890-E5B1-11CF-89F4-00A0C90349CB}")->ToBytes(),
              (std::array<uint8_t, 16>{bytes[index], bytes[index + 1], bytes[index + 2], bytes[index + 3],
                                       bytes[index + 4], bytes[index + 5], bytes[index + 6], bytes[index + 7],
                                       bytes[index + 8], bytes[index + 9], bytes[index + 10],
                                       bytes[index + 11], bytes[index + 12], bytes[index + 13],
                                       bytes[index + 14], bytes[index + 15]}));
    const uint32_t entries = ReadU32(bytes.data() + index + 52);
    EXPECT_EQ(entries, 3u);  // 0 s, 1 s, 2 s of 2.9 s
    uint32_t previous = 0;
    for (uint32_t i = 0; i < entries; ++i) {
        // An entry is 6 bytes: a 4-byte packet number and a 2-byte packet count.
        const uint32_t packet = ReadU32(bytes.data() + index + 56 + i * 6);
        ASSERT_LT(packet, packets);
        EXPECT_GE(packet, previous);
        const uint32_t sendMs = ReadU32(bytes.data() + dataStart + size_t{packet} * kPacketBytes + 7);
        // Entry 2 stands for 2 s, so its packet must have been sent at 2000 ms or earlier. A later
        // one would make a seek skip data.
        EXPECT_LE(sendMs, i * 1000) << "entry " << i;
        previous = packet;
    }
}

TEST_F(AsfFileWriterTest, FileCutOffAnywhereKeepsEveryPacketBeforeTheCut)
{
    const std::string path = Path("tamo_asf_open.asf");
    std::vector<uint8_t> open;
    // The callback copies the file before End runs, so the copy still has the header of a
    // recording in progress. Write then finishes the file on disk, which is what the next probe
    // reads.
    const std::vector<AsfPlacement> placements = Write(path, [&] { open = ReadFile(path); });
    ASSERT_EQ(ReadU32(open.data() + kFileFlagsOffset), 0x01u) << "broadcast flag while being written";
    const std::vector<Probed> whole = ProbePackets(path);

    // Cut the file as it stood before End at random offsets inside the data.
    const size_t dataStart = ReadU32(open.data() + 16) + kDataObjectHeaderBytes;
    std::mt19937 random(11);
    for (int round = 0; round < 6; ++round) {
        // The cut lies between the start of the data and the last byte, so the header is whole and
        // at least one byte is missing. The fixed seed repeats the same six cuts on each run.
        const size_t cut = dataStart + random() % (open.size() - dataStart);
        const std::string cutPath = Path("tamo_asf_cut.asf");
        std::ofstream(cutPath, std::ios::binary)
            .write(reinterpret_cast<const char*>(open.data()), std::streamsize(cut));
        const std::vector<Probed> read = ProbePackets(cutPath);
        // The division drops the packet that was cut: 2500 bytes of data leave two whole packets.
        const size_t wholePackets = (cut - dataStart) / kPacketBytes;
        SCOPED_TRACE("cut at " + std::to_string(cut) + ", whole packets " + std::to_string(wholePackets));
        // Every sample whose last packet lies before the cut, exactly as written.
        // ffmpeg also returns what it finds in the packet that is cut: the same
        // samples, the last one possibly short.
        size_t complete = 0;
        // A sample in packets 3 and 4 has firstPacket 3 and packetCount 2, so it counts as
        // complete once 5 whole packets remain. The loop stops at the first sample that doesn't
        // fit.
        while (complete < placements.size() &&
               placements[complete].firstPacket + placements[complete].packetCount <= wholePackets) {
            ++complete;
        }
        // Must hold before the loop below, which reads that many entries.
        ASSERT_GE(read.size(), complete);
        for (size_t i = 0; i < complete; ++i)
            EXPECT_EQ(read[i], whole[i]) << i;
        // Stream and time come from the part that was kept and must match; only the size may be
        // smaller.
        for (size_t i = complete; i < read.size(); ++i) {
            EXPECT_EQ(read[i].stream, whole[i].stream);
            EXPECT_EQ(read[i].pts, whole[i].pts);
            EXPECT_LE(read[i].size, whole[i].size);
        }
    }
}

TEST_F(AsfFileWriterTest, AfterAFailedWriteNothingReportsSuccess)
{
    // The allowances make the output fail at different points of the same recording.
    for (int allowed : {0, 1, 5}) {
        SCOPED_TRACE(allowed);
        FailingOutput output(allowed);
        AsfFileWriter writer(output, TwoStreams(), {}, Options());
        bool failed = false;
        try {
            writer.Begin();
            for (const Written& s : Recording())
                writer.WriteSample(s.stream, s.time100ns, 0, s.key, s.data);
            writer.End();
        } catch (const AsfError&) {
            failed = true;
        }
        ASSERT_TRUE(failed);
        // The writer must go on refusing after the failure, even for a tiny sample. Otherwise a
        // caller could believe that the rest of its recording was stored.
        EXPECT_THROW(writer.WriteSample(1, 0, 0, true, std::vector<uint8_t>(4)), AsfError);
        EXPECT_THROW(writer.End(), AsfError);
    }
}

TEST_F(AsfFileWriterTest, RefusesUnknownStreamsAndInvalidDescriptions)
{
    AsfFileOutput output(Path("tamo_asf_refuse.asf"));
    AsfFileWriter writer(output, TwoStreams(), {}, Options());
    EXPECT_THROW(writer.WriteSample(1, 0, 0, true, std::vector<uint8_t>(4)), AsfError) << "before Begin";
    writer.Begin();
    // Stream 2 lies between the two described numbers, so a mere range check would let it through.
    EXPECT_THROW(writer.WriteSample(2, 0, 0, true, std::vector<uint8_t>(4)), AsfError);

    auto repeated = TwoStreams();
    repeated[1].number = 1;
    EXPECT_THROW(AsfFileWriter(output, repeated, {}, Options()), AsfError);
    auto shortAudio = TwoStreams();
    // The format was 18 bytes long; 10 end in the middle of the byte rate. The constructor itself
    // has to refuse it.
    shortAudio[0].mediaType.format.resize(10);
    EXPECT_THROW(AsfFileWriter(output, shortAudio, {}, Options()), AsfError);
}

}  // namespace
}  // namespace tamo::wmf::asf
