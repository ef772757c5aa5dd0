#pragma once
// The buffer pool between two pins: properties agreed at connection,
// samples handed out by GetBuffer (waiting for a free one unless told not
// to), taken back on their last release. Decommit wakes waiters; the memory
// goes only once every sample is back. While committed the allocator holds a
// reference on itself, so outstanding samples never outlive it.
#include "platform/dshow/MediaSample.h"

class CBaseAllocator : public CUnknown, public IMemAllocator {
public:
    CBaseAllocator(LPCTSTR name, LPUNKNOWN outer, HRESULT* result);
    ~CBaseAllocator() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** out) override;

    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* actual) override;
    STDMETHODIMP Commit() override;
    STDMETHODIMP Decommit() override;
    STDMETHODIMP GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                           DWORD flags) override;
    STDMETHODIMP ReleaseBuffer(IMediaSample* sample) override;

protected:
    // Makes the samples of the agreed properties; called by Commit under the lock.
    virtual HRESULT Alloc();
    // Frees what Alloc made once every sample is back.
    virtual void Free() = 0;

    // Samples not handed out, a singly linked list through m_pNext.
    CMediaSample* m_pFree = nullptr;
    LONG m_lFree = 0;
    // Samples in existence (free or out).
    LONG m_lAllocated = 0;
    LONG m_lCount = 0;
    LONG m_lSize = 0;
    LONG m_lAlignment = 1;
    LONG m_lPrefix = 0;
    BOOL m_bChanged = FALSE;
    BOOL m_bCommitted = FALSE;
    BOOL m_bDecommitInProgress = FALSE;
    CCritSec m_Lock;

private:
    void FreeWhenAllBack();

    CONDITION_VARIABLE m_sampleFree = CONDITION_VARIABLE_INIT;
};
