#pragma once
// One output of the opened recording as an output pin. It offers the
// reader's formats of its output, takes the reader's buffers from the
// filter's reader callback, rebases their times to the filter's start offset
// (earlier samples go out as preroll; while the filter is paused only the
// screen pin's) and delivers them downstream. The screen-stream pin carries
// the compressed screen samples unchanged.
//
// Threads and locks: negotiation runs on the application's thread under the
// filter lock; DeliverSample runs on the reader's delivery thread of its
// output without it.
#include <wmsdkidl.h>

#include <atomic>

#include "platform/dshow/BaseOutputPin.h"

namespace morvu {

class CAsfReaderFilter;

// How a sample came from the reader: decoded through OnSample, or as the
// stored stream sample through OnStreamSample (the screen stream).
enum class SampleKind { Decoded = 1, Stream };

class CAsfOutputPin : public CBaseOutputPin {
public:
    CAsfOutputPin(CAsfReaderFilter* filter, CCritSec* lock, HRESULT* result, LPCWSTR name);
    ~CAsfOutputPin() override;

    // Builds one pin per reader output into the filter's pin list; called by
    // the filter's Open under its lock.
    static HRESULT CreatePins(CAsfReaderFilter* filter);

    void SetReader(IWMReader* reader, int output);
    int Output() const { return m_output; }

    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP QueryId(LPWSTR* id) override;
    STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP Notify(IBaseFilter*, Quality) override { return E_FAIL; }

    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

    // `generation` is the filter's seek generation when the reader handed
    // the buffer over: a buffer read before a seek is not delivered after it.
    void DeliverSample(DWORD flags, QWORD time100ns, QWORD duration100ns, SampleKind kind, INSSBuffer* buffer,
                       unsigned generation);
    // A seek holds every pin's delivery from after beginning the flush until
    // it has ended, so no sample overlaps the flush.
    void BlockDelivery() { m_deliveryLock.Lock(); }
    void UnblockDelivery() { m_deliveryLock.Unlock(); }

private:
    // S_OK when `offered` agrees with the reader's format `format`.
    HRESULT MatchMediaType(const CMediaType* offered, IWMOutputMediaProps* format);
    // The chosen format index after CheckMediaType.
    HRESULT FindFormat(const CMediaType* type, int* index);
    void PauseReaderIfGraphPaused();

    IWMReader* m_reader = nullptr;
    CAsfReaderFilter* m_owner;
    // Held by the delivery thread for one sample, never with the filter lock.
    CCritSec m_deliveryLock;
    int m_output = -1;
    int m_formatIndex = 0;
};

}  // namespace morvu
