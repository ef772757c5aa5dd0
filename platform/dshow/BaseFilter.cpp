/*
 * Holds the common part of a DirectShow filter: its state, clock, name and link to the filter
 * graph. Stop, Pause and Run move the state under the filter's lock and pass each change to the
 * connected pins, which the derived class supplies through GetPinCount and GetPin. Run sets the
 * start time that StreamTime later subtracts from the clock. JoinFilterGraph supplies the graph
 * and event sink that NotifyEvent and ReconnectPin depend on.
 */
#include "platform/dshow/BaseFilter.h"

#include <cwchar>
#include <new>

#include "platform/dshow/BasePin.h"
#include "platform/dshow/EnumPins.h"

// The lock is borrowed, not owned: it has to outlive the filter, and the destructor doesn't free
// it.
CBaseFilter::CBaseFilter(LPCTSTR name, LPUNKNOWN outer, CCritSec* lock, REFCLSID classId, HRESULT* result)
    : CUnknown(name, outer, result), m_clsid(classId), m_pLock(lock)
{}

CBaseFilter::~CBaseFilter()
{
    // Only the name and the clock are owned; graph and sink are held without references and must
    // not be released here.
    delete[] m_pName;
    if (m_pClock)
        m_pClock->Release();
}

STDMETHODIMP CBaseFilter::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IBaseFilter)
        return GetInterface(static_cast<IBaseFilter*>(this), out);
    if (iid == IID_IMediaFilter)
        return GetInterface(static_cast<IMediaFilter*>(this), out);
    if (iid == IID_IPersist)
        return GetInterface(static_cast<IPersist*>(this), out);
    return CUnknown::NonDelegatingQueryInterface(iid, out);
}

STDMETHODIMP CBaseFilter::GetClassID(CLSID* classId)
{
    if (!classId)
        return E_POINTER;
    *classId = m_clsid;
    return S_OK;
}

STDMETHODIMP CBaseFilter::Stop()
{
    CAutoLock lock(m_pLock);
    HRESULT result = S_OK;
    if (m_State != State_Stopped) {
        // A failing pin doesn't end the loop, so the remaining pins are stopped too. The first
        // error is the one returned, and the state becomes stopped regardless.
        for (int i = 0, count = GetPinCount(); i < count; ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                const HRESULT hr = pin->Inactive();
                if (FAILED(hr) && SUCCEEDED(result))
                    result = hr;
            }
        }
    }
    m_State = State_Stopped;
    return result;
}

STDMETHODIMP CBaseFilter::Pause()
{
    CAutoLock lock(m_pLock);
    // Pins are activated only on the way out of the stopped state; going from running to paused
    // changes just the state.
    if (m_State == State_Stopped) {
        for (int i = 0, count = GetPinCount(); i < count; ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                const HRESULT hr = pin->Active();
                if (FAILED(hr))
                    return hr;
            }
        }
    }
    m_State = State_Paused;
    return S_OK;
}

STDMETHODIMP CBaseFilter::Run(REFERENCE_TIME start)
{
    CAutoLock lock(m_pLock);
    // Stored before the pins are told to run, so that stream time is already right when they
    // start.
    m_tStart = start;
    if (m_State == State_Stopped) {
        // Pins must be active before they run, so a stopped filter passes through Pause first.
        // Pause takes the same lock again, which a critical section allows on the thread that owns
        // it.
        const HRESULT hr = Pause();
        if (FAILED(hr))
            return hr;
    }
    if (m_State != State_Running) {
        for (int i = 0, count = GetPinCount(); i < count; ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                const HRESULT hr = pin->Run(start);
                if (FAILED(hr))
                    return hr;
            }
        }
    }
    m_State = State_Running;
    return S_OK;
}

// The timeout is ignored, because Stop, Pause and Run finish their change before they return and
// no intermediate state is reported.
STDMETHODIMP CBaseFilter::GetState(DWORD, FILTER_STATE* state)
{
    if (!state)
        return E_POINTER;
    *state = m_State;
    return S_OK;
}

STDMETHODIMP CBaseFilter::SetSyncSource(IReferenceClock* clock)
{
    CAutoLock lock(m_pLock);
    // The new clock gets its reference before the old one loses its own: if both are the same
    // object, releasing first could destroy it. Null simply clears the clock.
    if (clock)
        clock->AddRef();
    if (m_pClock)
        m_pClock->Release();
    m_pClock = clock;
    return S_OK;
}

