#include "replay/graph/CReplayGraph.h"

#include "board/stream/ApErrorCodes.h"
#include "board/stream/CApException.h"
#include "filters/colorconvert/ColorConvertIds.h"
#include "filters/skylet/SkyletIds.h"
#include "filters/streamreader/StreamReaderIds.h"
#include "remote/rfb/RecordingActive.h"

namespace morvu {

using tamo::ui::ComPtr;

namespace {

constexpr wchar_t kReaderName[] = L"ASF Reader";
constexpr wchar_t kVideoRendererName[] = L"Video Renderer";
constexpr WORD kHeaderStream = 0;
constexpr long kSilentVolume = -10000;

[[noreturn]] void Fail(int32_t code, const char* text)
{
    throw CApException(code, text);
}

// Calls visit(pin, peer) for each pin of the filter, with a null peer where
// the pin is not connected; a visit that returns false ends the walk. False
// when the filter cannot list its pins.
template <typename Visit>
bool VisitPins(IBaseFilter* filter, Visit visit)
{
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.ReleaseAndGetAddressOf())) || !pins)
        return false;
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        ComPtr<IPin> peer;
        if (pin->ConnectedTo(peer.ReleaseAndGetAddressOf()) != S_OK)
            peer.Reset();
        if (!visit(pin.Get(), peer.Get()))
            break;
    }
    return true;
}

}  // namespace

CReplayGraph::~CReplayGraph()
{
    SetStatusHandler(nullptr);
    if (m_control)
        m_control->Stop();
    ReleaseAll();
}

void CReplayGraph::SetStatusHandler(StatusHandler handler)
{
    std::lock_guard hold(m_handlerLock);
    m_statusHandler = std::move(handler);
}

HRESULT CReplayGraph::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == __uuidof(IWMStatusCallback)) {
        *object = static_cast<IWMStatusCallback*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT CReplayGraph::OnStatus(WMT_STATUS status, HRESULT, WMT_ATTR_DATATYPE, BYTE*, void*)
{
    std::lock_guard hold(m_handlerLock);
    if (m_statusHandler)
        m_statusHandler(status);
    return S_OK;
}

void CReplayGraph::Open(const std::wstring& path)
{
    RecordingActive = 0;
    if (m_control)
        m_control->Stop();
    ReleaseAll();
    CreateReader(path);
    CheckVersion();
    BuildGraph();
    if (m_audio) {
        const long hundredthsDb = m_volume == 0 ? kSilentVolume : (m_volume - kFullVolume) * 100 / 4;
        m_audio->put_Volume(hundredthsDb);
    }
}

IStreamReaderControl* CReplayGraph::ReaderControl() const
{
    // The reader's own interface, found once per call: the filter keeps it
    // for as long as the filter lives.
    IStreamReaderControl* control = nullptr;
    if (m_reader)
        m_reader->QueryInterface(streamreader::IID_IStreamReaderControl, reinterpret_cast<void**>(&control));
    if (control)
        control->Release();
    return control;
}

void CReplayGraph::CreateReader(const std::wstring& path)
{
    if (CoCreateInstance(streamreader::kFilterClassId, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                         reinterpret_cast<void**>(m_reader.ReleaseAndGetAddressOf())) != S_OK ||
        !m_reader) {
        m_reader.Reset();
        Fail(kErrSystemInternal, "Failed to create ASF reader");
    }
    IStreamReaderControl* control = ReaderControl();
    if (!control) {
        m_reader.Reset();
        Fail(kErrSystemInternal, "Incorrect ASF reader filter");
    }
    control->SetStatusCallback(this);
    if (FAILED(control->Open(path.c_str()))) {
        control->SetStatusCallback(nullptr);
        m_reader.Reset();
        Fail(kErrReplayInvalidFormat, "");
    }
}

void CReplayGraph::CheckVersion()
{
    IStreamReaderControl* control = ReaderControl();
    if (!control)
        Fail(kErrSystemInternal, "Failed to check version due to null reader");
    WMT_ATTR_DATATYPE type = WMT_TYPE_DWORD;
    DWORD version = 0;
    WORD length = sizeof version;
    const HRESULT result = control->GetAttributeByName(kHeaderStream, streamreader::kVersionAttribute, &type,
                                                       reinterpret_cast<BYTE*>(&version), &length);
    if (result != S_OK || type != WMT_TYPE_DWORD || length != sizeof version || version != kRequiredVersion)
        Fail(kErrReplayIncompatible, "");
}

void CReplayGraph::BuildGraph()
{
    try {
        if (CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                             reinterpret_cast<void**>(m_graph.ReleaseAndGetAddressOf())) != S_OK)
            Fail(kErrSystemInternal, "Failed to create graph builder");
        if (FAILED(m_graph->AddFilter(m_reader.Get(), kReaderName)))
            Fail(kErrSystemInternal, "Failed to add ASF reader into graph");
        AddColorConverter();
        AddVideoRenderer();
        RenderReaderPins(m_reader.Get());
        RemoveIfUnconnected(m_videoRenderer.Get());
        QueryControls();
        if (m_hasVideo) {
            m_videoWindow = m_graph.As<IVideoWindow>(IID_IVideoWindow);
            m_basicVideo = m_graph.As<IBasicVideo>(IID_IBasicVideo);
            if (m_videoWindow) {
                m_videoWindow->put_Visible(OAFALSE);
                m_videoWindow->put_AutoShow(OAFALSE);
            }
        }
        m_audio = m_graph.As<IBasicAudio>(IID_IBasicAudio);
        FindFilterInterface(skylet::IID_IAvRendererControl,
                            reinterpret_cast<void**>(m_rendererControl.ReleaseAndGetAddressOf()));
    } catch (...) {
        ReleaseAll();
    }
}

