#pragma once
// The renderer's input pin: hands negotiation and samples to its renderer.
#include "platform/dshow/BaseInputPin.h"

class CBaseRenderer;

class CRendererInputPin : public CBaseInputPin {
public:
    CRendererInputPin(CBaseRenderer* renderer, HRESULT* result, LPCWSTR name);

    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP Receive(IMediaSample* sample) override;

    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    // The base pin's sample checks, for the renderer's Receive.
    HRESULT ReceiveChecks(IMediaSample* sample) { return CBaseInputPin::Receive(sample); }

protected:
    CBaseRenderer* m_pRenderer;
};
