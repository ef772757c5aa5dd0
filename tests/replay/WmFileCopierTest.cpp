// The recording copier over generated recordings of sound, camera, screen and
// board events, read back through our container: a cut moves later samples
// earlier and keeps the range's last key point at the seam, a range with
// begin >= end copies every sample as it was, and a failed copy leaves no
// file. The cut it leaves in test-output/ is read again by ffprobe and
// asf_dump (check_cut.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/wmf/asf/AsfDemuxer.h"
#include "platform/wmf/asf/AsfError.h"
#include "platform/ui/ComPtr.h"
#include "platform/wmf/com/WmfApi.h"
#include "recorder/screen/CScreenStreamReader.h"
#include "recorder/screen/ScreenStreamFormat.h"
#include "replay/copier/CWmFileCopier.h"
#include "replay/player/CBoardEventPlayer.h"
#include "tests/support/TestOutput.h"
#include "tests/tools/recording/RecordingGenerator.h"

namespace morvu {
namespace {

using tamo::ui::ComPtr;
namespace asf = tamo::wmf::asf;

constexpr std::uint64_t k100nsPerMs = 10000;
constexpr std::int64_t kCutBeginMs = 2000;
constexpr std::int64_t kCutEndMs = 4000;
constexpr std::uint16_t kScreenStream = screenstream::kStreamNumber;

struct Sample {
    std::int64_t timeMs;
    bool cleanPoint;
    std::vector<std::uint8_t> data;
    bool operator==(const Sample&) const = default;
};

struct Recording {
    asf::AsfFileInfo info;
    std::map<std::uint16_t, std::vector<Sample>> streams;  // each in file order
};

Recording Read(const std::wstring& path)
{
    asf::AsfFileInput input{std::filesystem::path(path)};
    asf::AsfDemuxer demuxer(input);
    Recording recording{demuxer.Info(), {}};
    asf::AsfMediaObject object;
    while (demuxer.Next(object))
        recording.streams[object.streamNumber].push_back(
            {object.presentationMs, object.cleanPoint, std::move(object.data)});
    EXPECT_FALSE(demuxer.Truncated());
    return recording;
}

std::uint16_t Word(const Sample& sample)
{
    return sample.data.size() >= 2 ? screenstream::GetU16(sample.data.data()) : 0xFFFF;
}

std::wstring Fresh(const std::wstring& name)
{
    const std::wstring path = tamo::test::OutputPath(name);
    std::filesystem::remove(path);
    return path;
}

// Ten seconds of sound, Motion JPEG camera, screen and board events, key
// points at 0, 3 and 6 s, and two markers: written once for all tests.
class WmFileCopierTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        recgen::RecordingPlan plan;
        plan.lengthMs = 10000;
        plan.video = true;
        plan.videoCoding = recgen::VideoCoding::Mjpeg;
        plan.framesPerSecond = 10;
        plan.screenUpdateMs = 250;
        plan.keyPointsMs = {0, 3000, 6000};
        s_source = tamo::test::OutputPath(L"lesson.RVZ");
        recgen::WriteRecording(plan, std::filesystem::path(s_source).string());

        IWMMetadataEditor* raw = nullptr;
        ASSERT_EQ(tamo::wmf::CreateMetadataEditor(&raw), S_OK);
        ComPtr<IWMMetadataEditor> editor;
        editor.Attach(raw);
        ASSERT_EQ(editor->Open(s_source.c_str()), S_OK);
        ComPtr<IWMHeaderInfo> header;
        ASSERT_EQ(editor->QueryInterface(__uuidof(IWMHeaderInfo),
                                         reinterpret_cast<void**>(header.ReleaseAndGetAddressOf())),
                  S_OK);
        ASSERT_EQ(header->AddMarker(const_cast<LPWSTR>(L"Intro"), 5000000), S_OK);
        ASSERT_EQ(header->AddMarker(const_cast<LPWSTR>(L"Summary"), 80000000), S_OK);
        ASSERT_EQ(editor->Flush(), S_OK);
        ASSERT_EQ(editor->Close(), S_OK);
    }
    static void TearDownTestSuite() { CoUninitialize(); }

