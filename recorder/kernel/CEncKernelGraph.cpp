// The kernel's media machinery: the profile's streams, the Windows Media
// writer with its sink and header attribute, the encoder filters and the
// DirectShow capture graph that feeds them.
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "recorder/EncException.h"
#include "recorder/KernelLog.h"
#include "recorder/kernel/KernelData.h"
#include "recorder/screen/ScreenStreamFormat.h"

namespace morvu {

namespace {

// The screen stream's media type.
const GUID kScreenMajorType = {0xf5bc077a, 0xbbca, 0x4cdb, {0x96, 0x1e, 0xe9, 0xbe, 0x0c, 0xbb, 0xe6, 0xa5}};
const GUID kScreenSubtype = {0x260aca2a, 0xf780, 0x4212, {0x82, 0xb6, 0x76, 0x62, 0x63, 0xce, 0x3b, 0xef}};

// Room for one stream's media type including the format block that follows it; ReadProfileStreams
// throws when a type needs more.
constexpr DWORD kMediaTypeBufferBytes = 2048;
// The writer input numbers handed to the encoder filters in CreateEncoders, so the profile has to
// yield its sound input first and its video input second.
constexpr DWORD kAudioInput = 0;
constexpr DWORD kVideoInput = 1;
// Buffers suggested to the microphone when the camera shares the graph
// with a preview.
constexpr long kPreviewAudioBuffers = 4;
constexpr long kPreviewAudioBufferBytes = 882000;
// Otherwise sound comes in buffers of at least a fifth of a second: each
// buffer costs the capture and the writer a few wakes and system calls,
// whatever its length. Not more: a microphone that hands a buffer over as
// it begins (the test tone) puts all of it in the file, so the sound can
// outlast Stop by one buffer, and the buffer under way at Start is left out.
// A system microphone picks half a second by itself and keeps it.
constexpr DWORD kSoundBufferDivisor = 5;

// Converts to the system's ANSI code page for the device names carried by exceptions. Characters
// the code page lacks are replaced, so the result is fit for messages and not for finding the
// device again.
std::string ToAnsi(const std::wstring& text)
{
    if (text.empty())
        return {};
    // The first call only measures. The length is passed explicitly, so no terminating null is
    // counted or written; a failed measurement gives 0 and the result is an empty string.
    const int size = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), narrow.data(), size,
                            nullptr, nullptr);
    return narrow;
}

// The first pin of the direction, or the pin of that name.
ComPtr<IPin> FindPin(IBaseFilter* filter, PIN_DIRECTION direction, const wchar_t* name = nullptr)
{
    // Stays empty and is what the caller gets when the filter is null, has no pins or has no
    // match; callers test for that and choose the error themselves.
    ComPtr<IPin> found;
    ComPtr<IEnumPins> pins;
    if (!filter || FAILED(filter->EnumPins(pins.ReleaseAndGetAddressOf())) || !pins)
        return found;
    for (;;) {
        ComPtr<IPin> pin;
        if (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) != S_OK || !pin)
            break;
        PIN_INFO info = {};
        if (FAILED(pin->QueryPinInfo(&info)))
            continue;
        // QueryPinInfo hands out a counted reference to the owning filter; without this release
        // every pin looked at would keep its filter alive.
        if (info.pFilter)
            info.pFilter->Release();
        if (info.dir == direction && (!name || std::wcscmp(info.achName, name) == 0))
            return pin;
    }
    return found;
}

// Creates an encoder filter and returns the owning reference. `made` receives the same object as
// its concrete type, uncounted, so it is valid only as long as the returned pointer or another
// reference is held.
template <typename Filter>
ComPtr<IBaseFilter> MakeEncoder(Filter** made, const char* failure)
{
    HRESULT hr = S_OK;
    Filter* filter = new (std::nothrow) Filter(&hr);
    if (!filter)
        throw SystemException(failure);
    // Ownership is taken before the constructor's result is looked at, so a filter that failed to
    // set itself up is released when the exception leaves.
    ComPtr<IBaseFilter> held(static_cast<IBaseFilter*>(filter));
    if (FAILED(hr))
        throw SystemException(failure);
    *made = filter;
    return held;
}

