/*
 * Ties one span of buffer memory to the timing, type and condition bits that travel with it
 * between filters. The capacity of the memory and the number of bytes that hold data are kept as
 * separate values, so a buffer can be partly filled. The sample also records its allocator and a
 * link to another sample, which lets idle samples form a list without further storage.
 */
#pragma once
// One buffer of an allocator, with its times and flags. Its last release
// hands it back to the allocator instead of deleting it.
#include "platform/dshow/DShowApi.h"

class CBaseAllocator;

class CMediaSample : public IMediaSample {
public:
    // The buffer may be left out here and given later through SetPointer. CMemAllocator passes
    // both: the address just past the prefix of the slice, and the size without that prefix.
    CMediaSample(LPCTSTR name, CBaseAllocator* allocator, HRESULT* result, LPBYTE buffer = nullptr,
                 LONG lengthBytes = 0);
    virtual ~CMediaSample();
    CMediaSample(const CMediaSample&) = delete;
    CMediaSample& operator=(const CMediaSample&) = delete;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP GetPointer(BYTE** buffer) override;
    STDMETHODIMP_(LONG) GetSize() override { return m_cbBuffer; }
    STDMETHODIMP GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override;
    STDMETHODIMP SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override;
    STDMETHODIMP IsSyncPoint() override;
    STDMETHODIMP SetSyncPoint(BOOL syncPoint) override;
    STDMETHODIMP IsPreroll() override;
    STDMETHODIMP SetPreroll(BOOL preroll) override;
    STDMETHODIMP_(LONG) GetActualDataLength() override { return m_lActual; }
    STDMETHODIMP SetActualDataLength(LONG lengthBytes) override;
    STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** type) override;
    STDMETHODIMP SetMediaType(AM_MEDIA_TYPE* type) override;
    STDMETHODIMP IsDiscontinuity() override;
    STDMETHODIMP SetDiscontinuity(BOOL discontinuity) override;
    STDMETHODIMP GetMediaTime(LONGLONG* start, LONGLONG* end) override;
    STDMETHODIMP SetMediaTime(LONGLONG* start, LONGLONG* end) override;

    // Points the sample at memory the allocator owns.
    HRESULT SetPointer(BYTE* buffer, LONG lengthBytes);
    // Clears times, flags and type before the sample is handed out again.
    void ResetProperties();

    // CMemAllocator::Alloc pushes each new sample at the head of its free list through this link,
    // and ReallyFree follows it to delete them.
    CMediaSample* m_pNext = nullptr;

protected:
    // Each value is a separate bit, so several fit in m_dwFlags at once: a sync point after a
    // discontinuity is 0x1 | 0x4 = 0x5.
    enum Flag : DWORD {
        kSyncPoint = 0x1,
        kPreroll = 0x2,
        kDiscontinuity = 0x4,
        kTypeChanged = 0x8,
        kTimeValid = 0x10,
        kStopValid = 0x20,
        kMediaTimeValid = 0x40,
    };

    LPBYTE m_pBuffer;
    LONG m_cbBuffer;
    LONG m_lActual;
    DWORD m_dwFlags = 0;
    REFERENCE_TIME m_Start = 0;
    REFERENCE_TIME m_End = 0;
    LONGLONG m_MediaStart = 0;
    LONG m_MediaEnd = 0;
    AM_MEDIA_TYPE* m_pMediaType = nullptr;
    CBaseAllocator* m_pAllocator;
    // Starts at zero because a new sample is idle; CMemAllocator puts it in the free list without
    // taking a reference.
    volatile LONG m_cRef = 0;
};