STDMETHODIMP CBaseFilter::GetSyncSource(IReferenceClock** clock)
{
    if (!clock)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    *clock = m_pClock;
    if (m_pClock)
        m_pClock->AddRef();
    return S_OK;
}

STDMETHODIMP CBaseFilter::EnumPins(IEnumPins** pins)
{
    if (!pins)
        return E_POINTER;
    *pins = new (std::nothrow) CEnumPins(this, nullptr);
    return *pins ? S_OK : E_OUTOFMEMORY;
}

// A pin's id is its name, compared exactly and with case. The caller receives a reference on a
// match and a null pointer otherwise.
STDMETHODIMP CBaseFilter::FindPin(LPCWSTR id, IPin** pin)
{
    if (!id || !pin)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    for (int i = 0, count = GetPinCount(); i < count; ++i) {
        CBasePin* candidate = GetPin(i);
        if (candidate && candidate->Name() && std::wcscmp(candidate->Name(), id) == 0) {
            *pin = candidate;
            candidate->AddRef();
            return S_OK;
        }
    }
    *pin = nullptr;
    return VFW_E_NOT_FOUND;
}

STDMETHODIMP CBaseFilter::QueryFilterInfo(FILTER_INFO* info)
{
    if (!info)
        return E_POINTER;
    info->achName[0] = 0;
    // A name too long for the structure is cut and still terminated; without a name the text stays
    // empty.
    if (m_pName)
        lstrcpynW(info->achName, m_pName, MAX_FILTER_NAME);
    info->pGraph = m_pGraph;
    // The caller must release the graph pointer it receives, although the filter holds none of its
    // own.
    if (m_pGraph)
        m_pGraph->AddRef();
    return S_OK;
}

STDMETHODIMP CBaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name)
{
    CAutoLock lock(m_pLock);
    // The graph holds references on its filters, so one in return would form a cycle that keeps
    // both alive. A null graph means the filter is leaving.
    m_pGraph = graph;
    m_pSink = nullptr;
    if (graph) {
        // The sink is the graph itself: kept without a reference, like the graph.
        if (SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&m_pSink))))
            m_pSink->Release();
        else
            m_pSink = nullptr;
    }
    delete[] m_pName;
    m_pName = nullptr;
    if (name) {
        const size_t length = std::wcslen(name);
        m_pName = new (std::nothrow) WCHAR[length + 1];
        // If the allocation fails the filter joins without a name, and the call still succeeds.
        if (m_pName)
            std::wmemcpy(m_pName, name, length + 1);
    }
    return S_OK;
}

STDMETHODIMP CBaseFilter::QueryVendorInfo(LPWSTR*)
{
    return E_NOTIMPL;
}

// Gives the time since the start passed to Run, in units of 100 ns: a clock at 12,000,000 with a
// start of 5,000,000 gives 7,000,000, or 0.7 seconds.
HRESULT CBaseFilter::StreamTime(CRefTime& now)
{
    if (!m_pClock)
        return VFW_E_NO_CLOCK;
    REFERENCE_TIME time = 0;
    const HRESULT hr = m_pClock->GetTime(&time);
    if (FAILED(hr))
        return hr;
    now = time - m_tStart.m_time;
    return S_OK;
}

BOOL CBaseFilter::IsActive()
{
    CAutoLock lock(m_pLock);
    // A paused filter counts as active, since its pins have been activated by then.
    return m_State != State_Stopped;
}

HRESULT CBaseFilter::NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2)
{
    IMediaEventSink* sink = m_pSink;
    // No sink means the filter is in no graph, or the graph takes no events; the event is then
    // dropped.
    if (!sink)
        return E_NOTIMPL;
    // The completion names its sender: this filter.
    if (code == EC_COMPLETE && param2 == 0)
        param2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
    return sink->Notify(code, param1, param2);
}

HRESULT CBaseFilter::ReconnectPin(IPin* pin, const AM_MEDIA_TYPE* type)
{
    IFilterGraph2* graph = nullptr;
    // Reconnecting needs a graph that offers IFilterGraph2; otherwise nothing is changed and
    // E_NOINTERFACE comes back.
    if (!m_pGraph || FAILED(m_pGraph->QueryInterface(IID_IFilterGraph2, reinterpret_cast<void**>(&graph))))
        return E_NOINTERFACE;
    const HRESULT hr = graph->ReconnectEx(pin, type);
    // Gives back the reference from QueryInterface; the graph itself is still held only by the
    // uncounted pointer.
    graph->Release();
    return hr;
}