// Connects the microphone to the sound filter in buffers of at least the
// sound's bytes per second / kSoundBufferDivisor. The size is known only
// once the pins agree on a type, so a microphone whose own buffers are
// smaller is connected again with that size suggested.
HRESULT ConnectSound(IGraphBuilder* graph, IPin* out, IPin* in)
{
    HRESULT hr = graph->Connect(out, in);
    if (FAILED(hr))
        return hr;
    const ComPtr<IPin> held(out);
    // The buffer size is negotiated on the microphone's output pin. A pin without this interface,
    // or one that can't tell its current buffers, keeps the connection just made.
    ComPtr<IAMBufferNegotiation> negotiation = held.As<IAMBufferNegotiation>(IID_IAMBufferNegotiation);
    ALLOCATOR_PROPERTIES actual = {};
    AM_MEDIA_TYPE type = {};
    if (!negotiation || FAILED(negotiation->GetAllocatorProperties(&actual)) ||
        FAILED(in->ConnectionMediaType(&type)))
        return hr;
    // Stays 0 when the agreed type is not described by a WAVEFORMATEX, which leaves the first
    // connection as it is.
    DWORD wanted = 0;
    if (type.formattype == FORMAT_WaveFormatEx && type.pbFormat && type.cbFormat >= sizeof(WAVEFORMATEX)) {
        const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
        const DWORD block = wave->nBlockAlign ? wave->nBlockAlign : 1;
        // Rounded down to whole sample blocks so that no buffer splits one. For 44100 Hz, 16-bit
        // stereo: 176400 / 5 = 35280 bytes, which is 8820 blocks of 4 bytes.
        wanted = wave->nAvgBytesPerSec / kSoundBufferDivisor / block * block;
    }
    // ConnectionMediaType returned a copy whose format block and pUnk belong to the caller; `wave`
    // points into that block and must not be used after this.
    CoTaskMemFree(type.pbFormat);
    if (type.pUnk)
        type.pUnk->Release();
    if (wanted == 0 || wanted > static_cast<DWORD>(LONG_MAX) || actual.cbBuffer >= static_cast<long>(wanted))
        return hr;
    // The graph's Disconnect breaks only the side it is given, so both pins need the call before
    // they can be connected again.
    graph->Disconnect(out);
    graph->Disconnect(in);
    // A suggestion counts only if it is made before the pins connect. -1 leaves a value to the
    // filter, so only the buffer size is asked for.
    ALLOCATOR_PROPERTIES suggested = {-1, static_cast<long>(wanted), -1, -1};
    negotiation->SuggestAllocatorProperties(&suggested);
    hr = graph->Connect(out, in);
    if (SUCCEEDED(hr))
        return hr;
    // A microphone that takes no such buffers is recorded with its own.
    ALLOCATOR_PROPERTIES own = {-1, -1, -1, -1};
    negotiation->SuggestAllocatorProperties(&own);
    return graph->Connect(out, in);
}

}  // namespace

// Sound is mandatory: a missing source or device throws here, whereas CreateVideoCapture accepts a
// missing source. Whether the device was found is judged by the filter pointer alone.
ComPtr<IBaseFilter> CEncKernel::InternalData::CreateAudioCapture() const
{
    const CEncSource* source = sources.FindSource(L"audio");
    if (!source)
        throw InvalidOperationException("No audio source");
    ComPtr<IBaseFilter> filter;
    CEncDeviceEnum::BindDevice(CLSID_AudioInputDeviceCategory, source->input_source,
                               filter.ReleaseAndGetAddressOf());
    if (!filter)
        throw InvalidCaptureDeviceException(ToAnsi(source->input_source), "Audio device doesn't exist");
    return filter;
}

