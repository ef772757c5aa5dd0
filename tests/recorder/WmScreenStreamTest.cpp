// The screen stream through our Windows Media writer, in steps that CTest
// runs after each other:
//   Write     records a scripted screen stream into test-output/recorder/
//             screen-stream.asf with the "no video" profile, and keeps what the
//             writer handed to the sink in screen-stream-written.samples;
//   ReadBack  reads the ASF file's screen stream with our demuxer, checks it is
//             sample for sample what was written (bytes, times, clean points)
//             and decodes it with the reader utility back to the script's
//             screen bytes and board events.
// (check_screen_stream.py makes the same comparison through ffprobe, a
// reader that is not ours.)
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ScreenStreamFakes.h"
#include "board/elements/LineElem.h"
#include "board/pens/DrawPenRegistry.h"
#include "platform/ui/ComPtr.h"
#include "platform/wmf/com/WmfApi.h"
#include "recorder/events/BoardEventDecoder.h"
#include "recorder/events/CBoardEventStream.h"
#include "recorder/screen/CScreenStreamReader.h"
#include "recorder/screen/CVncSampleWriter.h"
#include "recorder/screen/RecordedScreenSamples.h"
#include "recorder/screen/ScreenSampleFile.h"
#include "recorder/screen/WmScreenSampleSink.h"
#include "tests/support/TestOutput.h"

