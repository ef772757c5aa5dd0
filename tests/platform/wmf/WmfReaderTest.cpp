// The reader and the metadata editor as replay and trimming use them: a
// recording made by our container, read back through the asynchronous
// reader (statuses on their own thread, samples on the outputs' delivery
// threads), with the wall clock, with the caller's clock and after a seek;
// markers added by the editor read back through the reader's header info.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <mutex>
#include <random>
#include <vector>

#include "platform/wmf/asf/AsfFileWriter.h"
#include "platform/wmf/asf/ByteWriter.h"
#include "platform/wmf/codec/ImaAdpcmDecoder.h"
#include "platform/wmf/codec/ImaAdpcmEncoder.h"
#include "platform/wmf/codec/MjpegEncoder.h"
#include "platform/ui/ComPtr.h"
#include "platform/wmf/com/ComObject.h"
#include "platform/wmf/com/WmMediaType.h"
#include "platform/wmf/com/WmfApi.h"
#include "tests/platform/wmf/AsfFileOutput.h"

namespace tamo::wmf {
namespace {

constexpr WORD kAudio = 1;
constexpr WORD kScreen = 3;
constexpr int kDurationMs = 3000;
constexpr auto kWait = std::chrono::seconds(20);

struct Written {
    WORD stream;
    QWORD time100ns;
    bool key;
    std::vector<uint8_t> data;
};

// Audio every 100 ms, screen samples (one spanning packets) with a clean point every 500 ms.
std::vector<Written> Samples()
{
    std::vector<Written> samples;
    std::mt19937 random(3);
    for (int ms = 0; ms < kDurationMs; ms += 100) {
        samples.push_back({kAudio, QWORD(ms) * 10000, true, std::vector<uint8_t>(1600, uint8_t(ms / 100))});
        std::vector<uint8_t> screen(ms == 1200 ? 9000 : 1 + random() % 500);
        for (auto& b : screen)
            b = static_cast<uint8_t>(random());
        samples.push_back({kScreen, QWORD(ms + 20) * 10000, ms % 500 == 0, screen});
    }
    return samples;
}

std::filesystem::path WriteRecording(const char* name)
{
    std::filesystem::create_directories(TAMO_TEST_OUTPUT);
    const auto path = std::filesystem::path(TAMO_TEST_OUTPUT) / name;
    asf::AsfStreamDescription audio;
    audio.number = kAudio;
    audio.bitrate = 128000;
    audio.name = u"Microphone";
    audio.mediaType.majorType = asf::ids::kMediaTypeAudio;
    audio.mediaType.subType = asf::ids::kSubtypePcm;
    audio.mediaType.formatType = asf::ids::kFormatWaveFormatEx;
    asf::ByteWriter wave(audio.mediaType.format);
    wave.U16(1);
    wave.U16(1);
    wave.U32(8000);
    wave.U32(16000);
    wave.U16(2);
    wave.U16(16);
    wave.U16(0);
    asf::AsfStreamDescription screen;
    screen.number = kScreen;
    screen.bitrate = 256000;
    screen.mediaType.majorType = *asf::Guid::Parse("{F5BC077A-BBCA-4CDB-961E-E9BE0CBBE6A5}");
    asf::AsfFileOutput output(path);
    asf::AsfFileOptions options;
    options.packetSizeBytes = 4096;
    asf::AsfFileWriter writer(output, {audio, screen},
                              {{u"Version", asf::AsfAttributeType::kDword, {11, 0, 0, 0}}}, options);
    writer.Begin();
    for (const Written& s : Samples())
        writer.WriteSample(s.stream, s.time100ns, 1000000, s.key, s.data);
    writer.End();
    return path;
}

struct Received {
    WORD stream;
    QWORD time100ns;
    DWORD flags;
    std::vector<uint8_t> data;
};

// The advanced callback's calls that no test here looks at.
class ReaderCallbackBase : public ComObject<IWMReaderCallback, IWMReaderCallbackAdvanced> {
public:
    HRESULT STDMETHODCALLTYPE OnTime(QWORD, void*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnStreamSelection(WORD, WORD*, WMT_STREAM_SELECTION*, void*) override
    {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnOutputPropsChanged(DWORD, WM_MEDIA_TYPE*, void*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE AllocateForStream(WORD, DWORD, INSSBuffer**, void*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE AllocateForOutput(DWORD, DWORD, INSSBuffer**, void*) override
    {
        return E_NOTIMPL;
    }
};

// Records what the reader calls, from whichever thread it calls.
class Callback final : public ReaderCallbackBase {
public:
    explicit Callback(IWMReaderAdvanced* reader = nullptr, QWORD step100ns = 0)
        : m_reader(reader), m_step(step100ns)
    {}

    HRESULT STDMETHODCALLTYPE OnStatus(WMT_STATUS status, HRESULT hr, WMT_ATTR_DATATYPE, BYTE*,
                                       void*) override
    {
        std::lock_guard hold(m_lock);
        m_statuses.push_back(status);
        m_failed = m_failed || FAILED(hr);
        if (status == WMT_STARTED && m_reader && m_step)
            m_reader->DeliverTime(m_deliverUntil = m_step);
        m_changed.notify_all();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnSample(DWORD output, QWORD time, QWORD, DWORD flags, INSSBuffer* sample,
                                       void*) override
    {
        Record(output == 0 ? kAudio : WORD(0xFFFF), time, flags, sample);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnStreamSample(WORD stream, QWORD time, QWORD, DWORD flags, INSSBuffer* sample,
                                             void*) override
    {
        Record(stream, time, flags, sample);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnTime(QWORD time, void*) override
    {
        std::lock_guard hold(m_lock);
        m_times.push_back(time);
        for (const Received& r : m_received)
            m_beyondClock = m_beyondClock || r.time100ns > time;
        if (m_reader)
            m_reader->DeliverTime(m_deliverUntil = time + m_step);
        return S_OK;
    }

    bool WaitFor(WMT_STATUS status)
    {
        std::unique_lock hold(m_lock);
        return m_changed.wait_for(hold, kWait, [&] {
            return std::find(m_statuses.begin(), m_statuses.end(), status) != m_statuses.end();
        });
    }
    std::vector<Received> Samples()
    {
        std::lock_guard hold(m_lock);
        return m_received;
    }
    std::vector<WMT_STATUS> Statuses()
    {
        std::lock_guard hold(m_lock);
        return m_statuses;
    }
    std::vector<QWORD> Times()
    {
        std::lock_guard hold(m_lock);
        return m_times;
    }
    bool Failed() const { return m_failed; }
    bool BeyondClock() const { return m_beyondClock; }

private:
    void Record(WORD stream, QWORD time, DWORD flags, INSSBuffer* sample)
    {
        BYTE* bytes = nullptr;
        DWORD length = 0;
        sample->GetBufferAndLength(&bytes, &length);
        std::lock_guard hold(m_lock);
        if (m_step && time > m_deliverUntil)
            m_beyondClock = true;
        m_received.push_back({stream, time, flags, std::vector<uint8_t>(bytes, bytes + length)});
    }

    IWMReaderAdvanced* m_reader;
    QWORD m_step;
    QWORD m_deliverUntil = 0;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<WMT_STATUS> m_statuses;
    std::vector<Received> m_received;
    std::vector<QWORD> m_times;
    bool m_failed = false;
    bool m_beyondClock = false;
};

struct OpenReader {
    ui::ComPtr<IWMReader> reader;
    ui::ComPtr<IWMReaderAdvanced2> advanced;
    ui::ComPtr<Callback> callback;
};

OpenReader Open(const std::filesystem::path& path, QWORD clockStep100ns = 0)
{
    OpenReader open;
    EXPECT_EQ(CreateReader(open.reader.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(open.reader->QueryInterface(__uuidof(IWMReaderAdvanced2),
                                          reinterpret_cast<void**>(open.advanced.ReleaseAndGetAddressOf())),
              S_OK);
    open.callback.Attach(new Callback(open.advanced.Get(), clockStep100ns));
    EXPECT_EQ(open.reader->Open(path.wstring().c_str(), open.callback.Get(), nullptr), S_OK);
    EXPECT_TRUE(open.callback->WaitFor(WMT_OPENED));
    EXPECT_EQ(open.advanced->SetManualStreamSelection(TRUE), S_OK);
    WMT_STREAM_SELECTION screen{};
    if (open.advanced->GetStreamSelected(kScreen, &screen) == S_OK) {
        EXPECT_EQ(open.advanced->SetReceiveStreamSamples(kScreen, TRUE), S_OK);
    }
    if (clockStep100ns) {
        EXPECT_EQ(open.advanced->SetUserProvidedClock(TRUE), S_OK);
    }
    return open;
}

void ExpectEverySample(const std::vector<Received>& received, const std::vector<Written>& written)
{
    for (WORD stream : {kAudio, kScreen}) {
        std::vector<const Received*> got;
        std::vector<const Written*> expected;
        for (const Received& r : received)
            if (r.stream == stream)
                got.push_back(&r);
        for (const Written& w : written)
            if (w.stream == stream)
                expected.push_back(&w);
        ASSERT_EQ(got.size(), expected.size()) << "stream " << stream;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i]->time100ns, expected[i]->time100ns) << stream << " " << i;
            EXPECT_EQ((got[i]->flags & WM_SF_CLEANPOINT) != 0, expected[i]->key) << stream << " " << i;
            EXPECT_EQ((got[i]->flags & WM_SF_DISCONTINUITY) != 0, i == 0) << stream << " " << i;
            EXPECT_EQ(got[i]->data, expected[i]->data) << stream << " " << i;
        }
    }
}

// Sound stored as IMA ADPCM is offered decoded, as PCM of its rate, first.
TEST(WmfReaderTest, OffersImaAdpcmSoundAsPcmAndDeliversItDecoded)
{
    std::filesystem::create_directories(TAMO_TEST_OUTPUT);
    const auto path = std::filesystem::path(TAMO_TEST_OUTPUT) / "reader_adpcm.asf";
    ImaAdpcmFormat format;
    format.samplesPerSecond = 8000;
    format.blockAlignBytes = 256;
    asf::AsfStreamDescription audio;
    audio.number = kAudio;
    audio.bitrate = 32440;
    audio.mediaType.majorType = asf::ids::kMediaTypeAudio;
    audio.mediaType.subType = *asf::Guid::Parse("{00000011-0000-0010-8000-00AA00389B71}");
    audio.mediaType.formatType = asf::ids::kFormatWaveFormatEx;
    asf::ByteWriter wave(audio.mediaType.format);
    for (uint16_t v : {0x11, 1})
        wave.U16(v);
    wave.U32(8000);
    wave.U32(4055);
    for (uint16_t v : {256, 4, 2, 505})
        wave.U16(v);
    std::vector<std::vector<uint8_t>> stored;
    {
        asf::AsfFileOutput output(path);
        asf::AsfFileWriter writer(output, {audio}, {}, asf::AsfFileOptions{});
        writer.Begin();
        ImaAdpcmEncoder encoder(format);
        std::vector<uint8_t> pcm;
        for (int i = 0; i < 1010 * 2; ++i) {
            const auto value = static_cast<uint16_t>(i * 37 % 4000);
            pcm.push_back(static_cast<uint8_t>(value & 0xFF));
            pcm.push_back(static_cast<uint8_t>(value >> 8));
        }
        for (int block = 0; block < 2; ++block) {
            std::vector<uint8_t> blocks;
            encoder.Encode(std::span(pcm).subspan(size_t(block) * 2020, 2020), blocks);
            stored.push_back(blocks);
            writer.WriteSample(kAudio, QWORD(block) * 2 * 505 * 10000000 / 8000, 0, true, blocks);
        }
        writer.End();
    }
    OpenReader open = Open(path, 100000000);
    DWORD formats = 0;
    ASSERT_EQ(open.reader->GetOutputFormatCount(0, &formats), S_OK);
    EXPECT_EQ(formats, 2u) << "decoded, then as stored";
    ui::ComPtr<IWMOutputMediaProps> props;
    ASSERT_EQ(open.reader->GetOutputProps(0, props.ReleaseAndGetAddressOf()), S_OK);
    std::vector<BYTE> type(512);
    DWORD size = static_cast<DWORD>(type.size());
    ASSERT_EQ(props->GetMediaType(reinterpret_cast<WM_MEDIA_TYPE*>(type.data()), &size), S_OK);
    const auto* media = reinterpret_cast<const WM_MEDIA_TYPE*>(type.data());
    EXPECT_EQ(media->subtype, WMMEDIASUBTYPE_PCM);
    ASSERT_GE(media->cbFormat, sizeof(WAVEFORMATEX));
    const auto* pcmFormat = reinterpret_cast<const WAVEFORMATEX*>(media->pbFormat);
    EXPECT_EQ(pcmFormat->nSamplesPerSec, 8000u);
    EXPECT_EQ(pcmFormat->wBitsPerSample, 16);
    DWORD maxBytes = 0;
    ASSERT_EQ(open.advanced->GetMaxOutputSampleSize(0, &maxBytes), S_OK);
    EXPECT_EQ(maxBytes, 2u * 505 * 2);

    ASSERT_EQ(open.reader->Start(0, 0, 1.0f, nullptr), S_OK);
    ASSERT_TRUE(open.callback->WaitFor(WMT_END_OF_FILE));
    const std::vector<Received> received = open.callback->Samples();
    ASSERT_EQ(received.size(), stored.size());
    for (size_t i = 0; i < stored.size(); ++i) {
        std::vector<uint8_t> expected;
        ASSERT_TRUE(ImaAdpcmDecoder::Decode(format, stored[i], expected));
        EXPECT_EQ(received[i].data, expected) << i;
    }
    open.reader->Close();
}

TEST(WmfReaderTest, PlaysEverySampleInTimeWithStatusesInOrder)
{
    const auto path = WriteRecording("reader_wall_clock.asf");
    OpenReader open = Open(path);
    DWORD outputs = 0;
    ASSERT_EQ(open.reader->GetOutputCount(&outputs), S_OK);
    ASSERT_EQ(outputs, 2u);
    ui::ComPtr<IWMOutputMediaProps> props;
    ASSERT_EQ(open.reader->GetOutputProps(0, props.ReleaseAndGetAddressOf()), S_OK);
    GUID major{};
    EXPECT_EQ(props->GetType(&major), S_OK);
    EXPECT_EQ(major, WMMEDIATYPE_Audio);
    WCHAR name[64] = {};
    WORD chars = 64;
    EXPECT_EQ(props->GetConnectionName(name, &chars), S_OK);
    EXPECT_STREQ(name, L"Microphone");
    EXPECT_EQ(open.reader->SetOutputProps(0, props.Get()), S_OK);

    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(open.reader->Start(0, 0, 1.0f, nullptr), S_OK);
    ASSERT_TRUE(open.callback->WaitFor(WMT_END_OF_FILE));
    const auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_GE(elapsed, std::chrono::milliseconds(kDurationMs - 1000)) << "paced by the clock";
    ExpectEverySample(open.callback->Samples(), Samples());
    EXPECT_FALSE(open.callback->Failed());

    EXPECT_EQ(open.reader->Close(), S_OK);
    const std::vector<WMT_STATUS> statuses = open.callback->Statuses();
    ASSERT_GE(statuses.size(), 4u);
    EXPECT_EQ(statuses[0], WMT_OPENED);
    EXPECT_EQ(statuses[1], WMT_STARTED);
    EXPECT_EQ(statuses.back(), WMT_CLOSED);
}

TEST(WmfReaderTest, WithTheCallersClockDeliversNothingBeyondTheTimeGiven)
{
    const auto path = WriteRecording("reader_user_clock.asf");
    OpenReader open = Open(path, 5000000);  // half a second per step
    ASSERT_EQ(open.reader->Start(0, 0, 1.0f, nullptr), S_OK);
    ASSERT_TRUE(open.callback->WaitFor(WMT_END_OF_FILE));
    ExpectEverySample(open.callback->Samples(), Samples());
    EXPECT_FALSE(open.callback->BeyondClock());
    const std::vector<QWORD> times = open.callback->Times();
    ASSERT_GE(times.size(), 5u);
    EXPECT_EQ(times[0], 5000000u);
    EXPECT_EQ(times[1], 10000000u);
    EXPECT_EQ(open.reader->Close(), S_OK);
}

TEST(WmfReaderTest, ShowsTheFilesProfileAndAnEmptyCodecList)
{
    const auto path = WriteRecording("reader_profile.asf");
    OpenReader open = Open(path);
    ui::ComPtr<IWMProfile> profile;
    ASSERT_EQ(open.reader->QueryInterface(__uuidof(IWMProfile),
                                          reinterpret_cast<void**>(profile.ReleaseAndGetAddressOf())),
              S_OK);
    DWORD count = 0;
    ASSERT_EQ(profile->GetStreamCount(&count), S_OK);
    ASSERT_EQ(count, 2u);
    std::vector<WORD> numbers;
    for (DWORD i = 0; i < count; ++i) {
        ui::ComPtr<IWMStreamConfig> config;
        ASSERT_EQ(profile->GetStream(i, config.ReleaseAndGetAddressOf()), S_OK);
        WORD number = 0;
        ASSERT_EQ(config->GetStreamNumber(&number), S_OK);
        numbers.push_back(number);
    }
    EXPECT_EQ(numbers, (std::vector<WORD>{kAudio, kScreen}));
    EXPECT_EQ(profile->RemoveStreamByNumber(kAudio), E_NOTIMPL) << "read only";
    ui::ComPtr<IWMHeaderInfo3> header;
    ASSERT_EQ(open.reader->QueryInterface(__uuidof(IWMHeaderInfo3),
                                          reinterpret_cast<void**>(header.ReleaseAndGetAddressOf())),
              S_OK);
    DWORD codecs = 1;
    EXPECT_EQ(header->GetCodecInfoCount(&codecs), S_OK);
    EXPECT_EQ(codecs, 0u);
    EXPECT_EQ(open.reader->Close(), S_OK);
    EXPECT_EQ(profile->GetStreamCount(&count), NS_E_INVALID_REQUEST) << "closed";
}

TEST(WmfReaderTest, StartAfterTheBeginningStartsAtTheLatestScreenCleanPoint)
{
    const auto path = WriteRecording("reader_seek.asf");
    OpenReader open = Open(path, 100000000);
    ASSERT_EQ(open.reader->Start(17000000, 0, 1.0f, nullptr), S_OK);  // 1.7 s
    ASSERT_TRUE(open.callback->WaitFor(WMT_END_OF_FILE));
    const std::vector<Received> received = open.callback->Samples();
    const auto firstScreen =
        std::find_if(received.begin(), received.end(), [](const Received& r) { return r.stream == kScreen; });
    ASSERT_NE(firstScreen, received.end());
    EXPECT_EQ(firstScreen->time100ns, 15200000u) << "clean point at 1.52 s";
    EXPECT_TRUE(firstScreen->flags & WM_SF_CLEANPOINT);
    EXPECT_EQ(open.reader->Stop(), S_OK);
    EXPECT_TRUE(open.callback->WaitFor(WMT_STOPPED));
    EXPECT_EQ(open.reader->Close(), S_OK);
}

TEST(WmfReaderTest, HeaderInfoShowsDurationAttributesAndTheEditorsMarkers)
{
    const auto path = WriteRecording("reader_markers.asf");
    ui::ComPtr<IWMMetadataEditor> editor;
    ASSERT_EQ(CreateMetadataEditor(editor.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(editor->Open(path.wstring().c_str()), S_OK);
    ui::ComPtr<IWMHeaderInfo> editorInfo;
    ASSERT_EQ(editor->QueryInterface(__uuidof(IWMHeaderInfo),
                                     reinterpret_cast<void**>(editorInfo.ReleaseAndGetAddressOf())),
              S_OK);
    EXPECT_EQ(editorInfo->AddMarker(const_cast<LPWSTR>(L"Question"), 20000000), S_OK);
    ASSERT_EQ(editor->Flush(), S_OK);
    ASSERT_EQ(editor->Close(), S_OK);

    OpenReader open = Open(path);
    ui::ComPtr<IWMHeaderInfo> info;
    ASSERT_EQ(open.reader->QueryInterface(__uuidof(IWMHeaderInfo),
                                          reinterpret_cast<void**>(info.ReleaseAndGetAddressOf())),
              S_OK);
    WORD stream = 0;
    WMT_ATTR_DATATYPE type{};
    QWORD duration = 0;
    WORD length = sizeof(duration);
    ASSERT_EQ(
        info->GetAttributeByName(&stream, L"Duration", &type, reinterpret_cast<BYTE*>(&duration), &length),
        S_OK);
    EXPECT_EQ(type, WMT_TYPE_QWORD);
    EXPECT_EQ(duration, QWORD(kDurationMs - 100 + 20 + 100) * 10000);
    DWORD version = 0;
    length = sizeof(version);
    ASSERT_EQ(
        info->GetAttributeByName(&stream, L"Version", &type, reinterpret_cast<BYTE*>(&version), &length),
        S_OK);
    EXPECT_EQ(version, 11u);
    EXPECT_NE(info->GetAttributeByName(&stream, L"Nothing", &type, nullptr, &length), S_OK);

    WORD markers = 0;
    ASSERT_EQ(info->GetMarkerCount(&markers), S_OK);
    ASSERT_EQ(markers, 1);
    WORD chars = 0;
    QWORD time = 0;
    ASSERT_EQ(info->GetMarker(0, nullptr, &chars, &time), S_OK);
    std::vector<WCHAR> name(chars);
    ASSERT_EQ(info->GetMarker(0, name.data(), &chars, &time), S_OK);
    EXPECT_STREQ(name.data(), L"Question");
    EXPECT_EQ(time, 20000000u);
    EXPECT_EQ(open.reader->Close(), S_OK);
}

std::vector<char> FileBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

size_t FilesInFolder(const std::filesystem::path& folder)
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

TEST(WmfReaderTest, AnEditorFlushThatCannotReplaceTheFileLeavesItAndItsFolderAsTheyWere)
{
    const auto folder = std::filesystem::path(TAMO_TEST_OUTPUT) / "editor_blocked";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto recording = WriteRecording("editor_blocked_source.asf");
    const auto path = folder / "lesson.asf";
    std::filesystem::copy_file(recording, path);
    const std::vector<char> original = FileBytes(path);

    ui::ComPtr<IWMMetadataEditor> editor;
    ASSERT_EQ(CreateMetadataEditor(editor.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(editor->Open(path.wstring().c_str()), S_OK);
    ui::ComPtr<IWMHeaderInfo> info;
    ASSERT_EQ(editor->QueryInterface(__uuidof(IWMHeaderInfo),
                                     reinterpret_cast<void**>(info.ReleaseAndGetAddressOf())),
              S_OK);
    EXPECT_EQ(info->AddMarker(const_cast<LPWSTR>(L"Later"), 10000000), S_OK);
    {
        // Another program reads the recording and shares it for reading only:
        // the new file can be written beside it but cannot take its place.
        const HANDLE reader = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(reader, INVALID_HANDLE_VALUE);
        EXPECT_NE(editor->Flush(), S_OK);
        ::CloseHandle(reader);
    }
    EXPECT_EQ(FileBytes(path), original);
    EXPECT_EQ(FilesInFolder(folder), 1u) << "the temporary file is removed";
    ASSERT_EQ(editor->Flush(), S_OK);
    ASSERT_EQ(editor->Close(), S_OK);
    EXPECT_NE(FileBytes(path), original);
    EXPECT_EQ(FilesInFolder(folder), 1u);
}

TEST(WmfReaderTest, CameraPicturesComeOutAsYuy2UnlessTheStoredFormatIsChosen)
{
    constexpr int kWidth = 32;
    constexpr int kHeight = 16;
    std::vector<uint8_t> frame(kWidth * kHeight * 2);
    for (size_t i = 0; i < frame.size(); i += 4) {  // a smooth ramp, which JPEG keeps closely
        const int x = static_cast<int>(i / 2 % kWidth);
        frame[i] = uint8_t(60 + x * 4);
        frame[i + 2] = uint8_t(62 + x * 4);
        frame[i + 1] = 100;
        frame[i + 3] = 160;
    }
    MjpegEncoder encoder;
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(encoder.Encode({FrameLayout::kYuy2, kWidth, kHeight, RowOrder::kTopDown}, frame, jpeg));

    asf::AsfStreamDescription video;
    video.number = 1;
    video.bitrate = 100000;
    video.mediaType.majorType = asf::ids::kMediaTypeVideo;
    video.mediaType.subType = asf::ids::kSubtypeMjpg;
    video.mediaType.formatType = asf::ids::kFormatVideoInfo;
    video.mediaType.format.resize(asf::kVideoInfoHeaderBytes + asf::kBitmapInfoHeaderBytes);
    asf::ByteWriter bitmap(video.mediaType.format);
    bitmap.PatchU32(asf::kVideoInfoBitmapOffset, asf::kBitmapInfoHeaderBytes);
    asf::WriteVideoFrameSize(video.mediaType, {kWidth, kHeight});
    video.mediaType.format[asf::kVideoInfoBitmapOffset + 12] = 1;
    video.mediaType.format[asf::kVideoInfoBitmapOffset + 14] = 24;
    bitmap.PatchU32(asf::kVideoInfoBitmapOffset + 16, asf::ids::kSubtypeMjpg.data1);
    const auto path = std::filesystem::path(TAMO_TEST_OUTPUT) / "reader_camera.asf";
    {
        asf::AsfFileOutput output(path);
        asf::AsfFileWriter writer(output, {video}, {}, asf::AsfFileOptions{});
        writer.Begin();
        for (int i = 0; i < 3; ++i)
            writer.WriteSample(1, QWORD(i) * 1000000, 1000000, true, jpeg);
        writer.End();
    }

    for (DWORD format : {0u, 1u}) {
        SCOPED_TRACE(format == 0 ? "decoded" : "as stored");
        OpenReader open = Open(path, 100000000);
        DWORD formats = 0;
        ASSERT_EQ(open.reader->GetOutputFormatCount(0, &formats), S_OK);
        ASSERT_EQ(formats, 2u);
        ui::ComPtr<IWMOutputMediaProps> props;
        ASSERT_EQ(open.reader->GetOutputFormat(0, format, props.ReleaseAndGetAddressOf()), S_OK);
        ASSERT_EQ(open.reader->SetOutputProps(0, props.Get()), S_OK);
        ASSERT_EQ(open.reader->Start(0, 0, 1.0f, nullptr), S_OK);
        ASSERT_TRUE(open.callback->WaitFor(WMT_END_OF_FILE));
        const std::vector<Received> received = open.callback->Samples();
        ASSERT_EQ(received.size(), 3u);
        if (format == 1) {
            EXPECT_EQ(received[0].data, jpeg);
        } else {
            ASSERT_EQ(received[0].data.size(), frame.size());
            for (size_t i = 0; i < frame.size(); ++i)
                EXPECT_NEAR(received[0].data[i], frame[i], 12) << i;
        }
        EXPECT_EQ(open.reader->Close(), S_OK);
    }
}

TEST(WmfReaderTest, UnreadableFilesFailToOpen)
{
    ui::ComPtr<IWMReader> reader;
    ASSERT_EQ(CreateReader(reader.ReleaseAndGetAddressOf()), S_OK);
    ui::ComPtr<Callback> callback;
    callback.Attach(new Callback);
    EXPECT_NE(reader->Open(L"Z:\\no\\such\\file.asf", callback.Get(), nullptr), S_OK);
    const auto text = std::filesystem::path(TAMO_TEST_OUTPUT) / "reader_not_asf.asf";
    std::ofstream(text) << "not a recording at all";
    EXPECT_NE(reader->Open(text.wstring().c_str(), callback.Get(), nullptr), S_OK);
    EXPECT_TRUE(callback->Statuses().empty());
}

TEST(WmfReaderTest, AFileOfPacketsTooLargeToHoldFailsToOpenWithTheReadersError)
{
    // Our recording, its packets said to be 4 GiB and its data object of no
    // stated size; then made (sparse) long enough to hold two such packets.
    const auto path = WriteRecording("reader_huge_packets.asf");
    std::vector<uint8_t> bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    constexpr uint32_t kPacketBytes = 0xFFFFFFF0;
    constexpr size_t kPacketSizeOffset = 30 + 24 + 16 + 8 * 6 + 4;  // minimum, then maximum
    const size_t headerBytes = asf::ReadU32(bytes.data() + 16);
    asf::ByteWriter patch(bytes);
    patch.PatchU32(kPacketSizeOffset, kPacketBytes);
    patch.PatchU32(kPacketSizeOffset + 4, kPacketBytes);
    patch.PatchU64(headerBytes + 16, 0);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    {
        const HANDLE file = CreateFileW(path.wstring().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        LARGE_INTEGER end;
        end.QuadPart = static_cast<LONGLONG>(headerBytes + 50 + 2 * uint64_t{kPacketBytes});
        EXPECT_TRUE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file));
        CloseHandle(file);
    }

    ui::ComPtr<IWMReader> reader;
    ASSERT_EQ(CreateReader(reader.ReleaseAndGetAddressOf()), S_OK);
    ui::ComPtr<Callback> callback;
    callback.Attach(new Callback);
    const HRESULT opened = reader->Open(path.wstring().c_str(), callback.Get(), nullptr);
    EXPECT_EQ(opened, NS_E_INVALID_DATA);
    if (opened == S_OK)
        reader->Close();  // never started: nothing of a packet was read
    std::filesystem::remove(path);
}

// Lets the reader go from its first screen sample callback: closes it, or
// drops the last reference to it.
class LetGoCallback final : public ReaderCallbackBase {
public:
    enum class LetGo { kClose = 1, kRelease };
    LetGoCallback(IWMReader* reader, LetGo how) : m_reader(reader), m_how(how) {}

    HRESULT STDMETHODCALLTYPE OnStatus(WMT_STATUS status, HRESULT, WMT_ATTR_DATATYPE, BYTE*, void*) override
    {
        std::lock_guard hold(m_lock);
        m_closedSeen = m_closedSeen || status == WMT_CLOSED;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnSample(DWORD, QWORD, QWORD, DWORD, INSSBuffer*, void*) override
    {
        std::lock_guard hold(m_lock);
        m_samplesAfter += m_letGo ? 1 : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnStreamSample(WORD, QWORD, QWORD, DWORD, INSSBuffer*, void*) override
    {
        IWMReader* reader = nullptr;
        {
            std::lock_guard hold(m_lock);
            m_samplesAfter += m_letGo ? 1 : 0;
            reader = std::exchange(m_reader, nullptr);
        }
        if (!reader)
            return S_OK;
        const HRESULT hr = m_how == LetGo::kClose ? reader->Close() : S_OK;
        if (m_how == LetGo::kRelease)
            reader->Release();
        std::lock_guard hold(m_lock);
        m_closeResult = hr;
        m_closedSeenAtClose = m_closedSeen;
        m_letGo = true;
        m_changed.notify_all();
        return S_OK;
    }

    struct Outcome {
        HRESULT closeResult = E_FAIL;
        bool closedSeen = false;  // WMT_CLOSED came before Close returned
        int samplesAfter = -1;
    };
    // Waits until the callback has let the reader go.
    bool WaitLetGo(Outcome* outcome)
    {
        std::unique_lock hold(m_lock);
        if (!m_changed.wait_for(hold, kWait, [&] { return m_letGo; }))
            return false;
        *outcome = {m_closeResult, m_closedSeenAtClose, m_samplesAfter};
        return true;
    }

private:
    IWMReader* m_reader;
    const LetGo m_how;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_letGo = false;
    bool m_closedSeen = false;
    bool m_closedSeenAtClose = false;
    HRESULT m_closeResult = E_FAIL;
    int m_samplesAfter = 0;
};

// A sample callback on a delivery thread may close the reader or drop the
// last reference to it: nothing is delivered after, and the thread it runs
// on is not waited for. With the caller's clock the screen samples come from
// the reading thread itself, which a close would pull the file from under:
// refused there.
TEST(WmfReaderTest, ASampleCallbackMayCloseOrReleaseTheReader)
{
    using LetGo = LetGoCallback::LetGo;
    const auto path = WriteRecording("reader_let_go.asf");
    const struct {
        const char* name;
        LetGo how;
        bool userClock;
        HRESULT closeResult;
    } cases[] = {
        {"close on a delivery thread", LetGo::kClose, false, S_OK},
        {"release on a delivery thread", LetGo::kRelease, false, S_OK},
        {"close on the reading thread", LetGo::kClose, true, NS_E_INVALID_REQUEST},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::ComPtr<IWMReader> reader;
        ASSERT_EQ(CreateReader(reader.ReleaseAndGetAddressOf()), S_OK);
        auto advanced = reader.As<IWMReaderAdvanced>(__uuidof(IWMReaderAdvanced));
        ui::ComPtr<LetGoCallback> callback;
        callback.Attach(new LetGoCallback(reader.Get(), c.how));
        ASSERT_EQ(reader->Open(path.wstring().c_str(), callback.Get(), nullptr), S_OK);
        ASSERT_EQ(advanced->SetReceiveStreamSamples(kScreen, TRUE), S_OK);
        ASSERT_EQ(advanced->SetUserProvidedClock(c.userClock), S_OK);
        ASSERT_EQ(reader->Start(0, 0, 1.0f, nullptr), S_OK);
        if (c.userClock) {
            ASSERT_EQ(advanced->DeliverTime(QWORD(kDurationMs) * 10000), S_OK);
        }
        advanced.Reset();
        if (c.how == LetGo::kRelease)
            reader.Detach();  // the callback holds the only reference now
        LetGoCallback::Outcome outcome;
        ASSERT_TRUE(callback->WaitLetGo(&outcome));
        EXPECT_EQ(outcome.closeResult, c.closeResult);
        if (c.closeResult == S_OK) {
            EXPECT_EQ(outcome.samplesAfter, 0);
            EXPECT_EQ(outcome.closedSeen, c.how == LetGo::kClose);
        }
        if (reader) {
            EXPECT_EQ(reader->Close(), c.closeResult == S_OK ? NS_E_INVALID_REQUEST : S_OK);
        }
    }
}

}  // namespace
}  // namespace tamo::wmf

namespace tamo::wmf {
namespace {

// Media properties whose GetMediaType writes a format block of `blockBytes`
// but states `statedBytes`, or points it outside the buffer.
class BadMediaProps final : public ComObject<IWMMediaProps> {
public:
    BadMediaProps(DWORD blockBytes, DWORD statedBytes, bool pointOutside)
        : m_blockBytes(blockBytes), m_statedBytes(statedBytes), m_pointOutside(pointOutside)
    {}
    HRESULT STDMETHODCALLTYPE GetType(GUID* type) override
    {
        *type = WMMEDIATYPE_Audio;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMediaType(WM_MEDIA_TYPE* type, DWORD* sizeBytes) override
    {
        const DWORD needed = sizeof(WM_MEDIA_TYPE) + m_blockBytes;
        if (!type) {
            *sizeBytes = needed;
            return S_OK;
        }
        std::memset(type, 0, needed);
        type->majortype = WMMEDIATYPE_Audio;
        type->formattype = ToGuid(asf::ids::kFormatWaveFormatEx);
        type->cbFormat = m_statedBytes;
        type->pbFormat = m_pointOutside ? m_outside : reinterpret_cast<BYTE*>(type + 1);
        *sizeBytes = needed;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetMediaType(WM_MEDIA_TYPE*) override { return E_NOTIMPL; }

private:
    DWORD m_blockBytes;
    DWORD m_statedBytes;
    bool m_pointOutside;
    BYTE m_outside[32] = {};
};

}  // namespace

// A media type is read from another implementation's buffer only where that
// buffer holds it: a format block stated longer than what was written, or
// pointing elsewhere, is refused rather than copied from beyond the buffer.
TEST(MediaTypeReading, AFormatBlockOutsideTheBufferIsRefused)
{
    const struct {
        const char* what;
        DWORD blockBytes, statedBytes;
        bool pointOutside;
        HRESULT result;
    } cases[] = {
        {"a whole block", 18, 18, false, S_OK},
        {"a block stated longer than written", 18, 4096, false, E_INVALIDARG},
        {"a block elsewhere", 18, 18, true, E_INVALIDARG},
    };
    for (const auto& c : cases) {
        ui::ComPtr<IWMMediaProps> props;
        props.Attach(new BadMediaProps(c.blockBytes, c.statedBytes, c.pointOutside));
        asf::MediaType type;
        EXPECT_EQ(ReadMediaType(props.Get(), &type), c.result) << c.what;
        if (c.result == S_OK) {
            EXPECT_EQ(type.format.size(), c.statedBytes) << c.what;
        }
    }
}

}  // namespace tamo::wmf
