#include "platform/wmf/asf/AsfDemuxer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/wmf/asf/AsfError.h"
#include "platform/wmf/asf/AsfFileWriter.h"
#include "platform/wmf/asf/AsfHeader.h"
#include "platform/wmf/asf/ByteWriter.h"

namespace tamo::wmf::asf {
namespace {

constexpr uint32_t kPacketBytes = 1024;
constexpr uint16_t kAudio = 1;
constexpr uint16_t kScreen = 3;

class VectorOutput : public AsfOutput {
public:
    void Append(std::span<const uint8_t> bytes) override
    {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    }
    void WriteAt(uint64_t offset, std::span<const uint8_t> bytes) override
    {
        std::memcpy(m_bytes.data() + offset, bytes.data(), bytes.size());
    }
    void Sync() override {}
    std::vector<uint8_t>& Bytes() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

std::vector<AsfStreamDescription> TwoStreams()
{
    AsfStreamDescription audio;
    audio.number = kAudio;
    audio.bitrate = 128000;
    audio.bufferWindowMs = 3000;
    audio.name = u"Microphone";
    audio.language = u"en-us";
    audio.mediaType.majorType = ids::kMediaTypeAudio;
    audio.mediaType.subType = ids::kSubtypePcm;
    audio.mediaType.formatType = ids::kFormatWaveFormatEx;
    audio.mediaType.fixedSizeSamples = true;
    audio.mediaType.sampleSizeBytes = 2;
    ByteWriter wave(audio.mediaType.format);
    wave.U16(1);
    wave.U16(1);
    wave.U32(8000);
    wave.U32(16000);
    wave.U16(2);
    wave.U16(16);
    wave.U16(0);
    AsfStreamDescription screen;
    screen.number = kScreen;
    screen.bitrate = 256000;
    screen.bufferWindowMs = 4000;
    screen.name = u"Screen";
    screen.mediaType.majorType = *Guid::Parse("{F5BC077A-BBCA-4CDB-961E-E9BE0CBBE6A5}");
    screen.mediaType.subType = *Guid::Parse("{260ACA2A-F780-4212-82B6-766263CE3BEF}");
    screen.mediaType.formatType = *Guid::Parse("{0F6417D6-C318-11D0-A43F-00A0C9223196}");
    screen.mediaType.format = {1, 2, 3, 4, 5};
    return {audio, screen};
}

struct Written {
    uint16_t stream;
    int64_t timeMs;
    bool key;
    std::vector<uint8_t> data;
};

// Audio every 100 ms; screen samples of varied sizes (empty, tiny, spanning
// several packets) with a clean point every `keyEveryMs`.
std::vector<Written> Recording(int64_t durationMs, size_t audioBytes, int64_t keyEveryMs)
{
    std::vector<Written> samples;
    std::mt19937 random(7);
    for (int64_t ms = 0; ms < durationMs; ms += 100) {
        samples.push_back({kAudio, ms, true, std::vector<uint8_t>(audioBytes, uint8_t(ms / 100))});
        size_t size = 1 + random() % 300;
        if (ms % 1000 == 500)
            size = 3 * kPacketBytes + 77;
        else if (ms % 700 == 0)
            size = 0;
        std::vector<uint8_t> data(size);
        for (auto& b : data)
            b = static_cast<uint8_t>(random());
        samples.push_back({kScreen, ms + 5, ms % keyEveryMs == 0, data});
    }
    return samples;
}

std::vector<AsfAttribute> Attributes()
{
    return {{u"Version", AsfAttributeType::kDword, {11, 0, 0, 0}},
            {u"Title", AsfAttributeType::kString, {'L', 0, 'x', 0, 0, 0}}};
}

struct WrittenFile {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> open;  // the file as it stood before End
    std::vector<AsfPlacement> placements;
};

WrittenFile Write(const std::vector<Written>& samples, Indexing indexing = Indexing::kSimpleIndex)
{
    VectorOutput output;
    AsfFileOptions options;
    options.packetSizeBytes = kPacketBytes;
    options.indexing = indexing;
    options.fileId = *Guid::Parse("{01234567-89AB-CDEF-0123-456789ABCDEF}");
    AsfFileWriter writer(output, TwoStreams(), Attributes(), options);
    WrittenFile file;
    writer.Begin();
    for (const Written& s : samples)
        file.placements.push_back(
            writer.WriteSample(s.stream, uint64_t(s.timeMs) * 10000, 1000000, s.key, s.data));
    file.open = output.Bytes();
    writer.End();
    file.bytes = output.Bytes();
    return file;
}

std::vector<AsfMediaObject> ReadAll(AsfDemuxer& demuxer)
{
    std::vector<AsfMediaObject> objects;
    AsfMediaObject object;
    while (demuxer.Next(object))
        objects.push_back(std::move(object));
    return objects;
}

void ExpectSame(const AsfMediaObject& read, const Written& written, size_t i)
{
    EXPECT_EQ(read.streamNumber, written.stream) << i;
    EXPECT_EQ(read.presentationMs, written.timeMs) << i;
    EXPECT_EQ(read.cleanPoint, written.key) << i;
    EXPECT_EQ(read.data, written.data) << i;
}

TEST(AsfDemuxerTest, EverySampleComesBackWithItsTimeStreamFlagsAndBytes)
{
    const std::vector<Written> written = Recording(3000, 1600, 500);
    const WrittenFile file = Write(written);
    AsfMemoryInput input(file.bytes);
    AsfDemuxer demuxer(input);

    const AsfFileInfo& info = demuxer.Info();
    EXPECT_EQ(info.totals.state, FileState::kComplete);
    EXPECT_EQ(info.totals.packetSizeBytes, kPacketBytes);
    EXPECT_EQ(info.Duration100ns(), uint64_t(2905 + 100) * 10000);
    ASSERT_EQ(info.streams.size(), 2u);
    const auto expected = TwoStreams();
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(info.streams[i].number, expected[i].number);
        EXPECT_EQ(info.streams[i].mediaType, expected[i].mediaType) << i;
        EXPECT_EQ(info.streams[i].bitrate, expected[i].bitrate) << i;
        EXPECT_EQ(info.streams[i].bufferWindowMs, expected[i].bufferWindowMs) << i;
        EXPECT_EQ(info.streams[i].name, expected[i].name) << i;
        EXPECT_EQ(info.streams[i].language, expected[i].language) << i;
    }
    EXPECT_EQ(info.streams[0].kind, AsfStreamKind::kAudio);
    EXPECT_EQ(info.streams[1].kind, AsfStreamKind::kBinary);
    ASSERT_EQ(info.attributes.size(), 2u);
    EXPECT_EQ(info.attributes[0].name, u"Version");
    EXPECT_EQ(info.attributes[0].value, Attributes()[0].value);
    EXPECT_EQ(info.attributes[1].type, AsfAttributeType::kString);
    EXPECT_FALSE(demuxer.Truncated());
    EXPECT_FALSE(demuxer.Index().empty());