// Returns an empty pointer when no camera was asked for and clears `hasVideo` as a side effect; it
// never sets the flag to true. A camera that was asked for but can't be bound throws.
ComPtr<IBaseFilter> CEncKernel::InternalData::CreateVideoCapture()
{
    const CEncSource* source = sources.FindSource(L"video");
    if (!source) {
        hasVideo = false;
        return {};
    }
    ComPtr<IBaseFilter> filter;
    CEncDeviceEnum::BindDevice(CLSID_VideoInputDeviceCategory, source->input_source,
                               filter.ReleaseAndGetAddressOf());
    if (!filter)
        throw InvalidCaptureDeviceException(ToAnsi(source->input_source), "Video device doesn't exist");
    return filter;
}

// Finds which profile streams carry sound, video and screen data, and puts the configured picture
// size into the video stream. The profile must hold a screen and a sound stream, and a video
// stream exactly when `hasVideo` is set, so that flag has to be settled before this runs.
void CEncKernel::InternalData::ReadProfileStreams()
{
    ComPtr<IWMProfileManager> manager;
    if (FAILED(tamo::wmf::CreateProfileManager(manager.ReleaseAndGetAddressOf())) || !manager)
        throw SystemException("Failed to create Window Media Profile Manager");
    ComPtr<IWMProfile> loaded;
    loaded.Attach(profile.GetProfile());

    DWORD count = 0;
    if (FAILED(loaded->GetStreamCount(&count)))
        throw SystemException("Failed to get stream count from profile");
    // These hold zero-based positions in the profile, with -1 for absent. If a kind occurs twice,
    // the later position wins.
    audioStream = videoStream = screenStream = -1;
    std::vector<BYTE> buffer(kMediaTypeBufferBytes);
    for (DWORD i = 0; i < count; ++i) {
        ComPtr<IWMStreamConfig> config;
        if (FAILED(loaded->GetStream(i, config.ReleaseAndGetAddressOf())) || !config)
            throw SystemException("Failed to get stream config from profile");
        ComPtr<IWMMediaProps> props = config.As<IWMMediaProps>();
        // GetMediaType reads this as the buffer's capacity and overwrites it with the size used,
        // so it is set afresh for each stream.
        DWORD size = kMediaTypeBufferBytes;
        auto* type = reinterpret_cast<WM_MEDIA_TYPE*>(buffer.data());
        if (!props || FAILED(props->GetMediaType(type, &size)))
            throw SystemException("Failed to get stream type from stream conf");

        // Both GUIDs must match; a stream with the screen's major type but another subtype ends in
        // the exception below.
        if (type->majortype == kScreenMajorType && type->subtype == kScreenSubtype) {
            screenStream = static_cast<int>(i);
        } else if (type->majortype == MEDIATYPE_Audio) {
            audioStream = static_cast<int>(i);
        } else if (type->majortype == MEDIATYPE_Video) {
            // The height only has to differ from 0 because a negative one is valid in a bitmap
            // header and means top-down rows. Without a configured size the profile's own is kept.
            if (videoWidth > 0 && videoHeight != 0 && type->formattype == FORMAT_VideoInfo &&
                type->pbFormat && type->cbFormat >= sizeof(VIDEOINFOHEADER)) {
                // `pbFormat` points into `buffer`, so writing through `info` changes the very type
                // that SetMediaType is given next.
                auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat);
                info->bmiHeader.biWidth = videoWidth;
                info->bmiHeader.biHeight = videoHeight;
                // SetMediaType alters only the stream's configuration object; ReconfigStream
                // carries it into the profile. A refusal is tolerated and leaves the profile's
                // size in force.
                if (SUCCEEDED(props->SetMediaType(type)))
                    loaded->ReconfigStream(config.Get());
            }
            videoStream = static_cast<int>(i);
        } else {
            throw SystemException("Unknown stream type. Invalid profile setting");
        }
    }
    if (screenStream < 0)
        throw SystemException("No Screen Capture stream. Invalid profile setting");
    if (audioStream < 0)
        throw SystemException("No Audio stream. Invalid profile setting");
    // Catches both mismatches: a video stream without a camera and a camera without a video
    // stream.
    if ((videoStream >= 0) != hasVideo)
        throw SystemException("No Video stream should match source setting. Invalid profile setting");
}