void CReplayGraph::AddColorConverter()
{
    ComPtr<IBaseFilter> converter;
    if (CoCreateInstance(CLSID_YuvToRgbFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                         reinterpret_cast<void**>(converter.ReleaseAndGetAddressOf())) != S_OK)
        Fail(kErrSystemInternal, "Failed to create COLORCONVERT Filter");
    if (FAILED(m_graph->AddFilter(converter.Get(), YUVTORGB_GRAPH_NAME)))
        Fail(kErrSystemInternal, "Failed to add COLORCONVERT Filter into graph");
}

void CReplayGraph::AddVideoRenderer()
{
    // The camera picture goes to the renderer that draws with GDI into its
    // own window. The default one draws through Direct3D, and under Wine its
    // surface stays off the screen once the window is made a child of the
    // camera window: the picture would never show.
    if (CoCreateInstance(CLSID_VideoRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                         reinterpret_cast<void**>(m_videoRenderer.ReleaseAndGetAddressOf())) != S_OK ||
        FAILED(m_graph->AddFilter(m_videoRenderer.Get(), kVideoRendererName)))
        m_videoRenderer.Reset();
}

void CReplayGraph::RemoveIfUnconnected(IBaseFilter* filter)
{
    if (!filter || !m_graph)
        return;
    bool connected = false;
    const bool listed = VisitPins(filter, [&connected](IPin*, IPin* peer) {
        connected = peer != nullptr;
        return !connected;
    });
    if (listed && !connected)
        m_graph->RemoveFilter(filter);
}

void CReplayGraph::RenderReaderPins(IBaseFilter* filter)
{
    if (!m_graph || !filter)
        return;
    VisitPins(filter, [this](IPin* pin, IPin* peer) {
        PIN_DIRECTION direction = PINDIR_INPUT;
        if (peer || FAILED(pin->QueryDirection(&direction)) || direction != PINDIR_OUTPUT)
            return true;
        m_graph->Render(pin);
        AM_MEDIA_TYPE type{};
        if (SUCCEEDED(pin->ConnectionMediaType(&type))) {
            if (type.majortype == MEDIATYPE_Video)
                m_hasVideo = true;
            if (type.pbFormat)
                CoTaskMemFree(type.pbFormat);
            if (type.pUnk)
                type.pUnk->Release();
        }
        return true;
    });
}

void CReplayGraph::QueryControls()
{
    m_control = m_graph.As<IMediaControl>(IID_IMediaControl);
    if (!m_control)
        Fail(kErrReplayDirectShow, "Failed to query IMediaCtrl Interface");
    m_seeking = m_graph.As<IMediaSeeking>(IID_IMediaSeeking);
    if (!m_seeking)
        Fail(kErrReplayDirectShow, "Failed to query IMediaSeek Interface");
}

