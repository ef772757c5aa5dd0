/*
 * Takes samples from an upstream output pin and settles with it which memory allocator carries
 * them. At connection the upstream pin calls GetAllocator and then NotifyAllocator with its
 * choice; while streaming, Receive lets a sample through only when CheckStreaming returns S_OK.
 * The allocator calls and the flush calls hold the pin's lock. BreakConnect gives the allocator
 * up, while Inactive only decommits it.
 */
#include "platform/dshow/BaseInputPin.h"

#include "platform/dshow/MemAllocator.h"

CBaseInputPin::CBaseInputPin(LPCTSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* result,
                             LPCWSTR name)
    : CBasePin(objectName, filter, lock, result, name, PINDIR_INPUT)
{}

CBaseInputPin::~CBaseInputPin()
{
    if (m_pAllocator)
        m_pAllocator->Release();
}

STDMETHODIMP CBaseInputPin::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IMemInputPin)
        return GetInterface(static_cast<IMemInputPin*>(this), out);
    return CBasePin::NonDelegatingQueryInterface(iid, out);
}

STDMETHODIMP CBaseInputPin::GetAllocator(IMemAllocator** allocator)
{
    if (!allocator)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (!m_pAllocator) {
        HRESULT hr = S_OK;
        CUnknown* created = CMemAllocator::CreateInstance(nullptr, &hr);
        if (!created)
            return hr;
        // The query takes the reference that the pin keeps. A failed query leaves the new object
        // without an owner, so it is deleted directly.
        hr = created->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&m_pAllocator));
        if (FAILED(hr)) {
            delete created;
            return hr;
        }
    }
    *allocator = m_pAllocator;
    // A second reference, for the caller; the pin's own stays until NotifyAllocator, BreakConnect
    // or the destructor.
    m_pAllocator->AddRef();
    return S_OK;
}

STDMETHODIMP CBaseInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly)
{
    if (!allocator)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    // Added before the old one is released, because upstream often hands back the very allocator
    // GetAllocator gave it, and releasing first could destroy it.
    allocator->AddRef();
    if (m_pAllocator)
        m_pAllocator->Release();
    m_pAllocator = allocator;
    m_bReadOnly = readOnly;
    return S_OK;
}

STDMETHODIMP CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*)
{
    return E_NOTIMPL;
}

HRESULT CBaseInputPin::CheckStreaming()
{
    if (!IsConnected())
        return VFW_E_NOT_CONNECTED;
    if (IsStopped())
        return VFW_E_WRONG_STATE;
    // S_FALSE is a success code, so callers must compare with S_OK; a FAILED test would let
    // samples through during a flush.
    if (m_bFlushing)
        return S_FALSE;
    if (m_bRunTimeError)
        return VFW_E_RUNTIME_ERROR;
    return S_OK;
}

STDMETHODIMP CBaseInputPin::Receive(IMediaSample* sample)
{
    if (!sample)
        return E_POINTER;
    const HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    // A sample that changes the type is accepted only when the pin takes it.
    AM_MEDIA_TYPE* changed = nullptr;
    // S_OK means the sample carries a new type, which the caller must free; it is copied and freed
    // before the check can return.
    if (sample->GetMediaType(&changed) == S_OK && changed) {
        CMediaType type;
        const HRESULT copied = type.Set(*changed);
        DeleteMediaType(changed);
        if (FAILED(copied) || CheckMediaType(&type) != S_OK)
            return VFW_E_INVALIDMEDIATYPE;
        SetMediaType(&type);
    }
    return S_OK;
}

STDMETHODIMP CBaseInputPin::ReceiveMultiple(IMediaSample** samples, long count, long* processed)
{
    if (!samples || !processed)
        return E_POINTER;
    HRESULT hr = S_OK;
    *processed = 0;
    // Stops at the first result other than S_OK. With count 3 and S_FALSE for the second sample,
    // processed is 1 and S_FALSE is returned.
    while (count-- > 0) {
        hr = Receive(samples[*processed]);
        if (hr != S_OK)
            break;
        ++*processed;
    }
    return hr;
}

STDMETHODIMP CBaseInputPin::ReceiveCanBlock()
{
    return S_OK;
}

STDMETHODIMP CBaseInputPin::BeginFlush()
{
    CAutoLock lock(m_pLock);
    m_bFlushing = TRUE;
    return S_OK;
}

STDMETHODIMP CBaseInputPin::EndFlush()
{
    CAutoLock lock(m_pLock);
    m_bFlushing = FALSE;
    m_bRunTimeError = FALSE;
    return S_OK;
}

HRESULT CBaseInputPin::BreakConnect()
{
    if (m_pAllocator) {
        // The output pin may hold its own reference, so releasing alone would not decommit the
        // buffers.
        m_pAllocator->Decommit();
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    return S_OK;
}

HRESULT CBaseInputPin::Inactive()
{
    m_bRunTimeError = FALSE;
    // Cleared here too, so a pin stopped in the middle of a flush takes samples again after a
    // restart.
    m_bFlushing = FALSE;
    if (m_pAllocator)
        return m_pAllocator->Decommit();
    return S_OK;
}