// Builds a new writer from the profile, attaches the output file if one has been set, and adds the
// version attribute. Any failure throws, with `writer` left holding whatever was created so far.
void CEncKernel::InternalData::CreateWriter()
{
    writer.Reset();
    if (FAILED(tamo::wmf::CreateWriter(writer.ReleaseAndGetAddressOf())) || !writer)
        throw SystemException("Failed to create Windows Media Writer");
    ComPtr<IWMProfile> loaded;
    loaded.Attach(profile.GetProfile());
    if (FAILED(writer->SetProfile(loaded.Get())))
        throw SystemException("Failed to set Windows Media profile");
    if (fileSink) {
        ComPtr<IWMWriterAdvanced> advanced = writer.As<IWMWriterAdvanced>();
        if (!advanced || FAILED(advanced->AddSink(fileSink.Get())))
            throw SystemException("Failed to add the file sink to the writer");
    }
    // Replay refuses a recording without it.
    ComPtr<IWMHeaderInfo3> header = writer.As<IWMHeaderInfo3>();
    const DWORD version = CEncKernel::kRecordingVersion;
    WORD index = 0;
    // Stream number 0 puts the attribute on the file as a whole instead of on one stream.
    if (!header || FAILED(header->AddAttribute(0, L"Version", &index, WMT_TYPE_DWORD, 0,
                                               reinterpret_cast<const BYTE*>(&version), sizeof version)))
        throw SystemException("Failed to set the Version attribute");
}

// Needs the writer from CreateWriter, because both filters are given it here. The video filter is
// made even without a camera; BuildWriterAndGraph then leaves it out of the graph.
void CEncKernel::InternalData::CreateEncoders()
{
    CEncAudioFilter* audio = nullptr;
    audioEncoder = MakeEncoder(&audio, "Failed to create EncAudioFilter");
    CEncVideoFilter* video = nullptr;
    videoEncoder = MakeEncoder(&video, "Failed to create EncVideoFilter");
    audio->SetWriter(writer.Get(), kAudioInput);
    audio->SetSilent(audioSilent);
    video->SetWriter(writer.Get(), kVideoInput);
    // Uncounted pointers for calls that IBaseFilter doesn't offer; `audioEncoder` and
    // `videoEncoder` own the objects, so ReleaseGraph clears these before it drops the owners.
    audioEncoderFilter = audio;
    videoEncoderFilter = video;
}

// Runs in dependency order: the streams are checked before a writer is made, the encoders need
// that writer, and filters must be in the graph before their pins are connected. A throw leaves
// the members built so far in place for ReleaseGraph.
void CEncKernel::InternalData::BuildWriterAndGraph()
{
    ReadProfileStreams();
    CreateWriter();
    CreateEncoders();

    const HRESULT created = graph.CoCreateInstance(CLSID_FilterGraph, CLSCTX_INPROC_SERVER);
    if (FAILED(created) || !graph)
        throw DirectShowException(created, "Failed to create Filter Graph");

    audioCapture = CreateAudioCapture();
    graph->AddFilter(audioCapture.Get(), L"Audio Capture");
    if (hasVideo) {
        // Can come back empty and clear `hasVideo`, which is why the code below tests
        // `videoCapture` and reads `hasVideo` again.
        videoCapture = CreateVideoCapture();
        if (videoCapture)
            graph->AddFilter(videoCapture.Get(), L"Video Capture");
    }
    graph->AddFilter(audioEncoder.Get(), L"Audio Filter");
    if (videoCapture)
        graph->AddFilter(videoEncoder.Get(), L"Video Filter");
    else
        videoEncoderFilter = nullptr;

    // The renderer and the tee aren't created here; if either is absent, the recording is built
    // without a preview instead of failing.
    if (hasVideo && previewEnabled && previewRenderer && smartTee) {
        graph->AddFilter(smartTee.Get(), L"SmartTee Filter");
        graph->AddFilter(previewRenderer.Get(), L"GDI Preview Video Filter");
        ConnectWithPreview();
    } else {
        ConnectWithoutPreview();
    }
}

