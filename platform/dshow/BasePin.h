/*
 * Declares the pin base that both input and output pins build on: the public IPin calls run the
 * negotiation and call virtual hooks that derived pins fill in. A derived pin must supply
 * CheckMediaType, BeginFlush and EndFlush; the other hooks have defaults. The pin shares its
 * filter's lifetime and asks it for the stopped state.
 */
#pragma once
// A pin: connection and media type negotiation. A pin's reference count is
// its filter's; it lives as long as the filter does.
#include "platform/dshow/BaseFilter.h"
#include "platform/dshow/MediaType.h"

class CBasePin : public CUnknown, public IPin, public IQualityControl {
public:
    CBasePin(LPCTSTR objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* result, LPCWSTR name,
             PIN_DIRECTION direction);
    ~CBasePin() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** out) override;
    // Both counts are forwarded to the filter, so releasing a pin never deletes it; whoever
    // created the pin must delete it.
    STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
    STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

    // IPin
    STDMETHODIMP Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
    STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
    STDMETHODIMP Disconnect() override;
    STDMETHODIMP ConnectedTo(IPin** pin) override;
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* type) override;
    STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
    STDMETHODIMP QueryDirection(PIN_DIRECTION* direction) override;
    STDMETHODIMP QueryId(LPWSTR* id) override;
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* type) override;
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override;
    STDMETHODIMP QueryInternalConnections(IPin** pins, ULONG* count) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override = 0;
    STDMETHODIMP EndFlush() override = 0;
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    // IQualityControl
    STDMETHODIMP Notify(IBaseFilter* sender, Quality quality) override;
    STDMETHODIMP SetSink(IQualityControl* sink) override;

    // Overridables of negotiation and streaming.
    virtual HRESULT CheckMediaType(const CMediaType* type) = 0;
    // The pin's preferred types in order; VFW_S_NO_MORE_ITEMS past the last.
    virtual HRESULT GetMediaType(int position, CMediaType* type);
    // Called once m_Connected is set but before CompleteConnect; a failure abandons the attempt.
    virtual HRESULT SetMediaType(const CMediaType* type);
    virtual HRESULT CheckConnect(IPin* pin);
    // Also called after a failed attempt, even one where CheckConnect itself failed, so overrides
    // must cope with resources that were never obtained.
    virtual HRESULT BreakConnect();
    virtual HRESULT CompleteConnect(IPin* receivePin);
    virtual HRESULT Active() { return S_OK; }
    virtual HRESULT Inactive() { return S_OK; }
    virtual HRESULT Run(REFERENCE_TIME) { return S_OK; }

    BOOL IsConnected() const { return m_Connected != nullptr; }
    // Adds no reference, unlike ConnectedTo.
    IPin* GetConnected() const { return m_Connected; }
    BOOL IsStopped() const { return m_pFilter->IsStopped(); }
    // The pin's own buffer, not a copy; null when the pin has no name.
    LPWSTR Name() const { return m_pName; }
    CMediaType& CurrentMediaType() { return m_mt; }
    REFERENCE_TIME CurrentStartTime() const { return m_tStart; }
    REFERENCE_TIME CurrentStopTime() const { return m_tStop; }
    double CurrentRate() const { return m_dRate; }
    HRESULT DisconnectInternal();

protected:
    HRESULT AgreeMediaType(IPin* receivePin, const CMediaType* type);
    HRESULT TryMediaTypes(IPin* receivePin, const CMediaType* partial, IEnumMediaTypes* types);
    HRESULT AttemptConnection(IPin* receivePin, const CMediaType* type);

    WCHAR* m_pName = nullptr;
    // Counted while set; null means not connected.
    IPin* m_Connected = nullptr;
    PIN_DIRECTION m_dir;
    CCritSec* m_pLock;
    // Not counted: a reference would keep the filter alive through its own pin.
    CBaseFilter* m_pFilter;
    IQualityControl* m_pQSink = nullptr;
    // Describes the current connection only while m_Connected is set, as disconnecting does not
    // clear it.
    CMediaType m_mt;
    CRefTime m_tStart;
    // The largest time value, meaning no stop until NewSegment gives one.
    CRefTime m_tStop = MAXLONGLONG;
    double m_dRate = 1.0;
};
