/*
 * Carries out the connection handshake between two pins and answers queries about the result.
 * Connect leads through AgreeMediaType and TryMediaTypes to AttemptConnection, which calls the
 * peer's ReceiveConnection; both sides check direction and type, record the peer and then run
 * CompleteConnect. Derived pins hook in through CheckConnect, CheckMediaType, SetMediaType,
 * CompleteConnect and BreakConnect, and BreakConnect must be able to undo a partly made
 * connection. Connecting and disconnecting require a stopped filter and hold the shared lock.
 */
#include "platform/dshow/BasePin.h"

#include <cstring>
#include <cwchar>
#include <new>

#include "platform/dshow/EnumMediaTypes.h"

CBasePin::CBasePin(LPCTSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* result, LPCWSTR name,
                   PIN_DIRECTION direction)
    : CUnknown(objectName, nullptr, result), m_dir(direction), m_pLock(lock), m_pFilter(filter)
{
    if (name) {
        const size_t length = std::wcslen(name);
        m_pName = new (std::nothrow) WCHAR[length + 1];
        if (m_pName)
            std::wmemcpy(m_pName, name, length + 1);
        else if (result)
            *result = E_OUTOFMEMORY;
    }
}

CBasePin::~CBasePin()
{
    // The pin is deleted by its owner, not by its reference count, which belongs to the filter. A
    // peer still recorded is released here without a call to BreakConnect.
    delete[] m_pName;
    if (m_Connected)
        m_Connected->Release();
}

STDMETHODIMP CBasePin::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IPin)
        return GetInterface(static_cast<IPin*>(this), out);
    if (iid == IID_IQualityControl)
        return GetInterface(static_cast<IQualityControl*>(this), out);
    return CUnknown::NonDelegatingQueryInterface(iid, out);
}

// The filter's count keeps the pin alive.
STDMETHODIMP_(ULONG) CBasePin::NonDelegatingAddRef()
{
    return m_pFilter->AddRef();
}

STDMETHODIMP_(ULONG) CBasePin::NonDelegatingRelease()
{
    return m_pFilter->Release();
}

// Starts a connection from this side. A null type leaves the choice open, a partial one filters
// the candidates, and a full one is the only type tried. The lock is held for the whole
// negotiation, including the calls into the other pin.
STDMETHODIMP CBasePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type)
{
    if (!receivePin)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (m_Connected)
        return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    CMediaType wanted;
    if (type && FAILED(wanted.Set(*type)))
        return E_OUTOFMEMORY;
    const HRESULT hr = AgreeMediaType(receivePin, type ? &wanted : nullptr);
    if (FAILED(hr))
        return hr;
    return S_OK;
}

// Makes one complete try with one type. Every failure path ends in BreakConnect and leaves
// m_Connected null, so TryMediaTypes can go straight on to the next candidate.
HRESULT CBasePin::AttemptConnection(IPin* receivePin, const CMediaType* type)
{
    HRESULT hr = CheckConnect(receivePin);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    hr = CheckMediaType(type);
    if (hr == S_OK) {
        // Recorded before the type is set and the peer is called, so overrides and the peer's
        // callbacks already see the connection.
        m_Connected = receivePin;
        m_Connected->AddRef();
        hr = SetMediaType(type);
        if (SUCCEEDED(hr)) {
            hr = receivePin->ReceiveConnection(static_cast<IPin*>(this), type);
            if (SUCCEEDED(hr)) {
                hr = CompleteConnect(receivePin);
                if (SUCCEEDED(hr))
                    return hr;
                // The receiver accepted and regards itself as connected, so it has to be told to
                // let go before this side is undone.
                receivePin->Disconnect();
            }
        }
    } else if (SUCCEEDED(hr)) {
        // CheckMediaType may refuse with S_FALSE, a success code; passing that on would make the
        // caller believe the pins had connected.
        hr = VFW_E_TYPE_NOT_ACCEPTED;
    }
    BreakConnect();
    if (m_Connected) {
        m_Connected->Release();
        m_Connected = nullptr;
    }
    return hr;
}