namespace morvu {
namespace {

using tamo::ui::ComPtr;
using Bytes = std::vector<std::uint8_t>;

// ScreenInput compares each stream's major type with this GUID to tell the screen stream from the
// profile's other streams.
const GUID kScreenMajor = {0xF5BC077A, 0xBBCA, 0x4CDB, {0x96, 0x1E, 0xE9, 0xBE, 0x0C, 0xBB, 0xE6, 0xA5}};

// Write opens the ASF through OutputPath and ReadBack opens it through this narrow path, so both
// must lead to the same directory.
std::string OutputFile(const char* name)
{
    return std::string(TAMO_TEST_OUTPUT) + "/" + name;
}

// The scripted screen bytes: eight updates, the fifth large enough to span
// several ASF packets.
std::vector<Bytes> ScreenUpdates()
{
    std::vector<Bytes> updates;
    for (int u = 0; u < 8; ++u) {
        // The sizes are 700, 800, 900, 1000, 60000, 1200, 1300 and 1400 bytes, 67300 in all.
        Bytes bytes(u == 4 ? 60000 : 700 + 100 * u);
        // The seed depends on nothing but the update's number, so ReadBack can generate the same
        // bytes again without sharing memory with Write.
        std::uint32_t seed = 17u + static_cast<std::uint32_t>(u);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            // Two parts of 0 to 63 are added, so each byte is at most 126 and the cast loses
            // nothing. The low part is a ramp that repeats every 64 bytes, the high part is noise.
            bytes[i] = static_cast<std::uint8_t>((seed >> 26) + (i & 0x3F));
        }
        updates.push_back(std::move(bytes));
    }
    return updates;
}

RefPtr<LineElem> Line(int x)
{
    RefPtr<LineElem> line(new LineElem);
    RefPtr<IDrawPen> pen = DrawPenRegistry::Instance().CreatePen("pencil");
    line->SetPen(pen.Get());
    line->Init({x, 10, 0}, {x + 100, 60, 0});
    return line;
}

// Writes to the Windows Media sink and keeps a copy of every sample.
class TeeSink final : public IScreenSampleSink {
public:
    // Both sinks are held by reference and must outlive the tee; Write declares them before it in
    // the same block.
    TeeSink(IScreenSampleSink& a, IScreenSampleSink& b) : m_a(a), m_b(b) {}
    SinkResult WriteStreamSample(const std::uint8_t* data, std::size_t sizeBytes, std::uint64_t time100ns,
                                 std::uint64_t duration100ns, SampleFlags flags) override
    {
        // The copy is written first, so it holds the sample whatever the other sink answers. The
        // caller sees the result of m_a, here the Windows Media sink.
        m_b.WriteStreamSample(data, sizeBytes, time100ns, duration100ns, flags);
        return m_a.WriteStreamSample(data, sizeBytes, time100ns, duration100ns, flags);
    }
    SinkResult WriteInputSample(const std::uint8_t* data, std::size_t sizeBytes,
                                std::uint64_t time100ns) override
    {
        m_b.WriteInputSample(data, sizeBytes, time100ns);
        return m_a.WriteInputSample(data, sizeBytes, time100ns);
    }

private:
    IScreenSampleSink& m_a;
    IScreenSampleSink& m_b;
};

// Failures are reported with EXPECT because gtest's ASSERT macros can't be used in a function that
// returns a value. Write then checks the returned profile with its own ASSERT.
ComPtr<IWMProfile> LoadProfile()
{
    std::ifstream file(std::string(TAMO_SOURCE_DIR) + "/recorder/profiles/tamo_na.prx", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::wstring text;
    // The text is read as little-endian UTF-16, starting after the two bytes of the byte order
    // mark. The bytes 3C 00 become L'<'. The cast to an unsigned byte keeps values from 0x80 up
    // from spreading their sign into the high half, and an odd last byte is ignored.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += static_cast<wchar_t>(static_cast<std::uint8_t>(bytes[i]) |
                                     static_cast<std::uint8_t>(bytes[i + 1]) << 8);
    ComPtr<IWMProfileManager> manager;
    EXPECT_EQ(tamo::wmf::CreateProfileManager(manager.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<IWMProfile> profile;
    EXPECT_EQ(manager->LoadProfileByData(text.c_str(), profile.ReleaseAndGetAddressOf()), S_OK);
    return profile;
}

// Walks the profile's streams and returns the index of the first with the screen major type. Write
// passes that index to WmScreenSampleSink as the input to write to.
DWORD ScreenInput(IWMProfile* profile)
{
    DWORD streams = 0;
    profile->GetStreamCount(&streams);
    for (DWORD i = 0; i < streams; ++i) {
        ComPtr<IWMStreamConfig> config;
        profile->GetStream(i, config.ReleaseAndGetAddressOf());
        ComPtr<IWMMediaProps> props;
        config->QueryInterface(__uuidof(IWMMediaProps),
                               reinterpret_cast<void**>(props.ReleaseAndGetAddressOf()));
        DWORD size = 0;
        // The first call, with a null buffer, only asks for the size; the second fills the buffer.
        // The size can't be fixed because a WM_MEDIA_TYPE is followed by format data of varying
        // length.
        props->GetMediaType(nullptr, &size);
        std::vector<BYTE> type(size + 16);
        props->GetMediaType(reinterpret_cast<WM_MEDIA_TYPE*>(type.data()), &size);
        if (reinterpret_cast<WM_MEDIA_TYPE*>(type.data())->majortype == kScreenMajor)
            return i;
    }
    ADD_FAILURE() << "no screen stream in the profile";
    return 0;
}

TEST(WmScreenStream, Write)
{
    ComPtr<IWMProfile> profile = LoadProfile();
    ASSERT_TRUE(profile);
    const DWORD screenInput = ScreenInput(profile.Get());
    ComPtr<IWMWriter> writer;
    ASSERT_EQ(tamo::wmf::CreateWriter(writer.ReleaseAndGetAddressOf()), S_OK);
    // The profile defines the writer's streams and inputs, so it has to be set before
    // BeginWriting; the file sink is also added before then, so that it receives the file from its
    // header on.
    ASSERT_EQ(writer->SetProfile(profile.Get()), S_OK);
    ComPtr<IWMWriterFileSink> fileSink;
    ASSERT_EQ(tamo::wmf::CreateWriterFileSink(fileSink.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(fileSink->Open(tamo::test::OutputPath(L"screen-stream.asf").c_str()), S_OK);
    ComPtr<IWMWriterAdvanced> advanced;
    ASSERT_EQ(writer->QueryInterface(__uuidof(IWMWriterAdvanced),
                                     reinterpret_cast<void**>(advanced.ReleaseAndGetAddressOf())),
              S_OK);
    ASSERT_EQ(advanced->AddSink(fileSink.Get()), S_OK);
    ASSERT_EQ(writer->BeginWriting(), S_OK);

    {
        // This block ends the lives of the event stream, the sample writer and the sinks, in
        // reverse order of declaration, before EndWriting closes the file.
        WmScreenSampleSink wmSink(writer.Get(), screenInput);
        ScreenSampleFileSink copy(OutputFile("screen-stream-written.samples"));
        TeeSink tee(wmSink, copy);
        testing::ManualClock clock;
        testing::ManualTiming timing;
        // Time comes from the manual clock and moves only where the script advances it, so the
        // sample times don't depend on how fast the test runs.
        timing.clock = &clock;
        CVncSampleWriter screen(tee, timing);
        screen.SetClock(&clock);
        screen.SetRate(100'000'000, 1000);
        RfbSessionInfo info;
        info.width = 1024;
        info.height = 768;
        info.pixelFormat = PixelFormat::Rgb565();
        screen.SetSessionInfo(&info);
        screen.BeginWriting();
        CBoardEventStream events(screen);

        PageResetRecord page;
        page.colour = 0xFFFFFF;
        // The page reset with its two lines accounts for the first four events in ReadBack: the
        // reset, a view and two added elements.
        events.WritePageReset(page, {Line(10), Line(300)});
        events.FlushEvents();
        const std::vector<Bytes> updates = ScreenUpdates();
        for (std::size_t u = 0; u < updates.size(); ++u) {
            timing.Advance(250);
            screen.Write(updates[u].data(), static_cast<int>(updates[u].size()));
            // The single reset in the middle of the script is why ReadBack expects two restarts
            // and not just the one at the start.
            if (u == 3)
                screen.FlushAndReset();
            else
                screen.Flush();
            // The update's number is the x position, so the order of the pointer events can be
            // seen when they are read back. Flushing here places each one between two screen
            // updates.
            events.WritePointer(static_cast<std::int32_t>(u), 5, PointerVisibility::Shown);
            events.FlushEvents();
        }
        timing.Advance(1500);
        screen.WriteKeepAlive();
    }
    ASSERT_EQ(writer->EndWriting(), S_OK);
}

TEST(WmScreenStream, ReadBack)
{
    std::vector<StoredScreenSample> samples;
    const RecordingEnd end = ForEachRecordedScreenSample(
        OutputFile("screen-stream.asf"), [&samples](const StoredScreenSample& s) { samples.push_back(s); });
    EXPECT_EQ(end, RecordingEnd::Whole);
    const std::vector<StoredScreenSample> written =
        ReadScreenSampleFile(OutputFile("screen-stream-written.samples"));
    // This has to stop the test on a mismatch, because the loop below indexes both lists with the
    // same i.
    ASSERT_EQ(samples.size(), written.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE("sample " + std::to_string(i));
        EXPECT_EQ(samples[i].bytes, written[i].bytes);
        // The file keeps milliseconds.
        EXPECT_EQ(samples[i].time100ns,
                  written[i].time100ns / screenstream::k100nsPerMs * screenstream::k100nsPerMs);
        // The check goes one way: a clean point must survive the file, but a sample that the file
        // additionally marks as one is accepted.
        if (written[i].flags & kStoredCleanPoint) {
            EXPECT_TRUE(samples[i].flags & kStoredCleanPoint);
        }
    }

    CScreenStreamReader reader;
    Bytes screen;
    std::vector<std::string> events;
    int keepAlives = 0;
    int restarts = 0;
    for (const StoredScreenSample& stored : samples) {
        const ScreenSample sample = reader.Read(stored.bytes.data(), stored.bytes.size());
        switch (sample.kind) {
            case screenstream::SampleKind::Chunk:
                ASSERT_EQ(sample.state, ChunkState::Inflated);
                // The session is checked at restarts, against the values Write set. A greenMax of
                // 63 is the six green bits of RGB565.
                if (sample.restart) {
                    ++restarts;
                    EXPECT_EQ(sample.session.width, 1024);
                    EXPECT_EQ(sample.session.pixelFormat.greenMax, 63);
                }
                // Chunks are joined before they are compared, so the order and the bytes count,
                // not where one chunk ends.
                screen.insert(screen.end(), sample.bytes.begin(), sample.bytes.end());
                break;
            case screenstream::SampleKind::BoardEvents:
                // The text is cut at " id=" to leave out the element ids, which the script doesn't
                // fix. Where there is none, find returns npos and substr keeps the whole text.
                for (const BoardEvent& e : DecodeBoardEvents(sample.bytes.data(), sample.bytes.size()))
                    events.push_back(e.Describe().substr(0, e.Describe().find(" id=")));
                break;
            case screenstream::SampleKind::KeepAlive:
                ++keepAlives;
                break;
        }
    }
    Bytes expected;
    for (const Bytes& update : ScreenUpdates())
        expected.insert(expected.end(), update.begin(), update.end());
    EXPECT_EQ(screen, expected);
    EXPECT_EQ(restarts, 2);
    EXPECT_EQ(keepAlives, 1);
    // Four events come from the page reset and eight from the pointer, one for each update. It
    // must be an ASSERT, since events[11] is read below.
    ASSERT_EQ(events.size(), 4u + 8u);
    EXPECT_EQ(events[0], "page-reset board colour=ffffff picture=none");
    EXPECT_EQ(events[1], "view x=0 y=0 zoom=1");
    EXPECT_EQ(events[2], "element-added kind=line");
    EXPECT_EQ(events[11], "pointer shown=1 x=7 y=5");
}

}  // namespace
}  // namespace morvu
