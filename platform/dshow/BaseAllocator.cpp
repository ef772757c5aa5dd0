/*
 * Keeps a pool of media samples as a linked free list guarded by one lock. SetProperties fixes
 * count and size, Commit has the derived class make the samples, GetBuffer takes one from the list
 * and ReleaseBuffer puts it back. After Decommit no more samples go out, and Free runs in
 * whichever call finds the last one back: Decommit itself or a later ReleaseBuffer.
 */
#include "platform/dshow/BaseAllocator.h"

CBaseAllocator::CBaseAllocator(LPCTSTR name, LPUNKNOWN outer, HRESULT* result) : CUnknown(name, outer, result)
{}

CBaseAllocator::~CBaseAllocator() = default;

STDMETHODIMP CBaseAllocator::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IMemAllocator)
        return GetInterface(static_cast<IMemAllocator*>(this), out);
    return CUnknown::NonDelegatingQueryInterface(iid, out);
}

STDMETHODIMP CBaseAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual)
{
    if (!request || !actual)
        return E_POINTER;
    CAutoLock lock(&m_Lock);
    if (m_bCommitted)
        return VFW_E_ALREADY_COMMITTED;
    if (m_lAllocated != m_lFree)
        return VFW_E_BUFFERS_OUTSTANDING;
    if (request->cBuffers < 0 || request->cbBuffer < 0 || request->cbPrefix < 0 || request->cbAlign < 0)
        return E_INVALIDARG;
    // Zero count or size is accepted here but makes Alloc fail at Commit with VFW_E_SIZENOTSET.
    m_lCount = request->cBuffers;
    m_lSize = request->cbBuffer;
    // No alignment asked for means byte alignment, so the stored value is at least 1.
    m_lAlignment = request->cbAlign ? request->cbAlign : 1;
    m_lPrefix = request->cbPrefix;
    // Makes the next Commit call Alloc even when samples from earlier properties still exist.
    m_bChanged = TRUE;
    actual->cBuffers = m_lCount;
    actual->cbBuffer = m_lSize;
    actual->cbAlign = m_lAlignment;
    actual->cbPrefix = m_lPrefix;
    return S_OK;
}

STDMETHODIMP CBaseAllocator::GetProperties(ALLOCATOR_PROPERTIES* actual)
{
    if (!actual)
        return E_POINTER;
    CAutoLock lock(&m_Lock);
    actual->cBuffers = m_lCount;
    actual->cbBuffer = m_lSize;
    actual->cbAlign = m_lAlignment;
    actual->cbPrefix = m_lPrefix;
    return S_OK;
}

STDMETHODIMP CBaseAllocator::Commit()
{
    CAutoLock lock(&m_Lock);
    if (m_bCommitted)
        return S_OK;
    m_bDecommitInProgress = FALSE;
    // A decommit whose samples are still out keeps its memory: reuse it.
    if (m_lAllocated == 0 || m_bChanged) {
        const HRESULT hr = Alloc();
        if (FAILED(hr))
            return hr;
        m_bChanged = FALSE;
    }
    if (!m_bCommitted)
        AddRef();
    m_bCommitted = TRUE;
    return S_OK;
}

STDMETHODIMP CBaseAllocator::Decommit()
{
    // Release may destroy this object and its lock, so it is only noted under the lock and done
    // after the lock is let go.
    bool release = false;
    {
        CAutoLock lock(&m_Lock);
        if (!m_bCommitted)
            return S_OK;
        m_bCommitted = FALSE;
        m_bDecommitInProgress = TRUE;
        // All waiters have to wake, since each must see that the pool is no longer committed and
        // give up.
        WakeAllConditionVariable(&m_sampleFree);
        if (m_lFree == m_lAllocated) {
            Free();
            m_bDecommitInProgress = FALSE;
            release = true;
        }
    }
    if (release)
        Release();
    return S_OK;
}

// Only checks that samples can be made; an override has to create them and fill the free list.
HRESULT CBaseAllocator::Alloc()
{
    if (m_lCount <= 0 || m_lSize <= 0)
        return VFW_E_SIZENOTSET;
    if (m_lAllocated != m_lFree)
        return VFW_E_BUFFERS_OUTSTANDING;
    return S_OK;
}

STDMETHODIMP CBaseAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME*, REFERENCE_TIME*, DWORD flags)
{
    if (!sample)
        return E_POINTER;
    *sample = nullptr;
    CAutoLock lock(&m_Lock);
    // The sleep gives up the lock, so after waking both conditions are checked afresh: another
    // thread may have taken the sample, or Decommit may have run.
    for (;;) {
        if (!m_bCommitted)
            return VFW_E_NOT_COMMITTED;
        if (m_pFree)
            break;
        if (flags & AM_GBF_NOWAIT)
            return VFW_E_TIMEOUT;
        SleepConditionVariableCS(&m_sampleFree, m_Lock.Native(), INFINITE);
    }
    CMediaSample* taken = m_pFree;
    m_pFree = taken->m_pNext;
    taken->m_pNext = nullptr;
    --m_lFree;
    taken->AddRef();
    *sample = taken;
    return S_OK;
}

STDMETHODIMP CBaseAllocator::ReleaseBuffer(IMediaSample* sample)
{
    if (!sample)
        return E_POINTER;
    bool release = false;
    {
        CAutoLock lock(&m_Lock);
        // The cast holds only for samples that came from this allocator.
        auto* returned = static_cast<CMediaSample*>(sample);
        // The last sample returned is the next handed out: C returned to A, B gives C, A, B.
        returned->m_pNext = m_pFree;
        m_pFree = returned;
        ++m_lFree;
        WakeConditionVariable(&m_sampleFree);
        // With 3 samples and 2 free at Decommit, the third one's return makes the counts equal and
        // frees the memory here.
        if (m_bDecommitInProgress && m_lFree == m_lAllocated) {
            Free();
            m_bDecommitInProgress = FALSE;
            release = true;
        }
    }
    if (release)
        Release();
    return S_OK;
}