HRESULT CReplayGraph::FindFilterInterface(REFIID iid, void** out)
{
    *out = nullptr;
    if (!m_graph)
        return E_POINTER;
    ComPtr<IEnumFilters> filters;
    HRESULT result = m_graph->EnumFilters(filters.ReleaseAndGetAddressOf());
    if (FAILED(result) || !filters)
        return result;
    result = E_NOINTERFACE;
    ComPtr<IBaseFilter> filter;
    while (filters->Next(1, filter.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        result = filter->QueryInterface(iid, out);
        if (SUCCEEDED(result))
            break;
    }
    return result;
}

void CReplayGraph::RemoveDownstream(IBaseFilter* filter)
{
    if (!filter || !m_graph)
        return;
    VisitPins(filter, [this](IPin* pin, IPin* peer) {
        if (!peer)
            return true;
        PIN_INFO info{};
        if (FAILED(peer->QueryPinInfo(&info)))
            return false;
        ComPtr<IBaseFilter> peerFilter;
        peerFilter.Attach(info.pFilter);
        if (info.dir == PINDIR_INPUT) {
            RemoveDownstream(peerFilter.Get());
            m_graph->Disconnect(peer);
            m_graph->Disconnect(pin);
            m_graph->RemoveFilter(peerFilter.Get());
        }
        return true;
    });
}

void CReplayGraph::ReleaseAll()
{
    m_rendererControl.Reset();
    m_audio.Reset();
    m_basicVideo.Reset();
    m_videoWindow.Reset();
    m_seeking.Reset();
    m_control.Reset();
    RemoveDownstream(m_reader.Get());
    if (IStreamReaderControl* control = ReaderControl())
        control->SetStatusCallback(nullptr);
    m_reader.Reset();
    m_videoRenderer.Reset();
    m_graph.Reset();
    m_hasVideo = false;
}

void CReplayGraph::Run()
{
    if (m_control)
        m_control->Run();
}

void CReplayGraph::Pause()
{
    if (m_control)
        m_control->Pause();
}

void CReplayGraph::RequireSeeking() const
{
    if (!m_seeking)
        Fail(kErrReplayNotOpened, "");
}

std::int64_t CReplayGraph::GetCurrentPosition()
{
    LONGLONG position = 0;
    if (!m_seeking || FAILED(m_seeking->GetCurrentPosition(&position)))
        return 0;
    return position;
}

bool CReplayGraph::GetAvailable(LONGLONG& earliest, LONGLONG& latest)
{
    RequireSeeking();
    earliest = 0;
    latest = 0;
    if (SUCCEEDED(m_seeking->GetAvailable(&earliest, &latest)) && latest > earliest)
        return true;
    // Some graph managers answer GetAvailable with an empty range: a local
    // file is available from its start to its duration.
    earliest = 0;
    latest = 0;
    return SUCCEEDED(m_seeking->GetDuration(&latest));
}

std::int64_t CReplayGraph::GetEarliest()
{
    LONGLONG earliest = 0;
    LONGLONG latest = 0;
    return GetAvailable(earliest, latest) ? earliest : 0;
}

std::int64_t CReplayGraph::GetLatest()
{
    LONGLONG earliest = 0;
    LONGLONG latest = 0;
    return GetAvailable(earliest, latest) ? latest : 0;
}

void CReplayGraph::SetPosition(std::int64_t time100ns)
{
    RequireSeeking();
    LONGLONG current = time100ns;
    m_seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning | AM_SEEKING_SeekToKeyFrame, nullptr,
                            AM_SEEKING_NoPositioning);
}

int CReplayGraph::GetTimeFormatIndex()
{
    GUID format{};
    if (!m_seeking || FAILED(m_seeking->GetTimeFormat(&format)))
        return 0;
    const GUID* formats[] = {&TIME_FORMAT_NONE,  &TIME_FORMAT_FRAME, &TIME_FORMAT_SAMPLE,
                             &TIME_FORMAT_FIELD, &TIME_FORMAT_BYTE,  &TIME_FORMAT_MEDIA_TIME};
    for (int i = 0; i < static_cast<int>(std::size(formats)); ++i) {
        if (format == *formats[i])
            return i;
    }
    return 0;
}

void CReplayGraph::GetVideoWindow(IVideoWindow** video)
{
    *video = m_videoWindow.Get();
    if (*video)
        (*video)->AddRef();
}

void CReplayGraph::GetRendererControl(IAvRendererControl** control)
{
    *control = m_rendererControl.Get();
    if (*control)
        (*control)->AddRef();
}

}  // namespace morvu
