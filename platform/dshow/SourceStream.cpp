/*
 * Runs an output pin's worker thread. Active clears the stop flag and starts the thread, which
 * passes through the create and start hooks into DoBufferProcessing; there it takes a free buffer,
 * has the derived pin fill it and delivers it. Inactive raises the flag, decommits the buffers and
 * waits for the thread while holding the filter's state lock, so code on the thread must not wait
 * for that lock.
 */
#include "platform/dshow/SourceStream.h"

CSourceStream::CSourceStream(LPCTSTR objectName, HRESULT* result, CSource* filter, LPCWSTR name)
    : CBaseOutputPin(objectName, filter, filter->pStateLock(), result, name), m_pFilter(filter)
{
    const HRESULT hr = m_pFilter->AddPin(this);
    // The result is written on failure alone, so an error already stored by the base constructor
    // survives.
    if (FAILED(hr) && result)
        *result = hr;
}

CSourceStream::~CSourceStream()
{
    m_pFilter->RemovePin(this);
}

HRESULT CSourceStream::QueryId(LPWSTR* id)
{
    return CBasePin::QueryId(id);
}

HRESULT CSourceStream::CheckMediaType(const CMediaType* type)
{
    CAutoLock lock(m_pFilter->pStateLock());
    CMediaType own;
    // The default GetMediaType fails, so a pin that overrides only the overload with a position
    // must override this check too, or each type is refused.
    if (FAILED(GetMediaType(&own)))
        return E_FAIL;
    return own == *type ? S_OK : E_FAIL;
}

HRESULT CSourceStream::GetMediaType(CMediaType*)
{
    return E_UNEXPECTED;
}

HRESULT CSourceStream::GetMediaType(int position, CMediaType* type)
{
    if (position < 0)
        return E_INVALIDARG;
    // Position 0 is the single type; position 1 gets a success code that ends the enumeration
    // without an error.
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    return GetMediaType(type);
}

HRESULT CSourceStream::Active()
{
    CAutoLock lock(m_pFilter->pStateLock());
    if (m_pFilter->IsActive())
        return S_FALSE;
    if (!IsConnected())
        return S_OK;
    HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr))
        return hr;
    // Cleared before the thread exists: a TRUE left by the last Inactive would end the loop at its
    // first test.
    InterlockedExchange(&m_bStop, FALSE);
    m_hThread = CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr);
    return m_hThread ? S_OK : E_FAIL;
}

HRESULT CSourceStream::Inactive()
{
    CAutoLock lock(m_pFilter->pStateLock());
    if (!IsConnected())
        return S_OK;
    InterlockedExchange(&m_bStop, TRUE);
    // Decommitting first wakes a thread waiting for a free buffer.
    const HRESULT hr = CBaseOutputPin::Inactive();
    if (m_hThread) {
        WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(m_hThread);
        // A null handle makes a repeated Inactive skip the wait.
        m_hThread = nullptr;
    }
    return hr;
}

DWORD WINAPI CSourceStream::ThreadProc(LPVOID self)
{
    auto* stream = static_cast<CSourceStream*>(self);
    if (FAILED(stream->OnThreadCreate())) {
        // Runs after a failed OnThreadCreate too, so an override must cope with a half-finished
        // setup.
        stream->OnThreadDestroy();
        return 1;
    }
    stream->OnThreadStartPlay();
    stream->DoBufferProcessing();
    stream->OnThreadDestroy();
    return 0;
}

HRESULT CSourceStream::DoBufferProcessing()
{
    while (!StopRequested()) {
        IMediaSample* sample = nullptr;
        HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
        if (FAILED(hr))
            return hr;
        hr = FillBuffer(sample);
        if (hr == S_OK) {
            hr = Deliver(sample);
            sample->Release();
            // The downstream filter refused or is stopping: the thread ends
            // quietly; a stop is on its way.
            if (hr != S_OK)
                return S_OK;
        } else {
            // Each path gives the buffer back; a kept reference would leave the allocator one
            // buffer short. Codes other than S_FALSE end the thread without an end of stream.
            sample->Release();
            if (hr == S_FALSE)
                DeliverEndOfStream();
            return hr;
        }
    }
    return S_OK;
}