// Links microphone to sound encoder and, if there is one, camera to video encoder. All pins are
// fetched and checked first, so a missing pin is reported before anything is connected.
void CEncKernel::InternalData::ConnectWithoutPreview()
{
    const ComPtr<IPin> audioOut = FindPin(audioCapture.Get(), PINDIR_OUTPUT);
    const ComPtr<IPin> audioIn = FindPin(audioEncoder.Get(), PINDIR_INPUT);
    if (!audioOut)
        throw DirectShowException(0, "Failed to fetch audio capture pin");
    if (!audioIn)
        throw DirectShowException(0, "Failed to fetch audio encode pin");
    ComPtr<IPin> videoOut;
    ComPtr<IPin> videoIn;
    if (videoCapture) {
        videoOut = FindPin(videoCapture.Get(), PINDIR_OUTPUT);
        videoIn = FindPin(videoEncoder.Get(), PINDIR_INPUT);
        if (!videoOut)
            throw DirectShowException(0, "Failed to fetch video capture pin");
        if (!videoIn)
            throw DirectShowException(0, "Failed to fetch video encode pin");
    }
    HRESULT hr = ConnectSound(graph.Get(), audioOut.Get(), audioIn.Get());
    if (FAILED(hr))
        throw DirectShowException(hr, "Cannot connect audio filters");
    if (videoCapture) {
        // Connect may insert converters or decoders of its own between the two pins, so the camera
        // need not deliver a format the encoder takes directly.
        hr = graph->Connect(videoOut.Get(), videoIn.Get());
        if (FAILED(hr))
            throw DirectShowException(hr, "Cannot connect video filters");
    }
}

// Splits the camera's picture with the tee: Output1 feeds the video encoder and Output2 the
// preview renderer. Unlike ConnectWithoutPreview it makes no second attempt at the sound buffers,
// but suggests them once before connecting.
void CEncKernel::InternalData::ConnectWithPreview()
{
    const ComPtr<IPin> audioOut = FindPin(audioCapture.Get(), PINDIR_OUTPUT);
    const ComPtr<IPin> videoOut = FindPin(videoCapture.Get(), PINDIR_OUTPUT);
    const ComPtr<IPin> audioIn = FindPin(audioEncoder.Get(), PINDIR_INPUT);
    const ComPtr<IPin> videoIn = FindPin(videoEncoder.Get(), PINDIR_INPUT);
    const ComPtr<IPin> teeIn = FindPin(smartTee.Get(), PINDIR_INPUT);
    const ComPtr<IPin> teeOut1 = FindPin(smartTee.Get(), PINDIR_OUTPUT, L"Output1");
    const ComPtr<IPin> previewIn = FindPin(previewRenderer.Get(), PINDIR_INPUT);

    if (ComPtr<IAMBufferNegotiation> negotiation =
            audioOut.As<IAMBufferNegotiation>(IID_IAMBufferNegotiation)) {
        // Asks for 4 buffers of 882000 bytes, 3528000 bytes in all, with alignment 1 and no
        // prefix. It is only a suggestion: the result is ignored and the pins may settle on other
        // values.
        ALLOCATOR_PROPERTIES wanted = {kPreviewAudioBuffers, kPreviewAudioBufferBytes, 1, 0};
        negotiation->SuggestAllocatorProperties(&wanted);
    }
    if (!audioOut)
        throw DirectShowException(0, "Failed to fetch audio capture pin");
    if (!videoOut)
        throw DirectShowException(0, "Failed to fetch video capture pin");
    if (!audioIn)
        throw DirectShowException(0, "Failed to fetch audio encode pin");
    if (!videoIn)
        throw DirectShowException(0, "Failed to fetch video encode pin");
    if (!teeIn || !teeOut1)
        throw DirectShowException(0, "Failed to fetch SmartTee pins");
    if (!previewIn)
        throw DirectShowException(0, "Failed to fetch preview video pin");

    HRESULT hr = graph->Connect(audioOut.Get(), audioIn.Get());
    if (FAILED(hr))
        throw DirectShowException(hr, "Cannot connect audio filters");
    // The camera must be joined to the tee before the tee's output is connected, since the tee
    // passes on the type it receives; either failure gives the same error.
    hr = graph->Connect(videoOut.Get(), teeIn.Get());
    if (SUCCEEDED(hr))
        hr = graph->Connect(teeOut1.Get(), videoIn.Get());
    if (FAILED(hr))
        throw DirectShowException(hr, "Cannot connect video filters");
    // The tee offers its second output once the first is connected.
    const ComPtr<IPin> teeOut2 = FindPin(smartTee.Get(), PINDIR_OUTPUT, L"Output2");
    if (!teeOut2)
        throw DirectShowException(0, "Failed to fetch SmartTee preview pin");
    hr = graph->Connect(teeOut2.Get(), previewIn.Get());
    if (FAILED(hr))
        throw DirectShowException(hr, "Cannot connect video filters");
    // Keeps the renderer from showing a window of its own when the graph runs.
    if (ComPtr<IVideoWindow> window = previewRenderer.As<IVideoWindow>(IID_IVideoWindow)) {
        window->put_AutoShow(OAFALSE);
        window->put_Visible(OAFALSE);
    }
}