    std::filesystem::create_directories(TAMO_TEST_OUTPUT);
    std::ofstream(std::filesystem::path(TAMO_TEST_OUTPUT) / "asf_round_trip.asf", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.bytes.data()), std::streamsize(file.bytes.size()));

    const std::vector<AsfMediaObject> read = ReadAll(demuxer);
    ASSERT_EQ(read.size(), written.size());
    for (size_t i = 0; i < read.size(); ++i)
        ExpectSame(read[i], written[i], i);
}

TEST(AsfDemuxerTest, FileCutOffAnywhereReadsEverySampleOfItsWholePackets)
{
    const std::vector<Written> written = Recording(3000, 1600, 500);
    const WrittenFile file = Write(written);
    AsfMemoryInput wholeInput(file.bytes);
    const uint64_t dataStart = AsfDemuxer(wholeInput).Info().dataOffsetBytes;

    std::mt19937 random(11);
    for (const std::vector<uint8_t>* source : {&file.open, &file.bytes}) {
        for (int round = 0; round < 40; ++round) {
            const size_t cut = dataStart + random() % (source->size() - dataStart);
            const uint64_t wholePackets = (cut - dataStart) / kPacketBytes;
            SCOPED_TRACE("cut at " + std::to_string(cut));
            AsfMemoryInput input(std::span<const uint8_t>(source->data(), cut));
            AsfDemuxer demuxer(input);
            EXPECT_EQ(demuxer.PacketCount(),
                      std::min<uint64_t>(wholePackets, file.placements.back().firstPacket +
                                                           file.placements.back().packetCount));
            // Exactly the samples whose last packet was kept, as written.
            size_t complete = 0;
            while (complete < written.size() &&
                   file.placements[complete].firstPacket + file.placements[complete].packetCount <=
                       wholePackets)
                ++complete;
            const std::vector<AsfMediaObject> read = ReadAll(demuxer);
            ASSERT_EQ(read.size(), complete);
            for (size_t i = 0; i < read.size(); ++i)
                ExpectSame(read[i], written[i], i);
        }
    }
    // A file cut inside its header object cannot be read at all; one cut
    // right after it, or inside the data object's own header, is an empty
    // recording.
    const size_t headerEnd = dataStart - kDataObjectHeaderBytes;
    AsfMemoryInput header(std::span<const uint8_t>(file.bytes.data(), headerEnd - 10));
    EXPECT_THROW(AsfDemuxer{header}, AsfError);
    for (const std::vector<uint8_t>* source : {&file.open, &file.bytes}) {
        for (const size_t cut : {headerEnd, headerEnd + 10, headerEnd + 30, dataStart - 1, dataStart}) {
            SCOPED_TRACE("cut after the header at " + std::to_string(cut));
            AsfMemoryInput input(std::span<const uint8_t>(source->data(), cut));
            AsfDemuxer demuxer(input);
            EXPECT_EQ(demuxer.PacketCount(), 0u);
            AsfMediaObject object;
            EXPECT_FALSE(demuxer.Next(object));
        }
    }
}

// The data object's size bounds its packets: one below its own header is
// damaged, one that ends early ends the packets read there.
TEST(AsfDemuxerTest, DataObjectSizeIsCheckedAndBoundsThePackets)
{
    const WrittenFile file = Write(Recording(1000, 100, 500));
    AsfMemoryInput wholeInput(file.bytes);
    const size_t dataStart = AsfDemuxer(wholeInput).Info().dataOffsetBytes;
    const size_t sizeAt = dataStart - kDataObjectHeaderBytes + 16;
    const auto withDataSize = [&](uint64_t size) {
        std::vector<uint8_t> bytes = file.bytes;
        for (int i = 0; i < 8; ++i)
            bytes[sizeAt + i] = static_cast<uint8_t>(size >> (8 * i));
        return bytes;
    };
    for (const uint64_t impossible : {uint64_t{30}, uint64_t{1}, uint64_t{49}}) {
        SCOPED_TRACE(impossible);
        const std::vector<uint8_t> bytes = withDataSize(impossible);
        AsfMemoryInput input(bytes);
        EXPECT_THROW(AsfDemuxer{input}, AsfError);
    }
    const std::vector<uint8_t> twoPackets = withDataSize(kDataObjectHeaderBytes + 2 * kPacketBytes);
    AsfMemoryInput input(twoPackets);
    AsfDemuxer demuxer(input);
    EXPECT_EQ(demuxer.PacketCount(), 2u);
    EXPECT_TRUE(demuxer.Truncated());
}

// The bytes given, then zeros up to `sizeBytes`: a large sparse file
// without the disk.
class ZeroTailInput : public AsfInput {
public:
    ZeroTailInput(std::span<const uint8_t> bytes, uint64_t sizeBytes) : m_bytes(bytes), m_sizeBytes(sizeBytes)
    {}
    uint64_t SizeBytes() const override { return m_sizeBytes; }
    void ReadAt(uint64_t offset, std::span<uint8_t> out) override
    {
        if (offset > m_sizeBytes || out.size() > m_sizeBytes - offset)
            throw AsfError("read beyond the end of the file");
        std::fill(out.begin(), out.end(), uint8_t{0});
        if (offset < m_bytes.size()) {
            const size_t held = std::min<size_t>(out.size(), m_bytes.size() - size_t(offset));
            std::memcpy(out.data(), m_bytes.data() + offset, held);
        }
    }

private:
    std::span<const uint8_t> m_bytes;
    uint64_t m_sizeBytes;
};

TEST(AsfDemuxerTest, PacketsOfAnAbsurdSizeAreRefusedAtTheHeader)
{
    const WrittenFile file = Write(Recording(1000, 100, 500));
    AsfMemoryInput wholeInput(file.bytes);
    const size_t dataStart = AsfDemuxer(wholeInput).Info().dataOffsetBytes;
    // Header object, file properties up to the flags, then minimum and maximum packet size.
    constexpr size_t kPacketSizeOffset = 30 + 24 + 16 + 8 * 6 + 4;
    const size_t dataSizeAt = dataStart - kDataObjectHeaderBytes + 16;
    // Each packet is read whole: one of 4 GiB would end the program on
    // allocating it (on 32 bits before anything is read).
    for (const uint32_t packetBytes : {uint32_t{64} << 20, uint32_t{0xFFFFFFF0}}) {
        SCOPED_TRACE(packetBytes);
        std::vector<uint8_t> bytes = file.bytes;
        for (int i = 0; i < 4; ++i) {
            bytes[kPacketSizeOffset + i] = static_cast<uint8_t>(packetBytes >> (8 * i));
            bytes[kPacketSizeOffset + 4 + i] = static_cast<uint8_t>(packetBytes >> (8 * i));
        }
        // A data object of no stated size (a file being written): only the
        // file's size bounds the packets, and it holds two of them.
        std::fill_n(bytes.begin() + static_cast<ptrdiff_t>(dataSizeAt), 8, uint8_t{0});
        ZeroTailInput input(bytes, dataStart + 2 * uint64_t{packetBytes});
        EXPECT_THROW(AsfDemuxer{input}, AsfError);
    }
}

// Offsets in the file the writer makes: the first packet's fields and the
// first payload's (packet header of 14 bytes, then stream, object number,
// offset, replicated length, object size, time, payload length).
struct Corruption {
    const char* what;
    size_t offset;  // from the first packet; SIZE_MAX: the header object's size
    std::vector<uint8_t> bytes;
};

TEST(AsfDemuxerTest, LengthsThatDoNotAddUpFailWithAnError)
{
    const std::vector<Written> written = Recording(1000, 100, 500);
    const WrittenFile file = Write(written);
    AsfMemoryInput wholeInput(file.bytes);
    const size_t dataStart = AsfDemuxer(wholeInput).Info().dataOffsetBytes;
    const Corruption cases[] = {
        {"header larger than the file", SIZE_MAX, {0xFF, 0xFF, 0xFF, 0x7F}},
        {"padding longer than the packet", 5, {0x01, 0x10}},
        {"payload longer than the packet", 29, {0xFF, 0x0F}},
        {"replicated data too short for size and time", 20, {4}},
        {"object larger than the limit", 21, {0xFF, 0xFF, 0xFF, 0x7F}},
        {"payload past the end of its object", 21, {1, 0, 0, 0}},
        {"payload count past the packet", 13, {0x80 | 63}},
    };
    for (const Corruption& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = file.bytes;
        const size_t at = c.offset == SIZE_MAX ? 16 : dataStart + c.offset;
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + at);
        AsfMemoryInput input(bytes);
        EXPECT_THROW(
            {
                AsfDemuxer demuxer(input);
                ReadAll(demuxer);
            },
            AsfError);
    }
    // A preroll beyond the 32-bit millisecond times (header object, then file properties).
    constexpr size_t kPrerollOffset = 30 + 24 + 16 + 8 * 5;
    std::vector<uint8_t> preroll = file.bytes;
    std::fill(preroll.begin() + kPrerollOffset, preroll.begin() + kPrerollOffset + 8, 0xFF);
    AsfMemoryInput prerollInput(preroll);
    EXPECT_THROW(AsfDemuxer{prerollInput}, AsfError);
    // Not ASF at all.
    std::vector<uint8_t> text(200, 'x');
    AsfMemoryInput textInput(text);
    EXPECT_THROW(AsfDemuxer{textInput}, AsfError);
}

