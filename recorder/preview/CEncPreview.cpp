/*
 * Builds and runs a DirectShow graph of two filters, the camera's capture filter and the GDI
 * renderer, connected pin to pin. The caller gives the sources first, then builds the graph, runs
 * it and stops it. The graph pointer doubles as the state: BuildGraph refuses while it is set, Run
 * refuses while it is null, and Stop clears it. The sources survive a stop, so the same object can
 * build again.
 */
#include "recorder/preview/CEncPreview.h"

#define NO_DSHOW_STRSAFE
#include <dshow.h>

#include <mutex>

#include "platform/ui/ComPtr.h"
#include "recorder/EncDeviceEnum.h"
#include "recorder/EncException.h"
#include "recorder/preview/CGdiVideoRenderer.h"
#include "recorder/source/CEncSourceGroupList.h"
#include "uikit/system/SystemUtils.h"

namespace morvu {

using tamo::ui::ComPtr;

namespace {

// Returns the first pin of the wanted direction, or an empty pointer when the filter is null,
// can't list its pins or has none. Callers must test the result before connecting.
ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION wanted)
{
    ComPtr<IEnumPins> pins;
    if (!filter || FAILED(filter->EnumPins(pins.ReleaseAndGetAddressOf())))
        return {};
    ComPtr<IPin> pin;
    // Next reports the end of the list with S_FALSE, which is a success code, so the loop compares
    // with S_OK instead of using SUCCEEDED.
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION direction = PINDIR_INPUT;
        if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == wanted)
            return pin;
    }
    return {};
}

// Frees a media type that an enumerator handed over: the format block and the attached object go
// first, as their pointers are inside the structure freed last.
void FreeType(AM_MEDIA_TYPE* type)
{
    if (!type)
        return;
    if (type->cbFormat != 0)
        CoTaskMemFree(type->pbFormat);
    if (type->pUnk)
        type->pUnk->Release();
    CoTaskMemFree(type);
}

// Finds the bitmap header inside either of the two video format blocks. The size is checked before
// the cast, so a block too short for its claimed format is never read past its end; it gives null,
// as other format types do.
const BITMAPINFOHEADER* BitmapHeader(const AM_MEDIA_TYPE& type)
{
    if (type.formattype == FORMAT_VideoInfo && type.pbFormat && type.cbFormat >= sizeof(VIDEOINFOHEADER))
        return &reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
    if (type.formattype == FORMAT_VideoInfo2 && type.pbFormat && type.cbFormat >= sizeof(VIDEOINFOHEADER2))
        return &reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat)->bmiHeader;
    return nullptr;
}

// Sets the first offered type of the requested size on the pin; the pin
// keeps its default format when none has it.
void ChooseCaptureSize(IPin* pin, int width, int height)
{
    ComPtr<IEnumMediaTypes> types;
    if (FAILED(pin->EnumMediaTypes(types.ReleaseAndGetAddressOf())))
        return;
    AM_MEDIA_TYPE* type = nullptr;
    while (types->Next(1, &type, nullptr) == S_OK) {
        const BITMAPINFOHEADER* header = BitmapHeader(*type);
        // A negative biHeight marks a top-down bitmap, so both signs count as the same size: a
        // request for 176 by 144 matches biHeight 144 and -144. A type without a readable header
        // never fits.
        const bool fits =
            header && header->biWidth == width && (header->biHeight == height || header->biHeight == -height);
        if (fits) {
            ComPtr<IAMStreamConfig> config;
            if (SUCCEEDED(pin->QueryInterface(IID_IAMStreamConfig,
                                              reinterpret_cast<void**>(config.ReleaseAndGetAddressOf()))))
                config->SetFormat(type);
            // The enumerator gives ownership of every type it returns, so it is freed here on a
            // match and below on a miss.
            FreeType(type);
            return;
        }
        FreeType(type);
    }
}

}  // namespace

// The graph and the filters in it. A non-null graph means a preview has been built, perhaps only
// partly; running is set once Run has succeeded.
struct CEncPreview::Data {
    std::mutex lock;
    bool running = false;
    CEncSourceGroupList sources;
    ComPtr<IBaseFilter> videoCapture;
    ComPtr<IBaseFilter> renderer;
    ComPtr<IGraphBuilder> graph;
    ComPtr<IMediaFilter> mediaFilter;
    ComPtr<IMediaControl> mediaControl;
    ComPtr<IMediaEvent> mediaEvent;

    // Binds the capture device named by the video source to a new filter. A missing source setting
    // and a device that yields no filter throw different exceptions, so the caller can tell a
    // configuration error from an absent camera.
    ComPtr<IBaseFilter> CreateVideoCapture() const
    {
        const CEncSource* source = sources.FindSource(L"video");
        if (!source)
            throw InvalidOperationException("Video source setting not found");
        ComPtr<IBaseFilter> filter;
        CEncDeviceEnum::BindDevice(CLSID_VideoInputDeviceCategory, source->input_source,
                                   filter.ReleaseAndGetAddressOf());
        if (!filter)
            throw InvalidCaptureDeviceException(AnsiFromWide(source->input_source),
                                                "Video device doesn't exist");
        return filter;
    }

