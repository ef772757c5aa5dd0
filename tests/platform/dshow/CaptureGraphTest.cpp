// The test capture sources through the system device enumerator and Wine's
// filter graph manager: a tone into a renderer built on the base renderer,
// and a camera through the pin tee into two renderers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "GraphSupport.h"
#include "SampleRecorder.h"
#include "platform/dshow/tee/InfTee.h"
#include "tests/fixtures/capture/RegisterTestSources.h"
#include "tests/fixtures/capture/TestSourceIds.h"

namespace {

using namespace dshowtest;
using namespace testsources;

// REFERENCE_TIME counts units of 100 ns, so ten million of them make one second.
constexpr REFERENCE_TIME kSecond = 10000000;

// COM and the source registration are set up once for the whole suite, while each test builds its
// own filters in local pointers. Those locals are released when the test body ends, which keeps
// the releases ahead of CoUninitialize.
class CaptureGraph : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // CoInitializeEx returns S_FALSE when the thread already has COM in this mode. That is
        // still a success and still needs its matching CoUninitialize, so the check is not for
        // S_OK alone.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_EQ(RegisterTestSources(TAMO_FIXTURES_DIR), S_OK);
    }
    static void TearDownTestSuite() { CoUninitialize(); }

    // A recorder held by the returned filter reference; `recorder` stays valid while it lives.
    static ComPtr<IBaseFilter> MakeRecorder(const GUID& majorType, KeepPayload keep,
                                            CSampleRecorder** recorder)
    {
        // The CSampleRecorder constructor stores nothing here itself and only hands the pointer to
        // its base, so hr needs a defined value before the call.
        HRESULT hr = S_OK;
        *recorder = new CSampleRecorder(majorType, keep, &hr);
        EXPECT_EQ(hr, S_OK);
        return ComPtr<IBaseFilter>(static_cast<IBaseFilter*>(*recorder));
    }
};

// Counts sign changes between neighbouring 16-bit values, taking the payload as a single channel.
// Zero counts as positive, so both 5, 0, -3 and -3, 0, 5 give one crossing. A payload of fewer
// than two values gives 0, and an odd last byte is dropped by the division.
int ZeroCrossings(const std::vector<BYTE>& payload)
{
    const auto* pcm = reinterpret_cast<const short*>(payload.data());
    const size_t count = payload.size() / sizeof(short);
    int crossings = 0;
    // Starts at 1 because each step looks back one value; with a count of 0 or 1 the body does not
    // run.
    for (size_t i = 1; i < count; ++i) {
        if ((pcm[i - 1] < 0) != (pcm[i] < 0))
            ++crossings;
    }
    return crossings;
}

// Listing and binding are checked separately: the names come from the property bags, while the
// class id comes from the filter object that the moniker creates.
TEST_F(CaptureGraph, DeviceEnumeratorListsTheTestSourcesByFriendlyName)
{
    const auto audio = DeviceNames(CLSID_AudioInputDeviceCategory);
    const auto video = DeviceNames(CLSID_VideoInputDeviceCategory);
    EXPECT_NE(std::find(audio.begin(), audio.end(), kToneName), audio.end());
    EXPECT_NE(std::find(video.begin(), video.end(), kCameraName), video.end());

    // Both tuples have to deduce to the same type, or the braced list cannot form the range of
    // this loop.
    for (const auto& [category, name, classId] :
         {std::tuple{CLSID_AudioInputDeviceCategory, kToneName, kToneClassId},
          std::tuple{CLSID_VideoInputDeviceCategory, kCameraName, kCameraClassId}}) {
        ComPtr<IBaseFilter> device = BindDevice(category, name);
        ASSERT_TRUE(device);
        // If GetClassID failed, the null id would remain and the comparison below would report it.
        CLSID bound = GUID_NULL;
        device->GetClassID(&bound);
        EXPECT_EQ(bound, classId);
    }
}

