#pragma once
// Lists a pin's preferred media types (CBasePin::GetMediaType) as task-memory
// copies the caller frees with DeleteMediaType.
#include "platform/dshow/DShowApi.h"

class CBasePin;

class CEnumMediaTypes : public IEnumMediaTypes {
public:
    CEnumMediaTypes(CBasePin* pin, const CEnumMediaTypes* other);
    virtual ~CEnumMediaTypes();

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override;
    STDMETHODIMP Skip(ULONG count) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumMediaTypes** clone) override;

private:
    CBasePin* m_pPin;
    int m_Position = 0;
    volatile LONG m_cRef = 1;
};
