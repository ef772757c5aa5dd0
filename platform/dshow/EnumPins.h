#pragma once
// Lists a filter's pins; fails with VFW_E_ENUM_OUT_OF_SYNC once the filter's
// pins change, so the caller resets and sees the new ones.
#include "platform/dshow/BaseFilter.h"

class CEnumPins : public IEnumPins {
public:
    CEnumPins(CBaseFilter* filter, const CEnumPins* other);
    virtual ~CEnumPins();

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP Next(ULONG count, IPin** pins, ULONG* fetched) override;
    STDMETHODIMP Skip(ULONG count) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumPins** clone) override;

private:
    bool OutOfSync() { return m_Version != m_pFilter->GetPinVersion(); }

    CBaseFilter* m_pFilter;
    int m_Position = 0;
    LONG m_Version;
    volatile LONG m_cRef = 1;
};