// Two filters are joined directly, without a graph manager, so the test makes each state change
// itself and can see the pause of the renderer stay unfinished until data comes.
TEST_F(CaptureGraph, RendererPausedWithoutASampleStaysIntermediateUntilTheFirstArrives)
{
    ComPtr<IBaseFilter> tone = BindDevice(CLSID_AudioInputDeviceCategory, kToneName);
    ASSERT_TRUE(tone);
    CSampleRecorder* recorder = nullptr;
    ComPtr<IBaseFilter> renderer = MakeRecorder(MEDIATYPE_Audio, KeepPayload::No, &recorder);
    // The null media type leaves the two pins free to agree on a format themselves.
    ASSERT_EQ(
        FindPin(tone.Get(), PINDIR_OUTPUT)->Connect(FindPin(renderer.Get(), PINDIR_INPUT).Get(), nullptr),
        S_OK);

    // No graph, so no clock: the renderer draws at once when running.
    FILTER_STATE state = State_Stopped;
    // S_FALSE is the renderer saying that the change to paused has begun but is not complete,
    // because it has no sample to cue with.
    EXPECT_EQ(renderer->Pause(), S_FALSE);
    // A timeout of 0 polls without waiting. The state reported is already the target state; only
    // the return code tells that the change is pending.
    EXPECT_EQ(renderer->GetState(0, &state), VFW_S_STATE_INTERMEDIATE);
    EXPECT_EQ(state, State_Paused);

    // A live source holds back while paused and says so.
    ASSERT_TRUE(SUCCEEDED(tone->Pause()));
    // VFW_S_CANT_CUE is a success code: the source is paused, but it will deliver no data until it
    // runs.
    EXPECT_EQ(tone->GetState(0, &state), VFW_S_CANT_CUE);
    // Waiting 100 ms gives a wrongly delivered sample time to show up; the renderer has to be
    // still waiting afterwards.
    EXPECT_EQ(renderer->GetState(100, &state), VFW_S_STATE_INTERMEDIATE);

    // Running only the source lets the first sample through, which completes the pending pause of
    // the renderer within the 2000 ms allowed.
    ASSERT_EQ(tone->Run(0), S_OK);
    EXPECT_EQ(renderer->GetState(2000, &state), S_OK);
    EXPECT_EQ(state, State_Paused);
    // The cueing sample goes to OnReceiveFirstSample, which only counts it. Samples() is filled by
    // DoRenderSample alone and so stays empty until the renderer runs.
    EXPECT_EQ(recorder->FirstSamplesWhilePaused(), 1);
    EXPECT_TRUE(recorder->Samples().empty()) << "a paused renderer draws nothing";

    ASSERT_EQ(renderer->Run(0), S_OK);
    // Polls for at most 200 steps of 10 ms, about 2 s, and leaves early once three samples have
    // been drawn.
    for (int i = 0; i < 200 && recorder->Samples().size() < 3; ++i)
        Sleep(10);
    EXPECT_GE(recorder->Samples().size(), 3u);

    // Downstream first, as the graph manager stops filters.
    EXPECT_EQ(renderer->Stop(), S_OK);
    // With the renderer already stopped, the streaming thread of the source cannot be left blocked
    // in a delivery while the source waits for that thread to finish.
    EXPECT_EQ(tone->Stop(), S_OK);
    EXPECT_EQ(renderer->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);
}

