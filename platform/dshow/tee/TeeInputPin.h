#pragma once
// The tee's input: accepts any type while no output is connected, then only
// the outputs' type; hands every sample to each connected output.
#include "platform/dshow/BaseInputPin.h"

class CInfTee;

class CTeeInputPin : public CBaseInputPin {
public:
    CTeeInputPin(CInfTee* tee, CCritSec* lock, HRESULT* result);

    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    HRESULT CheckMediaType(const CMediaType* type) override;

private:
    CInfTee* m_pTee;
};