    static std::wstring s_source;
};

std::wstring WmFileCopierTest::s_source;

// What a cut of [beginMs, endMs) holds, stream by stream: samples before the
// range as they were; from inside it only the last board key point and the
// screen chunks after it, at beginMs, in front of the first screen sample
// after the range; later samples moved earlier by the range's length.
enum class Seam { kKeyPointHeld = 1, kNothingHeld };

std::map<std::uint16_t, std::vector<Sample>> ExpectedCut(const Recording& source, std::int64_t beginMs,
                                                         std::int64_t endMs, Seam seam = Seam::kKeyPointHeld)
{
    std::map<std::uint16_t, std::vector<Sample>> streams;
    for (const auto& [stream, samples] : source.streams) {
        std::vector<Sample>& expected = streams[stream];
        std::vector<Sample> held;
        for (const Sample& sample : samples) {
            if (sample.timeMs < beginMs) {
                expected.push_back(sample);
            } else if (sample.timeMs < endMs) {
                if (seam == Seam::kNothingHeld)
                    continue;
                if (Word(sample) == screenstream::kBoardEventKind)
                    held = {sample};
                else if (!held.empty() &&
                         (Word(sample) & screenstream::kKindMask) == screenstream::kChunkKind)
                    held.push_back(sample);
            } else {
                for (Sample& h : held)
                    expected.push_back({beginMs, h.cleanPoint, h.data});
                held.clear();
                expected.push_back({sample.timeMs - (endMs - beginMs), sample.cleanPoint, sample.data});
            }
        }
    }
    return streams;
}

// The screen as the replay's decoder reads it, from the last restart on:
// every chunk must be in step.
std::vector<std::uint8_t> ScreenSinceLastRestart(const std::vector<Sample>& samples)
{
    CScreenStreamReader reader;
    std::vector<std::uint8_t> bytes;
    for (const Sample& sample : samples) {
        const ScreenSample read = reader.Read(sample.data.data(), sample.data.size());
        if (read.kind != screenstream::SampleKind::Chunk)
            continue;
        if (read.restart)
            bytes.clear();
        EXPECT_EQ(read.state, ChunkState::Inflated) << "chunk at " << sample.timeMs << " ms";
        bytes.insert(bytes.end(), read.bytes.begin(), read.bytes.end());
    }
    return bytes;
}

class NoSurface final : public IReplaySurface {
public:
    void DrawStrokeSegment(IDrawPen*, const HandwriteStroke&, const RECT&, bool) override {}
    void DrawAddedElement(const IDrawElem&, bool, bool) override {}
    void EndStroke() override {}
    void RepaintArea(const RECT&, const std::vector<RefPtr<IDrawElem>>&, bool) override {}
    void ApplyView(int, int, int) override {}
    void MovePointer(bool) override {}
    void ResetBoardPage(bool) override {}
    void ResetWindowPage() override {}
};

// The board a replay shows at `atMs`: the bounds of every element on it.
std::vector<std::array<LONG, 4>> BoardAt(const std::vector<Sample>& screen, std::int64_t atMs)
{
    NoSurface surface;
    CBoardEventPlayer player(surface);
    for (const Sample& sample : screen) {
        if (sample.timeMs > atMs)
            break;
        if ((Word(sample) & screenstream::kKindMask) == screenstream::kBoardEventKind)
            player.PlaySample(sample.data.data() + 2, sample.data.size() - 2, false);
    }
    std::vector<std::array<LONG, 4>> board;
    for (const auto& element : player.Elements()) {
        RECT bounds{};
        element->GetBounds(&bounds);
        board.push_back({bounds.left, bounds.top, bounds.right, bounds.bottom});
    }
    return board;
}