// Here the graph manager supplies the clock and the seeking, so the test can check both when
// samples are drawn and where the stream ends.
TEST_F(CaptureGraph, ToneReachesTheBaseRendererOnTheClockUntilCompletion)
{
    Graph graph;
    ComPtr<IBaseFilter> tone = BindDevice(CLSID_AudioInputDeviceCategory, kToneName);
    ASSERT_TRUE(tone);
    CSampleRecorder* recorder = nullptr;
    ComPtr<IBaseFilter> renderer = MakeRecorder(MEDIATYPE_Audio, KeepPayload::Yes, &recorder);
    ASSERT_EQ(graph.Add(tone.Get(), L"Audio Capture"), S_OK);
    ASSERT_EQ(graph.Add(renderer.Get(), L"Recorder"), S_OK);
    ASSERT_EQ(graph.builder->Connect(FindPin(tone.Get(), PINDIR_OUTPUT).Get(),
                                     FindPin(renderer.Get(), PINDIR_INPUT).Get()),
              S_OK);
    // The stop position travels through the renderer's seeking to the source.
    ASSERT_EQ(graph.SetStop(2 * kSecond), S_OK);

    // Paused, the graph does not wait for a live source's first sample.
    ASSERT_TRUE(SUCCEEDED(graph.control->Pause()));
    OAFilterState state = State_Stopped;
    EXPECT_EQ(graph.control->GetState(1000, &state), VFW_S_CANT_CUE);
    EXPECT_EQ(state, State_Paused);
    EXPECT_TRUE(recorder->Samples().empty());

    // Taken before Run, so the measured time includes the start-up of the graph; the upper limit
    // below leaves room for that.
    const ULONGLONG startedMs = GetTickCount64();
    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    long code = 0;
    // A timeout makes WaitForCompletion return E_ABORT, so a stream that never ends fails here
    // after 5 s and does not hang the suite.
    ASSERT_EQ(graph.events->WaitForCompletion(5000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    const ULONGLONG elapsedMs = GetTickCount64() - startedMs;
    // Drawn on the clock: 2 s of sound takes about 2 s, not as fast as it is made.
    EXPECT_GE(elapsedMs, 1700u);
    EXPECT_LE(elapsedMs, 4000u);

    ASSERT_TRUE(SUCCEEDED(graph.control->Stop()));
    EXPECT_EQ(graph.control->GetState(1000, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);

    const auto samples = recorder->Samples();
    // Two seconds in 20 buffers makes 100 ms each, so the last one is due at 1.9 s. The count is
    // asserted because the loop below takes its length from it.
    ASSERT_EQ(samples.size(), 20u);
    // One millisecond is 10000 units of 100 ns, so a 100 ms buffer lasts 1000000 units.
    constexpr REFERENCE_TIME kBufferTime = kToneBufferMs * 10000;
    for (size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(i);
        // The stamps have to follow on exactly, without drift: buffer 3 runs from 0.3 s to 0.4 s.
        EXPECT_EQ(samples[i].start, static_cast<REFERENCE_TIME>(i) * kBufferTime);
        EXPECT_EQ(samples[i].end, samples[i].start + kBufferTime);
        // A tenth of the sample rate is the number of values in 100 ms, at two bytes for each
        // 16-bit mono value.
        EXPECT_EQ(samples[i].sizeBytes, static_cast<LONG>(kToneSampleRate / 10 * 2));
        // Never drawn before its time (a few ms of clock granularity allowed).
        EXPECT_GE(samples[i].drawnAt, samples[i].start - 20 * 10000);
        // A 1 kHz sine crosses zero twice a millisecond.
        EXPECT_NEAR(ZeroCrossings(samples[i].payload), 2 * kToneFrequencyHz * kToneBufferMs / 1000, 2);
    }
}

// Writes the frame as a 24-bit BMP for viewing by eye. The payload goes out unchanged, so its rows
// must already be bottom-up, as a positive height declares, and padded to four bytes. If the file
// cannot be opened nothing is written and the test result is unaffected.
void SaveFrame(const RecordedSample& frame, LONG width, LONG height, const char* name)
{
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER info = {sizeof info, width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    file.bfType = 0x4d42;
    // At 24 bits there is no colour table, so the pixels start right after the two headers, at 14
    // + 40 = 54 bytes.
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(frame.payload.size());
    const std::string path = std::string(TAMO_TEST_OUTPUT) + "/" + name;
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(&file, sizeof file, 1, out);
        std::fwrite(&info, sizeof info, 1, out);
        std::fwrite(frame.payload.data(), 1, frame.payload.size(), out);
        std::fclose(out);
    }
}

// Format and buffer count are set on the camera pin before it is connected, because the connection
// is what fixes them. The test then follows both choices through the tee to the renderers.
TEST_F(CaptureGraph, CameraThroughThePinTeeFeedsTwoRenderersInTheChosenSize)
{
    Graph graph;
    ComPtr<IBaseFilter> camera = BindDevice(CLSID_VideoInputDeviceCategory, kCameraName);
    ASSERT_TRUE(camera);
    ComPtr<IPin> cameraOut = FindPin(camera.Get(), PINDIR_OUTPUT);

    // Choose the second size the camera offers.
    auto config = cameraOut.As<IAMStreamConfig>();
    ASSERT_TRUE(config);
    int count = 0;
    int capsSize = 0;
    ASSERT_EQ(config->GetNumberOfCapabilities(&count, &capsSize), S_OK);
    ASSERT_EQ(count, kCameraSizeCount);
    // GetStreamCaps writes a structure of this size through a plain byte pointer, so the size has
    // to match before caps is passed to it.
    ASSERT_EQ(capsSize, static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS)));
    AM_MEDIA_TYPE* chosen = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps = {};
    // The index counts from 0, so 1 is the second size.
    ASSERT_EQ(config->GetStreamCaps(1, &chosen, reinterpret_cast<BYTE*>(&caps)), S_OK);
    EXPECT_EQ(caps.InputSize.cx, kCameraSizes[1].width);
    // Checked with EXPECT so that a failure still goes on to the DeleteMediaType call, which frees
    // the structure and its format block.
    EXPECT_EQ(config->SetFormat(chosen), S_OK);
    DeleteMediaType(chosen);

    // The capture graph's buffer suggestion is honoured.
    auto negotiation = cameraOut.As<IAMBufferNegotiation>();
    ASSERT_TRUE(negotiation);
    // The fields are buffer count, size, alignment and prefix; -1 states no preference, so only
    // the count of 5 is asked for.
    ALLOCATOR_PROPERTIES suggested = {5, -1, -1, -1};
    EXPECT_EQ(negotiation->SuggestAllocatorProperties(&suggested), S_OK);

    ComPtr<IBaseFilter> tee;
    ASSERT_EQ(CreateInfinitePinTee(tee.ReleaseAndGetAddressOf()), S_OK);
    CSampleRecorder* encoder = nullptr;
    CSampleRecorder* preview = nullptr;
    // Only this recorder keeps pixels, since the payload checks and the saved picture use one
    // branch; the other needs just stamps and sizes.
    ComPtr<IBaseFilter> first = MakeRecorder(MEDIATYPE_Video, KeepPayload::Yes, &encoder);
    ComPtr<IBaseFilter> second = MakeRecorder(MEDIATYPE_Video, KeepPayload::No, &preview);
    ASSERT_EQ(graph.Add(camera.Get(), L"Video Capture"), S_OK);
    ASSERT_EQ(graph.Add(tee.Get(), L"SmartTee Filter"), S_OK);
    ASSERT_EQ(graph.Add(first.Get(), L"Video Filter"), S_OK);
    ASSERT_EQ(graph.Add(second.Get(), L"GDI Preview Video Filter"), S_OK);

    ASSERT_EQ(graph.builder->Connect(cameraOut.Get(), FindPin(tee.Get(), PINDIR_INPUT).Get()), S_OK);
    ComPtr<IPin> output1 = FindPinById(tee.Get(), L"Output1");
    ASSERT_TRUE(output1);
    EXPECT_FALSE(FindPinById(tee.Get(), L"Output2")) << "the second output comes with the first connection";
    ASSERT_EQ(graph.builder->Connect(output1.Get(), FindPin(first.Get(), PINDIR_INPUT).Get()), S_OK);
    // The tee keeps one spare output: connecting Output1 brings Output2, and connecting that
    // brings Output3.
    ComPtr<IPin> output2 = FindPinById(tee.Get(), L"Output2");
    ASSERT_TRUE(output2);
    ASSERT_EQ(graph.builder->Connect(output2.Get(), FindPin(second.Get(), PINDIR_INPUT).Get()), S_OK);
    EXPECT_TRUE(FindPinById(tee.Get(), L"Output3"));

    ALLOCATOR_PROPERTIES actual = {};
    ASSERT_EQ(negotiation->GetAllocatorProperties(&actual), S_OK);
    EXPECT_EQ(actual.cBuffers, 5);

    for (CSampleRecorder* renderer : {encoder, preview}) {
        // The copy has to outlive info, which points into its format block.
        const CMediaType type = renderer->ConnectedType();
        ASSERT_GE(type.FormatLength(), sizeof(VIDEOINFOHEADER));
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.Format());
        EXPECT_EQ(info->bmiHeader.biWidth, kCameraSizes[1].width);
        EXPECT_EQ(info->bmiHeader.biHeight, kCameraSizes[1].height);
    }

    ASSERT_EQ(graph.SetStop(kSecond), S_OK);
    ASSERT_TRUE(SUCCEEDED(graph.control->Run()));
    long code = 0;
    // The graph manager reports EC_COMPLETE once both renderers have signalled the end of their
    // streams, so neither list is still growing when it is read.
    ASSERT_EQ(graph.events->WaitForCompletion(5000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    ASSERT_TRUE(SUCCEEDED(graph.control->Stop()));

    const auto encoded = encoder->Samples();
    const auto previewed = preview->Samples();
    ASSERT_EQ(encoded.size(), 10u);
    // The loop indexes both lists by the length of the first, so they must be equally long.
    ASSERT_EQ(previewed.size(), encoded.size());
    for (size_t i = 0; i < encoded.size(); ++i) {
        EXPECT_EQ(encoded[i].start, static_cast<REFERENCE_TIME>(i) * kCameraFrameTime);
        EXPECT_EQ(previewed[i].start, encoded[i].start);
        EXPECT_EQ(encoded[i].sizeBytes, kCameraSizes[1].width * kCameraSizes[1].height * 3);
    }
    // The pattern moves: two frames a second apart differ.
    EXPECT_NE(encoded.front().payload, encoded.back().payload);
    SaveFrame(encoded.back(), kCameraSizes[1].width, kCameraSizes[1].height, "camera-frame.bmp");
}

}  // namespace
