#pragma once
// The transform filter's output: offers the types its filter derives from
// the input's and passes seeking upstream.
#include "platform/dshow/BaseOutputPin.h"
#include "platform/dshow/PosPassThru.h"

class CTransformFilter;

class CTransformOutputPin : public CBaseOutputPin {
public:
    CTransformOutputPin(LPCTSTR objectName, CTransformFilter* filter, HRESULT* result, LPCWSTR name);
    ~CTransformOutputPin() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP QueryId(LPWSTR* id) override;

    HRESULT CheckConnect(IPin* pin) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

protected:
    CTransformFilter* m_pTransformFilter;
    // Seeking goes upstream through the input pin.
    CPosPassThru* m_pPosition = nullptr;
};