// A 32-byte packet with a WORD packet length field and one payload: a whole
// 4-byte object of stream 1.
std::vector<uint8_t> PacketStating(uint16_t statedLength)
{
    std::vector<uint8_t> packet = {
        0x82, 0, 0,                  // error correction data
        0x40,                        // packet length: WORD; no sequence, no padding, one payload
        0x5D,                        // replicated BYTE, offset DWORD, object number BYTE, stream BYTE
        0,    0,                     // packet length
        10,   0, 0, 0, 1,  0,        // send time, duration
        0x81, 0, 0, 0, 0,  0, 8,     // key frame of stream 1, object 0, offset 0, 8 replicated bytes
        4,    0, 0, 0, 20, 0, 0, 0,  // object size, presentation time
        1,    2, 3, 4};
    packet[5] = static_cast<uint8_t>(statedLength);
    packet[6] = static_cast<uint8_t>(statedLength >> 8);
    return packet;
}

TEST(AsfDemuxerTest, PacketWhoseStatedLengthDoesNotFitIsDamagedAndYieldsNothing)
{
    std::vector<AsfPayload> payloads;
    const std::vector<uint8_t> whole = PacketStating(32);
    EXPECT_FALSE(ParseAsfPacket(whole, payloads).damaged);
    ASSERT_EQ(payloads.size(), 1u);
    EXPECT_EQ(std::vector<uint8_t>(payloads[0].data.begin(), payloads[0].data.end()),
              (std::vector<uint8_t>{1, 2, 3, 4}));

    const struct {
        const char* what;
        uint16_t stated;
    } cases[] = {{"zero", 0}, {"inside the packet's header", 12}, {"past the packet", 33}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        payloads.assign(1, AsfPayload{});
        EXPECT_TRUE(ParseAsfPacket(PacketStating(c.stated), payloads).damaged);
        EXPECT_TRUE(payloads.empty());
    }
}