TEST_F(WmFileCopierTest, CutDropsTheRangeMovesLaterSamplesAndKeepsTheKeyPointAtTheSeam)
{
    const std::wstring cut = Fresh(L"cut-2s-4s.RVZ");
    CWmFileCopier copier;
    ASSERT_EQ(copier.Copy(s_source.c_str(), cut.c_str(), kCutBeginMs * k100nsPerMs, kCutEndMs * k100nsPerMs),
              S_OK);

    const Recording source = Read(s_source);
    const Recording copy = Read(cut);
    ASSERT_EQ(copy.streams.size(), 3u);
    EXPECT_EQ(copy.streams, ExpectedCut(source, kCutBeginMs, kCutEndMs));

    // The seam: the key point of 3 s, then its restarted screen, at the cut's new time.
    const std::vector<Sample>& screen = copy.streams.at(kScreenStream);
    auto seam =
        std::find_if(screen.begin(), screen.end(), [](const Sample& s) { return s.timeMs >= kCutBeginMs; });
    ASSERT_NE(seam, screen.end());
    EXPECT_EQ(Word(*seam), screenstream::kBoardEventKind);
    EXPECT_TRUE(seam->cleanPoint);
    ASSERT_NE(seam + 1, screen.end());
    EXPECT_EQ(Word(*(seam + 1)), screenstream::kChunkKind) << "chunk sequence 0: the screen restarts";
    EXPECT_EQ((seam + 1)->timeMs, kCutBeginMs);
    for (const auto& [stream, samples] : copy.streams)
        for (size_t i = 1; i < samples.size(); ++i)
            ASSERT_LE(samples[i - 1].timeMs, samples[i].timeMs) << "stream " << stream << " goes back";
    // The screen restarted at the seam decodes as the source's from its 6 s key point.
    const std::vector<std::uint8_t> copied = ScreenSinceLastRestart(screen);
    EXPECT_FALSE(copied.empty());
    EXPECT_EQ(copied, ScreenSinceLastRestart(source.streams.at(kScreenStream)));
    const std::vector<Sample> upToSeam(
        screen.begin(),
        std::find_if(screen.begin(), screen.end(), [](const Sample& s) { return s.timeMs > kCutBeginMs; }));
    std::vector<Sample> sourceUpToEnd;
    for (const Sample& sample : source.streams.at(kScreenStream))
        if (sample.timeMs <= kCutEndMs)
            sourceUpToEnd.push_back(sample);
    EXPECT_EQ(ScreenSinceLastRestart(upToSeam), ScreenSinceLastRestart(sourceUpToEnd))
        << "at the seam the screen is the source's at the range's end";
    // The board at the seam is the one of the range's last key point, with
    // what the first samples after the range add; from the next key point on
    // it is the source's again.
    std::vector<Sample> keyPointThenEnd;
    for (const Sample& sample : source.streams.at(kScreenStream))
        if (Word(sample) == screenstream::kBoardEventKind && sample.timeMs >= kCutBeginMs &&
            sample.timeMs < kCutEndMs)
            keyPointThenEnd = {sample};
    for (const Sample& sample : source.streams.at(kScreenStream))
        if (sample.timeMs == kCutEndMs)
            keyPointThenEnd.push_back(sample);
    const auto boardAtSeam = BoardAt(screen, kCutBeginMs);
    EXPECT_FALSE(boardAtSeam.empty());
    EXPECT_EQ(boardAtSeam, BoardAt(keyPointThenEnd, INT64_MAX));
    EXPECT_EQ(BoardAt(screen, INT64_MAX), BoardAt(source.streams.at(kScreenStream), INT64_MAX));

    // Header: "Version" and the markers as they were, the duration of what is left.
    ASSERT_EQ(copy.info.attributes.size(), source.info.attributes.size());
    const auto version = std::find_if(copy.info.attributes.begin(), copy.info.attributes.end(),
                                      [](const asf::AsfAttribute& a) { return a.name == u"Version"; });
    ASSERT_NE(version, copy.info.attributes.end());
    EXPECT_EQ(version->value, (std::vector<std::uint8_t>{11, 0, 0, 0}));
    ASSERT_EQ(copy.info.markers.size(), 2u);
    EXPECT_EQ(copy.info.markers[0].name, u"Intro");
    EXPECT_EQ(copy.info.markers[0].time100ns, 5000000u);
    EXPECT_EQ(copy.info.markers[1].name, u"Summary");
    EXPECT_EQ(copy.info.markers[1].time100ns, 80000000u);
    EXPECT_EQ(copy.info.Duration100ns(),
              source.info.Duration100ns() - (kCutEndMs - kCutBeginMs) * k100nsPerMs);
}

