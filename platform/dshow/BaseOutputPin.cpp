/*
 * Connects to an input pin's IMemInputPin, agrees an allocator with it and passes buffers and
 * stream events downstream. CheckConnect obtains the interface, CompleteConnect uses it to choose
 * the allocator, and BreakConnect releases both. Active must commit the allocator before
 * GetDeliveryBuffer can supply samples for Deliver. Samples travel through m_pInputPin, whereas
 * end of stream, flushes and segments go to the same peer through m_Connected.
 */
#include "platform/dshow/BaseOutputPin.h"

#include "platform/dshow/MemAllocator.h"

CBaseOutputPin::CBaseOutputPin(LPCTSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* result,
                               LPCWSTR name)
    : CBasePin(objectName, filter, lock, result, name, PINDIR_OUTPUT)
{}

CBaseOutputPin::~CBaseOutputPin()
{
    // Needed here because ~CBasePin runs after this class is gone and could no longer reach this
    // override.
    BreakConnect();
}

HRESULT CBaseOutputPin::CheckConnect(IPin* pin)
{
    HRESULT hr = CBasePin::CheckConnect(pin);
    if (FAILED(hr))
        return hr;
    // The reference is kept in m_pInputPin even if a later step of the attempt fails; BreakConnect
    // is what releases it.
    hr = pin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&m_pInputPin));
    return FAILED(hr) ? E_NOINTERFACE : S_OK;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin*)
{
    return DecideAllocator(m_pInputPin, &m_pAllocator);
}

// Safe to repeat: each pointer is cleared once released, so a failed attempt, a disconnect and the
// destructor can all call it.
HRESULT CBaseOutputPin::BreakConnect()
{
    if (m_pAllocator) {
        m_pAllocator->Decommit();
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    if (m_pInputPin) {
        m_pInputPin->Release();
        m_pInputPin = nullptr;
    }
    return S_OK;
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** allocator)
{
    HRESULT hr = S_OK;
    CUnknown* created = CMemAllocator::CreateInstance(nullptr, &hr);
    if (!created)
        return hr;
    hr = created->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(allocator));
    if (FAILED(hr))
        delete created;
    return hr;
}

// Tries the input pin's allocator first, then one of our own. Either must pass DecideBufferSize
// and be accepted by NotifyAllocator; on success the caller owns the reference in `allocator`, on
// failure it is null.
HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator)
{
    if (!pin)
        return E_POINTER;
    *allocator = nullptr;
    ALLOCATOR_PROPERTIES request = {};
    // The result is ignored, since an input pin may not implement this. CBaseInputPin returns
    // E_NOTIMPL, so the request stays zero and only cbAlign is raised, from 0 to 1.
    pin->GetAllocatorRequirements(&request);
    if (request.cbAlign == 0)
        request.cbAlign = 1;

    HRESULT hr = pin->GetAllocator(allocator);
    if (SUCCEEDED(hr)) {
        hr = DecideBufferSize(*allocator, &request);
        if (SUCCEEDED(hr)) {
            hr = pin->NotifyAllocator(*allocator, FALSE);
            if (SUCCEEDED(hr))
                return S_OK;
        }
    }
    if (*allocator) {
        (*allocator)->Release();
        *allocator = nullptr;
    }
    // The input pin has none we can use: our own.
    hr = InitAllocator(allocator);
    if (SUCCEEDED(hr)) {
        hr = DecideBufferSize(*allocator, &request);
        if (SUCCEEDED(hr)) {
            hr = pin->NotifyAllocator(*allocator, FALSE);
            if (SUCCEEDED(hr))
                return S_OK;
        }
    }
    // Still null when InitAllocator could not create an object, because the first attempt's
    // pointer was cleared above.
    if (*allocator) {
        (*allocator)->Release();
        *allocator = nullptr;
    }
    return hr;
}

HRESULT CBaseOutputPin::Active()
{
    if (!m_pAllocator)
        return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive()
{
    if (!m_pAllocator)
        return VFW_E_NO_ALLOCATOR;
    // Decommitting also frees a thread blocked in GetBuffer, which then gets an error instead of a
    // sample.
    return m_pAllocator->Decommit();
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                          DWORD flags)
{
    // GetBuffer may block until a sample comes free, unless the flags forbid waiting.
    if (!m_pAllocator)
        return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->GetBuffer(sample, start, stop, flags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* sample)
{
    if (!m_pInputPin)
        return VFW_E_NOT_CONNECTED;
    // Runs the receiver's Receive on the calling thread, so a renderer that waits for the clock
    // holds this thread up.
    return m_pInputPin->Receive(sample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream()
{
    if (!m_Connected)
        return VFW_E_NOT_CONNECTED;
    return m_Connected->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush()
{
    if (!m_Connected)
        return VFW_E_NOT_CONNECTED;
    return m_Connected->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush()
{
    if (!m_Connected)
        return VFW_E_NOT_CONNECTED;
    return m_Connected->EndFlush();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    if (!m_Connected)
        return VFW_E_NOT_CONNECTED;
    return m_Connected->NewSegment(start, stop, rate);
}