    // Takes the filters out of the graph and drops every reference, leaving the object ready for
    // another BuildGraph. It copes with a graph that is only partly built, because each pointer is
    // tested before use. It takes no lock itself: Stop calls it with the mutex held.
    void Release()
    {
        if (graph) {
            if (videoCapture)
                graph->RemoveFilter(videoCapture.Get());
            if (renderer)
                graph->RemoveFilter(renderer.Get());
        }
        videoCapture.Reset();
        // These three are interfaces of the graph object and keep it alive, so they must go too
        // before the graph can be destroyed.
        mediaFilter.Reset();
        mediaControl.Reset();
        mediaEvent.Reset();
        renderer.Reset();
        graph.Reset();
        running = false;
    }
};

CEncPreview::CEncPreview() : m_data(std::make_unique<Data>()) {}

// After Stop the pointers are already empty and this does nothing more. Otherwise it halts the
// graph before its filters are removed, without the wait that Stop makes.
CEncPreview::~CEncPreview()
{
    if (m_data->mediaControl)
        m_data->mediaControl->Stop();
    m_data->Release();
}

void CEncPreview::SetSourceGroupList(const CEncSourceGroupList& sources)
{
    std::lock_guard<std::mutex> guard(m_data->lock);
    m_data->sources = sources;
}

void CEncPreview::CheckSource()
{
    std::lock_guard<std::mutex> guard(m_data->lock);
    // The returned pointer is a temporary, so the filter is let go when this statement ends,
    // before BuildGraph binds the same device again.
    m_data->CreateVideoCapture();
}

void CEncPreview::BuildGraph(int width, int height)
{
    std::lock_guard<std::mutex> guard(m_data->lock);
    Data& d = *m_data;
    // A BuildGraph that threw after creating the graph also leaves it set, so Stop must clear it
    // before the next try.
    if (d.graph || d.running)
        throw InvalidOperationException("Cannot prepare encode while previewing or encoding");
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                  reinterpret_cast<void**>(d.graph.ReleaseAndGetAddressOf()));
    if (FAILED(hr) || !d.graph)
        throw DirectShowException(hr, "Failed to create Filter Graph");
    d.videoCapture = d.CreateVideoCapture();
    d.graph->AddFilter(d.videoCapture.Get(), L"Video Capture");
    IBaseFilter* renderer = CGdiVideoRenderer::Create(nullptr, &hr);
    if (!renderer)
        throw SystemException("Failed to create Preview video renderer");
    // Create returns the filter with one reference, which the pointer takes over.
    d.renderer.Attach(renderer);
    d.graph->AddFilter(d.renderer.Get(), CGdiVideoRenderer::kFilterName);

    const ComPtr<IPin> capturePin = FirstPin(d.videoCapture.Get(), PINDIR_OUTPUT);
    if (!capturePin)
        throw DirectShowException(0, "Failed to fetch video capture pin");
    const ComPtr<IPin> previewPin = FirstPin(d.renderer.Get(), PINDIR_INPUT);
    if (!previewPin)
        throw DirectShowException(0, "Failed to fetch preview video pin");
    // The size has to be chosen before Connect, which settles the media type between the two pins.
    ChooseCaptureSize(capturePin.Get(), width, height);
    hr = d.graph->Connect(capturePin.Get(), previewPin.Get());
    if (FAILED(hr))
        throw DirectShowException(hr, "Cannot connect video filters");
    // With AutoShow off, the renderer doesn't open its window when the graph starts. The window
    // stays hidden until its new owner has made it a child and shows it.
    ComPtr<IVideoWindow> window;
    if (SUCCEEDED(d.renderer->QueryInterface(IID_IVideoWindow,
                                             reinterpret_cast<void**>(window.ReleaseAndGetAddressOf())))) {
        window->put_AutoShow(OAFALSE);
        window->put_Visible(OAFALSE);
    }
}

void CEncPreview::Run()
{
    std::lock_guard<std::mutex> guard(m_data->lock);
    Data& d = *m_data;
    if (!d.graph)
        throw InvalidOperationException("Start previewing without a graph");
    d.graph->QueryInterface(IID_IMediaControl,
                            reinterpret_cast<void**>(d.mediaControl.ReleaseAndGetAddressOf()));
    d.graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(d.mediaEvent.ReleaseAndGetAddressOf()));
    d.graph->QueryInterface(IID_IMediaFilter,
                            reinterpret_cast<void**>(d.mediaFilter.ReleaseAndGetAddressOf()));
    // Without media control nothing can be started. The other two interfaces may be missing: Stop
    // tests mediaEvent before waiting on it.
    if (!d.mediaControl)
        throw SystemException("Failed to get media control");
    d.mediaControl->Pause();
    // Run may return S_FALSE while filters are still changing state. That is no failure, so FAILED
    // lets it pass.
    const HRESULT hr = d.mediaControl->Run();
    if (FAILED(hr))
        throw DirectShowException(hr, "Cannot run the preview graph");
    d.running = true;
}

void CEncPreview::Stop()
{
    std::lock_guard<std::mutex> guard(m_data->lock);
    Data& d = *m_data;
    if (d.mediaControl) {
        d.mediaControl->Stop();
        LONG code = 0;
        if (d.mediaEvent)
            d.mediaEvent->WaitForCompletion(kStopWaitMs, &code);
    }
    d.Release();
}

// Works from the moment BuildGraph has created the renderer, even before Run, and throws once Stop
// has released it. The output is cleared first, so a caller that catches the exception holds null.
void CEncPreview::GetVideoWindow(IVideoWindow** window)
{
    std::lock_guard<std::mutex> guard(m_data->lock);
    if (!window)
        return;
    *window = nullptr;
    if (!m_data->renderer)
        throw InvalidOperationException("preview video is not availble");
    m_data->renderer->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(window));
}

}  // namespace morvu