TEST_F(WmFileCopierTest, OtherRangesKeepWhatTheRangeEndNeeds)
{
    const Recording source = Read(s_source);
    const struct {
        std::int64_t beginMs;
        std::int64_t endMs;
        const char* what;
    } ranges[] = {
        {4000, 5000, "no key point inside: its screen chunks go, the decoder waits for the next restart"},
        {0, 2000, "from the start: the key point of 0 s comes first at 0"},
        {2999, 3000, "a sample exactly at the end stays, moved to the beginning"},
        {8000, 20000, "up to past the end: what is held is never written"},
    };
    for (const auto& range : ranges) {
        const std::wstring cut = Fresh(L"cut-range.RVZ");
        CWmFileCopier copier;
        ASSERT_EQ(copier.Copy(s_source.c_str(), cut.c_str(), range.beginMs * k100nsPerMs,
                              range.endMs * k100nsPerMs),
                  S_OK)
            << range.what;
        const Recording copy = Read(cut);
        EXPECT_EQ(copy.streams, ExpectedCut(source, range.beginMs, range.endMs)) << range.what;
    }
}

TEST_F(WmFileCopierTest, PastTheLimitOfHeldBytesNothingIsHeld)
{
    const std::wstring cut = Fresh(L"cut-nothing-held.RVZ");
    CWmFileCopier copier(/*maxHeldBytes=*/64);
    ASSERT_EQ(copier.Copy(s_source.c_str(), cut.c_str(), kCutBeginMs * k100nsPerMs, kCutEndMs * k100nsPerMs),
              S_OK);
    EXPECT_EQ(Read(cut).streams, ExpectedCut(Read(s_source), kCutBeginMs, kCutEndMs, Seam::kNothingHeld));
}

TEST_F(WmFileCopierTest, BeginAtOrAfterEndCopiesEverySampleAsItWas)
{
    const Recording source = Read(s_source);
    for (const auto& [beginMs, endMs] : {std::pair<std::uint64_t, std::uint64_t>{4000, 2000}, {3000, 3000}}) {
        const std::wstring plain = Fresh(L"plain.RVZ");
        CWmFileCopier copier;
        ASSERT_EQ(copier.Copy(s_source.c_str(), plain.c_str(), beginMs * k100nsPerMs, endMs * k100nsPerMs),
                  S_OK);
        const Recording copy = Read(plain);
        EXPECT_EQ(copy.streams, source.streams) << beginMs << " to " << endMs;
        EXPECT_EQ(copy.info.Duration100ns(), source.info.Duration100ns());
        EXPECT_EQ(copy.info.markers.size(), 2u);
    }
}

TEST_F(WmFileCopierTest, AnExistingDestinationIsNeverReplaced)
{
    const std::wstring taken = Fresh(L"taken.RVZ");
    std::ofstream(std::filesystem::path(taken)) << "someone else's";
    CWmFileCopier copier;
    EXPECT_EQ(copier.Copy(s_source.c_str(), taken.c_str(), 0, 0), HRESULT_FROM_WIN32(ERROR_FILE_EXISTS));
    std::ifstream kept{std::filesystem::path(taken)};
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "someone else's");
}