// The latest clean point of the screen at or before each time.
int64_t ExpectedCleanPoint(const std::vector<Written>& written, int64_t timeMs)
{
    int64_t best = -1;
    for (const Written& w : written)
        if (w.stream == kScreen && w.key && w.timeMs <= timeMs)
            best = w.timeMs;
    return best;
}

// Counts what the demuxer takes from its input: the work a seek does.
class CountingInput : public AsfInput {
public:
    explicit CountingInput(AsfInput& input) : m_input(input) {}
    uint64_t SizeBytes() const override { return m_input.SizeBytes(); }
    void ReadAt(uint64_t offset, std::span<uint8_t> out) override
    {
        ++m_reads;
        m_bytes += out.size();
        m_input.ReadAt(offset, out);
    }
    uint64_t Reads() const { return m_reads; }
    uint64_t Bytes() const { return m_bytes; }

private:
    AsfInput& m_input;
    uint64_t m_reads = 0;
    uint64_t m_bytes = 0;
};

void ExpectSeekLandsOnCleanPoint(AsfDemuxer& demuxer, const CountingInput& input, uint64_t maxReads,
                                 const std::vector<Written>& written, int64_t timeMs)
{
    SCOPED_TRACE("seek to " + std::to_string(timeMs));
    const int64_t expected = ExpectedCleanPoint(written, timeMs);
    const uint64_t readsBefore = input.Reads();
    const uint64_t bytesBefore = input.Bytes();
    const std::optional<int64_t> landed = demuxer.SeekToCleanPoint(kScreen, timeMs);
    AsfMediaObject object;
    do {
        ASSERT_TRUE(demuxer.Next(object));
    } while (object.streamNumber != kScreen);
    ASSERT_TRUE(landed.has_value());
    EXPECT_EQ(*landed, expected);
    EXPECT_EQ(object.presentationMs, expected);
    EXPECT_TRUE(object.cleanPoint);
    EXPECT_LE(input.Reads() - readsBefore, maxReads);
    EXPECT_LE(input.Bytes() - bytesBefore, maxReads * AsfDemuxer::kReadAheadBytes);
}