// Takes the graph apart and also copes with one that was only partly built, as each member may be
// empty. The writer is left alone.
void CEncKernel::InternalData::ReleaseGraph()
{
    if (graph) {
        // The graph picks its clock when it first runs, so the clock is taken
        // here, not before the run: held by us, it is let go after the graph
        // and with its wake-up.
        if (ComPtr<IMediaFilter> filter = graph.As<IMediaFilter>(IID_IMediaFilter)) {
            ComPtr<IReferenceClock> running;
            // GetSyncSource can succeed with no clock set, hence the extra test; an earlier
            // `graphClock` is then kept.
            if (SUCCEEDED(filter->GetSyncSource(running.ReleaseAndGetAddressOf())) && running)
                graphClock = running;
        }
        // The members still own these filters, so removal can't destroy one during the loop.
        // Without a camera the video encoder was never added; the result of removing it is
        // ignored.
        for (IBaseFilter* filter : {audioCapture.Get(), videoCapture.Get(), audioEncoder.Get(),
                                    videoEncoder.Get(), smartTee.Get(), previewRenderer.Get()}) {
            if (filter)
                graph->RemoveFilter(filter);
        }
    }
    audioCapture.Reset();
    videoCapture.Reset();
    videoEncoderFilter = nullptr;
    audioEncoderFilter = nullptr;
    videoEncoder.Reset();
    audioEncoder.Reset();
    mediaFilter.Reset();
    mediaControl.Reset();
    mediaEvent.Reset();
    smartTee.Reset();
    graph.Reset();
    // Must follow the graph's release, so that the graph's own reference to the clock is gone
    // before ours is dropped.
    ReleaseClock();
}

// Drops the kernel's reference to the clock while a periodic wake-up is active. Does nothing if no
// clock was taken, and still releases the clock if the semaphore or the advise can't be had.
void CEncKernel::InternalData::ReleaseClock()
{
    if (!graphClock)
        return;
    // Wine's clock thread can miss the wake-up that ends it when the last
    // reference goes and then waits for ever; a periodic advise keeps it
    // waking until it sees that it is to end.
    HANDLE tick = CreateSemaphoreW(nullptr, 0, LONG_MAX, nullptr);
    REFERENCE_TIME now = 0;
    DWORD_PTR cookie = 0;
    if (tick && SUCCEEDED(graphClock->GetTime(&now)))
        graphClock->AdvisePeriodic(now, REFERENCE_TIME{CEncKernel::kClockWakeMs} * 10000,
                                   reinterpret_cast<HSEMAPHORE>(tick), &cookie);
    graphClock.Reset();
    // Closed only after the clock reference has gone, because the periodic advise signals this
    // semaphore.
    if (tick)
        CloseHandle(tick);
}

}  // namespace morvu