HRESULT CBasePin::TryMediaTypes(IPin* receivePin, const CMediaType* partial, IEnumMediaTypes* types)
{
    if (FAILED(types->Reset()))
        return E_FAIL;
    // A type refusal gives way to a more specific error, which then stays. If three candidates
    // fail with VFW_E_TYPE_NOT_ACCEPTED, E_NOINTERFACE and VFW_E_TYPE_NOT_ACCEPTED, E_NOINTERFACE
    // is returned.
    HRESULT failure = S_OK;
    for (;;) {
        AM_MEDIA_TYPE* offered = nullptr;
        ULONG fetched = 0;
        if (types->Next(1, &offered, &fetched) != S_OK || fetched != 1 || !offered)
            break;
        CMediaType candidate;
        const HRESULT copied = candidate.Set(*offered);
        // Each offered type belongs to the caller of Next. It is freed right after the copy, so no
        // path through the loop has to remember it.
        DeleteMediaType(offered);
        if (FAILED(copied))
            continue;
        if (partial && !candidate.MatchesPartial(partial))
            continue;
        const HRESULT hr = AttemptConnection(receivePin, &candidate);
        if (SUCCEEDED(hr))
            return hr;
        // Keeps the most telling failure: a refusal of the pin over a refused type.
        if (SUCCEEDED(failure) || (failure == VFW_E_TYPE_NOT_ACCEPTED && hr != E_FAIL))
            failure = hr;
    }
    // No failure recorded means that no candidate was tried at all: the list was empty or nothing
    // matched the partial type.
    return FAILED(failure) ? failure : VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT CBasePin::AgreeMediaType(IPin* receivePin, const CMediaType* type)
{
    if (type && !type->IsPartiallySpecified())
        return AttemptConnection(receivePin, type);
    HRESULT failure = VFW_E_NO_ACCEPTABLE_TYPES;
    // An output pin offers its own types first; the receiver's follow.
    for (int round = 0; round < 2; ++round) {
        IEnumMediaTypes* types = nullptr;
        // The output pin's list comes first whichever side starts. On an output pin, round 0 is
        // true == true, our own types; on an input pin it is true == false, the receiver's types,
        // and ours follow in round 1.
        const bool ours = (round == 0) == (m_dir == PINDIR_OUTPUT);
        const HRESULT listed = ours ? EnumMediaTypes(&types) : receivePin->EnumMediaTypes(&types);
        if (FAILED(listed) || !types)
            continue;
        const HRESULT hr = TryMediaTypes(receivePin, type, types);
        types->Release();
        if (SUCCEEDED(hr))
            return hr;
        // An empty round must not hide a real refusal from the other one. If both rounds fail for
        // a reason, the later reason is returned.
        if (hr != VFW_E_NO_ACCEPTABLE_TYPES)
            failure = hr;
    }
    return failure;
}

// The receiving half of AttemptConnection, called by the connecting pin while that pin holds its
// own lock. It makes the same checks against this pin, and on success keeps a reference to the
// connector and a copy of the type.
STDMETHODIMP CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type)
{
    if (!connector || !type)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (m_Connected)
        return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    HRESULT hr = CheckConnect(connector);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    CMediaType offered;
    if (FAILED(offered.Set(*type)))
        return E_OUTOFMEMORY;
    hr = CheckMediaType(&offered);
    if (hr != S_OK) {
        BreakConnect();
        return SUCCEEDED(hr) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
    }
    m_Connected = connector;
    m_Connected->AddRef();
    hr = SetMediaType(&offered);
    if (SUCCEEDED(hr))
        hr = CompleteConnect(connector);
    // Both the recorded peer and whatever CompleteConnect obtained are undone, so the connector
    // may offer another type.
    if (FAILED(hr)) {
        m_Connected->Release();
        m_Connected = nullptr;
        BreakConnect();
    }
    return hr;
}

STDMETHODIMP CBasePin::Disconnect()
{
    CAutoLock lock(m_pLock);
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    return DisconnectInternal();
}

// Takes no lock and does not check for a stopped filter; that is up to the caller. Only this side
// is cleared, so the peer needs its own Disconnect. If BreakConnect fails, the connection stays.
HRESULT CBasePin::DisconnectInternal()
{
    if (!m_Connected)
        return S_FALSE;
    const HRESULT hr = BreakConnect();
    if (FAILED(hr))
        return hr;
    m_Connected->Release();
    m_Connected = nullptr;
    return S_OK;
}

