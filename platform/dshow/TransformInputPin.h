/*
 * Declares an input pin whose overrides forward to the one filter that owns it, sharing that
 * filter's locks.
 */
#pragma once
// The transform filter's input: hands negotiation and samples to its filter.
#include "platform/dshow/BaseInputPin.h"

// Declared only, since TransformFilter.h includes this header.
class CTransformFilter;

class CTransformInputPin : public CBaseInputPin {
public:
    CTransformInputPin(LPCTSTR objectName, CTransformFilter* filter, HRESULT* result, LPCWSTR name);

    STDMETHODIMP QueryId(LPWSTR* id) override;
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    HRESULT CheckConnect(IPin* pin) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;

    // Lets the filter's Receive run the base checks; calling the virtual Receive there would lead
    // back into the filter endlessly.
    HRESULT BaseReceive(IMediaSample* sample) { return CBaseInputPin::Receive(sample); }

protected:
    CTransformFilter* m_pTransformFilter;
};