TEST_F(WmFileCopierTest, AFailedCopyLeavesNoFile)
{
    CWmFileCopier copier;
    EXPECT_EQ(copier.Copy(nullptr, L"x.RVZ", 0, 0), E_INVALIDARG);
    EXPECT_EQ(copier.Copy(s_source.c_str(), nullptr, 0, 0), E_INVALIDARG);

    const std::wstring fromNothing = Fresh(L"from-nothing.RVZ");
    EXPECT_TRUE(FAILED(copier.Copy(Fresh(L"missing.RVZ").c_str(), fromNothing.c_str(), 0, 0)));
    EXPECT_FALSE(std::filesystem::exists(fromNothing));

    // A source damaged past its header: the reader fails in the middle of the copy.
    const std::wstring damaged = Fresh(L"damaged.RVZ");
    std::filesystem::copy_file(s_source, damaged);
    {
        std::fstream file(std::filesystem::path(damaged), std::ios::in | std::ios::out | std::ios::binary);
        file.seekg(0, std::ios::end);
        const std::streamoff size = file.tellg();
        const std::vector<char> garbage(64 * 1024, '\xFF');
        file.seekp(size / 2);
        file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    const std::wstring partial = Fresh(L"partial.RVZ");
    EXPECT_TRUE(FAILED(copier.Copy(damaged.c_str(), partial.c_str(), 0, 0)));
    EXPECT_FALSE(std::filesystem::exists(partial)) << "the partial copy is deleted";

    // The same object copies again after a failure.
    const std::wstring again = Fresh(L"again.RVZ");
    EXPECT_EQ(copier.Copy(s_source.c_str(), again.c_str(), 0, 0), S_OK);
}

TEST(WmFileCopierSampleKinds, HeaderWordDecides)
{
    struct Case {
        std::vector<BYTE> bytes;
        bool keyPoint;
        bool chunk;
    } cases[] = {
        {{0x00, 0x80, 1}, true, false},  // board events, data sequence 0
        {{0x01, 0x80}, false, false},    // board events, later sequence
        {{0x00, 0x00, 9}, false, true},  // chunk sequence 0
        {{0xFE, 0x3F}, false, true},     // last chunk sequence
        {{0x00, 0xC0}, false, false},    // keep-alive
        {{0x00, 0x40}, false, false},    // never written kind
        {{0x00}, false, false},          // too short for a header word
        {{}, false, false},
    };
    for (const Case& c : cases) {
        const DWORD size = static_cast<DWORD>(c.bytes.size());
        EXPECT_EQ(CWmFileCopier::IsBoardKeyPoint(c.bytes.data(), size), c.keyPoint)
            << testing::PrintToString(c.bytes);
        EXPECT_EQ(CWmFileCopier::IsScreenChunk(c.bytes.data(), size), c.chunk)
            << testing::PrintToString(c.bytes);
    }
    EXPECT_FALSE(CWmFileCopier::IsBoardKeyPoint(nullptr, 2));
}

TEST(WmFileCopierInterfaces, AnswersTheReaderCallbacks)
{
    CWmFileCopier copier;
    void* out = nullptr;
    EXPECT_EQ(copier.QueryInterface(__uuidof(IWMReaderCallback), nullptr), E_INVALIDARG);
    ASSERT_EQ(copier.QueryInterface(__uuidof(IWMStatusCallback), &out), S_OK);
    EXPECT_EQ(out, static_cast<IWMReaderCallback*>(&copier));
    static_cast<IUnknown*>(out)->Release();
    ASSERT_EQ(copier.QueryInterface(__uuidof(IWMReaderCallbackAdvanced), &out), S_OK);
    EXPECT_EQ(out, static_cast<IWMReaderCallbackAdvanced*>(&copier));
    static_cast<IUnknown*>(out)->Release();
    EXPECT_EQ(copier.QueryInterface(__uuidof(IWMReader), &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(copier.AllocateForStream(3, 10, nullptr, nullptr), E_NOTIMPL);
}

}  // namespace
}  // namespace morvu