STDMETHODIMP CBasePin::ConnectedTo(IPin** pin)
{
    if (!pin)
        return E_POINTER;
    *pin = m_Connected;
    if (!m_Connected)
        return VFW_E_NOT_CONNECTED;
    // The caller receives a reference and must release it.
    m_Connected->AddRef();
    return S_OK;
}

STDMETHODIMP CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* type)
{
    if (!type)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (!m_Connected) {
        // Zeroed so that a caller who frees the type regardless finds no format block or interface
        // pointer in it.
        std::memset(type, 0, sizeof *type);
        return VFW_E_NOT_CONNECTED;
    }
    // The copy has its own format block, which the caller must free.
    return CopyMediaType(type, &m_mt);
}

STDMETHODIMP CBasePin::QueryPinInfo(PIN_INFO* info)
{
    if (!info)
        return E_POINTER;
    info->pFilter = m_pFilter;
    // The structure carries a counted filter pointer, so the caller must release pFilter.
    m_pFilter->AddRef();
    info->achName[0] = 0;
    // The field holds MAX_PIN_NAME (128) characters with the terminator, so a name of 200
    // characters is cut to 127. QueryId returns the full name.
    if (m_pName)
        lstrcpynW(info->achName, m_pName, MAX_PIN_NAME);
    info->dir = m_dir;
    return S_OK;
}

STDMETHODIMP CBasePin::QueryDirection(PIN_DIRECTION* direction)
{
    if (!direction)
        return E_POINTER;
    *direction = m_dir;
    return S_OK;
}

STDMETHODIMP CBasePin::QueryId(LPWSTR* id)
{
    if (!id)
        return E_POINTER;
    // Includes the terminator: the name "In" takes (2 + 1) * 2 = 6 bytes. The caller frees the
    // block with CoTaskMemFree.
    const size_t bytes = (m_pName ? std::wcslen(m_pName) + 1 : 1) * sizeof(WCHAR);
    *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*id)
        return E_OUTOFMEMORY;
    std::memcpy(*id, m_pName ? m_pName : L"", bytes);
    return S_OK;
}

STDMETHODIMP CBasePin::QueryAccept(const AM_MEDIA_TYPE* type)
{
    if (!type)
        return E_POINTER;
    CMediaType offered;
    if (FAILED(offered.Set(*type)))
        return S_FALSE;
    // Errors from the check are folded into S_FALSE, so the caller only learns yes or no.
    return CheckMediaType(&offered) == S_OK ? S_OK : S_FALSE;
}

STDMETHODIMP CBasePin::EnumMediaTypes(IEnumMediaTypes** types)
{
    if (!types)
        return E_POINTER;
    *types = new (std::nothrow) CEnumMediaTypes(this, nullptr);
    return *types ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CBasePin::QueryInternalConnections(IPin**, ULONG*)
{
    return E_NOTIMPL;
}

STDMETHODIMP CBasePin::EndOfStream()
{
    return S_OK;
}

STDMETHODIMP CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    // Only recorded here; a pin that has to pass the segment on must override this.
    m_tStart = start;
    m_tStop = stop;
    m_dRate = rate;
    return S_OK;
}

STDMETHODIMP CBasePin::Notify(IBaseFilter*, Quality)
{
    return E_NOTIMPL;
}

STDMETHODIMP CBasePin::SetSink(IQualityControl* sink)
{
    CAutoLock lock(m_pLock);
    // Stored without AddRef, so the sink must stay alive until it is replaced or set to null.
    m_pQSink = sink;
    return S_OK;
}

HRESULT CBasePin::GetMediaType(int position, CMediaType*)
{
    // The base pin offers no types. VFW_S_NO_MORE_ITEMS is a success code, so callers have to
    // compare with S_OK to know that a type was filled in.
    return position < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
}

HRESULT CBasePin::SetMediaType(const CMediaType* type)
{
    return m_mt.Set(*type);
}

// Refuses two pins of the same direction. Overrides should call this first and then obtain what
// they need from the peer, as CBaseOutputPin does.
HRESULT CBasePin::CheckConnect(IPin* pin)
{
    PIN_DIRECTION direction;
    if (FAILED(pin->QueryDirection(&direction)))
        return E_FAIL;
    return direction == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::BreakConnect()
{
    return S_OK;
}

HRESULT CBasePin::CompleteConnect(IPin*)
{
    return S_OK;
}