TEST(AsfDemuxerTest, SeekInANinetyMinuteRecordingLandsOnTheLatestCleanPoint)
{
    // Screen clean points every 7 s, so most lie between index entries.
    const std::vector<Written> written = Recording(90 * 60 * 1000, 40, 7000);
    const WrittenFile file = Write(written);
    std::mt19937 random(5);
    for (Indexing indexing : {Indexing::kSimpleIndex, Indexing::kNone}) {
        SCOPED_TRACE(indexing == Indexing::kNone ? "without index" : "with index");
        const std::vector<uint8_t> bytes =
            indexing == Indexing::kNone ? Write(written, indexing).bytes : file.bytes;
        AsfMemoryInput memory(bytes);
        CountingInput input(memory);
        AsfDemuxer demuxer(input);
        EXPECT_EQ(demuxer.Index().empty(), indexing == Indexing::kNone);
        // The work of a seek, not its time (a busy machine stretches any time):
        // the index names the packet, so reading forwards, back to the clean
        // point and on takes a few read-ahead windows. Without one a bisection
        // comes first, each halving at most one read until the range fits in a
        // window. Reading the file through would take all of its windows.
        constexpr uint64_t kLandingReads = 4;
        const uint64_t windows =
            (bytes.size() + AsfDemuxer::kReadAheadBytes - 1) / AsfDemuxer::kReadAheadBytes;
        ASSERT_GE(windows, 25u);
        const uint64_t bisectReads = uint64_t(std::ceil(std::log2(double(windows)))) + 2;
        const uint64_t maxReads = kLandingReads + (indexing == Indexing::kNone ? bisectReads : 0);
        EXPECT_EQ(demuxer.SeekToCleanPoint(kScreen, 0), 5) << "before the first: the first";
        for (int64_t timeMs : {int64_t{5}, int64_t{6999}, int64_t{7005}, int64_t{89 * 60 * 1000 + 59999}})
            ExpectSeekLandsOnCleanPoint(demuxer, input, maxReads, written, timeMs);
        for (int round = 0; round < 10; ++round)
            ExpectSeekLandsOnCleanPoint(demuxer, input, maxReads, written, random() % (90 * 60 * 1000));
    }
}

}  // namespace
}  // namespace tamo::wmf::asf
